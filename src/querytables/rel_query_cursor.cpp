// RelQueryCursor: creation, set-up (the joined fields) and the cursor's field operations. The roads
// of NextRow are in rel_query_cursor_roads.cpp, Prepare in rel_query_cursor_prepare.cpp.
#include "querytables/rel_query_cursor.h"

#include <algorithm>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/object_creation.h"
#include "ole/task_memory.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

// The new cursor has no members yet: Init must run before Prepare, which answers E_UNEXPECTED
// while the joined fields are missing.
ComObjectBase* CreateRelQueryCursor(IUnknown* outer) { return CreateComObject<RelQueryCursor>(outer); }

namespace {

// The positions of the area and length fields of `member` when its workspace is of type 2 (those
// fields are not shown by a join); none otherwise.
std::vector<LONG> HiddenMemberFields(IRowTable* member) {
  std::vector<LONG> hidden;
  auto workspace = WorkspaceOfTable(member);
  LONG type = -1;
  auto geometry = InterfacePtr<IGeometryClass>::ConstructQuery(member);
  // A member without a workspace, with an unreadable workspace type, or without geometry hides
  // nothing, so all its fields stay open to the join.
  if (!workspace || FAILED(workspace->WorkspaceType(&type)) || type != 2 || !geometry) return hidden;
  InterfacePtr<IFieldDefinition> area, length;
  geometry->AreaField(area.Reset());
  geometry->LengthField(length.Reset());
  // Either pointer may be null, as the two calls above are not checked; a field that is missing or
  // not found in the member is passed over.
  for (IFieldDefinition* field : {area.Get(), length.Get()}) {
    BString name;
    LONG position = -1;
    if (field && SUCCEEDED(field->Name(&name)) && SUCCEEDED(member->FindField(name, &position)) && position >= 0)
      hidden.push_back(position);
  }
  return hidden;
}

// The positions of the fields `subFields` names in `fields`, in the order written ("*" or empty:
// every field in order); a name the list does not find is skipped.
std::vector<LONG> ChosenFields(IFieldList* fields, const String& subFields) {
  std::vector<LONG> chosen;
  LONG count = 0;
  if (FAILED(fields->FieldCount(&count))) return chosen;
  // Empty text means every field, not none, so a join without a source filter shows all the source
  // fields.
  if (subFields.IsEmpty() || subFields == String(u"*")) {
    for (LONG i = 0; i < count; ++i) chosen.push_back(i);
    return chosen;
  }
  // The written order decides the output order, and repeats are kept: for fields A, B, C the text
  // "C,A,C" gives 2, 0, 2.
  const DelimitedList names(subFields, u',', TRUE);
  for (LONG i = 0; i < names.Count(); ++i) {
    LONG position = -1;
    if (SUCCEEDED(fields->FindField(BString(names.Item(i).c_str()), &position)) && position >= 0)
      chosen.push_back(position);
  }
  return chosen;
}

// Adds to `list` a copy of `field` named as `member` qualifies it; every object-ID field after the
// first becomes a plain integer. The copy's or the add's failure.
HRESULT AddOutputField(IRowTable* member, IFieldDefinition* field, bool* oidSeen, IFieldListEdit* list) {
  // The renaming and retyping below go to a duplicate, so the member table's own field definition
  // keeps its name and type.
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
  InterfacePtr<IUnknown> copy;
  HRESULT hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(copy);
  auto definition = InterfacePtr<IFieldDefinition>::ConstructQuery(copy);
  if (!edit || !definition) return E_NOINTERFACE;
  BString name, qualified;
  if (FAILED(hr = field->Name(&name))) return hr;
  // The result is not checked; an empty qualified name makes the next step fall back to the
  // member's plain field name.
  QualifyFieldName(member, name, &qualified);
  if (FAILED(hr = edit->SetName(qualified.Length() > 0 ? static_cast<BSTR>(qualified) : static_cast<BSTR>(name))))
    return hr;
  LONG type = -1;
  field->Type(&type);
  // `oidSeen` is shared by the calls for both members, and source fields are added first. The
  // source's object-ID field therefore keeps its type, and the destination's becomes an optional
  // integer of precision 9. If the source sub-fields leave out the object ID, the destination's is
  // the first one seen and stays an object ID.
  if (type == kFieldTypeOID) {
    if (*oidSeen) {
      if (FAILED(hr = edit->SetType(kFieldTypeInteger)) || FAILED(hr = edit->SetPrecision(9)) ||
          FAILED(hr = edit->SetIsRequired(VARIANT_FALSE)))
        return hr;
    }
    *oidSeen = true;
  }
  return list->AddField(definition.Get());
}

// Whether the fields of `member` appear qualified by its name among the joined fields: its object-ID
// field's name (else its first field's) carries a table part, or qualifying its column part with
// the member's name changes it. False without SQL syntax.
bool MemberNamesQualified(IRowTable* member) {
  auto syntax = InterfacePtr<IWorkspaceSqlSyntax>::ConstructQuery(WorkspaceOfTable(member));
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(member);
  if (!syntax || !dataset) return false;
  BString name;
  member->OIDFieldName(&name);
  // A table without an object-ID field is judged by its first field instead.
  if (name.Length() == 0) {
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> first;
    if (FAILED(member->Fields(fields.Reset())) || FAILED(fields->FieldAt(0, first.Reset())) || !first ||
        FAILED(first->Name(&name)))
      return false;
  }
  BString database, owner, table, column, memberName, qualified;
  if (FAILED(syntax->SplitColumnName(name, &database, &owner, &table, &column))) return false;
  if (table.Length() > 0) return true;
  if (FAILED(dataset->Name(&memberName)) || FAILED(syntax->QualifyColumnName(memberName, column, &qualified)))
    return false;
  // For a member "Roads" and column "ID", a syntax that answers "Roads.ID" means qualified, while
  // one that answers plain "ID" means not.
  return !(TextOf(qualified) == TextOf(column));
}

// The position of `name` in `member`, -1 when absent or on a failure.
LONG MemberFieldOf(IRowTable* member, BSTR name) {
  LONG position = -1;
  return member && SUCCEEDED(member->FindField(name, &position)) ? position : -1;
}

// The where-clause state of the cursor: referenced names are found among the joined fields through
// the joined-name look-up (FindJoinedField) over the cursor's field map.
class JoinedWhereClause final : public JoinWhereClause {
 public:
  // The map is kept by reference, not copied, so it must outlive this object, and look-ups see the
  // cursor's current map.
  JoinedWhereClause(IRowTable* source, IRowTable* destination, IRowTable* joined, IFieldList* fields,
                    bool sourceQualified, bool destinationQualified, const std::vector<LONG>& fieldMap)
      : JoinWhereClause(source, destination, joined, fields, sourceQualified, destinationQualified),
        source_(source),
        destination_(destination),
        fieldMap_(fieldMap) {}

 protected:
  // Only the position is handed back; the look-up's result code is dropped.
  LONG LookUpJoinedField(IFieldList* fields, const String& name) const override {
    LONG position = -1;
    FindJoinedField(fields, source_, destination_, fieldMap_, BString(name.c_str()), &position);
    return position;
  }

 private:
  IRowTable* source_;       // held by the base
  IRowTable* destination_;  // held by the base
  const std::vector<LONG>& fieldMap_;  // the cursor's, which owns this object
};

}  // namespace

HRESULT FindJoinedField(IFieldList* joinedFields, IRowTable* source, IRowTable* destination,
                        std::span<const LONG> fieldMap, BSTR name, LONG* position) {
  // The output is set to -1 before the other checks, so a caller that passes a null field list
  // still gets a defined position.
  if (!position) return E_POINTER;
  *position = -1;
  if (!joinedFields) return E_POINTER;
  const HRESULT hr = joinedFields->FindField(name, position);
  // A match in the joined list wins outright; the bare-name search below runs only when the list
  // was read successfully and does not hold the name.
  if (FAILED(hr) || *position != -1) return hr;
  *position = -1;
  // SysStringLen answers 0 for a null BSTR, so a null name becomes an empty view rather than a bad
  // read.
  const std::u16string_view text(name ? name : u"", SysStringLen(name));
  // A name with a separator is already qualified, so it has to match a joined field as written;
  // trying it as a bare member name would be wrong.
  if (text.find_first_of(u".:") != std::u16string_view::npos) return S_OK;
  const LONG sourceIndex = MemberFieldOf(source, name), destinationIndex = MemberFieldOf(destination, name);
  // Equal results mean that both members have the name, which is ambiguous, or that neither has
  // it; both cases leave -1 with S_OK.
  if ((sourceIndex >= 0) == (destinationIndex >= 0)) return S_OK;
  // Map values number the source fields first and the destination fields after them. With 5 source
  // fields, destination field 2 is sought as 7; in a map {0, 3, 7} it is found at joined position
  // 2.
  const LONG wanted = sourceIndex >= 0 ? sourceIndex : FieldCountOf(source) + destinationIndex;
  const auto at = std::find(fieldMap.begin(), fieldMap.end(), wanted);
  if (at != fieldMap.end()) *position = LONG(at - fieldMap.begin());
  return S_OK;
}

RelQueryCursor::RelQueryCursor(IUnknown* outer) noexcept : ComObjectOn(outer) { idList_.vt = VT_NULL; }

RelQueryCursor::~RelQueryCursor() = default;

// A missing filter and a failed read both give empty text, which ChosenFields takes as every
// field.
String RelQueryCursor::SubFieldsOf(IRowFilter* filter) {
  BString text;
  if (!filter || FAILED(filter->SubFields(&text))) return String();
  return TextOf(text);
}

// ---- IRelQueryCursorSetup ----

HRESULT RelQueryCursor::Init(IRelationshipClassAccess* relationshipClass, IUnknown* keyIndex, IRowTable* sourceTable,
                             IRowTable* destinationTable, VARIANT_BOOL recycling, IRowFilter* sourceFilter,
                             IUnknown* /*reserved*/, BSTR destinationSubFields, VARIANT_BOOL hasOid,
                             IRowTable* joinedTable, VARIANT_BOOL keepUnmatched, LONG batchLimit) {
  // The strings, vectors and the where-clause object can throw on allocation; the handler turns
  // that into a result code, since no exception may leave a COM method.
  try {
    relationshipClass_.Assign(relationshipClass);
    source_.Assign(sourceTable);
    destination_.Assign(destinationTable);
    // Only VARIANT_TRUE (-1) counts as true; a caller that passes 1 gets a cursor without
    // recycling.
    recycling_ = recycling == VARIANT_TRUE;
    joinSourceFilter_.Assign(sourceFilter);
    destinationSubFields_ = TextOf(destinationSubFields);
    hasOid_ = hasOid;
    joined_.Assign(joinedTable);
    keepUnmatched_ = keepUnmatched == VARIANT_TRUE;
    // This opens interface gate 0, so IFeatureRowCursor is available only once Init has seen a
    // source with geometry.
    sourceIsFeatureClass_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(sourceTable));
    // Must follow the assignments of `destination_` and `recycling_`, because OpenKeyIndex opens
    // its row reader from both.
    OpenKeyIndex(keyIndex);
    recycledRow_ = nullptr;
    // Failing to make the reusable row does not fail Init; the pointer is just left null.
    if (recycling_ && FAILED(NewJoinedRow(&recycledRow_))) recycledRow_ = nullptr;
    batchLimit_ = batchLimit;
    batchesFetched_ = 0;
    // Clear releases the contents of an earlier list first; overwriting the type tag alone would
    // leak them.
    idList_.Clear();
    idList_.vt = VT_NULL;
    // Runs last because it reads the members, the source filter, the destination sub-fields and
    // the joined table stored above.
    return BuildOutputFields();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Finds out which look-ups the index object offers; it may support either, both or neither.
void RelQueryCursor::OpenKeyIndex(IUnknown* keyIndex) {
  keyIndex_.Assign(keyIndex);
  rowLookup_.QueryFrom(keyIndex);
  idLookup_.QueryFrom(keyIndex);
  rowReader_ = nullptr;
  // The ID look-up is kept only together with a reader on the destination that can fetch rows. If
  // the destination offers none or it cannot be opened, the look-up is dropped.
  if (idLookup_) {
    if (auto rows = InterfacePtr<IRelatedRowSource>::ConstructQuery(destination_))
      rows->OpenRowReader(BString(u""), recycling_ ? VARIANT_TRUE : VARIANT_FALSE, rowReader_.Reset());
    if (!rowReader_) idLookup_ = nullptr;
  }
  // An index with no usable look-up is released, so a non-null `keyIndex_` means at least one of
  // the two is present.
  if (!rowLookup_ && !idLookup_) keyIndex_ = nullptr;
}

// Builds the joined field list and, in step with it, `fieldMap_`, then the where-clause state that
// resolves names through both.
HRESULT RelQueryCursor::BuildOutputFields() {
  InterfacePtr<IFieldListEdit> list;
  HRESULT hr = list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  fieldMap_.clear();
  destinationFields_ = nullptr;
  if (!source_ || !destination_) return E_POINTER;
  if (FAILED(hr = destination_->Fields(destinationFields_.Reset()))) return hr;
  bool oidSeen = false;
  AddMemberFields(source_.Get(), SubFieldsOf(joinSourceFilter_.Get()), 0, false, list.Get(), &oidSeen);
  // The offset is the source's full field count, not the number of fields chosen, which is what
  // FindJoinedField expects: with 6 source fields, destination field 1 is stored as 7. Destination
  // geometry is skipped, so only the source can supply a shape.
  AddMemberFields(destination_.Get(), destinationSubFields_, FieldCountOf(source_.Get()), true, list.Get(), &oidSeen);
  fieldMap_.shrink_to_fit();
  if (FAILED(hr = outputFields_.QueryFrom(list))) return hr;
  sourceQualified_ = MemberNamesQualified(source_.Get());
  destinationQualified_ = MemberNamesQualified(destination_.Get());
  // Created last because it takes the finished field list, both qualification flags and the map. A
  // new Init replaces it, and with it any earlier analysis.
  where_ = std::make_unique<JoinedWhereClause>(source_.Get(), destination_.Get(), joined_.Get(), outputFields_.Get(),
                                               sourceQualified_, destinationQualified_, fieldMap_);
  return S_OK;
}

HRESULT RelQueryCursor::AddMemberFields(IRowTable* member, const String& subFields, LONG mapOffset, bool skipGeometry,
                                        IFieldListEdit* list, bool* oidSeen) {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = member->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  const std::vector<LONG> hidden = HiddenMemberFields(member);
  // Positions here are the member's own field indexes, so the hidden positions can be compared
  // with them directly.
  for (LONG position : ChosenFields(fields.Get(), subFields)) {
    if (std::find(hidden.begin(), hidden.end(), position) != hidden.end()) continue;
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    if (FAILED(fields->FieldAt(position, field.Reset())) || !field) continue;
    field->Type(&type);
    if (skipGeometry && type == kFieldTypeGeometry) continue;
    // The map grows only when the field was really added, which keeps entry i describing output
    // field i. Pushing after a failed add would shift every later field.
    if (SUCCEEDED(AddOutputField(member, field.Get(), oidSeen, list))) fieldMap_.push_back(mapOffset + position);
  }
  return S_OK;
}

HRESULT RelQueryCursor::GetFieldMap(LONG** map, LONG* count) {
  if (!map || !count) return E_POINTER;
  // Whatever `*map` holds on entry is freed, so the caller must pass null or a block from the COM
  // task allocator, never an uninitialised pointer.
  CoTaskMemFree(*map);
  *map = nullptr;
  *count = 0;
  // An empty map is a success with null and 0, not an error.
  if (fieldMap_.empty()) return S_OK;
  *map = static_cast<LONG*>(CoTaskMemAlloc(fieldMap_.size() * sizeof(LONG)));
  // The count is still 0 here, so a failed allocation never leaves a length beside a null pointer.
  if (!*map) return E_OUTOFMEMORY;
  std::copy(fieldMap_.begin(), fieldMap_.end(), *map);
  *count = LONG(fieldMap_.size());
  // The caller owns the returned block and frees it with CoTaskMemFree.
  return S_OK;
}

// VariantCopy frees the previous list and makes the cursor's own copy, so the caller may clear its
// variant afterwards. Call this after Init, which resets the list to VT_NULL.
HRESULT RelQueryCursor::SetIdList(VARIANT ids) { return VariantCopy(&idList_, &ids); }

// ---- IRowCursor / IFeatureRowCursor: fields and writes ----

HRESULT RelQueryCursor::FindField(BSTR name, LONG* position) {
  return FindJoinedField(outputFields_.Get(), source_.Get(), destination_.Get(), fieldMap_, name, position);
}

// The temporary pointer adds a reference and Detach passes it on, so the caller must release the
// list while the cursor keeps its own reference.
HRESULT RelQueryCursor::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = InterfacePtr<IFieldList>(outputFields_).Detach();
  return S_OK;
}

HRESULT RelQueryCursor::UpdateRow(IStoredRow*) { return E_FAIL; }
HRESULT RelQueryCursor::DeleteRow() { return E_FAIL; }
HRESULT RelQueryCursor::InsertRow(IRowValues*, VARIANT*) { return E_FAIL; }
HRESULT RelQueryCursor::Flush() { return E_FAIL; }

HRESULT RelQueryCursor::NextFeature(IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  // The local pointer gives up its reference on return, so the caller holds only the one
  // QueryInterface adds; at the end S_FALSE passes through with a null feature.
  const HRESULT hr = NextRow(row.Reset());
  if (hr == S_OK && row) row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature));
  return hr;
}

HRESULT RelQueryCursor::UpdateFeature(IFeatureRow* feature) {
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(feature);
  return UpdateRow(row.Get());
}

HRESULT RelQueryCursor::DeleteFeature() { return E_FAIL; }

// A buffer without IRowValues simply becomes a null row; InsertRow reads neither argument, so
// `newId` is left untouched.
HRESULT RelQueryCursor::InsertFeature(IFeatureRow* buffer, VARIANT* newId) {
  auto row = InterfacePtr<IRowValues>::ConstructQuery(buffer);
  return InsertRow(row.Get(), newId);
}
