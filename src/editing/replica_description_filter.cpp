// ReplicaDescription: the filter geometry and the entries' row filters, and the selections built
// from the IDs a stream held.
#include <new>
#include <vector>

#include "editing/replica_description.h"
#include "editing/replica_values.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"
#include "schema/id_set_where_clause.h"
#include "schema/sql_text.h"
#include "wendle/hand_out.h"

using replica_values::HandOutHeld;

namespace replica_description_filter {

// The IDs of `ids` in the set's order.
std::vector<LONG> IdsOf(IObjectIdSet* ids) {
  std::vector<LONG> list;
  // The set keeps its own read position, so it is rewound first; otherwise IDs already stepped
  // over would be missing.
  ids->Reset();
  LONG id = 0;
  while (ids->Next(&id) == S_OK) list.push_back(id);
  return list;
}

// A new QueryFilter whose where clause keeps the rows of `table` whose object ID is in `ids`:
// "<OID field> IN (3,8,12)", the field delimited by the table's dialect.
HRESULT BuildIdFilter(IObjectIdSet* ids, IRowTable* table, InterfacePtr<IRowFilter>* filter) {
  // Needs at least one ID, because an empty set would give "IN ()", which is not valid SQL in
  // general. EntrySelection sees to this by returning early for a count of 0.
  BString oidField;
  HRESULT hr = table->OIDFieldName(&oidField);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CopyQueryFilter(nullptr, filter->Reset()))) return hr;
  try {
    // Collecting the IDs and joining the text both allocate, so both sit inside the try and a lack
    // of memory becomes an HRESULT.
    const std::vector<LONG> list = IdsOf(ids);
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(table);
    const String clause = quoter.Identifier(TextOf(oidField).View()) + u" IN (" + SqlIdList(list) + u")";
    return (*filter)->SetWhereClause(BString(clause));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The rows of the dataset `name` names whose IDs `ids` holds, as a selection in the table's
// workspace (selection type 3, option 1).
HRESULT SelectIds(INameMoniker* name, IObjectIdSet* ids, InterfacePtr<IObjectIdSelection>* selection) {
  if (!name) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = name->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  auto table = InterfacePtr<IRowTable>::ConstructQuery(opened);
  if (!table) return E_NOINTERFACE;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = BuildIdFilter(ids, table.Get(), &filter))) return hr;
  InterfacePtr<IWorkspace> workspace;
  // A table that does not answer IDataset leaves the workspace null, and Select is then called
  // with that null.
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(table)) dataset->Workspace(workspace.Reset());
  return table->Select(filter.Get(), kSelectionTypeRowsOrIds, kSelectionOptionAll, workspace.Get(), selection->Reset());
}

}  // namespace replica_description_filter

// Turns IDs read from a stream into a selection on first use, so the dataset is not opened until
// someone asks. With saved IDs 3 and 8, the first call opens the table and runs Select; the second
// finds selectionPresent set and returns the same object. An entry with neither a selection nor
// saved IDs gives S_OK and null.
HRESULT ReplicaDescription::EntrySelection(ReplicaDatasetEntry& entry, InterfacePtr<IObjectIdSelection>* selection) {
  if (!entry.selectionPresent && entry.savedIds) {
    LONG count = 0;
    entry.savedIds->Count(&count);
    // No rows saved means no selection object: null with S_FALSE. The flag stays unset, so the
    // next call counts again. A failed Count leaves 0 and ends here too.
    if (count == 0) {
      *selection = nullptr;
      return S_FALSE;
    }
    InterfacePtr<IObjectIdSelection> made;
    const HRESULT hr = replica_description_filter::SelectIds(entry.name.Get(), entry.savedIds.Get(), &made);
    // The entry is untouched on failure, so a later call tries again from the saved IDs.
    if (FAILED(hr)) return hr;
    entry.selection = std::move(made);
    entry.selectionPresent = true;
  }
  *selection = entry.selection;
  return S_OK;
}

HRESULT ReplicaDescription::GetFilterGeometry(IImportedGeometry** geometry) {
  return HandOutHeld(filterGeometry_, geometry);
}

HRESULT ReplicaDescription::GetGeometryRelation(LONG* relation) { return HandOutValue(geometryRelation_, relation); }

HRESULT ReplicaDescription::GetRowFlag(LONG index, VARIANT_BOOL* flag) {
  return GetEntryField(index, &ReplicaDatasetEntry::rowFlag, flag);
}

HRESULT ReplicaDescription::GetUseSelection(LONG index, VARIANT_BOOL* use) {
  return GetEntryField(index, &ReplicaDatasetEntry::useSelection, use);
}

HRESULT ReplicaDescription::GetUseWhereClause(LONG index, VARIANT_BOOL* use) {
  return GetEntryField(index, &ReplicaDatasetEntry::useWhereClause, use);
}

HRESULT ReplicaDescription::GetSelection(LONG index, IObjectIdSelection** selection) {
  ReplicaDatasetEntry* entry;
  // The index is judged before the out-pointer, so a bad index gives E_INVALIDARG even when
  // `selection` is null.
  HRESULT hr = CheckedEntry(index, selection, &entry);
  if (FAILED(hr)) return hr;
  *selection = nullptr;
  InterfacePtr<IObjectIdSelection> held;
  // S_FALSE is not a failure, so it passes through to the caller together with a null selection.
  // `held` takes its own reference, which Detach then hands over without releasing it.
  if (FAILED(hr = EntrySelection(*entry, &held))) return hr;
  *selection = held.Detach();
  return hr;
}

HRESULT ReplicaDescription::GetWhereClause(LONG index, BSTR* whereClause) {
  ReplicaDatasetEntry* entry;
  const HRESULT hr = CheckedEntry(index, whereClause, &entry);
  return FAILED(hr) ? hr : HandOutText(entry->whereClause, whereClause);
}

HRESULT ReplicaDescription::GetRowFilterMode(LONG index, LONG* mode) {
  return GetEntryField(index, &ReplicaDatasetEntry::rowFilterMode, mode);
}

HRESULT ReplicaDescription::SetFilterGeometry(IImportedGeometry* geometry) {
  filterGeometry_.Assign(geometry);
  return S_OK;
}

HRESULT ReplicaDescription::SetGeometryRelation(LONG relation) {
  geometryRelation_ = relation;
  return S_OK;
}

HRESULT ReplicaDescription::SetRowFlag(LONG index, VARIANT_BOOL flag) {
  return SetEntryField(index, &ReplicaDatasetEntry::rowFlag, flag);
}

// The flag is stored without looking at whether the entry has a selection, so the two may be set
// in either order.
HRESULT ReplicaDescription::SetUseSelection(LONG index, VARIANT_BOOL use) {
  return SetEntryField(index, &ReplicaDatasetEntry::useSelection, use);
}

HRESULT ReplicaDescription::SetUseWhereClause(LONG index, VARIANT_BOOL use) {
  return SetEntryField(index, &ReplicaDatasetEntry::useWhereClause, use);
}

HRESULT ReplicaDescription::SetSelection(LONG index, IObjectIdSelection* selection) {
  ReplicaDatasetEntry* entry = EntryAt(index);
  if (!entry) return E_INVALIDARG;
  entry->selection.Assign(selection);
  // Marks the given selection as the one to use, so EntrySelection no longer builds one from the
  // saved IDs. A null selection leaves the flag as it was: an entry marked before then answers
  // null, while one never marked goes back to its saved IDs.
  if (selection) entry->selectionPresent = true;
  return S_OK;
}

HRESULT ReplicaDescription::SetWhereClause(LONG index, BSTR whereClause) {
  ReplicaDatasetEntry* entry = EntryAt(index);
  if (!entry) return E_INVALIDARG;
  try {
    // Only the text is stored: useWhereClause and rowFilterMode keep their values and are set
    // through their own methods. The text conversion may allocate, hence the catch, which keeps
    // the exception inside this COM method.
    entry->whereClause = TextOf(whereClause);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The mode is stored unchecked, replacing the one AddDataset chose for tables and relationship
// classes.
HRESULT ReplicaDescription::SetRowFilterMode(LONG index, LONG mode) {
  return SetEntryField(index, &ReplicaDatasetEntry::rowFilterMode, mode);
}
