// QueryTable: the object, its opening and the choice of object IDs.
#include "querytables/query_table.h"

#include <algorithm>
#include <utility>

#include "com/class_ids.h"
#include "ole/error_info.h"
#include "datasets/table_query_name.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "querytables/query_table_texts.h"
#include "querytables/scratch_workspace.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The field types that can serve as keys: small integer, integer, single, double, text, object ID.
bool IsKeyType(LONG type) { return (type >= 0 && type <= 4) || type == 6; }
// The integer types that can be object IDs as they are: small integer, integer, object ID.
bool IsIntegerKeyType(LONG type) { return type == 0 || type == 1 || type == 6; }


// The items of a comma list (trimmed, empty items kept).
std::vector<String> ListItems(const String& text) {
  const DelimitedList list(text, u',', TRUE);
  std::vector<String> items;
  for (LONG i = 0; i < list.Count(); ++i) items.push_back(list.Item(i));
  return items;
}

// Whole items are compared, so a qualified name and its bare column name differ: "id" matches "ID"
// but not "ROADS.ID".
bool HoldsNoCase(const std::vector<String>& items, const String& name) {
  for (const String& item : items)
    if (item.CompareNoCase(name.View()) == 0) return true;
  return false;
}

// The name of field `position` of `fields`, and its type.
HRESULT FieldNameAndType(IFieldList* fields, LONG position, String* name, LONG* type) {
  // `type` may be null when only the name is wanted. The name is assigned last, so a failure
  // leaves the caller's string as it was.
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = fields->FieldAt(position, field.Reset());
  BString text;
  if (SUCCEEDED(hr)) hr = field->Name(&text);
  if (SUCCEEDED(hr) && type) hr = field->Type(type);
  if (SUCCEEDED(hr)) *name = TextOf(text);
  return hr;
}

}  // namespace

// The order of the steps matters: the texts are cleaned before they are parsed, parsing completes
// the sub-fields before the query is opened, and the mode is chosen before the field list, whose
// first field depends on it. Object IDs then come from the source itself, from a map of key
// values, or from a copy in a scratch workspace. The copy is also the fallback when the keys turn
// out not to be unique.
HRESULT QueryTable::Initialize(BSTR name, IQueryNameDefinition* queryName, IQueryTableFactory* factory) {
  if (!queryName || !factory) return E_POINTER;
  try {
    queryName_.Assign(queryName);
    name_ = SysStringLen(name) ? String(name) : QueryTableDefaultName();
    factory_.Assign(factory);
    workspace_ = WorkspaceOfName(queryName_.Get());
    if (!workspace_) return E_FAIL;
    // Only the presence of the interface counts here; the pointer itself is dropped at once.
    serverWorkspace_ = bool(InterfacePtr<IMultiUserWorkspace>::ConstructQuery(workspace_));
    if (FAILED(queryName_->QueryDefinition(query_.Reset())) || !query_) return E_FAIL;
    HRESULT hr = NormaliseQueryTexts();
    BString keys;
    if (SUCCEEDED(hr)) hr = queryName_->PrimaryKey(&keys);
    if (SUCCEEDED(hr)) hr = queryName_->GenerateIDs(&copyFlag_);
    if (FAILED(hr)) return hr;
    keyText_ = TextOf(keys);
    mode_ = QueryOidMode::OidNone;
    bool parsed = false;
    // ParseLists also answers S_OK with `parsed` false, when there is no table or a table's fields
    // cannot be listed; both outcomes end as E_FAIL here.
    if (FAILED(hr = ParseLists(&parsed)) || !parsed) return E_FAIL;
    auto queries = InterfacePtr<IWorkspaceQueryTables>::ConstructQuery(workspace_);
    if (!queries) return E_NOINTERFACE;
    sourceTable_ = nullptr;
    InterfacePtr<IQueryDefinition> run;  // the query's texts in a definition of workspace_
    if (FAILED(hr = QueryDefinitionIn(workspace_.Get(), query_.Get(), run.Reset()))) return hr;
    if (FAILED(hr = queries->OpenQuery(BString(name_), run.Get(), sourceTable_.Reset()))) return hr;
    hasShape_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(sourceTable_));
    InterfacePtr<IFieldList> sourceFields;
    if (FAILED(hr = sourceTable_->Fields(sourceFields.Reset()))) return hr;
    if (FAILED(hr = ChooseMode(sourceFields.Get()))) return hr;
    // Needs mode_ from ChooseMode, which decides whether a generated object-ID field goes in front
    // of the source's fields.
    if (FAILED(hr = BuildFieldList(sourceFields.Get()))) {
      mode_ = QueryOidMode::OidNone;
      return hr;
    }
    if (FAILED(hr = SynchroniseQueryName())) return hr;
    if (mode_ == QueryOidMode::OidFromCopy) return CopyIntoScratch();
    if (mode_ == QueryOidMode::OidDirect) return S_OK;
    bool distinct = false;
    // A failure and a usable map both end here. Only S_OK with `distinct` false goes on, meaning
    // that two rows gave the same key text.
    if (FAILED(hr = BuildKeyMap(&distinct)) || distinct) return hr;
    // The keys cannot identify rows, so the partly filled map goes and the table is copied
    // instead. fields_ needs no rebuilding, because both modes put the generated object-ID field
    // first, but the query name must be written again: it now asks for generated IDs.
    keyMap_.reset();
    keyTuples_.clear();
    keyTuples_.shrink_to_fit();
    mode_ = QueryOidMode::OidFromCopy;
    if (FAILED(hr = SynchroniseQueryName())) return hr;
    return CopyIntoScratch();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {  // a container template ran out of storage
    return E_OUTOFMEMORY;
  }
}

// Goes from the dataset's name to its workspace's name and opens that. Any step that fails gives
// null, which Initialize turns into E_FAIL.
InterfacePtr<IWorkspace> WorkspaceOfName(IUnknown* name) {
  auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
  InterfacePtr<IWorkspaceName> workspaceName;
  if (!moniker || FAILED(moniker->WorkspaceName(workspaceName.Reset())) || !workspaceName) return nullptr;
  auto opener = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName);
  InterfacePtr<IUnknown> opened;
  if (!opener || FAILED(opener->Open(opened.Reset()))) return nullptr;
  return InterfacePtr<IWorkspace>::ConstructQuery(opened);
}

HRESULT QueryTable::NormaliseQueryTexts() {
  // Each entry of the table pairs a getter with a setter of the query definition, so every listed
  // text is read, cleaned and written back the same way.
  for (const QueryDefinitionText& text : kQueryDefinitionTexts) {
    BString value;
    HRESULT hr = (query_.Get()->*text.get)(&value);
    if (FAILED(hr)) return hr;
    std::u16string units = WideTextOf(value);
    // Units are replaced one for one, so the length stays the same and "a\r\nb" becomes "a", two
    // blanks, "b".
    std::replace_if(units.begin(), units.end(), [](char16_t unit) { return unit == u'\r' || unit == u'\n'; }, u' ');
    BString written;
    if (FAILED(hr = HandOutText(units, &written)) || FAILED(hr = (query_.Get()->*text.set)(written))) return hr;
  }
  return S_OK;
}

// Appends to `names` without clearing it. After a failure part-way it may hold some of the fields,
// so callers must not use the list then.
HRESULT QueryTable::FieldNamesOf(const String& table, std::vector<String>* names, bool qualified) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_);
  InterfacePtr<IRowTable> opened;
  InterfacePtr<IFieldList> fields;
  if (!access || FAILED(access->OpenTable(BString(table), opened.Reset())) ||
      FAILED(opened->Fields(fields.Reset())))
    return E_FAIL;
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    String field;
    if (SUCCEEDED(hr = FieldNameAndType(fields.Get(), i, &field, nullptr)))
      names->push_back(qualified ? table + u"." + field : field);
  }
  return hr;
}

// Turns the sub-fields into an explicit list without wildcards that includes the key fields, and
// writes it back to query_, from which Initialize then makes the definition it opens.
HRESULT QueryTable::ParseLists(bool* parsed) {
  *parsed = false;
  BString tablesText, subFieldsText;
  HRESULT hr = query_->Tables(&tablesText);
  if (SUCCEEDED(hr)) hr = query_->SubFields(&subFieldsText);
  if (FAILED(hr)) return hr;
  const std::vector<String> tables = ListItems(TextOf(tablesText));
  if (tables.empty()) return S_OK;
  std::vector<String> items = ListItems(TextOf(subFieldsText));
  // No sub-fields, or "*" as the first item, means every field of every table; anything listed
  // after that "*" is dropped. Names are qualified only when there is more than one table.
  if (items.empty() || items.front().CompareNoCase(u"*") == 0) {
    items.clear();
    for (const String& table : tables)
      if (FAILED(FieldNamesOf(table, &items, tables.size() > 1))) return S_OK;
  }
  // Runs from the back so that replacing one entry by many does not shift the entries still to be
  // visited.
  for (size_t i = items.size(); i-- > 0;) {
    // Expands entries such as "ROADS.*": the star is at 5, the unit at 4 is '.', and Left(4) would
    // cut one letter short, so Left(star - 1) with star 6 gives "ROADS". A star without a dot
    // before it stays as it is.
    const LONG star = items[i].Find(u'*');
    if (star < 1 || items[i].GetAt(star - 1) != u'.') continue;
    std::vector<String> expanded;
    if (FAILED(FieldNamesOf(items[i].Left(star - 1), &expanded, true))) return S_OK;
    items.erase(items.begin() + ptrdiff_t(i));
    items.insert(items.begin() + ptrdiff_t(i), expanded.begin(), expanded.end());
  }
  // ChooseMode looks the keys up among the fields of the opened query, so they have to be selected
  // too: "A,B" with key "ID" becomes "A,B,ID".
  for (const String& key : ListItems(keyText_))
    if (!HoldsNoCase(items, key)) items.push_back(key);
  String joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i ? String(u",") : String()) + items[i];
  if (FAILED(hr = query_->SetSubFields(BString(joined)))) return hr;
  *parsed = true;
  return S_OK;
}

// Tries the cheapest source of object IDs first: the source's own field, then a single integer
// key, then a map over the keys. Without keys, copyFlag_ decides between a copy and no object IDs
// at all.
HRESULT QueryTable::ChooseMode(IFieldList* sourceFields) {
  const std::vector<String> keys = ListItems(keyText_);
  hasOid_ = false;
  VARIANT_BOOL sourceHasOid = VARIANT_FALSE;
  HRESULT hr = sourceTable_->HasOID(&sourceHasOid);
  if (FAILED(hr)) return hr;
  // A source with its own object IDs wins over the keys, which are then not even checked.
  if (sourceHasOid == VARIANT_TRUE) {
    BString oidName;
    if (FAILED(hr = sourceTable_->OIDFieldName(&oidName))) return hr;
    hasOid_ = true;
    oidFieldName_ = TextOf(oidName);
    mode_ = QueryOidMode::OidDirect;
    return S_OK;
  }
  if (keys.empty()) {
    hasOid_ = copyFlag_ == VARIANT_TRUE;
    oidFieldName_ = hasOid_ ? QueryTableOidFieldName() : String();
    // OidDirect does not by itself promise object IDs: without keys and without the copy flag it
    // goes with hasOid_ false, so the two must be read together.
    mode_ = hasOid_ ? QueryOidMode::OidFromCopy : QueryOidMode::OidDirect;
    return S_OK;
  }
  std::vector<LONG> types;
  for (const String& key : keys) {
    keyNames_.push_back(key);
    LONG position = -1;
    sourceFields->FindField(BString(key), &position);
    // The opened query may list a column without its qualifier. The workspace's name rules split
    // the key, and the column part alone is tried.
    if (position < 0) {
      auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
      BString database, owner, table, column;
      if (rules && SUCCEEDED(rules->SplitColumnName(BString(key), &database, &owner, &table, &column)))
        sourceFields->FindField(column, &position);
    }
    String name;
    LONG type = -1;
    // One key that is missing or of an unsuitable type rejects the whole set, and the positions
    // gathered so far are cleared so that no partial key remains.
    if (position < 0 || FAILED(FieldNameAndType(sourceFields, position, &name, &type)) || !IsKeyType(type)) {
      keyNames_.clear();
      keyIndexes_.clear();
      return E_INVALIDARG;
    }
    keyIndexes_.push_back(position);
    types.push_back(type);
  }
  hasOid_ = true;
  // A lone integer key can serve as the object ID unchanged, so no map is needed and the key lists
  // are emptied. A text key, or two integer keys, goes on to OidFromKeys.
  if (keys.size() == 1 && IsIntegerKeyType(types.front())) {
    oidFieldName_ = keys.front();
    keyNames_.clear();
    keyIndexes_.clear();
    mode_ = QueryOidMode::OidDirect;
    return S_OK;
  }
  oidFieldName_ = QueryTableOidFieldName();
  mode_ = QueryOidMode::OidFromKeys;
  return S_OK;
}

HRESULT QueryTable::BuildFieldList(IFieldList* sourceFields) {
  InterfacePtr<IFieldListEdit> list;
  HRESULT hr = list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  // The generated field takes position 0, so source field i sits at i + 1 in fields_.
  // FillScratchTable and CreateScratchTable rely on this shift.
  if (mode_ == QueryOidMode::OidFromKeys || mode_ == QueryOidMode::OidFromCopy) {
    InterfacePtr<IFieldDefinitionEdit> oid;
    if (FAILED(hr = oid.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER))) return hr;
    auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(oid);
    if (FAILED(hr = oid->SetName(BString(QueryTableOidFieldName()))) || FAILED(hr = oid->SetType(kFieldTypeOID)) ||
        FAILED(hr = oid->SetLength(4)) || !setup || FAILED(hr = setup->ForceEditable(VARIANT_FALSE)) ||
        FAILED(hr = list->AddField(static_cast<IFieldDefinition*>(oid.Get()))))
      return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  LONG count = 0;
  if (FAILED(hr = sourceFields->FieldCount(&count))) return hr;
  if (count < 1) return E_INVALIDARG;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    InterfacePtr<IUnknown> copy;
    if (FAILED(hr = sourceFields->FieldAt(i, field.Reset()))) return hr;
    // The type and the editable flag are changed on a duplicate, so that the source table's own
    // field definition is not the one edited.
    auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
    if (!duplicable || FAILED(hr = duplicable->Duplicate(copy.Reset()))) return FAILED(hr) ? hr : E_NOINTERFACE;
    auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(copy);
    auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(copy);
    LONG type = -1;
    field->Type(&type);
    if (!edit || !setup) return E_NOINTERFACE;
    // The list already has the generated object-ID field, so a source field of that type is
    // carried along as a plain integer.
    if (mode_ != QueryOidMode::OidDirect && type == kFieldTypeOID && FAILED(hr = edit->SetType(kFieldTypeInteger)))
      return hr;
    auto definition = InterfacePtr<IFieldDefinition>::ConstructQuery(copy);
    if (FAILED(hr = setup->ForceEditable(VARIANT_TRUE)) || FAILED(hr = list->AddField(definition.Get()))) return hr;
  }
  // fields_ is assigned only once the list is complete; an earlier return leaves it untouched.
  return fields_.QueryFrom(list);
}

// Replaces queryName_ with the name of the opened source table, then records in it how the object
// IDs are obtained. It must run again whenever mode_ changes, as Initialize does after a failed
// key map.
HRESULT QueryTable::SynchroniseQueryName() {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(sourceTable_);
  InterfacePtr<INameMoniker> sourceName;
  if (!dataset) return E_NOINTERFACE;
  HRESULT hr = dataset->FullName(sourceName.Reset());
  InterfacePtr<IQueryNameDefinition> name;
  if (SUCCEEDED(hr)) hr = name.QueryFrom(sourceName);
  if (FAILED(hr)) return hr;
  queryName_ = name;
  // Generated IDs and a primary key are alternatives: this branch leaves the key of the name
  // alone, while the other modes switch generation off and set the key.
  if (mode_ == QueryOidMode::OidFromCopy) return queryName_->SetGenerateIDs(VARIANT_TRUE);
  if (FAILED(hr = queryName_->SetGenerateIDs(VARIANT_FALSE))) return hr;
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // ends. Direct mode records the object-ID field, or an empty key when there is none.
  const String& keys = mode_ == QueryOidMode::OidDirect ? (hasOid_ ? oidFieldName_ : String()) : keyText_;
  return queryName_->SetPrimaryKey(BString(keys));
}

// The texts are joined without a separator, so the keys (1, 23) and (12, 3) both give "123".
// BuildKeyMap counts such a pair as not distinct, which leads to the copy. A value that cannot be
// read or turned into text, such as a null, adds nothing.
String QueryTable::KeyText(IRowValues* row) const {
  String text;
  for (const LONG position : keyIndexes_) {
    Variant value, converted;
    if (FAILED(row->GetValue(position, &value))) continue;
    if (VariantChangeType(&converted, &value, 0, VT_BSTR) == S_OK && converted.bstrVal) text += TextOf(converted.bstrVal);
  }
  return text;
}

HRESULT QueryTable::BuildKeyMap(bool* distinct) {
  *distinct = false;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = sourceTable_->Search(nullptr, VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  // Every row's key values and text first, so that the map gets a bucket for each row (a fixed
  // handful of buckets would make every look-up walk a chain as long as the table is big).
  std::vector<std::vector<Variant>> tuples;
  std::vector<String> texts;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    String text = KeyText(row.Get());
    // A row whose keys give no text gets no entry and uses up no number; VirtualOid answers -1 for
    // it.
    if (text.IsEmpty()) continue;
    std::vector<Variant> tuple(keyIndexes_.size());
    for (size_t k = 0; k < keyIndexes_.size(); ++k) row->GetValue(keyIndexes_[k], &tuple[k]);
    tuples.push_back(std::move(tuple));
    texts.push_back(std::move(text));
  }
  cursor = nullptr;
  keyMap_ = std::make_unique<StringHash<LONG>>(int32_t(std::max<size_t>(kKeyMapBuckets, texts.size())));
  for (size_t i = 0; i < texts.size(); ++i) {
    // `distinct` is still false and the map is only partly filled; Initialize discards it.
    if (keyMap_->Find(texts[i].c_str())) return S_OK;  // two rows share a key text
    // The object ID is the position among the rows kept, from 0, and is also the index of the
    // row's values in keyTuples_. If the second of three rows has no key text, the first gets 0
    // and the third 1.
    keyMap_->Set(texts[i].c_str(), LONG(i));
  }
  keyTuples_ = std::move(tuples);
  *distinct = true;
  return S_OK;
}

// Builds the key text exactly as BuildKeyMap did, so both must keep using KeyText. The answer is
// -1 without a map or for a key it does not hold.
LONG QueryTable::VirtualOid(IRowValues* sourceRow) const {
  const LONG* found = keyMap_ ? keyMap_->Find(KeyText(sourceRow).c_str()) : nullptr;
  return found ? *found : -1;
}

void QueryTable::OpenWithoutObjectIds() {
  // Leaving OidFromCopy matters beyond the object IDs: FinalRelease deletes sourceTable_ in that
  // mode, and after a failed copy sourceTable_ is still the query's own table.
  mode_ = QueryOidMode::OidDirect;
  hasOid_ = false;
  oidFieldName_ = String();
}

// Failing to make the copy is not an error for the caller: the table then opens without object IDs
// and the answer is S_OK.
HRESULT QueryTable::CopyIntoScratch() {
  InterfacePtr<IWorkspace> scratch;
  if (FAILED(OpenScratchWorkspace(scratch.Reset())) || FAILED(scratchAccess_.QueryFrom(scratch))) {
    OpenWithoutObjectIds();
    return S_OK;
  }
  String tableName;
  for (LONG i = 0; i < name_.Length(); ++i)
    if (name_.GetAt(i) != u' ') tableName += name_.GetAt(i);
  InterfacePtr<IRowTable> table;
  if (FAILED(CreateScratchTable(scratchAccess_.Get(), tableName, table.Reset()))) {
    // Creation can report a failure and still hand out a table, which must not stay behind in the
    // scratch workspace.
    if (table) DropScratchTable(table.Get());
    OpenWithoutObjectIds();
    return S_OK;
  }
  if (FAILED(FillScratchTable(table.Get()))) {
    DropScratchTable(table.Get());
    OpenWithoutObjectIds();
    return S_OK;
  }
  // Swapped only after a full copy, since FillScratchTable reads its rows from the old
  // sourceTable_. From here on reads go to the copy, and FinalRelease drops it.
  sourceTable_ = table;
  return S_OK;
}

HRESULT QueryTable::CreateScratchTable(IWorkspaceTableAccess* access, const String& name, IRowTable** table) {
  InterfacePtr<INameValidation> validation;
  HRESULT hr = validation.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  auto scratch = InterfacePtr<IWorkspace>::ConstructQuery(access);
  if (SUCCEEDED(hr)) hr = validation->SetWorkspace(scratch.Get());
  InterfacePtr<IFieldList> corrected;
  if (SUCCEEDED(hr)) hr = validation->ValidateFieldList(fields_.Get(), corrected.Reset());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = corrected->FieldCount(&count);
  // Validation may change field names to suit the scratch workspace, so each original name is kept
  // as the alias. Field 0 is the generated object ID and needs none.
  for (LONG i = 1; SUCCEEDED(hr) && i < count; ++i) {
    String before;
    InterfacePtr<IFieldDefinition> field;
    if (SUCCEEDED(hr = FieldNameAndType(fields_.Get(), i, &before, nullptr)) &&
        SUCCEEDED(hr = corrected->FieldAt(i, field.Reset()))) {
      auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field);
      hr = edit ? edit->SetAliasName(BString(before)) : E_NOINTERFACE;
    }
  }
  // The object-ID field may have been renamed as well, so its name is read back from the corrected
  // list.
  String oidName;
  if (SUCCEEDED(hr)) hr = FieldNameAndType(corrected.Get(), 0, &oidName, nullptr);
  if (FAILED(hr)) return hr;
  fields_ = corrected;
  oidFieldName_ = oidName;
  // The table's name: the query table's without blanks, made valid (a name reaches the file only
  // through the provider's quoting); another query table's copy of the same name gets a number.
  BString validName;
  VARIANT_BOOL invalid = VARIANT_FALSE;
  if (FAILED(hr = validation->ValidateTableName(BString(name), &validName, &invalid))) return hr;
  const String base = TextOf(validName);
  // Tries the base name, then "base_2" up to "base_100". A name that opens is taken; the first
  // that does not is used.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    String candidate = base;
    if (attempt > 1) candidate.Format(u"%s_%d", base.c_str(), attempt);
    InterfacePtr<IRowTable> existing;
    if (SUCCEEDED(access->OpenTable(BString(candidate), existing.Reset()))) continue;
    SetErrorInfo(0, nullptr);  // the probe's report is not the caller's
    if (!hasShape_) return access->CreateTable(BString(candidate), fields_.Get(), nullptr, nullptr, nullptr, table);
    auto geometry = InterfacePtr<IGeometryClass>::ConstructQuery(sourceTable_);
    LONG featureType = 1;
    geometry->FeatureType(&featureType);
    InterfacePtr<IGeometryClass> made;
    hr = access->CreateFeatureClass(BString(candidate), fields_.Get(), nullptr, nullptr, featureType,
                                    BString(u"SHAPE"), nullptr, made.Reset());
    // Asked for whenever a class was made, even if hr is a failure, so that CopyIntoScratch has a
    // table to drop.
    if (made) made->QueryInterface(IID_IRowTable, reinterpret_cast<void**>(table));
    return hr;
  }
  return E_FAIL;
}

HRESULT QueryTable::FillScratchTable(IRowTable* scratch) {
  // The cursors live in this scope only: a table cannot be dropped while a cursor of its workspace
  // is part-way through its rows, and a failed copy drops the table.
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> inserter, rows;
  HRESULT hr = scratch->CreateRowBuffer(buffer.Reset());
  if (SUCCEEDED(hr)) hr = scratch->Insert(VARIANT_TRUE, inserter.Reset());
  if (SUCCEEDED(hr)) hr = sourceTable_->Search(nullptr, VARIANT_TRUE, rows.Reset());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = fields_->FieldCount(&count);
  InterfacePtr<IStoredRow> row;
  // The end of the rows is a success code other than S_OK, so the loop stops and Flush still runs;
  // an error code stops the loop and skips Flush.
  while (SUCCEEDED(hr) && (hr = rows->NextRow(row.Reset())) == S_OK) {
    // `count` includes the generated field 0, so with 4 fields the source values 0 to 2 go to
    // buffer positions 1 to 3.
    for (LONG i = 0; SUCCEEDED(hr) && i + 1 < count; ++i) {
      Variant value;
      if (SUCCEEDED(hr = row->GetValue(i, &value))) hr = buffer->PutValue(i + 1, value);
    }
    Variant id;
    if (SUCCEEDED(hr)) hr = inserter->InsertRow(buffer.Get(), &id);
  }
  // The result of Flush replaces the end-of-rows code, so the copy counts as done only when
  // flushing succeeds.
  if (SUCCEEDED(hr)) hr = inserter->Flush();
  return hr;
}

void QueryTable::DropScratchTable(IRowTable* scratch) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(scratch);
  if (dataset) dataset->Delete();
}

void QueryTable::FinalRelease() noexcept {
  // Only a scratch copy is deleted; in the other modes sourceTable_ is the opened query and is
  // merely released.
  if (mode_ == QueryOidMode::OidFromCopy && sourceTable_) DropScratchTable(sourceTable_.Get());
  // The factory is told while this object still holds its reference, which is given up afterwards.
  // factory_ is null if Initialize never got as far as setting it.
  if (factory_) factory_->ForgetQueryTable(InnerUnknown());
  factory_ = nullptr;
}
