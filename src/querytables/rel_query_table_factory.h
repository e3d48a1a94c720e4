// RelQueryTableFactory: the one place where relationship query tables are opened (creatable,
// CLSID_RelQueryTableFactory, one shared instance per process through the singleton class factory;
// RelQueryTableName::Open reaches it by class ID). It hands out an open table again when a caller
// asks for a join with equal open values, so that one join is one table object in the process, and
// otherwise makes a RelQueryTable and opens it. It lists its open tables by their
// IRelQueryTableSources pointer without a reference; each table is given the factory's
// IRelQueryTableRegistry and unregisters as it goes, so after the last release of a table an equal
// request makes a new one. Codes are returned without error information. One thread.
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/filters.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/selections.h"

ComObjectBase* CreateRelQueryTableFactory(IUnknown* outer);

// The open values a listed table is compared with (the source selection is not compared).
struct RelQueryOpenValues {
  IRelationshipClassAccess* relationshipClass = nullptr;
  VARIANT_BOOL forward = VARIANT_FALSE;
  IRowFilter* sourceFilter = nullptr;
  BSTR destinationFields = nullptr;
  VARIANT_BOOL noDatabaseJoin = VARIANT_FALSE;
  VARIANT_BOOL keepUnmatched = VARIANT_FALSE;
};

class RelQueryTableFactory final : public ComObject<IRelQueryTableFactory, IRelQueryTableRegistry> {
 public:
  explicit RelQueryTableFactory(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IRelQueryTableFactory (interfaces/querytables.h): the first listed table that Serves the values,
  // with a new reference; else a new RelQueryTable opened with the seven values as passed, given
  // this factory's registry and listed. *table null first. S_OK; E_POINTER; E_FAIL when no table
  // can be made; the open's failure (the new table is released, nothing listed).
  HRESULT Open(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward, IRowFilter* sourceFilter,
               IObjectIdSelection* sourceSelection, BSTR destinationFields, VARIANT_BOOL noDatabaseJoin,
               VARIANT_BOOL keepUnmatched, IRelQueryTableSources** table) override;
  // IRelQueryTableRegistry: the first entry that is `table` (pointer comparison) leaves the list.
  // S_OK; S_FALSE when it was not listed.
  HRESULT Unregister(IUnknown* table) override;

  // Whether the open table `table` serves `values`: its relationship class is the same object, or
  // relates the same origin and destination class objects by equal key fields (texts compared
  // exactly, null as empty) with equal cardinality; its name (IDataset::FullName, a
  // RelQueryTableName) records the same forward flag, an equal source filter (IDuplicable; neither
  // filter answering it counts as equal), the same destination fields (exactly, null as empty) and
  // the same two flags. A table without such a name serves nothing.
  static bool Serves(IRelQueryTableSources* table, const RelQueryOpenValues& values);

 private:
  BaseArray<IRelQueryTableSources*> tables_{16};  // not held: each table unregisters as it goes
};
