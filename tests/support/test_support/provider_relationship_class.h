// ProviderRelationshipClass: a test stand-in for a relationship class between two object classes
// (ProviderObjectClass stand-ins, or any object classes). It answers the keys, ID, ends, cardinality
// and flags of IRelationshipClassAccess that the test sets, and, when given one, its own table: a
// table of the SQLite provider to which every IRowTable operation goes unchanged (TableForwarder),
// with that table's IDataset. Without a table it does not answer IRowTable. Opening an end can be
// told to fail. It relates the objects the test pairs (Relate): the objects related to an object,
// to a set of objects and the related pairs of a set, and drops the relationships of a set
// (UnrelateAllOfSet); an object is on the origin side when its class
// (IObjectRow::Class) is the origin class, so a class related to itself is taken as the origin side.
// The other relating operations answer E_NOTIMPL.
//
// Between joins the new class to its two ends, which hold it; Create makes one without joining it. It
// holds its ends weakly (raw pointers), so the test keeps the object classes alive while the
// relationship class is used. Holds its table and the objects it relates; the test's thread.
#pragma once

#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/provider_object_class.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace test_support {

class ProviderRelationshipClass final
    : public RelationshipClassStubs<TableForwarder<ComObject<IRowTable, IRelationshipClassAccess>>> {
 public:
  ProviderRelationshipClass(IObjectClassSchema* origin, IObjectClassSchema* destination, LONG id, IRowTable* ownTable)
      : RelationshipClassStubs(ownTable), origin_(origin), destination_(destination), id_(id) {}

  // A new relationship class `id` from `origin` to `destination` (ProviderObjectClass stand-ins),
  // joined to both; `ownTable` (may be null) is held.
  static InterfacePtr<IRelationshipClassAccess> Between(IObjectClassSchema* origin, IObjectClassSchema* destination,
                                                        LONG id, IRowTable* ownTable = nullptr) {
    InterfacePtr<IRelationshipClassAccess> made;
    made.Attach(NewComObject<ProviderRelationshipClass>(origin, destination, id, ownTable));
    ProviderObjectClass::Of(origin).Join(made.Get(), 2);
    ProviderObjectClass::Of(destination).Join(made.Get(), 3);
    return made;
  }
  // A new relationship class `id` from `origin` to `destination` (any object classes), joined to
  // neither.
  static InterfacePtr<IRelationshipClassAccess> Create(IObjectClassSchema* origin, IObjectClassSchema* destination,
                                                       LONG id) {
    InterfacePtr<IRelationshipClassAccess> made;
    made.Attach(NewComObject<ProviderRelationshipClass>(origin, destination, id, nullptr));
    return made;
  }
  // The stand-in behind a pointer Between or Create made.
  static ProviderRelationshipClass& Of(IRelationshipClassAccess* relationshipClass) {
    return *static_cast<ProviderRelationshipClass*>(relationshipClass);
  }

  BString originPrimaryKey, destPrimaryKey, originForeignKey, destForeignKey;  // null: none
  LONG cardinality = 2;                       // one to many
  VARIANT_BOOL attributed = VARIANT_FALSE;
  VARIANT_BOOL composite = VARIANT_FALSE;
  HRESULT openFailure = S_OK;                 // a failure OpenOriginClass and OpenDestClass answer instead
  LONG notification = kNotificationNone;
  HRESULT relatedFailure = S_OK;  // a failure the three related-object operations answer instead
  HRESULT unrelateFailure = S_OK;  // a failure UnrelateAllOfSet answers instead

  // Relates `origin` (an object of the origin class) to `destination` (held both).
  void Relate(IUnknown* origin, IUnknown* destination) {
    relationships_.emplace_back(InterfacePtr<IUnknown>(origin), InterfacePtr<IUnknown>(destination));
  }

  HRESULT OriginPrimaryKey(BSTR* name) override { return HandOutKey(originPrimaryKey, name); }
  HRESULT DestPrimaryKey(BSTR* name) override { return HandOutKey(destPrimaryKey, name); }
  HRESULT OriginForeignKey(BSTR* name) override { return HandOutKey(originForeignKey, name); }
  HRESULT DestForeignKey(BSTR* name) override { return HandOutKey(destForeignKey, name); }
  HRESULT RelClassID(LONG* id) override { return HandOutValue(id_, id); }
  HRESULT OpenOriginClass(IObjectClassSchema** originClass) override { return HandOutEnd(origin_, originClass); }
  HRESULT OpenDestClass(IObjectClassSchema** destinationClass) override {
    return HandOutEnd(destination_, destinationClass);
  }
  HRESULT Cardinality(LONG* value) override { return HandOutValue(cardinality, value); }
  HRESULT IsAttributed(VARIANT_BOOL* value) override { return HandOutValue(attributed, value); }
  HRESULT IsComposite(VARIANT_BOOL* value) override { return HandOutValue(composite, value); }
  HRESULT Notification(LONG* value) override { return HandOutValue(notification, value); }
  // The objects related to `object` in the order related, in a new set.
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override {
    *related = nullptr;
    if (FAILED(relatedFailure)) return relatedFailure;
    auto set = NewSet();
    for (IUnknown* other : Related(object)) set->Add(other);
    *related = set.Detach();
    return S_OK;
  }
  // The objects related to any member of `objects`, each once, in a new set.
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override {
    *related = nullptr;
    if (FAILED(relatedFailure)) return relatedFailure;
    auto set = NewSet();
    for (const auto& [source, other] : PairsOf(objects)) {
      VARIANT_BOOL member = VARIANT_FALSE;
      set->Contains(other.Get(), &member);
      if (member == VARIANT_FALSE) set->Add(other.Get());
    }
    *related = set.Detach();
    return S_OK;
  }
  // Drops the relationships of which a member of `objects` is an end.
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override {
    if (FAILED(unrelateFailure)) return unrelateFailure;
    std::erase_if(relationships_, [&](const auto& pair) {
      VARIANT_BOOL origin = VARIANT_FALSE, destination = VARIANT_FALSE;
      objects->Contains(pair.first.Get(), &origin);
      objects->Contains(pair.second.Get(), &destination);
      return IsTrue(origin) || IsTrue(destination);
    });
    return S_OK;
  }
  // The (member, related object) pairs of `objects`, member by member.
  HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) override {
    *related = nullptr;
    if (FAILED(relatedFailure)) return relatedFailure;
    *related = NewComObject<RelatedPairs>(PairsOf(objects));
    return S_OK;
  }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IRowTable && !inner_) return nullptr;
    return TableForwarder::FindInterface(iid);
  }
  // The own table's IDataset answers for the class.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IDataset && inner_) return inner_->QueryInterface(iid, out);
    return TableForwarder::QueryOtherInterface(iid, out);
  }

 private:
  using Pair = std::pair<InterfacePtr<IUnknown>, InterfacePtr<IUnknown>>;

  // The pairs handed out by OpenRelatedObjectsOfSet, in order.
  class RelatedPairs final : public ComObject<IRelatedObjectCollector> {
   public:
    explicit RelatedPairs(std::vector<Pair> pairs) : ComObjectOn(nullptr), pairs_(std::move(pairs)) {}
    HRESULT Next(IObjectRow** source, IObjectRow** related) override {
      *source = *related = nullptr;
      if (next_ == pairs_.size()) return S_FALSE;
      const Pair& pair = pairs_[next_++];
      pair.first->QueryInterface(IID_IObjectRow, reinterpret_cast<void**>(source));
      pair.second->QueryInterface(IID_IObjectRow, reinterpret_cast<void**>(related));
      return S_OK;
    }
    HRESULT Reset() override {
      next_ = 0;
      return S_OK;
    }

   private:
    std::vector<Pair> pairs_;
    size_t next_ = 0;
  };

  static InterfacePtr<IObjectSet> NewSet() {
    InterfacePtr<IObjectSet> set;
    set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
    return set;
  }
  // The objects related to `object`: the destinations of its relationships when its class is the
  // origin class, else the origins.
  std::vector<IUnknown*> Related(IUnknown* object) const {
    InterfacePtr<IObjectClassSchema> objectClass;
    auto row = InterfacePtr<IObjectRow>::ConstructQuery(object);
    const bool originSide = row && SUCCEEDED(row->Class(objectClass.Reset())) && objectClass.EqualIdentity(origin_);
    std::vector<IUnknown*> related;
    for (const auto& [origin, destination] : relationships_) {
      if (originSide && origin.EqualIdentity(object)) related.push_back(destination.Get());
      if (!originSide && destination.EqualIdentity(object)) related.push_back(origin.Get());
    }
    return related;
  }
  std::vector<Pair> PairsOf(IObjectSet* objects) const {
    std::vector<Pair> pairs;
    InterfacePtr<IUnknown> member;
    objects->Reset();
    while (objects->Next(member.Reset()) == S_OK)
      for (IUnknown* other : Related(member.Get())) pairs.emplace_back(member, InterfacePtr<IUnknown>(other));
    objects->Reset();
    return pairs;
  }

  // A copy of `key`; null for none.
  static HRESULT HandOutKey(const BString& key, BSTR* out) {
    if (!out) return E_POINTER;
    *out = key.Copy();
    return S_OK;
  }
  HRESULT HandOutEnd(IObjectClassSchema* end, IObjectClassSchema** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (FAILED(openFailure)) return openFailure;
    *out = end;
    end->AddRef();
    return S_OK;
  }

  IObjectClassSchema* origin_;       // weak: the ends hold this class
  IObjectClassSchema* destination_;  // weak
  LONG id_;
  std::vector<Pair> relationships_;  // (origin object, destination object), as related
};

}  // namespace test_support
