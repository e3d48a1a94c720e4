// AttributedRelationship (creatable, CLSID_AttributedRelationship): a relationship of an attributed
// relationship class that is at the same time a row of the class's relationship table. It
// aggregates an inner Row, which holds the values, object ID, table and stored state, and guards the
// row's two foreign-key fields, whose indexes it asks the row's table for on every call
// (IRelationshipKeyIndexes): a stored row keeps its keys against PutValue (its class sets them
// through IRelationshipRowKeys), and no key is ever NULL or EMPTY. Its objects are found through the
// class (IRelationshipLookup) on every call. Owns the inner row's reference; the class is reached
// through the row's table, never held. The caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class AttributedRelationship final
    : public ComObject<Via<IRowValues, IStoredRow>, IStoredRow, IRelationshipPair, IRelationshipRowKeys> {
 public:
  // The creation function of the object map: a new relationship aggregated in `outer` (null:
  // stand-alone) with its inner Row, or null when either cannot be made.
  static ComObjectBase* Create(IUnknown* outer) noexcept;
  // Without its inner row: only Create makes a usable one.
  explicit AttributedRelationship(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  ~AttributedRelationship() override;

  // GetValue, Fields, HasOID, OID, Table and Delete: the inner row's answers.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  // A foreign key of a stored row (object ID 0 or more, not new): kRelationshipRowKeyReset; a
  // foreign key set to NULL or EMPTY: kInvalidForeignKeyValue (both reported against IStoredRow,
  // the row untouched); E_FAIL when the row's table gives no key indexes; else the inner row's put.
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  // E_FAIL (not reported) without a table or key indexes; a failing read of a key; a NULL or EMPTY
  // key: kInvalidForeignKeyValue (reported, nothing stored); else the inner row's Store.
  HRESULT Store() override;
  HRESULT Delete() override;

  // The relationship class: the row's table as IRelationshipClassAccess; S_OK with null for a row
  // without one or a table that is none. The origin (destination) object: the class's
  // IRelationshipLookup finds it from the row's keys. E_FAIL for a null out-pointer and for any
  // failure.
  HRESULT GetRelClass(IRelationshipClassAccess** relationshipClass) override;
  HRESULT GetOriginRow(IObjectRow** origin) override;
  HRESULT GetDestRow(IObjectRow** destination) override;

  // A foreign key set also on a stored row: without a table the value goes to the row as given;
  // a field that is no foreign key, or NULL or EMPTY: kInvalidForeignKeyValue (reported); E_FAIL
  // when the table gives no key indexes; else the inner row's put.
  HRESULT PutKeyValue(LONG position, VARIANT value) override;

 protected:
  // ISubtypedRow and IRelatedObjectNotify are refused; every other interface is the inner row's.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

 private:
  // The origin and destination foreign-key indexes of the row's table into *origin and *destination
  // (-1 each first). S_OK; S_FALSE without a table; E_FAIL for a table without key indexes.
  HRESULT ForeignKeyIndexes(LONG* origin, LONG* destination);
  using ObjectOfKey = HRESULT (IRelationshipLookup::*)(IRelationshipPair*, BSTR, IObjectRow**);
  HRESULT ObjectOf(ObjectOfKey lookUp, IObjectRow** object);

  IUnknown* inner_ = nullptr;      // the inner row's own IUnknown: one reference
  IStoredRow* innerRow_ = nullptr;  // no count of its own (aggregation rule)
};
