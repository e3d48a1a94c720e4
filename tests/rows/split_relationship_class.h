// SplitRelationshipClass: a test stand-in for a relationship class between two object classes, as a
// feature being split asks it: its ends, cardinality and composite flag, the objects related to an
// object, relating and unrelating objects, its extension (a SplitPolicyExtension, when given), and,
// when given its own table (a plain table of the SQLite provider with the foreign-key fields
// ORIGIN_ID and DEST_ID), the relationship rows of an object. Each relationship is a
// RelationshipRow: an IRelationshipPair over its two objects and, with an own table, a row of that
// table (created, not stored) holding the two keys and the attribute values.
//
// The ends are held weakly (the test keeps the classes alive); the relationships and their objects
// are held. An object is on the origin side when its class (IObjectRow::Class) is the origin class.
// The test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/hand_out.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/row_forwarder.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace rows_test {

// A relationship-class extension deciding the carry-over kind of a split: it notes the kind it is
// offered and answers `kind` (when `decides`).
class SplitPolicyExtension final : public ComObject<IRelClassSplitPolicy> {
 public:
  SplitPolicyExtension(bool decides, LONG kind) : ComObjectOn(nullptr), decides_(decides), kind_(kind) {}
  HRESULT DecidesSplitPolicy(VARIANT_BOOL* decides) override {
    return HandOutValue(decides_ ? VARIANT_TRUE : VARIANT_FALSE, decides);
  }
  HRESULT SplitPolicy(IObjectRow* related, IRelationshipClassAccess* /*relationshipClass*/, LONG* policy) override {
    offered.push_back(*policy);
    firstRelated = InterfacePtr<IUnknown>(related);
    *policy = kind_;
    return S_OK;
  }
  std::vector<LONG> offered;            // the kinds SplitPolicy was offered, in order
  InterfacePtr<IUnknown> firstRelated;  // the related object SplitPolicy was last given

 private:
  bool decides_;
  LONG kind_;
};

// One relationship: its two objects and, for a class with its own table, the table's row.
class RelationshipRow final : public test_support::RowForwarder<ComObject<Via<IRowValues, IStoredRow>, IStoredRow, IRelationshipPair>> {
 public:
  RelationshipRow(IObjectRow* origin, IObjectRow* destination, IStoredRow* row)
      : RowForwarder(row), origin(origin), destination(destination) {}
  HRESULT GetRelClass(IRelationshipClassAccess** relationshipClass) override {
    return ReturnNotImplemented(relationshipClass);
  }
  HRESULT GetOriginRow(IObjectRow** out) override { return HandOut(origin, out); }
  HRESULT GetDestRow(IObjectRow** out) override { return HandOut(destination, out); }

  InterfacePtr<IObjectRow> origin, destination;

 protected:
  // Without a row of its own the relationship has no values.
  void* FindInterface(REFIID iid) noexcept override {
    if (!row_ && (iid == IID_IStoredRow || iid == IID_IRowValues)) return nullptr;
    return RowForwarder::FindInterface(iid);
  }

 private:
  static HRESULT HandOut(const InterfacePtr<IObjectRow>& object, IObjectRow** out) {
    *out = InterfacePtr<IObjectRow>(object).Detach();
    return S_OK;
  }
};

class SplitRelationshipClass final
    : public test_support::RelationshipClassStubs<test_support::TableForwarder<
          ComObject<IRowTable, IRelationshipClassAccess, IRelClassExtensionSource, IRelClassEndpointNotify>>> {
 public:
  SplitRelationshipClass(IObjectClassSchema* origin, IObjectClassSchema* destination, IRowTable* ownTable)
      : RelationshipClassStubs(ownTable), origin_(origin), destination_(destination) {}

  LONG cardinality = 2;  // one to many
  VARIANT_BOOL composite = VARIANT_FALSE;
  InterfacePtr<IUnknown> extension;  // what Extension answers (may be null)
  int unrelateAllOfCalls = 0;        // UnrelateAllOf calls (the split's own deletion of relationships)
  std::vector<InterfacePtr<RelationshipRow>> relationships;  // in the order related

  // Relates `origin` to `destination`; with an own table the relationship's row gets the two keys
  // and `note` in NOTE.
  InterfacePtr<RelationshipRow> Relate(IObjectRow* origin, IObjectRow* destination, const Variant& note = Variant()) {
    InterfacePtr<IStoredRow> row;
    if (inner_) {
      inner_->CreateRow(row.Reset());
      PutKeys(row.Get(), origin, destination);
      LONG position = -1;
      inner_->FindField(BString(u"NOTE"), &position);
      row->PutValue(position, note);
    }
    InterfacePtr<RelationshipRow> made;
    made.Attach(NewComObject<RelationshipRow>(origin, destination, row.Get()));
    relationships.push_back(made);
    return made;
  }

  HRESULT OriginForeignKey(BSTR* name) override { return HandOutText(u"ORIGIN_ID", name); }
  HRESULT DestForeignKey(BSTR* name) override { return HandOutText(u"DEST_ID", name); }
  HRESULT OpenOriginClass(IObjectClassSchema** end) override { return HandOutEnd(origin_, end); }
  HRESULT OpenDestClass(IObjectClassSchema** end) override { return HandOutEnd(destination_, end); }
  HRESULT Cardinality(LONG* value) override { return HandOutValue(cardinality, value); }
  HRESULT IsComposite(VARIANT_BOOL* value) override { return HandOutValue(composite, value); }
  HRESULT IsAttributed(VARIANT_BOOL* value) override {
    return HandOutValue(inner_ ? VARIANT_TRUE : VARIANT_FALSE, value);
  }
  HRESULT Notification(LONG* value) override { return HandOutValue(kNotificationNone, value); }
  HRESULT RelateObjects(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) override {
    *relationship = Relate(origin, destination).Detach();
    return S_OK;
  }
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override {
    auto set = NewSet();
    for (const auto& relationship : RelationshipsOf(object)) AddOnce(set.Get(), OtherEnd(*relationship.Get(), object).Get());
    *related = set.Detach();
    return S_OK;
  }
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override {
    auto set = NewSet();
    ForEachMember(objects, [&](IObjectRow* object) {
      for (const auto& relationship : RelationshipsOf(object))
        AddOnce(set.Get(), OtherEnd(*relationship.Get(), object).Get());
    });
    *related = set.Detach();
    return S_OK;
  }
  HRESULT UnrelateAllOf(IObjectRow* object) override {
    ++unrelateAllOfCalls;
    Drop(object);
    return S_OK;
  }
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override {
    ForEachMember(objects, [&](IObjectRow* object) { Drop(object); });
    return S_OK;
  }

  // IRelClassExtensionSource (the same slot as IRowTable's extension).
  HRESULT Extension(IUnknown** out) override {
    *out = InterfacePtr<IUnknown>(extension).Detach();
    return S_OK;
  }

  // IRelClassEndpointNotify: the relationship rows of an object; the rest E_NOTIMPL.
  HRESULT RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) override {
    *rows = NewComObject<Rows>(RelationshipsOf(object));
    return S_OK;
  }
  HRESULT ForgetOriginClass() override { return ReturnNotImplemented(); }
  HRESULT ForgetDestinationClass() override { return ReturnNotImplemented(); }
  HRESULT MoveToFeatureDataset(BSTR name, LONG id) override { return ReturnNotImplemented(name, id); }
  HRESULT RowKeys(IRowValues* row, BSTR* origin, BSTR* destination) override {
    return ReturnNotImplemented(row, origin, destination);
  }
  HRESULT OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override {
    return ReturnNotImplemented(relationship, key, object);
  }
  HRESULT DestinationObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override {
    return ReturnNotImplemented(relationship, key, object);
  }
  HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) override {
    return ReturnNotImplemented(objects, rows);
  }
  HRESULT SetOriginClassName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT SetDestinationClassName(BSTR name) override { return ReturnNotImplemented(name); }

 protected:
  // Without an own table the class answers neither IRowTable nor the relationship rows.
  void* FindInterface(REFIID iid) noexcept override {
    if (!inner_ && (iid == IID_IRowTable || iid == IID_IRelClassEndpointNotify)) return nullptr;
    return RelationshipClassStubs::FindInterface(iid);
  }

 private:
  using Relationships = std::vector<InterfacePtr<RelationshipRow>>;

  // A cursor over relationship rows, in order.
  class Rows final : public ComObject<IRowCursor> {
   public:
    explicit Rows(Relationships rows) : ComObjectOn(nullptr), rows_(std::move(rows)) {}
    HRESULT NextRow(IStoredRow** row) override {
      *row = nullptr;
      if (next_ == rows_.size()) return S_FALSE;
      return rows_[next_++]->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(row));
    }
    HRESULT FindField(BSTR name, LONG* position) override { return ReturnNotImplemented(name, position); }
    HRESULT Fields(IFieldList** fields) override { return ReturnNotImplemented(fields); }
    HRESULT UpdateRow(IStoredRow* row) override { return ReturnNotImplemented(row); }
    HRESULT DeleteRow() override { return ReturnNotImplemented(); }
    HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override { return ReturnNotImplemented(buffer, newId); }
    HRESULT Flush() override { return ReturnNotImplemented(); }

   private:
    Relationships rows_;
    size_t next_ = 0;
  };

  static InterfacePtr<IObjectSet> NewSet() {
    InterfacePtr<IObjectSet> set;
    set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
    return set;
  }
  // The objects related to an object are a set: each once.
  static void AddOnce(IObjectSet* set, IUnknown* object) {
    VARIANT_BOOL member = VARIANT_FALSE;
    set->Contains(object, &member);
    if (!member) set->Add(object);
  }
  template <class Each>
  static void ForEachMember(IObjectSet* objects, Each&& each) {
    InterfacePtr<IUnknown> member;
    objects->Reset();
    while (objects->Next(member.Reset()) == S_OK && member)
      if (auto object = InterfacePtr<IObjectRow>::ConstructQuery(member)) each(object.Get());
    objects->Reset();
  }
  bool OnOriginSide(IObjectRow* object) const {
    InterfacePtr<IObjectClassSchema> objectClass;
    return SUCCEEDED(object->Class(objectClass.Reset())) && objectClass.EqualIdentity(origin_);
  }
  Relationships RelationshipsOf(IObjectRow* object) const {
    const bool origin = OnOriginSide(object);
    Relationships found;
    for (const auto& relationship : relationships)
      if ((origin ? relationship->origin : relationship->destination).EqualIdentity(object))
        found.push_back(relationship);
    return found;
  }
  static InterfacePtr<IObjectRow> OtherEnd(const RelationshipRow& relationship, IObjectRow* object) {
    return relationship.origin.EqualIdentity(object) ? relationship.destination : relationship.origin;
  }
  void Drop(IObjectRow* object) {
    std::erase_if(relationships, [&](const auto& relationship) {
      return relationship->origin.EqualIdentity(object) || relationship->destination.EqualIdentity(object);
    });
  }
  void PutKeys(IStoredRow* row, IObjectRow* origin, IObjectRow* destination) {
    for (auto [field, object] : {std::pair{u"ORIGIN_ID", origin}, {u"DEST_ID", destination}}) {
      LONG position = -1, oid = -1;
      inner_->FindField(BString(field), &position);
      object->OID(&oid);
      row->PutValue(position, Variant(oid));
    }
  }
  static HRESULT HandOutText(const char16_t* text, BSTR* out) {
    *out = SysAllocString(text);
    return S_OK;
  }
  static HRESULT HandOutEnd(IObjectClassSchema* end, IObjectClassSchema** out) {
    *out = InterfacePtr<IObjectClassSchema>(end).Detach();
    return S_OK;
  }

  IObjectClassSchema* origin_;       // weak: the test keeps the classes
  IObjectClassSchema* destination_;  // weak
};

}  // namespace rows_test
