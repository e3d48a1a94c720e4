// XmlPropertySet: reading values by path and attribute, and the property-collection view.
#include "metadata/metadata_fixture.h"

namespace {

// The three k elements share one name so that a path can match several, and only the first and
// third carry Sync. The empty purpose element lets an empty value be told from a missing one.
constexpr char kDocument[] =
    "<metadata><idinfo><citation><citeinfo><title>Rivers</title></citeinfo></citation>"
    "<descript><abstract>Flow</abstract><purpose/></descript></idinfo>"
    "<keys><k Sync=\"TRUE\">a</k><k>b</k><k Sync=\"TRUE\">c</k></keys></metadata>";

// SafeArrayPutElement stores its own copy of each string, so the array outlives text. The caller
// owns the returned VARIANT and has to clear it.
VARIANT Names(std::initializer_list<const char*> names) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
  LONG i = 0;
  for (const char* name : names) {
    BString text = MetaText(name);
    SafeArrayPutElement(v.parray, &i, static_cast<BSTR>(text));
    ++i;
  }
  return v;
}

// Unlike Names, this makes an array of VARIANTs, not of BSTRs; the tests use the difference to
// pass an array of the wrong element type.
VARIANT Values(std::initializer_list<const char*> texts) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_VARIANT;
  v.parray = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(texts.size()));
  LONG i = 0;
  for (const char* text : texts) {
    VARIANT item = MetaValue(text);
    SafeArrayPutElement(v.parray, &i, &item);
    // The array holds its own copy of item, so without this clear each text would leak.
    VariantClear(&item);
    ++i;
  }
  return v;
}

}  // namespace

TEST_F(MetadataDocumentTest, ReadsValuesByPath) {
  ASSERT_EQ(S_OK, Load(kDocument));
  struct Case {
    const char* path;
    const char* values;
  } cases[] = {
      {"idinfo/citation/citeinfo/title", "Rivers"},
      {"idinfo", "citation|descript"},
      {"keys/k", "a|b|c"},
      {"idinfo/descript/purpose", ""},
      {"/metadata/idinfo/descript", "abstract|purpose"},
      {"none", "<empty>"},
      {"keys/k[", "<empty>"},
      {"keys/k[1]", "b"},
  };
  // A path that matches several elements yields all their values, and one whose element has
  // children yields the child names. The index in brackets counts from zero, so keys/k[1] is b,
  // and the unclosed bracket reads like a missing element.
  for (const Case& c : cases) EXPECT_EQ(c.values, Get(c.path)) << c.path;
  // The pointer starts non-null so that the null check proves it was written even when nothing is
  // found.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_FALSE, elements_->GetElementText(MetaText("none"), &text));
  EXPECT_EQ(nullptr, text);
  // Where Get joins a, b and c for this path, GetElementText gives the first match alone.
  ASSERT_EQ(S_OK, elements_->GetElementText(MetaText("keys/k"), &text));
  EXPECT_EQ("a", MetaUtf8(text));
  EXPECT_EQ(E_POINTER, properties_->GetProperty(MetaText("keys"), nullptr));
}

TEST_F(MetadataDocumentTest, ReadsAndWritesSeveralNames) {
  ASSERT_EQ(S_OK, Load(kDocument));
  VARIANT names = Names({"idinfo/citation/citeinfo/title", "missing"});
  VARIANT values;
  ASSERT_EQ(S_OK, properties_->GetProperties(names, &values));
  EXPECT_EQ("[Rivers]|<other>", JoinValues(&values));
  VariantClear(&names);
  VARIANT wrong = Values({"x"});
  EXPECT_EQ(E_INVALIDARG, properties_->GetProperties(wrong, &values));

  VARIANT two = Names({"a", "b"});
  VARIANT three = Values({"1", "2", "3"});
  // Two names against three values are refused before anything is written, so a still reads as
  // missing afterwards.
  EXPECT_EQ(E_INVALIDARG, properties_->SetProperties(two, three));
  EXPECT_EQ("<empty>", Get("a"));
  VARIANT pair = Values({"1", "2"});
  ASSERT_EQ(S_OK, properties_->SetProperties(two, pair));
  EXPECT_EQ("1", Get("a"));
  EXPECT_EQ("2", Get("b"));
  // With the arguments swapped, the names arrive as an array of VARIANTs and are refused, although
  // both lengths are 2.
  EXPECT_EQ(E_INVALIDARG, properties_->SetProperties(pair, two));
  for (VARIANT* v : {&two, &three, &pair, &wrong}) VariantClear(v);

  ASSERT_EQ(S_OK, properties_->RemoveProperty(MetaText("a")));
  EXPECT_EQ("<empty>", Get("a"));
  LONG count = 0;
  ASSERT_EQ(S_OK, properties_->PropertyCount(&count));
  EXPECT_EQ(1, count);
  // PropertiesEqual answers false even for the set compared with itself; starting from true shows
  // that the answer was written.
  VARIANT_BOOL equal = VARIANT_TRUE;
  ASSERT_EQ(S_OK, properties_->PropertiesEqual(properties_.Get(), &equal));
  EXPECT_EQ(VARIANT_FALSE, equal);
}

TEST_F(MetadataDocumentTest, FindsElementsByAttribute) {
  ASSERT_EQ(S_OK, Load(kDocument));
  VARIANT paths, values;
  // Paths and values are parallel arrays with one entry per match, so the path repeats without an
  // index for a and c.
  ASSERT_EQ(S_OK, elements_->FindByAttribute(MetaText("Sync"), MetaText("TRUE"), VARIANT_FALSE, &paths, &values));
  EXPECT_EQ("keys/k|keys/k", JoinValues(&paths));
  EXPECT_EQ("a|c", JoinValues(&values));
  EXPECT_EQ(S_FALSE, elements_->FindByAttribute(MetaText("Sync"), MetaText("\"TRUE"), VARIANT_FALSE, &paths, &values));
  EXPECT_EQ(VT_EMPTY, paths.vt);
  // Without a value, every element carrying the attribute; element children by name.
  ASSERT_EQ(S_OK, Load("<m><a k=\"1\"><b/><c>t</c></a></m>"));
  // The one matching element has two children, so its path a appears twice, paired with the names
  // b and c.
  ASSERT_EQ(S_OK, elements_->FindByAttribute(MetaText("k"), nullptr, VARIANT_FALSE, &paths, &values));
  EXPECT_EQ("a|a", JoinValues(&paths));
  EXPECT_EQ("b|c", JoinValues(&values));
  // Here the children are listed by their own full paths with their text: a/b is empty and a/c
  // holds t.
  ASSERT_EQ(S_OK, properties_->GetAllProperties(&paths, &values));
  EXPECT_EQ("a/b|a/c", JoinValues(&paths));
  EXPECT_EQ("|t", JoinValues(&values));
}
