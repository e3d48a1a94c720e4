// The field-list and name helpers: geometry fields counted and typed, key fields made required,
// derived length and area fields added and removed on plain field lists, names delimited through
// the SQLite workspace's naming rules, names replaced in a holder's list, and VARIANT types mapped
// to field types.
#include "dictionary/field_list_helpers.h"

#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/workspace_stand_in.h"
#include "schema/field_variant_type.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

// The names of the fields of `fields`, in order.
std::vector<std::u16string> Names(IFieldList* fields) {
  std::vector<std::u16string> names;
  LONG count = 0;
  EXPECT_EQ(fields->FieldCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
    BSTR name = nullptr;
    field->Name(&name);
    names.push_back(Take(name));
  }
  return names;
}

// Gives back an empty pointer when the look-up leaves the position below 0. Callers here use the
// result at once, so they must ask for a name that is in the list.
InterfacePtr<IFieldDefinition> FieldNamed(IFieldList* fields, const char16_t* name) {
  LONG position = -1;
  EXPECT_EQ(fields->FindField(BString(name), &position), S_OK);
  InterfacePtr<IFieldDefinition> field;
  if (position >= 0) fields->FieldAt(position, field.Reset());
  return field;
}

VARIANT_BOOL IsRequired(IFieldDefinition* field) {
  VARIANT_BOOL required = VARIANT_FALSE;
  EXPECT_EQ(field->IsRequired(&required), S_OK);
  return required;
}

// The number of geometry fields is told through the HRESULT alone: S_FALSE for none, S_OK for one,
// kMultipleGeometryFields for two. S_FALSE passes a SUCCEEDED check, so a caller has to compare
// with S_OK to know that there is a shape field.
TEST(FieldListHelpersTest, GeometryFieldsAreCountedAndTyped) {
  EXPECT_EQ(CountGeometryFields(MakeFields({}).Get()), S_FALSE);
  EXPECT_EQ(CountGeometryFields(MakeFields({{u"Name", kFieldTypeString}}).Get()), S_FALSE);
  EXPECT_EQ(CountGeometryFields(ShapeFields(kGeometryPolygon).Get()), S_OK);
  EXPECT_EQ(CountGeometryFields(MakeFields({{u"A", kFieldTypeGeometry}, {u"B", kFieldTypeGeometry}}).Get()),
            kMultipleGeometryFields);
  EXPECT_EQ(CountGeometryFields(nullptr), E_FAIL);

  // The 3 that ends the Shape entry is the geometry type that the look-up below has to read back.
  const auto fields = MakeFields({{u"Name", kFieldTypeString}, {u"Shape", kFieldTypeGeometry, 0, true, nullptr, 3}});
  LONG type = -1;
  EXPECT_EQ(GetShapeFieldGeometryType(fields.Get(), BString(u"SHAPE"), &type), S_OK);
  EXPECT_EQ(type, 3);
  // Set back to -1 so that the last check of the test can show that none of the failing calls
  // wrote to it.
  type = -1;
  EXPECT_EQ(GetShapeFieldGeometryType(fields.Get(), BString(u"Missing"), &type), E_FAIL);
  EXPECT_EQ(GetShapeFieldGeometryType(fields.Get(), BString(u"Name"), &type), E_FAIL) << "not a geometry field";
  // A null name gives another code than a name that is not in the list: "Missing" ends in E_FAIL,
  // null in kShapeColumnMissing.
  EXPECT_EQ(GetShapeFieldGeometryType(fields.Get(), nullptr, &type), kShapeColumnMissing) << "the look-up fails";
  EXPECT_EQ(GetShapeFieldGeometryType(fields.Get(), BString(u"Shape"), nullptr), E_FAIL);
  EXPECT_EQ(GetShapeFieldGeometryType(nullptr, BString(u"Shape"), &type), E_FAIL);
  EXPECT_EQ(type, -1);
}

TEST(FieldListHelpersTest, KeyFieldsMadeRequiredUpToTheirStop) {
  // Field types by letter: O object ID, G geometry, I integer; required fields by "R". A field list
  // holds one object-ID field at most.
  const struct {
    // One letter per field, in list order; the letter at position i becomes the field F<i>.
    const char* types;
    bool includeGeometry;
    // One mark per letter of `types`. The rows fit a walk that ends once it has met both the
    // object-ID field and a geometry field. In "GGOG" F0 and F1 are marked on the way to F2, where
    // the walk ends and F3 stays as it was; in "OGG" it goes on from F0 to F1 and leaves F2.
    const char* required;
  } cases[] = {
      {"GIOG", false, "__R_"},  // the object-ID field alone
      {"GIG", false, "___"},
      {"GGOG", true, "RRR_"},  // the geometry fields before the object-ID field, then stop
      {"OGG", true, "RR_"},    // the first geometry field after it
      {"GIG", true, "R_R"},    // no object-ID field: every geometry field
      {"", true, ""},
  };
  for (const auto& c : cases) {
    auto list = Create<IFieldListEdit>(CLSID_Fields);
    // The distance from the start of the string is the field's position, which keeps the names
    // apart: "GIG" gives F0, F1 and F2. The empty string adds no field, so that row tests an empty
    // list.
    for (const char* type = c.types; *type; ++type) {
      auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
      EXPECT_EQ(field->SetName(BString(Wide("F" + std::to_string(type - c.types)).c_str())), S_OK);
      const LONG fieldType = *type == 'O' ? kFieldTypeOID : *type == 'G' ? kFieldTypeGeometry : kFieldTypeInteger;
      EXPECT_EQ(field->SetType(fieldType), S_OK);
      EXPECT_EQ(list->AddField(field.Get()), S_OK);
    }
    // A second interface of the same list object: the fields were added through the edit interface
    // and are marked and read through this one.
    auto fields = As<IFieldList>(list);
    EXPECT_EQ(MarkKeyFieldsRequired(fields.Get(), c.includeGeometry), S_OK);
    std::string required;
    for (LONG i = 0; c.types[i]; ++i) {
      InterfacePtr<IFieldDefinition> field;
      EXPECT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
      required += IsRequired(field.Get()) ? 'R' : '_';
    }
    EXPECT_EQ(required, c.required) << c.types << " " << c.includeGeometry;
  }
  EXPECT_EQ(MarkKeyFieldsRequired(nullptr, true), E_FAIL);
}

// Every geometry type code: what is appended, and that the shape field is made required even where
// nothing can be added.
TEST(FieldListHelpersTest, DerivedFieldsAddedByGeometryType) {
  // The names are made of the shape field name as given, which is looked up ignoring case.
  const std::vector<std::u16string> none, length{u"Shape_Length"}, both{u"Shape_Length", u"Shape_Area"};
  // Types 4 and 5 get both fields; 3, 6, 11 and 13 to 16 the length only. 0 and 7 are refused,
  // while the other codes, -1 among them, succeed with nothing appended, so S_OK does not mean
  // that a field was added.
  const struct {
    LONG type;
    HRESULT result;
    std::vector<std::u16string> added;
  } cases[] = {{0, E_FAIL, none},    {1, S_OK, none},     {2, S_OK, none},     {3, S_OK, length},
               {4, S_OK, both},      {5, S_OK, both},     {6, S_OK, length},   {7, E_FAIL, none},
               {8, S_OK, none},      {9, S_OK, none},     {10, S_OK, none},    {11, S_OK, length},
               {12, S_OK, none},     {13, S_OK, length},  {14, S_OK, length},  {15, S_OK, length},
               {16, S_OK, length},   {17, S_OK, none},    {-1, S_OK, none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "geometry type " << c.type);
    // A new list for each row, as the call changes it. The shape field is made as a polygon in
    // each of them, so the differing results come from the type passed in and not from the field
    // itself.
    const auto fields = ShapeFields(kGeometryPolygon);
    // Without this check the VARIANT_TRUE found after the call would prove nothing.
    ASSERT_EQ(IsRequired(FieldNamed(fields.Get(), u"SHAPE").Get()), VARIANT_FALSE);
    EXPECT_EQ(AddShapeAreaLengthFields(fields.Get(), BString(u"Shape"), c.type), c.result);
    // Tested for types 0 and 7 as well: their E_FAIL does not undo the change to the shape field.
    EXPECT_EQ(IsRequired(FieldNamed(fields.Get(), u"SHAPE").Get()), VARIANT_TRUE);
    // The new fields go to the end of the list, length before area.
    std::vector<std::u16string> expected{u"OBJECTID", u"SHAPE"};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Names(fields.Get()), expected);
    for (const std::u16string& name : c.added) {
      auto field = FieldNamed(fields.Get(), name.c_str());
      // Both variables start with a value other than the one expected, so a getter that writes
      // nothing makes the test fail.
      LONG type = -1;
      VARIANT_BOOL editable = VARIANT_TRUE;
      EXPECT_EQ(field->Type(&type), S_OK);
      EXPECT_EQ(field->IsEditable(&editable), S_OK);
      EXPECT_EQ(type, kFieldTypeDouble);
      EXPECT_EQ(editable, VARIANT_FALSE);
      EXPECT_EQ(IsRequired(field.Get()), VARIANT_TRUE);
    }
  }
  const auto fields = ShapeFields(kGeometryPolygon);
  EXPECT_EQ(AddShapeAreaLengthFields(fields.Get(), BString(u"Geometry"), 4), E_FAIL);
  EXPECT_EQ(AddShapeAreaLengthFields(fields.Get(), nullptr, 4), E_POINTER) << "the look-up's failure";
  EXPECT_EQ(AddShapeAreaLengthFields(nullptr, BString(u"SHAPE"), 4), E_FAIL);
  // The three refused calls above must leave the list without new fields.
  EXPECT_EQ(Names(fields.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE"}));
}

TEST(FieldListHelpersTest, DerivedFieldsRemovedByEveryNameForm) {
  // One field per suffix at most, the "<shape><suffix>" form first; other fields stay.
  const auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                  {u"SHAPE", kFieldTypeGeometry},
                                  {u"SHAPE_Area", kFieldTypeDouble},
                                  {u"shape.len", kFieldTypeDouble},
                                  {u"ZN_Area(SHAPE)", kFieldTypeDouble},
                                  {u"SHAPE_Perimeter", kFieldTypeDouble},
                                  {u"SHAPE__Length__", kFieldTypeDouble},
                                  {u"__Length__(SHAPE)", kFieldTypeDouble},
                                  {u"..Area()(SHAPE)", kFieldTypeDouble},
                                  {u"OTHER_Length", kFieldTypeDouble}});
  // Ten fields come down to five. SHAPE_Area, shape.len, ZN_Area(SHAPE), SHAPE__Length__ and
  // ..Area()(SHAPE) go, the second one by a match that ignores case. The suffix "__Length__" is
  // used up by SHAPE__Length__, so __Length__(SHAPE) stays, and SHAPE_Perimeter has no suffix that
  // is looked for.
  EXPECT_EQ(RemoveShapeAreaLengthFields(fields.Get(), BString(u"SHAPE")), S_OK);
  EXPECT_EQ(Names(fields.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE", u"SHAPE_Perimeter",
                                                              u"__Length__(SHAPE)", u"OTHER_Length"}));

  // What AddShapeAreaLengthFields appends, RemoveShapeAreaLengthFields takes away again.
  const auto added = ShapeFields(kGeometryPolygon);
  // Type 4 is used because it appends both a length and an area field.
  ASSERT_EQ(AddShapeAreaLengthFields(added.Get(), BString(u"SHAPE"), 4), S_OK);
  EXPECT_EQ(RemoveShapeAreaLengthFields(added.Get(), BString(u"SHAPE")), S_OK);
  EXPECT_EQ(Names(added.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE"}));
  // Finding no derived field counts as success, so the removal can be repeated without harm.
  EXPECT_EQ(RemoveShapeAreaLengthFields(added.Get(), BString(u"SHAPE")), S_OK) << "nothing to remove";
  EXPECT_EQ(Names(added.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE"}));
  EXPECT_EQ(RemoveShapeAreaLengthFields(nullptr, BString(u"SHAPE")), E_FAIL);

  // Keeping the length: only the area fields go.
  const auto kept = ShapeFields(kGeometryPolygon);
  ASSERT_EQ(AddShapeAreaLengthFields(kept.Get(), BString(u"SHAPE"), 4), S_OK);
  EXPECT_EQ(RemoveShapeAreaLengthFields(kept.Get(), BString(u"SHAPE"), true), S_OK);
  EXPECT_EQ(Names(kept.Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE", u"SHAPE_Length"}));
}

using DelimitNamesTest = SqliteTest;

// Names delimited through the SQLite workspace's rules: its reserved words are SQLite's keywords,
// its identifier delimiters double quotes.
TEST_F(DelimitNamesTest, QualifiedColumnNamesDelimitedWhereNeeded) {
  // Delimiters go around a single part, not around the whole name: in "Parcels.land use" only the
  // column is quoted. The test for characters covers each part, while the reserved words matter
  // only for a name without a table part, so "select" is quoted and "Parcels.select" is not.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Parcels", u"Parcels"},
      {u"select", u"\"select\""},             // a bare reserved word
      {u"Select", u"\"Select\""},             // ignoring case
      {u"Parcels.select", u"Parcels.select"}, // a column after a table is not tested for reserved words
      {u"select.Area", u"select.Area"},       // nor is the table part
      {u"land use", u"\"land use\""},         // a blank, in any part
      {u"Parcels.land use", u"Parcels.\"land use\""},
      {u"\"land use\"", u"\"land use\""},     // already delimited
      {u"land-use", u"\"land-use\""},         // a character not allowed in names
      {u"Flur\u00e4che", u"Flur\u00e4che"},   // letters beyond ASCII are allowed
      {u"it's", u"\"it's\""},
  };
  for (const auto& [name, expected] : cases) {
    BSTR delimited = nullptr;
    EXPECT_EQ(DelimitQualifiedColumnName(workspace_.Get(), BString(name), &delimited), S_OK);
    EXPECT_EQ(Take(delimited), std::u16string(expected)) << Utf16ToUtf8(name);
  }

  WorkspaceStandIn withoutRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  // The pointer is not null but its string is already freed. The failing call has to overwrite it
  // with null without reading or freeing what it held, as is the rule for an output BSTR.
  BSTR delimited = SysAllocString(u"stale");
  SysFreeString(delimited);
  EXPECT_EQ(DelimitQualifiedColumnName(&withoutRules, BString(u"select"), &delimited), E_FAIL);
  EXPECT_EQ(delimited, nullptr);
  EXPECT_EQ(DelimitQualifiedColumnName(workspace_.Get(), BString(u"x"), nullptr), E_POINTER);
}

TEST_F(DelimitNamesTest, NamePartsDelimitedWithOrWithoutTheReservedWords) {
  auto rules = As<ISqlNameRules>(workspace_);
  // The name is taken as one part here. A dot is then a character that needs delimiters, so "a.b"
  // becomes "\"a.b\"" as a whole, where DelimitQualifiedColumnName would split it. With the
  // reserved words left out, "table" stays bare but "a b" is still quoted.
  const struct {
    const char16_t* name;
    bool testReservedWords;
    const char16_t* expected;
  } cases[] = {{u"", true, u""},          {u"table", true, u"\"table\""}, {u"table", false, u"table"},
               {u"a b", false, u"\"a b\""}, {u"a.b", false, u"\"a.b\""},  {u"Plain", true, u"Plain"}};
  for (const auto& c : cases) {
    // The call rewrites the string in place, so each row needs its own copy.
    String name(c.name);
    EXPECT_EQ(DelimitNameIfNeeded(rules.Get(), &name, c.testReservedWords), S_OK);
    EXPECT_EQ(name.View(), std::u16string_view(c.expected)) << Utf16ToUtf8(c.name);
  }
  String name(u"x");
  EXPECT_EQ(DelimitNameIfNeeded(nullptr, &name, true), E_POINTER);
}

// A name-list holder double that records what it is given.
class NameListDouble final : public INameListHolder {
 public:
  explicit NameListDouble(const char16_t* text, HRESULT setAnswer = S_OK) : text_(text), setAnswer_(setAnswer) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_INameListHolder) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // The counts are fixed and nothing is ever deleted, as the tests keep the double in a local
  // variable. That is also why QueryInterface hands out the pointer without counting; the variable
  // must outlive every pointer to it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Each call allocates a new string, which the caller owns and has to free.
  HRESULT NameListText(BSTR* text) override {
    *text = SysAllocStringLen(text_.data(), UINT(text_.size()));
    return S_OK;
  }
  // The text is stored and counted even when the answer is a failure. The counter lets a test tell
  // a holder that was not written to from one that was given the same text again.
  HRESULT SetNameListText(BSTR text) override {
    text_.assign(text, SysStringLen(text));
    ++sets_;
    return setAnswer_;
  }
  std::u16string text_;
  HRESULT setAnswer_;
  int sets_ = 0;
};

TEST(FieldListHelpersTest, NameReplacedInAHoldersList) {
  // The whole list is put together again with a blank before each comma, so items that do not
  // match change their spacing too: "A,B,C" becomes "A ,X ,C". The last row shows that case is
  // ignored beyond ASCII.
  const struct {
    const char16_t* list;
    const char16_t* oldName;
    const char16_t* expected;
  } cases[] = {{u"A,B,C", u"b", u"A ,X ,C"},
               {u" a , b ,a", u"A", u"X ,b ,X"},  // items trimmed, every match replaced
               {u"A", u"Z", u"A"},
               {u"", u"A", u""},
               {u"\u00c4rger,B", u"\u00e4RGER", u"X ,B"}};
  for (const auto& c : cases) {
    NameListDouble holder(c.list);
    EXPECT_EQ(ReplaceNameInList(&holder, BString(c.oldName), BString(u"X")), S_OK);
    EXPECT_EQ(holder.text_, std::u16string(c.expected)) << Utf16ToUtf8(c.list);
  }

  NameListDouble holder(u"A,B");
  // An empty old name and a null new name are refused before the holder is written to, which the
  // count of 0 below confirms.
  EXPECT_EQ(ReplaceNameInList(&holder, BString(u""), BString(u"X")), kTableNameInvalid);
  EXPECT_EQ(ReplaceNameInList(&holder, BString(u"A"), nullptr), kTableNameInvalid);
  EXPECT_EQ(holder.sets_, 0);
  EXPECT_EQ(ReplaceNameInList(nullptr, BString(u"A"), BString(u"X")), E_POINTER);
  NameListDouble refusing(u"A,B", E_ACCESSDENIED);
  EXPECT_EQ(ReplaceNameInList(&refusing, BString(u"A"), BString(u"X")), E_ACCESSDENIED) << "the holder's answer";
}

TEST(FieldListHelpersTest, VariantTypesMapBackToTheSixValueFieldTypes) {
  for (LONG fieldType = 0; fieldType <= 5; ++fieldType) {
    VARTYPE varType = VT_EMPTY;
    // Must succeed before the way back is tried, or VT_EMPTY would be converted in place of the
    // field type's own VARIANT type.
    ASSERT_EQ(FieldTypeToVariantType(fieldType, &varType), S_OK);
    LONG back = -1;
    EXPECT_EQ(VariantTypeToFieldType(varType, &back), S_OK);
    EXPECT_EQ(back, fieldType);
  }
  LONG fieldType = -1;
  // VT_I4 is 3, so the value is 0x10003; cut to the 16 bits of a VARTYPE it is 3 again. VT_ARRAY,
  // 0x2000, lies within those bits, so the array type below is refused and not read as its element
  // type.
  EXPECT_EQ(VariantTypeToFieldType(0x10000 | VT_I4, &fieldType), S_OK) << "the low 16 bits count";
  EXPECT_EQ(fieldType, kFieldTypeInteger);
  for (LONG other : {LONG(VT_BOOL), LONG(VT_UNKNOWN), LONG(VT_EMPTY), LONG(VT_NULL), LONG(VT_ARRAY | VT_I4)}) {
    // A value that no conversion here gives, to show that a refused type leaves the output as it
    // was.
    fieldType = 42;
    EXPECT_EQ(VariantTypeToFieldType(other, &fieldType), E_FAIL) << other;
    EXPECT_EQ(fieldType, 42);
  }
  EXPECT_EQ(VariantTypeToFieldType(VT_I4, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
