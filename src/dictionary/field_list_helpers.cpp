/*
 * Answers questions about field lists and SQL names, and edits them, through the interfaces of the
 * objects passed in. Adding, removing and finding derived shape fields belong together: the names
 * that are appended end in suffixes that also stand in the suffix table, so the other two find
 * them again. Delimiting is layered: a qualified column name is split, each part goes through
 * DelimitNameIfNeeded, and the parts are joined again. Bodies that build strings mostly run inside
 * AnswerOutOfMemory, because the public functions are noexcept and an escaping std::bad_alloc
 * would end the process.
 */
#include "dictionary/field_list_helpers.h"

#include <algorithm>
#include <iterator>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/identifier_checks.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/hand_out.h"

namespace {

// The geometry types for which a database derives no field, or a length field, or an area field
// beside the length field, from a shape column.
constexpr LONG kNoGeometryType = 0;
constexpr LONG kGeometryBagType = 7;
constexpr LONG kTypesWithLength[] = {3, 4, 5, 6, 11, 13, 14, 15, 16};
constexpr LONG kTypesWithArea[] = {4, 5};

// The array's size is deduced from the argument, so a type can be added to a list without a count
// to keep in step.
template <size_t N>
bool IsOneOf(LONG type, const LONG (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The suffixes of the names of fields derived from a shape column and the kind each names, in the
// order they are tried.
struct DerivedFieldSuffix {
  const OLECHAR* text;
  DerivedShapeField kind;
};
// The order decides which field FindDerivedShapeField returns when several match: with both
// "Shape_Area" and "Shape.Area" in the list, the first wins. "_Len" and "_Length" need separate
// entries because whole names are looked up, not beginnings.
constexpr DerivedFieldSuffix kDerivedFieldSuffixes[] = {
    {u"_Area", DerivedShapeField::kArea},         {u".Area", DerivedShapeField::kArea},
    {u"..Area()", DerivedShapeField::kArea},      {u"__Area()", DerivedShapeField::kArea},
    {u"__Area__", DerivedShapeField::kArea},      {u"_Length", DerivedShapeField::kLength},
    {u".Len", DerivedShapeField::kLength},        {u"_Len", DerivedShapeField::kLength},
    {u"..Length()", DerivedShapeField::kLength},  {u"__Length()", DerivedShapeField::kLength},
    {u"__Length__", DerivedShapeField::kLength},  {u"ZN_Length", DerivedShapeField::kLength},
    {u"ZN_Area", DerivedShapeField::kArea}};

// The position of `name` in `fields`; -1 when absent or when the look-up fails.
LONG PositionOf(IFieldList* fields, const String& name) {
  LONG position = -1;
  // A failed look-up and an absent name give the same -1, so callers need to test only the sign.
  if (FAILED(fields->FindField(BString(name), &position))) return -1;
  return position;
}

// The position of the field named "<shape><suffix>", else "<suffix>(<shape>)"; -1 when neither.
LONG PositionOfDerivedField(IFieldList* fields, const String& shape, const OLECHAR* suffix) {
  // For shape "Shape" and suffix "ZN_Area" this looks for "ShapeZN_Area" first and then for
  // "ZN_Area(Shape)".
  const LONG position = PositionOf(fields, shape + suffix);
  return position >= 0 ? position : PositionOf(fields, String(suffix) + u'(' + shape + u')');
}

// The field at `position`, or null.
InterfacePtr<IFieldDefinition> FieldAt(IFieldList* fields, LONG position) {
  InterfacePtr<IFieldDefinition> field;
  fields->FieldAt(position, field.Reset());
  return field;
}

// Appends a new double field `name`, required and not editable. The calls' answers but the
// creation's are not checked.
HRESULT AppendDerivedField(IFieldListEdit* edit, const String& name) {
  InterfacePtr<IFieldDefinitionEdit> field;
  HRESULT hr = field.CreateInstance(CLSID_Field, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  field->SetName(BString(name));
  // The editable flag is reached through a second interface; a field object without it is still
  // appended, in the editable state it was created with.
  if (auto flags = InterfacePtr<IFieldStateFlags>::ConstructQuery(field)) flags->ForceEditable(VARIANT_FALSE);
  field->SetIsRequired(VARIANT_TRUE);
  field->SetType(kFieldTypeDouble);
  edit->AddField(field.Get());
  return S_OK;
}

// Whether `name` holds one of the characters the dialect does not allow in names.
bool HoldsInvalidCharacter(ISqlNameRules* rules, const String& name) {
  BString characters;
  // An unreadable character list counts as no invalid character, so the name is then delimited
  // only for one of the other reasons.
  if (FAILED(rules->InvalidCharacters(&characters))) return false;
  const String invalid = TextOf(characters);
  for (OLECHAR unit : invalid.View()) {
    if (name.Find(unit) >= 0) return true;
  }
  return false;
}

// Delimits the text of *part where it needs it; the answer of DelimitNameIfNeeded.
HRESULT DelimitPart(ISqlNameRules* rules, BString& part, bool testReservedWords) {
  // DelimitNameIfNeeded works on a String, so the part is copied out and then stored back whatever
  // the answer was.
  String text = TextOf(part);
  const HRESULT hr = DelimitNameIfNeeded(rules, &text, testReservedWords);
  part = BString(text);
  return hr;
}

}  // namespace

bool IsReservedWord(ISqlNameRules* rules, const String& name) noexcept {
  InterfacePtr<IEnumBSTR> words;
  if (FAILED(rules->ReservedWords(words.Reset())) || !words) return false;
  BString word;
  // The end of the list and a failing Next both end the loop, and both read as not reserved.
  while (words->Next(&word) == S_OK) {
    if (name.CompareNoCase(TextOf(word).View()) == 0) return true;
  }
  return false;
}

HRESULT CountGeometryFields(IFieldList* fields) noexcept {
  if (!fields) return E_FAIL;
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  if (FAILED(hr)) return hr;
  LONG geometryFields = 0;
  for (LONG position = 0; position < count; ++position) {
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(hr = fields->FieldAt(position, field.Reset()))) return hr;
    LONG type = -1;
    if (FAILED(hr = field->Type(&type))) return hr;
    if (type == kFieldTypeGeometry) ++geometryFields;
  }
  // S_FALSE is a success code, so a caller that tests only with SUCCEEDED cannot tell a list
  // without geometry from one with a single geometry field.
  return geometryFields > 1 ? kMultipleGeometryFields : geometryFields == 1 ? S_OK : S_FALSE;
}

HRESULT MarkKeyFieldsRequired(IFieldList* fields, bool includeGeometry) noexcept {
  if (!fields) return E_FAIL;
  LONG count = 0;
  if (FAILED(fields->FieldCount(&count))) count = 0;
  bool objectIdMarked = false, geometryMarked = false;
  for (LONG position = 0; position < count; ++position) {
    InterfacePtr<IFieldDefinition> field;
    const HRESULT hr = fields->FieldAt(position, field.Reset());
    if (FAILED(hr)) return hr;
    LONG type = -1;
    if (!field || FAILED(field->Type(&type))) continue;
    const bool objectId = type == kFieldTypeOID, geometry = includeGeometry && type == kFieldTypeGeometry;
    if (!objectId && !geometry) continue;
    // The field counts as marked below even when it lacks the edit interface, so it can still end
    // the walk.
    if (auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field)) edit->SetIsRequired(VARIANT_TRUE);
    objectIdMarked = objectIdMarked || objectId;
    geometryMarked = geometryMarked || geometry;
    // For fields of types 6, 0, 7, 7 with `includeGeometry`, the first and third are marked and
    // the fourth is not reached; without it the walk ends after the first.
    if (objectIdMarked && (geometryMarked || !includeGeometry)) break;
  }
  return S_OK;
}

HRESULT GetShapeFieldGeometryType(IFieldList* fields, BSTR shapeFieldName, LONG* geometryType) noexcept {
  if (!fields) return E_FAIL;
  // Starting at -1 makes a look-up that succeeds without writing a position count as absent.
  LONG position = -1;
  if (FAILED(fields->FindField(shapeFieldName, &position))) return kShapeColumnMissing;
  if (position < 0) return E_FAIL;
  InterfacePtr<IFieldDefinition> field;
  InterfacePtr<IGeometryDefinition> definition;
  if (FAILED(fields->FieldAt(position, field.Reset())) || !field ||
      FAILED(field->GeometryDefinition(definition.Reset())) || !definition)
    return E_FAIL;
  return SUCCEEDED(definition->GeometryType(geometryType)) ? S_OK : E_FAIL;
}

HRESULT AddShapeAreaLengthFields(IFieldList* fields, BSTR shapeFieldName, LONG geometryType) noexcept {
  if (!fields) return E_FAIL;
  return AnswerOutOfMemory([&] {
    LONG position = -1;
    HRESULT hr = fields->FindField(shapeFieldName, &position);
    if (FAILED(hr)) return hr;
    if (position < 0) return E_FAIL;
    if (auto shape = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(FieldAt(fields, position)))
      shape->SetIsRequired(VARIANT_TRUE);
    if (geometryType == kNoGeometryType || geometryType == kGeometryBagType) return E_FAIL;
    auto edit = InterfacePtr<IFieldListEdit>::ConstructQuery(fields);
    if (!edit) return E_FAIL;
    const String shape = TextOf(shapeFieldName);
    // With shape field "Shape", type 4 passes both tests and appends "Shape_Length" then
    // "Shape_Area"; type 3 passes only the first. When creating the area field fails, the length
    // field already appended stays in the list.
    if (IsOneOf(geometryType, kTypesWithLength) && FAILED(hr = AppendDerivedField(edit.Get(), shape + u"_Length"))) return hr;
    if (IsOneOf(geometryType, kTypesWithArea) && FAILED(hr = AppendDerivedField(edit.Get(), shape + u"_Area"))) return hr;
    return S_OK;
  });
}

HRESULT RemoveShapeAreaLengthFields(IFieldList* fields, BSTR shapeFieldName, bool keepLength) noexcept {
  auto edit = InterfacePtr<IFieldListEdit>::ConstructQuery(fields);
  if (!edit) return E_FAIL;
  return AnswerOutOfMemory([&] {
    const String shape = TextOf(shapeFieldName);
    for (const DerivedFieldSuffix& suffix : kDerivedFieldSuffixes) {
      if (keepLength && suffix.kind == DerivedShapeField::kLength) continue;
      // The position is looked up afresh for each suffix, since deleting a field can shift the
      // ones behind it; positions collected beforehand could then name the wrong fields.
      const LONG position = PositionOfDerivedField(fields, shape, suffix.text);
      if (position < 0) continue;
      if (InterfacePtr<IFieldDefinition> field = FieldAt(fields, position)) edit->DeleteField(field.Get());
    }
    return S_OK;
  });
}

LONG FindDerivedShapeField(IFieldList* fields, const String& shapeFieldName, DerivedShapeField kind) noexcept {
  LONG position = -1;
  if (!fields) return position;
  // The answer can be dropped: when memory runs out during a try, the assignment does not happen
  // and `position` still holds the negative value from the start or from the last miss.
  AnswerOutOfMemory([&] {
    for (const DerivedFieldSuffix& suffix : kDerivedFieldSuffixes) {
      // The kind is compared first, so suffixes of the other kind cost no look-up.
      if (suffix.kind == kind && (position = PositionOfDerivedField(fields, shapeFieldName, suffix.text)) >= 0) break;
    }
    return S_OK;
  });
  return position;
}

HRESULT DelimitNameIfNeeded(ISqlNameRules* rules, String* name, bool testReservedWords) noexcept {
  if (!rules || !name) return E_POINTER;
  // Leaving an empty name alone matters to DelimitQualifiedColumnName, where an absent database,
  // owner or table part must stay empty rather than become a bare pair of delimiters.
  if (name->IsEmpty()) return S_OK;
  return AnswerOutOfMemory([&] {
    // The blank is tested by itself, so "Road Name" is delimited even when the dialect's character
    // list does not include the blank.
    const bool needed = (testReservedWords && IsReservedWord(rules, *name)) || HoldsInvalidCharacter(rules, *name) ||
                        name->Find(u' ') >= 0;
    return needed ? DelimitIdentifier(rules, name) : S_OK;
  });
}

HRESULT DelimitQualifiedColumnName(IWorkspace* workspace, BSTR qualifiedColumnName, BSTR* delimited) noexcept {
  if (!delimited) return E_POINTER;
  *delimited = nullptr;
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) return E_FAIL;
  return AnswerOutOfMemory([&] {
    BString database, owner, table, column, qualifiedTable;
    rules->SplitColumnName(qualifiedColumnName, &database, &owner, &table, &column);
    DelimitPart(rules.Get(), database, false);
    DelimitPart(rules.Get(), owner, false);
    DelimitPart(rules.Get(), table, false);
    // The table part has been through DelimitPart by now, but an empty one stays empty, so its
    // length still tells whether a table was given. A reserved word used as a column name is thus
    // delimited when it stands alone, but not for that reason when it follows a table.
    DelimitPart(rules.Get(), column, table.Length() == 0);
    // Database, owner and table are joined first because QualifyColumnName takes the table as one
    // qualified name.
    rules->BuildQualifiedName(database, owner, table, &qualifiedTable);
    rules->QualifyColumnName(qualifiedTable, column, delimited);
    return S_OK;
  });
}

HRESULT ReplaceNameInList(INameListHolder* holder, BSTR oldName, BSTR newName) noexcept {
  if (!holder) return E_POINTER;
  // SysStringLen gives 0 for a null BSTR, so null names are refused along with empty ones.
  if (!SysStringLen(oldName) || !SysStringLen(newName)) return kTableNameInvalid;
  return AnswerOutOfMemory([&] {
    BString text;
    HRESULT hr = holder->NameListText(&text);
    if (FAILED(hr)) return hr;
    const DelimitedList items(TextOf(text), u',', TRUE);
    const String oldText = TextOf(oldName);
    String replaced;
    for (LONG i = 0; i < items.Count(); ++i) {
      // Replacing "b" by "X" in "A, B,C" gives "A ,X ,C": spacing around the old commas is lost,
      // even when no item matches.
      if (!replaced.IsEmpty()) replaced += u" ,";
      replaced += items.Item(i).CompareNoCase(oldText.View()) == 0 ? TextOf(newName) : items.Item(i);
    }
    return holder->SetNameListText(BString(replaced));
  });
}

HRESULT VariantTypeToFieldType(LONG varType, LONG* fieldType) noexcept {
  if (!fieldType) return E_POINTER;
  // The index in this array is the field type answered, so reordering the entries changes the
  // results; VT_DATE stands at index 5 and gives 5.
  static constexpr VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE};
  // Flag bits such as VT_ARRAY and VT_BYREF lie within the low 16 bits and survive the mask, so an
  // array of VT_I4 (0x2003) matches no entry and answers E_FAIL.
  const VARTYPE type = VARTYPE(varType & 0xFFFF);
  for (LONG code = 0; code < LONG(std::size(kTypes)); ++code) {
    if (kTypes[code] == type) {
      *fieldType = code;
      return S_OK;
    }
  }
  return E_FAIL;
}
