// ProviderRelationshipClass: a test stand-in for a relationship class between two object classes
// (ProviderObjectClass stand-ins). It answers the keys, ID, ends, cardinality and flags of
// IRelationshipClassAccess that the test sets, and, when given one, its own table: a table of the
// SQLite provider to which every IRowTable operation goes unchanged (TableForwarder), with that
// table's IDataset. Without a table it does not answer IRowTable. Opening an end can be told to
// fail. The relating operations answer E_NOTIMPL.
//
// Between joins the new class to its two ends, which hold it; it holds its ends weakly (raw
// pointers), so the test keeps the object classes alive while the relationship class is used. Holds
// its table; the test's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/provider_object_class.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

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
  // The stand-in behind a pointer Between made.
  static ProviderRelationshipClass& Of(IRelationshipClassAccess* relationshipClass) {
    return *static_cast<ProviderRelationshipClass*>(relationshipClass);
  }

  BString originPrimaryKey, destPrimaryKey, originForeignKey, destForeignKey;  // null: none
  LONG cardinality = 2;                       // one to many
  VARIANT_BOOL attributed = VARIANT_FALSE;
  VARIANT_BOOL composite = VARIANT_FALSE;
  HRESULT openFailure = S_OK;                 // a failure OpenOriginClass and OpenDestClass answer instead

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
};

}  // namespace test_support
