/*
 * Looks up rows of the network system tables by qualified name and builds a logical network's
 * table names from its numeric ID, without checking that those tables exist. Both ID look-ups
 * share one query routine, and its result feeds the table list by name; the weight tables need a
 * further query for the weight IDs. Work that builds strings or queries runs inside
 * AnswerOutOfMemory, after the null checks on out-pointers made here. The remaining functions pass
 * the geometric network table to general row helpers of the dictionary.
 */
#include "dictionary/geometric_network_records.h"

#include <array>

#include "com/error_codes.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/network_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using GN = GDB_GeomNetworks;

// The suffixes of a logical network's tables in alphabetical order; its table list walks them from
// the last to the first.
constexpr std::array<const char16_t*, 10> kLogicalNetworkTableSuffixes = {
    u"Desc", u"EDesc", u"EStatus", u"ETopo", u"FloDir", u"JDesc", u"JStatus", u"JTopo", u"JTopo2", u"Props"};

// The ID of the row of `systemTable` (GDB_GeomNetworks or GDB_Networks, which spell ID and the name
// columns alike) named `name`, and its DatasetID when `datasetId` is given (GDB_GeomNetworks alone;
// see FindGeometricNetworkID).
HRESULT FindNetworkID(IWorkspace* workspace, BSTR systemTable, BSTR name, LONG* id, LONG* datasetId) {
  if (!id) return E_POINTER;
  *id = -1;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, systemTable);
    if (FAILED(hr)) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String idColumn = TextOf(GN::ID), datasetColumn = TextOf(GN::DatasetID),
                 databaseColumn = TextOf(GN::DatabaseName), ownerColumn = TextOf(GN::Owner),
                 nameColumn = TextOf(GN::Name);
    const String where = AppendedNameClause(parts, {databaseColumn, ownerColumn, nameColumn},
                                            NameMatch::kIgnoringCase, upperFunction);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    // DatasetID joins the select list only when the caller wants it, so the look-up in
    // GDB_Networks, which passes null, does not name that column.
    if (FAILED(hr = query.NewQuery(datasetId ? idColumn + u"," + datasetColumn : idColumn, where,
                                   definition.Reset())) ||
        FAILED(hr = definition->Evaluate(cursor.Reset())))
      return hr;
    LONG idPosition = -1, datasetPosition = -1;
    if (FAILED(FindColumn(cursor.Get(), idColumn, &idPosition)) ||
        (datasetId && FAILED(FindColumn(cursor.Get(), datasetColumn, &datasetPosition))))
      return E_FAIL;
    InterfacePtr<IStoredRow> row;
    // This also returns S_FALSE when there is no row. It is a success code, so a caller that tests
    // only FAILED goes on with the ID still at -1.
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
    Variant found;
    // The ID is converted in place, so a 16-bit 7 becomes a 32-bit 7 and found.lVal is valid
    // below. A NULL ID cannot be converted and ends the look-up with that failure.
    if (FAILED(hr = row->GetValue(idPosition, &found)) ||
        (found.vt != VT_I4 && FAILED(hr = VariantChangeType(&found, &found, 0, VT_I4))))
      return hr;
    if (datasetId) {
      Variant dataset;
      if (FAILED(hr = row->GetValue(datasetPosition, &dataset))) return hr;
      // The union member read has to match the type tag: a VT_I2 value fills only iVal, and lVal
      // would take in bytes that were not set.
      if (dataset.vt == VT_I4 || dataset.vt == VT_I2) *datasetId = dataset.vt == VT_I4 ? dataset.lVal : dataset.iVal;
    }
    // The second fetch proves that the match is unique. A name given without an owner can match
    // rows of two owners, and picking the first would act on an arbitrary network. The ID is
    // handed out only after this test.
    if ((hr = cursor->NextRow(row.Reset())) == S_OK) return E_FAIL;
    if (FAILED(hr)) return hr;
    *id = found.lVal;
    return S_OK;
  });
}

}  // namespace

HRESULT ListLogicalNetworkTables(IWorkspace*, LONG networkId, StringArray* names) {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&] {
    for (auto suffix = kLogicalNetworkTableSuffixes.rbegin(); suffix != kLogicalNetworkTableSuffixes.rend(); ++suffix) {
      String table;
      table.Format(u"N_%ld_%s", networkId, *suffix);
      names->Add(table);
    }
    return S_OK;
  });
}

HRESULT ListLogicalNetworkTablesByName(IWorkspace* workspace, BSTR name, StringArray* names) {
  if (!names) return E_POINTER;
  LONG networkId = -1;
  const HRESULT hr = FindLogicalNetworkID(workspace, name, &networkId);
  // S_FALSE from the look-up passes the FAILED test, so an unknown name goes on with -1 and
  // answers S_OK with names such as N_-1_Props. A caller that must tell the two cases apart has to
  // call FindLogicalNetworkID itself.
  return FAILED(hr) ? hr : ListLogicalNetworkTables(workspace, networkId, names);
}

HRESULT ListLogicalNetworkWeightTables(IWorkspace* workspace, LONG networkId, StringArray* names) {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&] {
    BaseArray<LONG> weights;
    const HRESULT hr = ListNetworkWeightIDs(workspace, networkId, &weights);
    if (FAILED(hr)) return hr;
    // Weights 2 and 7 of network 5 give N_5_J7, N_5_E7, N_5_J2, N_5_E2. With no weights the index
    // starts at -1 and the loop does not run.
    for (int32_t i = weights.count - 1; i >= 0; --i) {
      String junctionTable, edgeTable;
      junctionTable.Format(u"N_%ld_J%ld", networkId, weights[i]);
      edgeTable.Format(u"N_%ld_E%ld", networkId, weights[i]);
      names->Add(junctionTable);
      names->Add(edgeTable);
    }
    return hr;
  });
}

HRESULT FindGeometricNetworkID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId) {
  return FindNetworkID(workspace, GN::kTable, name, id, datasetId);
}

HRESULT FindLogicalNetworkID(IWorkspace* workspace, BSTR name, LONG* id) {
  return FindNetworkID(workspace, GDB_Networks::kTable, name, id, nullptr);
}

HRESULT GetGeometricNetworkDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId) {
  return GetDatasetIDByName(workspace, GN::kTable, name, datasetId);
}

HRESULT IsClassInGeometricNetwork(IWorkspace* workspace, BSTR className, VARIANT_BOOL* inNetwork) {
  using FC = GDB_FeatureClasses;
  if (!inNetwork) return E_POINTER;
  *inNetwork = VARIANT_FALSE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, FC::kTable);
    if (FAILED(hr)) return hr;
    LONG classId = -1;
    // Testing against S_OK catches both outcomes that end the call here: a failure is passed on,
    // while an unknown class becomes S_OK with the preset FALSE.
    if ((hr = FindObjectClassID(workspace, className, &classId, nullptr)) != S_OK) return FAILED(hr) ? hr : S_OK;
    String where;
    where.Format(u"%s = %d", query.Column(FC::ObjectClassID), classId);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(u"*", where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
      return E_FAIL;
    LONG position = -1;
    if (FAILED(hr = FindColumn(cursor.Get(), TextOf(FC::GeomNetworkID), &position))) return hr;
    InterfacePtr<IStoredRow> row;
    // The end of the rows is tested before failure because a class without a feature class row is
    // a normal case, not an error.
    if ((hr = cursor->NextRow(row.Reset())) == S_FALSE) return S_OK;
    Variant network;
    if (FAILED(hr) || FAILED(row->GetValue(position, &network))) return E_FAIL;
    // Only the type of the value is tested, not the number, so an ID of 0 counts as membership
    // too; a NULL column arrives as another type and leaves FALSE.
    if (network.vt == VT_I2 || network.vt == VT_I4) *inNetwork = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT ListGeometricNetworksOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names,
                                       BaseArray<LONG>* ids) {
  // Rows whose DatasetID is NULL do not satisfy an equals comparison in SQL, so passing -1 does
  // not list the networks that stand outside a feature dataset.
  return AnswerOutOfMemory([&] {
    String where;
    where.Format(u"%s = %d", GN::DatasetID, datasetId);
    return ListNamedRows(workspace, GN::kTable, where, names, ids);
  });
}

HRESULT SetGeometricNetworkDatasetID(IWorkspace* workspace, LONG networkId, LONG datasetId) {
  return SetDatasetIDOfRow(workspace, GN::kTable, networkId, datasetId);
}
