/*
 * Checks the key fields of a relationship class, puts attribute indexes on them, and tells whether
 * two object classes are tied by relationships. The key work turns on HasOwnRelationshipTable:
 * with an own table the foreign keys are indexed in the relationship class itself, otherwise the
 * origin's foreign key is looked for in the destination class. EnsureRelationshipKeyIndexes reads
 * everything first, then passes key after key to EnsureAttributeIndex, which adds an index only
 * where none contains the field. Nothing is kept between calls; results travel as HRESULTs, with
 * S_FALSE for a plain "no" or a partial success.
 */
#include "dictionary/relationship_key_fields.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/string.h"

namespace {

// The longest attribute-index name, in UTF-16 units.
constexpr LONG kIndexNameLength = 16;

// SysStringLen answers 0 for a null BSTR, so an absent key and an empty one count as the same.
bool IsEmptyText(BSTR text) noexcept { return SysStringLen(text) == 0; }

// S_OK when `table` has a field named `name`, S_FALSE when not; the failure of the look-up.
HRESULT FindsField(IRowTable* table, BSTR name) {
  // Starting at -1 makes a look-up that succeeds without writing a position read as "no such
  // field".
  LONG position = -1;
  const HRESULT hr = table->FindField(name, &position);
  if (FAILED(hr)) return hr;
  return position >= 0 ? S_OK : S_FALSE;
}

// *indexed: whether an index of `table` contains the field `name`. The failure of the listing.
HRESULT IsFieldIndexed(IRowTable* table, BSTR name, bool* indexed) {
  *indexed = false;
  InterfacePtr<IIndexList> indexes;
  InterfacePtr<IIndexEnumerator> containing;
  InterfacePtr<IIndexDefinition> first;
  HRESULT hr = table->Indexes(indexes.Reset());
  // A null index list skips the look-up and leaves `containing` null, which reads as not indexed.
  // One index handed out is enough; its other fields and its uniqueness are not looked at.
  if (SUCCEEDED(hr) && indexes) hr = indexes->IndexesOnField(name, containing.Reset());
  if (FAILED(hr)) return hr;
  *indexed = containing && containing->Next(first.Reset()) == S_OK && first;
  return S_OK;
}

// The field `name` of `table`'s field list. E_FAIL when there is none; the failure of the list.
HRESULT FieldNamed(IRowTable* table, BSTR name, InterfacePtr<IFieldDefinition>* field) {
  InterfacePtr<IFieldList> fields;
  LONG position = -1;
  HRESULT hr = table->Fields(fields.Reset());
  if (SUCCEEDED(hr) && !fields) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = fields->FindField(name, &position);
  if (SUCCEEDED(hr) && position < 0) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = fields->FieldAt(position, field->Reset());
  return hr;
}

// A new Index over `field` alone, with no name and the default flags.
HRESULT NewSingleFieldIndex(IFieldDefinition* field, InterfacePtr<IIndexDefinitionEdit>* index) {
  InterfacePtr<IFieldListEdit> edit;
  InterfacePtr<IFieldList> fields;
  HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = edit->AddField(field);
  // The field is added through the edit interface, but SetIndexFields takes an IFieldList, so the
  // same collection is asked for that interface.
  if (SUCCEEDED(hr)) hr = fields.QueryFrom(edit);
  if (SUCCEEDED(hr)) hr = index->CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = (*index)->SetIndexFields(fields.Get());
  return hr;
}

// The ID that names an index of `table`: its relationship class's, else its object class's.
HRESULT ClassIdOf(IUnknown* table, LONG* id) {
  // The order matters: a table that answers both interfaces is named by its RelClassID, never by
  // its ObjectClassID.
  if (auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(table))
    return relationshipClass->RelClassID(id);
  InterfacePtr<IObjectClassSchema> objectClass;
  const HRESULT hr = objectClass.QueryFrom(table);
  return FAILED(hr) ? hr : objectClass->ObjectClassID(id);
}

// True when the workspace of `table` as a dataset is of the multi-user server kind.
bool IsOnMultiUserWorkspace(IUnknown* table) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<IWorkspace> workspace;
  // No dataset interface or no workspace counts as "not multi-user", so the caller then keeps the
  // uniqueness it was asked for.
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset()))) return false;
  return bool(InterfacePtr<IMultiUserWorkspace>::ConstructQuery(workspace));
}

}  // namespace

// Builds "G", the class ID and the field name, cut to kIndexNameLength units. Class 12 with field
// PARCEL_OWNER_ID gives the 18 units G12PARCEL_OWNER_ID, handed back as G12PARCEL_OWNER_.
String AttributeIndexName(LONG classId, BSTR fieldName) {
  String name;
  name.Format(u"G%d%s", classId, fieldName);
  LONG length = name.Length() < kIndexNameLength ? name.Length() : kIndexNameLength;
  // The cut may fall inside a surrogate pair. A high surrogate (0xD800 to 0xDBFF) left in the last
  // place is dropped, so such a name has 15 units and stays valid UTF-16.
  if (length == kIndexNameLength && (name.GetAt(length - 1) & 0xFC00) == 0xD800) --length;
  return name.Left(length);
}

namespace {

// Walks the relationship classes in which `objectClass` takes `role` until `matches` (an
// HRESULT(IRelationshipClassAccess*, bool*)) says one does: *found then true. The failure of the
// listing, of a Next or of `matches`.
template <class Matches>
HRESULT FindRelationshipClass(IObjectClassSchema* objectClass, LONG role, Matches matches, bool* found) {
  *found = false;
  InterfacePtr<IRelationshipClassEnumerator> classes;
  HRESULT hr = objectClass->RelationshipClasses(role, classes.Reset());
  if (FAILED(hr)) return hr;
  // No enumerator means no relationship classes: success, with *found still false.
  if (!classes) return S_OK;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  while ((hr = classes->Next(relationshipClass.Reset())) == S_OK && relationshipClass) {
    // Leaves at the first failure or the first match; the rest of the list is not fetched.
    if (FAILED(hr = matches(relationshipClass.Get(), found)) || *found) return hr;
  }
  // The success code that ends the enumeration, such as S_FALSE, becomes S_OK, so callers learn
  // "none matched" from *found alone.
  return FAILED(hr) ? hr : S_OK;
}

// *id: the ObjectClassID of an end that `open` (OpenOriginClass or OpenDestClass) hands out.
HRESULT EndClassId(IRelationshipClassAccess* relationshipClass,
                   HRESULT (IRelationshipClassAccess::*open)(IObjectClassSchema**), LONG* id) {
  InterfacePtr<IObjectClassSchema> end;
  HRESULT hr = (relationshipClass->*open)(end.Reset());
  // An end handed out as null despite a success code is turned into a failure here, before it
  // would be dereferenced.
  if (SUCCEEDED(hr) && !end) hr = E_POINTER;
  return FAILED(hr) ? hr : end->ObjectClassID(id);
}

// *composite: whether `relationshipClass` is composite (false when it cannot tell). Its answer.
HRESULT IsComposite(IRelationshipClassAccess* relationshipClass, bool* composite) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  const HRESULT hr = relationshipClass->IsComposite(&flag);
  *composite = SUCCEEDED(hr) && flag != VARIANT_FALSE;
  return hr;
}

// What EnsureRelationshipKeyIndexes reads of a relationship class.
struct RelationshipKeys {
  BString originPrimary, destPrimary, originForeign, destForeign;
  InterfacePtr<IObjectClassSchema> origin, destination;
  LONG cardinality = 0;
  VARIANT_BOOL attributed = VARIANT_FALSE;
};

// Stops at the first failing read, leaving the later members at their initial values, so `keys` is
// usable only after success.
HRESULT ReadKeys(IRelationshipClassAccess* relationshipClass, RelationshipKeys* keys) {
  HRESULT hr = relationshipClass->OpenOriginClass(keys->origin.Reset());
  if (SUCCEEDED(hr)) hr = relationshipClass->OpenDestClass(keys->destination.Reset());
  if (SUCCEEDED(hr)) hr = relationshipClass->Cardinality(&keys->cardinality);
  if (SUCCEEDED(hr)) hr = relationshipClass->IsAttributed(&keys->attributed);
  if (SUCCEEDED(hr)) hr = relationshipClass->OriginPrimaryKey(&keys->originPrimary);
  if (SUCCEEDED(hr)) hr = relationshipClass->DestPrimaryKey(&keys->destPrimary);
  if (SUCCEEDED(hr)) hr = relationshipClass->OriginForeignKey(&keys->originForeign);
  if (SUCCEEDED(hr)) hr = relationshipClass->DestForeignKey(&keys->destForeign);
  return hr;
}

}  // namespace

// Looks the keys up one by one and returns at the first that is missing (S_FALSE) or fails.
// *allFound becomes true only after the last look-up, together with S_OK.
HRESULT CheckRelationshipKeyFields(IUnknown* originClass, IUnknown* destClass, BSTR originPrimaryKey,
                                   BSTR destPrimaryKey, BSTR originForeignKey, LONG cardinality,
                                   VARIANT_BOOL attributed, bool* allFound) {
  if (!allFound) return E_POINTER;
  *allFound = false;
  if (IsEmptyText(originPrimaryKey)) return S_FALSE;
  InterfacePtr<IRowTable> origin, destination;
  HRESULT hr = origin.QueryFrom(originClass);
  if (FAILED(hr) || (hr = FindsField(origin.Get(), originPrimaryKey)) != S_OK) return hr;
  if (FAILED(hr = destination.QueryFrom(destClass))) return hr;
  // The origin's foreign key is a field of the destination only when the relationships have no
  // table of their own. With cardinality 3, or any attributed class, this look-up is skipped.
  if (!HasOwnRelationshipTable(attributed, cardinality) &&
      (hr = FindsField(destination.Get(), originForeignKey)) != S_OK)
    return hr;
  if ((hr = FindsField(destination.Get(), destPrimaryKey)) != S_OK) return hr;
  *allFound = true;
  return S_OK;
}

// A failure to read the keys ends the call, but a failing index does not: the remaining keys are
// still tried and the answer is then S_FALSE. All indexes are asked for as non-unique.
HRESULT EnsureRelationshipKeyIndexes(IRelationshipClassAccess* relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  RelationshipKeys keys;
  const HRESULT hr = ReadKeys(relationshipClass, &keys);
  if (FAILED(hr)) return hr;
  bool failed = false;
  auto ensure = [&](BSTR key, IUnknown* holder, bool toleratesExisting) {
    if (IsEmptyText(key)) return;
    const HRESULT made = EnsureAttributeIndex(holder, key, VARIANT_FALSE);
    // The error object is cleared because this failure code is accepted; otherwise the thread
    // would carry error information into a call that reports success.
    if (toleratesExisting && made == kIndexExists)
      SetErrorInfo(0, nullptr);  // handled: the own table's index serves
    else if (FAILED(made))
      failed = true;
  };
  const bool ownTable = HasOwnRelationshipTable(keys.attributed, keys.cardinality);
  ensure(keys.originPrimary, keys.origin.Get(), false);
  // With an own table the relationship class itself is passed as the table, so ClassIdOf names the
  // index by its RelClassID.
  if (ownTable)
    ensure(keys.originForeign, relationshipClass, true);
  else
    ensure(keys.originForeign, keys.destination.Get(), false);
  ensure(keys.destPrimary, keys.destination.Get(), false);
  if (ownTable) ensure(keys.destForeign, relationshipClass, false);
  return failed ? S_FALSE : S_OK;
}

HRESULT EnsureAttributeIndex(IUnknown* table, BSTR fieldName, VARIANT_BOOL unique) {
  if (!table) return E_POINTER;
  InterfacePtr<IRowTable> schema;
  InterfacePtr<IFieldDefinition> field;
  bool indexed = false;
  HRESULT hr = schema.QueryFrom(table);
  if (SUCCEEDED(hr)) hr = IsFieldIndexed(schema.Get(), fieldName, &indexed);
  // An existing index on the field ends the call with success, whatever `unique` asks for.
  if (FAILED(hr) || indexed) return hr;
  if (FAILED(hr = FieldNamed(schema.Get(), fieldName, &field))) return hr;
  InterfacePtr<IIndexDefinitionEdit> index;
  LONG classId = -1;
  if (FAILED(hr = NewSingleFieldIndex(field.Get(), &index))) return hr;
  // Uniqueness is dropped without an error on a multi-user workspace; the index is still made
  // there.
  const bool isUnique = unique != VARIANT_FALSE && !IsOnMultiUserWorkspace(table);
  if (FAILED(hr = ClassIdOf(table, &classId))) return hr;
  // The name is composed inside the callable, so its string allocations run under
  // AnswerOutOfMemory. Name and uniqueness are both set before AddIndex receives the definition.
  hr = AnswerOutOfMemory([&] { return index->SetName(BString(AttributeIndexName(classId, fieldName))); });
  if (SUCCEEDED(hr)) hr = index->SetIsUnique(isUnique ? VARIANT_TRUE : VARIANT_FALSE);
  return FAILED(hr) ? hr : schema->AddIndex(index.Get());
}

// Take a with ID 3 and b with ID 7. A non-composite class from 3 to 7 ties them only when `strict`
// is set; a composite one always does. A composite class from 9 to 7 ties them only when `strict`
// is set, through the second walk. That walk looks at b alone, so swapping a and b can change a
// strict answer.
HRESULT AreClassesIndependent(IWorkspace* /*workspace*/, IObjectClassSchema* a, IObjectClassSchema* b,
                              VARIANT_BOOL strict, VARIANT_BOOL* independent) {
  // *independent counts only with a success code: it is set to true up front and a failure leaves
  // it so.
  if (!a || !b || !independent) return E_POINTER;
  *independent = VARIANT_TRUE;
  LONG idA = -1, idB = -1;
  HRESULT hr = a->ObjectClassID(&idA);
  if (SUCCEEDED(hr)) hr = b->ObjectClassID(&idB);
  if (FAILED(hr)) return hr;
  bool tied = false;
  hr = FindRelationshipClass(a, kRelationshipRoleAny, [&](IRelationshipClassAccess* relationshipClass, bool* matches) {
    LONG origin = -1, destination = -1;
    bool composite = false;
    HRESULT step = EndClassId(relationshipClass, &IRelationshipClassAccess::OpenOriginClass, &origin);
    if (SUCCEEDED(step)) step = EndClassId(relationshipClass, &IRelationshipClassAccess::OpenDestClass, &destination);
    // Either direction counts, since the walk covers the classes in which `a` takes any role.
    const bool betweenAandB = (origin == idA && destination == idB) || (origin == idB && destination == idA);
    if (SUCCEEDED(step) && betweenAandB) step = IsComposite(relationshipClass, &composite);
    *matches = SUCCEEDED(step) && betweenAandB && (strict != VARIANT_FALSE || composite);
    return step;
  }, &tied);
  // IsComposite itself serves as the matcher: the first composite class with `b` as its
  // destination ends the walk. The walk is skipped when the first one has already found a tie.
  if (SUCCEEDED(hr) && !tied && strict != VARIANT_FALSE)
    hr = FindRelationshipClass(b, kRelationshipRoleDestination, IsComposite, &tied);
  if (FAILED(hr)) return hr;
  if (tied) *independent = VARIANT_FALSE;
  return S_OK;
}
