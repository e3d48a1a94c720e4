/*
 * Builds and maintains the delta table that goes with a base table: it makes the name, field list
 * and indexes, clears away a leftover table, and reads and writes single cells. A delta row starts
 * with the delta table's own columns, and base field i follows at kDeltaBaseFieldOffset + i, so
 * building, recognising and indexing all depend on the same positions. BuildDeltaFields reports
 * where the base object ID ended up, and CopyDeltaIndexes takes that position once the table
 * exists. The functions keep no state between calls; failures come back as HRESULTs or as a plain
 * fallback value.
 */
#include "editing/edit_session_delta.h"

#include <algorithm>
#include <new>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "ole/error_info.h"
#include "ole/object_creation.h"
#include "rows/row_object.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// A new field `name` of `type`, not nullable.
HRESULT MakeDeltaField(const OLECHAR* name, LONG type, InterfacePtr<IFieldDefinition>& field) noexcept {
  // The field is filled in through its edit interface and handed out through the reading one. When
  // a setter fails, `field` is left as the caller passed it.
  InterfacePtr<IFieldDefinitionEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = edit->SetName(BString(name));
  if (SUCCEEDED(hr)) hr = edit->SetType(type);
  if (SUCCEEDED(hr)) hr = edit->SetIsNullable(VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  return field.QueryFrom(edit);
}

// The name of field `position` of `fields`; empty when it cannot be read.
String FieldNameAt(IFieldList* fields, LONG position) noexcept {
  InterfacePtr<IFieldDefinition> field;
  BString name;
  if (FAILED(fields->FieldAt(position, field.Reset())) || !field || FAILED(field->Name(&name))) return {};
  return TextOf(name);
}

}  // namespace

// In the file form, feature dataset "Net" and dataset "main.Roads" give "DELTA_Net_main_Roads"; in
// the other form the feature dataset is ignored and "db.own.Roads" gives "DELTA_db_own_Roads".
// Building the string may throw std::bad_alloc, which is not caught here.
String DeltaTableName(std::u16string_view datasetName, std::u16string_view featureDatasetName, bool fileVariant) {
  std::u16string name = u"DELTA_";
  if (fileVariant && !featureDatasetName.empty()) {
    name += featureDatasetName;
    name += u'_';
  }
  name += datasetName;
  if (fileVariant) {
    if (const size_t dot = name.find(u'.'); dot != std::u16string::npos) name[dot] = u'_';
  } else {
    // The delta table is the connection's own, made where it makes tables: a qualified base name's
    // parts go into its name, none names a schema.
    std::replace(name.begin(), name.end(), u'.', u'_');
  }
  return String(name.c_str(), LONG(name.size()));
}

// Lists the delta table's own fields first, then every base field in its original order. Success
// with *oidCopyIndex still -1 means that no base field was both of object ID type and named
// oidFieldName. On failure the outputs stay null and -1.
HRESULT BuildDeltaFields(IFieldList* baseFields, std::u16string_view oidFieldName, IFieldList** deltaFields,
                         LONG* oidCopyIndex) noexcept {
  if (!baseFields || !deltaFields || !oidCopyIndex) return E_POINTER;
  *deltaFields = nullptr;
  *oidCopyIndex = -1;
  try {
    LONG count = 0;
    HRESULT hr = baseFields->FieldCount(&count);
    if (FAILED(hr)) return hr;
    InterfacePtr<IFieldListEdit> list;
    if (FAILED(hr = list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER))) return hr;
    // The order here must agree with kDeltaIdPosition, kDeltaIsNewPosition and
    // kDeltaIsDeletedPosition, which HasDeltaColumns reads, and the number of entries with
    // kDeltaBaseFieldOffset. Adding a column means changing those constants too.
    const struct {
      const OLECHAR* name;
      LONG type;
    } leading[] = {{kDeltaIdField, kFieldTypeOID},
                   {kDeltaIsNewField, kFieldTypeSmallInteger},
                   {kDeltaIsDeletedField, kFieldTypeSmallInteger}};
    for (const auto& column : leading) {
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(hr = MakeDeltaField(column.name, column.type, field)) || FAILED(hr = list->AddField(field.Get())))
        return hr;
    }
    LONG copyIndex = -1;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(hr = baseFields->FieldAt(i, field.Reset()))) return hr;
      if (!field) return E_FAIL;
      LONG type = -1;
      BString name;
      if (FAILED(hr = field->Type(&type)) || FAILED(hr = field->Name(&name))) return hr;
      if (type == kFieldTypeOID && TextOf(name).CompareNoCase(oidFieldName) == 0) {
        // The base row's object ID, kept as a plain integer: the delta row has its own object ID.
        if (FAILED(hr = MakeDeltaField(TextOf(name).c_str(), kFieldTypeInteger, field))) return hr;
        // The leading fields shift every base position: with three of them, an object ID at base
        // position 0 is found at 3 in the delta table.
        copyIndex = kDeltaBaseFieldOffset + i;
      }
      if (FAILED(hr = list->AddField(field.Get()))) return hr;
    }
    // The outputs are set only after this last step that can fail, so a caller never receives a
    // partial list. Detach then passes the reference to the caller, who must release it.
    InterfacePtr<IFieldList> made;
    if (FAILED(hr = made.QueryFrom(list))) return hr;
    *deltaFields = made.Detach();
    *oidCopyIndex = copyIndex;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Checks names and positions only, ignoring case; field types are not compared. The count test
// comes first so that the leading positions exist before they are read.
bool HasDeltaColumns(IFieldList* fields) noexcept {
  LONG count = 0;
  if (!fields || FAILED(fields->FieldCount(&count)) || count < kDeltaBaseFieldOffset) return false;
  try {
    return FieldNameAt(fields, kDeltaIdPosition).CompareNoCase(kDeltaIdField) == 0 &&
           FieldNameAt(fields, kDeltaIsNewPosition).CompareNoCase(kDeltaIsNewField) == 0 &&
           FieldNameAt(fields, kDeltaIsDeletedPosition).CompareNoCase(kDeltaIsDeletedField) == 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool HasDeltaLayout(IRowTable* table) noexcept {
  InterfacePtr<IFieldList> fields;
  return table && SUCCEEDED(table->Fields(fields.Reset())) && HasDeltaColumns(fields.Get());
}

// S_OK means that no table could be opened under the name or that the leftover was deleted. E_FAIL
// means that a table which is not a delta table holds the name, or that the deletion did not
// succeed.
HRESULT RemoveLeftDeltaTable(IWorkspace* deltaWorkspace, const String& name) noexcept {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(deltaWorkspace);
  InterfacePtr<IRowTable> stale;
  if (!access || FAILED(access->OpenTable(BString(name), stale.Reset())) || !stale) {
    // Passing null clears the thread's COM error object, so this expected failure is not later
    // reported as the cause of another error.
    SetErrorInfo(0, nullptr);  // no table of that name: nothing to remove
    return S_OK;
  }
  // Only a table laid out as a delta table is an earlier session's leftover; another table of the
  // name is someone's data and is never dropped.
  if (!HasDeltaLayout(stale.Get())) return E_FAIL;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(stale);
  return dataset && SUCCEEDED(dataset->Delete()) ? S_OK : E_FAIL;
}

namespace {

// A new index over the fields of `deltaFields` named as those of `baseIndexFields`, with the name,
// uniqueness and order of `baseIndex`. S_FALSE when a field has no column of its name in the delta
// table (nothing made).
HRESULT MakeDeltaIndex(IIndexDefinition* baseIndex, IFieldList* deltaFields,
                       InterfacePtr<IIndexDefinitionEdit>& made) noexcept {
  InterfacePtr<IFieldList> baseIndexFields;
  LONG count = 0;
  HRESULT hr = baseIndex->IndexFields(baseIndexFields.Reset());
  if (FAILED(hr) || !baseIndexFields || FAILED(hr = baseIndexFields->FieldCount(&count))) return FAILED(hr) ? hr : E_FAIL;
  InterfacePtr<IFieldListEdit> list;
  if (FAILED(hr = list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  for (LONG i = 0; i < count; ++i) {
    // Fields are matched by name because positions in the delta table are shifted. The object ID
    // copy keeps its base name, so an index over the object ID finds its column as well.
    const String name = FieldNameAt(baseIndexFields.Get(), i);
    LONG position = -1;
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(deltaFields->FindField(BString(name), &position)) || position < 0 ||
        FAILED(deltaFields->FieldAt(position, field.Reset())) || !field)
      return S_FALSE;
    if (FAILED(hr = list->AddField(field.Get()))) return hr;
  }
  BString name;
  VARIANT_BOOL unique = VARIANT_FALSE, ascending = VARIANT_TRUE;
  // These results are not checked; the initial values, not unique and ascending, stand unless a
  // call changes them.
  baseIndex->Name(&name);
  baseIndex->IsUnique(&unique);
  baseIndex->IsAscending(&ascending);
  InterfacePtr<IFieldList> fields;
  if (FAILED(hr = fields.QueryFrom(list)) || FAILED(hr = made.CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER)))
    return hr;
  made->SetName(name);
  made->SetIsUnique(unique);
  made->SetIsAscending(ascending);
  return made->SetIndexFields(fields.Get());
}

}  // namespace

// Call this after the delta table has been created, with the oidCopyIndex that BuildDeltaFields
// gave for the same base fields. Failing to read or build an index definition ends the copy with
// an error, but a table that refuses an index does not.
HRESULT CopyDeltaIndexes(IRowTable* baseTable, IRowTable* deltaTable, LONG oidCopyIndex) noexcept {
  if (!baseTable || !deltaTable) return E_POINTER;
  try {
    InterfacePtr<IIndexList> indexes;
    InterfacePtr<IFieldList> deltaFields;
    LONG count = 0;
    HRESULT hr = baseTable->Indexes(indexes.Reset());
    // If the table reports success without an index list, count stays 0 and the loop below never
    // touches the null pointer.
    if (SUCCEEDED(hr) && indexes) hr = indexes->IndexCount(&count);
    if (SUCCEEDED(hr)) hr = deltaTable->Fields(deltaFields.Reset());
    if (FAILED(hr) || !deltaFields) return FAILED(hr) ? hr : E_FAIL;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IIndexDefinition> index;
      if (FAILED(hr = indexes->IndexAt(i, index.Reset()))) return hr;
      InterfacePtr<IIndexDefinitionEdit> copy;
      if (!index || FAILED(hr = MakeDeltaIndex(index.Get(), deltaFields.Get(), copy))) return FAILED(hr) ? hr : E_FAIL;
      // S_FALSE passes the FAILED test above but leaves no index to add, hence the exact
      // comparison with S_OK.
      if (hr == S_OK) deltaTable->AddIndex(copy.Get());  // the session works without it, only slower
    }
    // Without an object ID copy there is no column to build the lookup index on.
    if (oidCopyIndex < 0) return S_OK;
    InterfacePtr<IFieldDefinition> oidCopy;
    InterfacePtr<IFieldListEdit> keyList;
    InterfacePtr<IFieldList> keyFields;
    InterfacePtr<IIndexDefinitionEdit> key;
    if (FAILED(hr = deltaFields->FieldAt(oidCopyIndex, oidCopy.Reset())) ||
        FAILED(hr = keyList.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = keyList->AddField(oidCopy.Get())) || FAILED(hr = keyFields.QueryFrom(keyList)) ||
        FAILED(hr = key.CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = key->SetIndexFields(keyFields.Get())))
      return hr;
    deltaTable->AddIndex(key.Get());  // the base row's delta row is found through this column
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Returns -1 when the cell cannot be read or converted, which includes a database null, so a
// stored -1 looks the same to the caller.
LONG DeltaIntegerAt(IRowValues* row, LONG position) noexcept {
  Variant value, converted;
  if (FAILED(row->GetValue(position, &value)) || FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return -1;
  return converted.lVal;
}

// Every delta cell write in these functions goes through here, preferring the direct interface
// where the row offers it and using PutValue otherwise.
HRESULT WriteDeltaCell(IRowValues* row, LONG position, const VARIANT& value) noexcept {
  if (auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(row)) return direct->SetValueDirect(position, value);
  return row->PutValue(position, value);
}

// Returns S_FALSE when nothing needed writing, otherwise the result of the write. Callers that
// care about the difference must compare with S_OK, since SUCCEEDED accepts both.
HRESULT WriteDeltaCellIfChanged(IRowValues* row, LONG position, LONG fieldType, const VARIANT& value,
                                bool changedInPlace) noexcept {
  Variant stored;
  if (HRESULT hr = row->GetValue(position, &stored); FAILED(hr)) return hr;
  // Two interface pointers to one COM object may differ, so identity is compared rather than raw
  // pointers.
  const bool sameObject = value.vt == VT_UNKNOWN && stored.vt == VT_UNKNOWN &&
                          InterfacePtr<IUnknown>::ConstructQuery(value.punkVal).EqualIdentity(stored.punkVal);
  // An object compared with itself would look equal even after its contents were edited, so for
  // the same object only the caller's changedInPlace decides. Everything else is compared by value
  // according to the field type.
  const bool unchanged = sameObject ? !changedInPlace : FieldValuesEqual(fieldType, value, stored);
  return unchanged ? S_FALSE : WriteDeltaCell(row, position, value);
}

// Fills `types` so that entry i is the type of field i. `count` must not be negative, because the
// cast to size_t would turn it into a huge size. After a failure the entries not reached still
// hold -1, so the vector should not be used.
HRESULT LeadingFieldTypes(IRowTable* table, LONG count, std::vector<LONG>* types) noexcept {
  InterfacePtr<IFieldList> fields;
  if (FAILED(table->Fields(fields.Reset())) || !fields) return E_FAIL;
  try {
    types->assign(size_t(count), -1);
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Type(&(*types)[size_t(i)]))) return E_FAIL;
  }
  return S_OK;
}

bool ZeroOfFieldType(LONG type, Variant& value) noexcept {
  // Clearing first releases any string or object the variant owns, since the cases below overwrite
  // vt directly. It also means a type without a zero leaves the value empty when false is
  // returned.
  value.Clear();
  switch (type) {
    case kFieldTypeSmallInteger:
      value.vt = VT_I2;
      value.iVal = 0;
      return true;
    case kFieldTypeInteger:
      value = Variant(int32_t{0});
      return true;
    case kFieldTypeSingle:
      value.vt = VT_R4;
      value.fltVal = 0;
      return true;
    case kFieldTypeDouble:
      value = Variant(0.0);
      return true;
    case kFieldTypeDate:
      value.vt = VT_DATE;
      // Zero is a real date in OLE Automation, midnight on 30 December 1899, and not a missing
      // value.
      value.date = 0;
      return true;
    default:
      return false;
  }
}

// VT_I2 matches the small integer type that BuildDeltaFields gives the two flag columns.
HRESULT WriteDeltaFlag(IRowValues* row, LONG position, SHORT flag) noexcept {
  Variant value;
  value.vt = VT_I2;
  value.iVal = flag;
  return WriteDeltaCell(row, position, value);
}

// With IDs 4, 9 and 12 and the name OID, the spaced form is "OID IN ( 4, 9, 12 ) " and the tight
// one "OID IN (4, 9, 12) ". Both end in a blank, so more SQL can follow directly. The name is
// inserted as it stands and must already be quoted.
String ObjectIdListClause(const String& quotedOid, std::span<const LONG> ids, bool spaced) {
  // SqlIdList with a blank before each ID gives " 4, 9, 12"; the tight form drops the first blank.
  const String items = SqlIdList(ids, u" ");
  return quotedOid + (spaced ? u" IN (" + items + u" ) " : u" IN (" + items.Mid(1) + u") ");
}
