#include "dictionary/feature_class_records.h"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using FC = GDB_FeatureClasses;
using FD = GDB_FeatureDataset;
// The member tables name their datasets with the same columns.
using Members = GDB_ObjectClasses;

// The value of ShapeField for `shapeField` into *value: the column part as the dialect splits it
// when the workspace answers ISqlNameRules, else the name as given. kFieldNameInvalid when the
// name has no column part (a split that fails finds none; its error information is dropped).
HRESULT ShapeColumnValue(IWorkspace* workspace, BSTR shapeField, Variant* value) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) {
    *value = Variant(TextOf(shapeField).View());
    return S_OK;
  }
  BString database, owner, table, column;
  if (FAILED(rules->SplitColumnName(shapeField, &database, &owner, &table, &column))) {
    SetErrorInfo(0, nullptr);
    return kFieldNameInvalid;
  }
  if (!column.Length()) return kFieldNameInvalid;
  *value = Variant(TextOf(column).View());
  return S_OK;
}

// An ID column's value: NULL for a negative ID, else the ID.
Variant IdOrNullIfNegative(LONG id) {
  if (id >= 0) return Variant(int32_t{id});
  Variant null;
  null.vt = VT_NULL;
  return null;
}

// The member's dataset ID looked up in its row cache: S_OK to go on to the feature-dataset cache
// with *datasetId, else the final answer.
using FindInMemberCache = HRESULT (*)(ISystemTableCache* cache, BSTR name, LONG* datasetId);

HRESULT FindClassInCache(ISystemTableCache* cache, BSTR name, LONG* datasetId) {
  auto classes = InterfacePtr<IObjectClassesTableCache>::ConstructQuery(cache);
  if (!classes) return E_NOINTERFACE;
  const HRESULT hr =
      classes->FindByName(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, datasetId);
  return FAILED(hr) ? S_FALSE : S_OK;
}

HRESULT FindTopologyInCache(ISystemTableCache* cache, BSTR name, LONG* datasetId) {
  auto topologies = InterfacePtr<ITopologiesTableCache>::ConstructQuery(cache);
  if (!topologies) return E_NOINTERFACE;
  const HRESULT hr = topologies->FindByName(name, nullptr, datasetId, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

// One kind of member dataset: its table, how its name parts are compared, and its row cache (none
// for kind -1).
struct MemberKind {
  BSTR table;
  NameMatch match;
  LONG cacheKind;
  FindInMemberCache findInCache;
};

// The answer of the caches when the member's and the feature-dataset cache are both loaded;
// E_NOTIMPL when they are not (SQL then answers).
HRESULT DatasetNameFromCaches(IWorkspace* workspace, const MemberKind& kind, BSTR name, BSTR* datasetName) {
  if (kind.cacheKind < 0) return E_NOTIMPL;
  auto members = SystemTableCacheOf<ISystemTableCache>(workspace, kind.cacheKind);
  auto datasetCache = SystemTableCacheOf<IFeatureDatasetTableCache>(workspace, 0);
  if (!members || !datasetCache) return E_NOTIMPL;
  LONG datasetId = -1;
  const HRESULT hr = kind.findInCache(members.Get(), name, &datasetId);
  if (hr != S_OK) return hr;
  return datasetCache->GetNameByID(datasetId, datasetName);
}

// The where clause of the join: the member's name parts (Name always, Owner when present,
// DatabaseName when it and the owner are), then DatasetID = the dataset's ID.
String MemberJoinClause(const SystemTableQuery& member, const SystemTableQuery& datasets,
                        const QualifiedNameParts& parts, NameMatch match, const String& upperFunction) {
  const BSTR databasePart = QualifiedNameParts::IsPresent(parts.owner) ? BSTR(parts.database) : nullptr;
  String where = NameMatchClause({{member.Column(Members::DatabaseName), databasePart, AbsentPart::kNotCompared},
                                  parts.OwnerTerm(member.Column(Members::Owner), AbsentPart::kNotCompared),
                                  {member.Column(Members::Name), parts.table, AbsentPart::kEmptyText}},
                                 match, upperFunction);
  String join;
  join.Format(u" AND %s = %s", member.Column(Members::DatasetID), datasets.Column(FD::ID));
  return where + join;
}

// The qualified name of the first dataset row of `cursor` (DatabaseName, Owner, Name at
// `positions`) built by the dialect into *datasetName.
HRESULT DatasetNameOfFirstRow(IRowCursor* cursor, const LONG (&positions)[3], ISqlNameRules* rules,
                              BSTR* datasetName) {
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor->NextRow(row.Reset());
  if (hr == S_FALSE) return S_FALSE;
  if (FAILED(hr)) return E_FAIL;
  Variant values[3];
  for (int i = 0; i < 3; ++i)
    if (FAILED(row->GetValue(positions[i], &values[i]))) return E_FAIL;
  return BuildRecordName(rules, StoredTextOrNull(values[0]), StoredTextOrNull(values[1]), StoredTextOrNull(values[2]),
                         datasetName);
}

HRESULT DatasetNameFromSql(IWorkspace* workspace, const MemberKind& kind, BSTR name, BSTR* datasetName) {
  SystemTableQuery member, datasets;
  HRESULT hr = member.Open(workspace, kind.table);
  if (FAILED(hr) || FAILED(hr = datasets.Open(workspace, FD::kTable))) return hr;
  QualifiedNameParts parts;
  if (FAILED(hr = member.SplitForLookup(name, &parts))) return hr;
  String upperFunction;
  if (kind.match == NameMatch::kIgnoringCase && FAILED(member.UpperFunction(&upperFunction))) return E_FAIL;
  const String columns[3] = {datasets.Column(FD::DatabaseName), datasets.Column(FD::Owner), datasets.Column(FD::Name)};
  String subFields, tables;
  subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
  tables.Format(u"%s, %s", member.Table(), datasets.Table());
  // A query over the member table, then set to read the join of both tables.
  InterfacePtr<IQueryDefinition> query;
  if (FAILED(member.NewQuery(subFields, MemberJoinClause(member, datasets, parts, kind.match, upperFunction),
                             query.Reset())) ||
      FAILED(query->SetTables(BString(tables))))
    return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(query->Evaluate(cursor.Reset()))) {
    SetErrorInfo(0, nullptr);  // handled: the member reads as not found
    return S_FALSE;
  }
  LONG positions[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (FAILED(hr = FindColumn(cursor.Get(), columns[i], &positions[i]))) return hr;
  return DatasetNameOfFirstRow(cursor.Get(), positions, member.Rules(), datasetName);
}

HRESULT GetMemberFeatureDatasetName(IWorkspace* workspace, const MemberKind& kind, BSTR name, BSTR* datasetName) {
  if (!datasetName) return E_POINTER;
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BSTR found = nullptr;
    hr = DatasetNameFromCaches(workspace, kind, name, &found);
    if (hr == E_NOTIMPL) hr = DatasetNameFromSql(workspace, kind, name, &found);
    if (hr == S_OK) *datasetName = found;
    else SysFreeString(found);
    return hr;
  });
}

// The type code and the marker an object must carry to pass MatchesTypeAndMarkerPrefix.
constexpr LONG kMarkedTypeCode = 9;

bool IsFFIgnoringCase(std::u16string_view two) noexcept {
  return two.size() == 2 && (two[0] == u'F' || two[0] == u'f') && (two[1] == u'F' || two[1] == u'f');
}

// Whether the first five units of `text` (all of them when shorter) begin and end with "FF".
bool HasMarkerPrefix(std::u16string_view text) noexcept {
  const std::u16string_view head = text.substr(0, 5);
  return head.size() >= 2 && IsFFIgnoringCase(head.substr(0, 2)) && IsFFIgnoringCase(head.substr(head.size() - 2));
}

// A text output as the feature-class cache hands it out: a copy of a VT_BSTR value, else null.
HRESULT HandOutTextOrNull(const VARIANT& value, BSTR* out) noexcept {
  if (value.vt != VT_BSTR) {
    *out = nullptr;
    return S_OK;
  }
  return HandOutText(std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)), out);
}

// The outputs of ReadFeatureClassRecord in the order of their columns.
struct FeatureClassOutputs {
  LONG* featureType;
  LONG* geometryType;
  BSTR* shapeField;
  LONG* geomNetworkId;
  LONG* graphId;
};

HRESULT ReadFeatureClassRecordBySql(IWorkspace* workspace, LONG classId, const FeatureClassOutputs& outputs) {
  const std::pair<bool, BSTR> all[] = {{outputs.featureType != nullptr, FC::FeatureType},
                                       {outputs.geometryType != nullptr, FC::GeometryType},
                                       {outputs.shapeField != nullptr, FC::ShapeField},
                                       {outputs.geomNetworkId != nullptr, FC::GeomNetworkID},
                                       {outputs.graphId != nullptr, FC::GraphID}};
  std::vector<BSTR> columns;
  for (const auto& [wanted, column] : all)
    if (wanted) columns.push_back(column);
  std::vector<LONG> positions(columns.size(), -1);
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = SearchClassRows(workspace, FC::kTable, FC::ObjectClassID, columns, classId, cursor.Reset(),
                               positions.data());
  InterfacePtr<IStoredRow> row;
  if (FAILED(hr) || (hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
  std::vector<Variant> read(columns.size());
  if (FAILED(hr = ReadColumnValues(row.Get(), positions.data(), columns.size(), read.data()))) return hr;
  if ((hr = cursor->NextRow(row.Reset())) == S_OK) return E_FAIL;
  if (FAILED(hr)) return hr;
  // The values in output order, VT_EMPTY for an output not wanted.
  Variant values[std::size(all)];
  for (size_t i = 0, next = 0; i < std::size(all); ++i)
    if (all[i].first) values[i] = std::move(read[next++]);
  if (outputs.shapeField && FAILED(hr = HandOutTextOrNull(values[2], outputs.shapeField))) return hr;
  if (outputs.featureType) *outputs.featureType = StoredInteger(values[0]);
  if (outputs.geometryType) *outputs.geometryType = StoredInteger(values[1]);
  if (outputs.geomNetworkId) *outputs.geomNetworkId = StoredIdOrNone(values[3]);
  if (outputs.graphId) *outputs.graphId = StoredIdOrNone(values[4]);
  return S_OK;
}

// The copy of one column of a class's or a network's GDB_FeatureClasses rows into another
// geodatabase: `target`'s table qualified first, then each row of `source` whose `keyColumn` is
// `key` read for `column`, and `compose(targetTable, value, &statement)` run for its value: S_OK to
// run the statement on `target`, S_FALSE to leave the row out, a failure to end the copy.
template <class Compose>
HRESULT UpdateTargetPerSourceRow(IWorkspace* source, IWorkspace* target, BSTR keyColumn, LONG key, BSTR column,
                                 Compose compose) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames targetNames;
    HRESULT hr = targetNames.Open(target, FC::kTable);
    if (FAILED(hr)) return hr;
    const BSTR columns[] = {column};
    LONG position = -1;
    InterfacePtr<IRowCursor> rows;
    if (FAILED(hr = SearchClassRows(source, FC::kTable, keyColumn, columns, key, rows.Reset(), &position))) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      Variant value;
      String statement;
      if (FAILED(hr = row->GetValue(position, &value)) ||
          FAILED(hr = compose(targetNames.Table(), value, &statement)))
        return hr;
      if (hr == S_OK && FAILED(hr = target->ExecuteSQL(BString(statement)))) return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

}  // namespace

HRESULT InsertFeatureClassRecord(IWorkspace* workspace, LONG classId, LONG featureType, LONG geometryType,
                                 BSTR shapeField, LONG geomNetworkId, LONG graphId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    HRESULT hr = OpenSystemTable(workspace, FC::kTable, table.Reset());
    if (FAILED(hr) || FAILED(hr = OpenBufferedInsert(table.Get(), buffer.Reset(), cursor.Reset()))) return hr;
    const auto find = [&](BSTR column, LONG* position) {
      return SUCCEEDED(table->FindField(column, position)) && *position >= 0 ? S_OK : kFieldNotFound;
    };
    LONG position = -1;
    const struct {
      BSTR column;
      LONG value;
    } numbers[] = {{FC::ObjectClassID, classId}, {FC::FeatureType, featureType}, {FC::GeometryType, geometryType}};
    for (const auto& number : numbers) {
      if (FAILED(hr = find(number.column, &position))) return hr;
      buffer->PutValue(position, Variant(int32_t{number.value}));  // as the other values: the insert tells
    }
    Variant shape;
    if (FAILED(hr = find(FC::ShapeField, &position)) || FAILED(hr = ShapeColumnValue(workspace, shapeField, &shape)))
      return hr;
    buffer->PutValue(position, shape);
    const struct {
      BSTR column;
      LONG id;
    } references[] = {{FC::GeomNetworkID, geomNetworkId}, {FC::GraphID, graphId}};
    for (const auto& reference : references) {
      if (FAILED(hr = find(reference.column, &position))) return hr;
      if (FAILED(buffer->PutValue(position, IdOrNullIfNegative(reference.id)))) return E_FAIL;
    }
    Variant newId;
    hr = cursor->InsertRow(buffer.Get(), &newId);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT DeleteFeatureClassRecord(IWorkspace* workspace, LONG classId) {
  if (classId < 0) return E_UNEXPECTED;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    const HRESULT hr = query.Open(workspace, FC::kTable);
    if (FAILED(hr)) return hr;
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", query.Table(), query.Column(FC::ObjectClassID), classId);
    return workspace->ExecuteSQL(BString(statement));
  });
}

HRESULT GetObjectClassFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName) {
  return GetMemberFeatureDatasetName(
      workspace, {GDB_ObjectClasses::kTable, NameMatch::kExact, 1, FindClassInCache}, name, datasetName);
}

HRESULT GetGeometricNetworkFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName) {
  return GetMemberFeatureDatasetName(workspace, {GDB_GeomNetworks::kTable, NameMatch::kExact, -1, nullptr}, name,
                                     datasetName);
}

HRESULT GetTopologyFeatureDatasetName(IWorkspace* workspace, BSTR name, BSTR* datasetName) {
  return GetMemberFeatureDatasetName(
      workspace, {GDB_Topologies::kTable, NameMatch::kIgnoringCase, 7, FindTopologyInCache}, name, datasetName);
}

HRESULT ReadFeatureClassRecord(IWorkspace* workspace, LONG classId, LONG* featureType, LONG* geometryType,
                               BSTR* shapeField, LONG* geomNetworkId, LONG* graphId) {
  if (auto cache = SystemTableCacheOf<IFeatureClassesTableCache>(workspace, 2))
    return cache->FindByClassID(classId, featureType, geometryType, shapeField, geomNetworkId, graphId) == S_OK
               ? S_OK
               : S_FALSE;
  return AnswerOutOfMemory([&] {
    return ReadFeatureClassRecordBySql(workspace, classId,
                                       {featureType, geometryType, shapeField, geomNetworkId, graphId});
  });
}

HRESULT CopyFeatureType(IWorkspace* source, IWorkspace* target, LONG sourceClassId, LONG targetClassId) {
  return UpdateTargetPerSourceRow(
      source, target, FC::ObjectClassID, sourceClassId, FC::FeatureType,
      [&](const String& table, const VARIANT& value, String* statement) -> HRESULT {
        Variant featureType;
        const HRESULT hr = VariantChangeType(&featureType, &value, 0, VT_I4);
        if (FAILED(hr)) return hr;
        statement->Format(u"UPDATE %s SET %s = %d WHERE %s = %d", table, FC::FeatureType, featureType.lVal,
                          FC::ObjectClassID, targetClassId);
        return S_OK;
      });
}

HRESULT CopyGeometricNetworkMembership(ITransferContext* mapping, IWorkspace* source, IWorkspace* target,
                                       LONG sourceNetworkId, LONG targetNetworkId) {
  if (!mapping) return E_POINTER;
  return UpdateTargetPerSourceRow(
      source, target, FC::GeomNetworkID, sourceNetworkId, FC::ObjectClassID,
      [&](const String& table, const VARIANT& value, String* statement) -> HRESULT {
        LONG classId = -1;
        const HRESULT hr = MapDatasetID(mapping, value, kDatasetTypeFeatureClass, &classId);
        if (hr != S_OK) return hr;
        statement->Format(u"UPDATE %s SET %s = %d WHERE %s = %d", table, FC::GeomNetworkID, targetNetworkId,
                          FC::ObjectClassID, classId);
        return S_OK;
      });
}

HRESULT MatchesTypeAndMarkerPrefix(ITypeAndMarkerSource* object, VARIANT_BOOL* matches) {
  if (!object || !matches) return E_POINTER;
  *matches = VARIANT_FALSE;
  InterfacePtr<IUnknown> companion;
  LONG typeCode = 0;
  BString text;
  if (FAILED(object->CompanionObject(companion.Reset())) || !companion || FAILED(object->TypeCode(&typeCode)) ||
      typeCode != kMarkedTypeCode || FAILED(object->MarkerText(&text)) ||
      !HasMarkerPrefix(TextOf(text).View()))
    return S_FALSE;
  *matches = VARIANT_TRUE;
  return S_OK;
}
