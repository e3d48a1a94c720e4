// XmlPropertySet under refused loads, hostile paths and values: every operation answers, a refusal
// changes nothing, and whatever the object saves loads again.
#include <random>

#include "metadata/metadata_fixture.h"
#include "ole/error_info.h"
#include "xmldom/xmldom.h"

namespace {

// The description of the thread's pending error information, taken; "<none>" without one.
std::string TakeErrorDescription() {
  // (A report is appended to what is pending: ClearError before the operation that matters.)
  InterfacePtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) return "<none>";
  BSTR description = nullptr;
  info->GetDescription(&description);
  return MetaUtf8(description);
}

void ClearError() { SetErrorInfo(0, nullptr); }

}  // namespace

class MetadataHostileTest : public MetadataDocumentTest {
 protected:
  // The document as saved through IPersistStreamInit; "<no document>" when the save fails.
  std::string Saved() {
    auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(elements_);
    auto stream = StreamOf("");
    if (FAILED(persist->Save(stream.Get(), FALSE))) return "<no document>";
    return StreamText(stream.Get());
  }

  // The saved document loads into a new object and saves again as the same text.
  void ExpectLoadsAgain() {
    const std::string saved = Saved();
    InterfacePtr<IPersistStreamInit> again;
    ASSERT_EQ(S_OK, again.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, again->Load(StreamOf(saved).Get())) << TakeErrorDescription() << " in " << saved.substr(0, 300);
    auto stream = StreamOf("");
    ASSERT_EQ(S_OK, again->Save(stream.Get(), FALSE));
    InterfacePtr<IMetadataElementsEx> read;
    read.QueryFrom(again);
    BSTR xml = nullptr;
    ASSERT_EQ(S_OK, read->GetNodeXml(MetaText("/"), &xml));
    EXPECT_EQ(Xml("/"), MetaUtf8(xml));
  }
};

namespace {

// Every path operation on the object, each answering an HRESULT (the test fails on a crash).
void RunEveryOperation(IMetadataElementsEx* elements) {
  LONG count = 0;
  VARIANT v = MetaValue("x"), paths, values;
  BSTR text = nullptr;
  elements->CountElements(MetaText("a"), &count);
  elements->SetElement(MetaText("a/b"), v, 0, 0, VARIANT_FALSE);
  elements->SetElementAttribute(MetaText("a"), MetaText("k"), v, 0);
  elements->GetAttributeValues(MetaText("a"), MetaText("k"), &values);
  VariantClear(&values);
  elements->FindByAttribute(MetaText("k"), nullptr, VARIANT_FALSE, &paths, &values);
  VariantClear(&paths);
  VariantClear(&values);
  elements->GetElementText(MetaText("a/b"), &text);
  SysFreeString(text);
  text = nullptr;
  elements->GetNodeXml(MetaText("a"), &text);
  SysFreeString(text);
  elements->ExportPictures(nullptr, &values);
  VariantClear(&values);
  elements->DeleteWithAttribute(MetaText("a"), MetaText("k"), nullptr, VARIANT_FALSE);
  elements->DeleteByAttribute(MetaText("k"), nullptr, VARIANT_TRUE);
  elements->DeleteElements(MetaText("a"));
  auto properties = InterfacePtr<IPropertyCollection>::ConstructQuery(elements);
  properties->GetAllProperties(&paths, &values);
  VariantClear(&paths);
  VariantClear(&values);
  VariantClear(&v);
}

}  // namespace

TEST_F(MetadataHostileTest, RefusedLoadsLeaveTheDocumentAsItWas) {
  const std::string good = "<metadata><a k=\"1\"><b>kept</b></a></metadata>";
  const std::u16string wide = u"\uFEFF" + Utf8ToUtf16(good);
  const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  std::string crowded = "<metadata><a";  // 100,000 attributes on one element: over the bound
  for (int i = 0; i < 100000; ++i) crowded += " k" + std::to_string(i) + "=\"v\"";
  crowded += "/></metadata>";
  const std::string bad[] = {
      crowded,
      "<metadata><a>",                                    // unclosed
      good.substr(0, good.size() / 2),                    // truncated
      "<metadata><a k=\"1\"><b>kept</c></a></metadata>",  // mutated
      utf16.substr(2, 10) + "\xFF\xFE" + utf16.substr(12),  // UTF-16, the byte-order mark misplaced
      "",
  };
  auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(elements_);
  for (const std::string& bytes : bad) {
    // Into an object without a document: still none, every operation answers.
    InterfacePtr<IMetadataElementsEx> fresh;
    ASSERT_EQ(S_OK, fresh.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(HRESULT(0x80041901), InterfacePtr<IPersistStreamInit>::ConstructQuery(fresh)->Load(StreamOf(bytes).Get()));
    EXPECT_EQ(HRESULT(0x80041901), fresh->LoadFromText(MetaText(bytes)));
    LONG count = 7;
    EXPECT_EQ(E_FAIL, fresh->CountElements(MetaText("a"), &count));
    RunEveryOperation(fresh.Get());
    // Into an object holding a document: the document stays, and so does its root.
    ASSERT_EQ(S_OK, Load(good));
    EXPECT_EQ(HRESULT(0x80041901), persist->Load(StreamOf(bytes).Get()));
    EXPECT_EQ(HRESULT(0x80041901), Load(bytes));
    EXPECT_EQ(good, Xml());
    EXPECT_EQ("kept", Get("a/b"));
    RunEveryOperation(elements_.Get());
  }
  ASSERT_EQ(S_OK, persist->Load(StreamOf(utf16).Get()));
  EXPECT_EQ("kept", Get("a/b"));
}

TEST_F(MetadataHostileTest, BoundsPathsWithAClearError) {
  ASSERT_EQ(S_OK, Load("<metadata><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/></metadata>"));
  const std::string before = Xml();
  std::string steps100000;
  for (int i = 0; i < 100000; ++i) steps100000 += i ? "/s" : "s";
  std::string steps256 = "s";  // with the root, one level too many
  for (int i = 1; i < kMaxDomDepth; ++i) steps256 += "/s";
  const std::string counts = "//*[count(//*[count(//*[count(//*[count(//*[count(//*) > 0]) > 0]) > 0]) > 0]) > 0]";
  struct Case {
    std::string path;
    HRESULT hr;
    const char* detail;
  } cases[] = {
      {steps100000, E_INVALIDARG, "longer than"},
      {steps100000.substr(0, 59999), E_INVALIDARG, "more than 256 steps"},
      {steps256, E_INVALIDARG, "more than 256 steps"},
      {"a" + std::string(100000, '[') + std::string(100000, ']'), E_INVALIDARG, "longer than"},
      {"a" + std::string(30000, '[') + std::string(30000, ']'), E_INVALIDARG, "deeper than"},
      {"a[" + counts + "]", E_ABORT, "operations"},
      {"a/" + std::string(kMaxDomNameBytes + 1, 'n'), E_INVALIDARG, "names no element"},
  };
  for (const Case& c : cases) {
    ClearError();
    EXPECT_EQ(c.hr, Set(c.path, "v")) << c.path.substr(0, 40);
    std::string description = TakeErrorDescription();
    EXPECT_NE(std::string::npos, description.find(c.detail)) << description;
    EXPECT_EQ(before, Xml());
    if (c.path.size() > kMaxDomPatternBytes) {
      // Every operation taking a path answers the refusal.
      HRESULT hr = S_OK;
      EXPECT_EQ(0, Count(c.path, &hr));
      EXPECT_EQ(c.hr, hr);
      EXPECT_EQ(c.hr, elements_->DeleteElements(MetaText(c.path)));
      VARIANT values;
      EXPECT_EQ(c.hr, elements_->GetAttributeValues(MetaText(c.path), MetaText("k"), &values));
      EXPECT_EQ("FAILED", Get(c.path));
      TakeErrorDescription();
    }
  }
  // One step fewer fits, and loads again.
  ASSERT_EQ(S_OK, Set(steps256.substr(2), "deep"));
  EXPECT_EQ("deep", Get(steps256.substr(2)));
  ExpectLoadsAgain();
}

TEST_F(MetadataHostileTest, RefusesWhatTheDocumentCannotHold) {
  ASSERT_EQ(S_OK, Load("<metadata><a k=\"1\"><b>kept</b></a><c/></metadata>"));
  const std::string before = Xml();
  ClearError();
  VARIANT bell = MetaValue("alias\a");
  const std::string longName(kMaxDomNameBytes + 1, 'n');
  const auto check = [&](const std::string& what) {  // after an operation refused
    EXPECT_NE("<none>", TakeErrorDescription()) << what;
    EXPECT_EQ(before, Xml()) << what;
    ExpectLoadsAgain();
  };
  for (const char* value : {"esc\x1B", "bell\a", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "nul\x01"}) {
    EXPECT_EQ(E_INVALIDARG, Set("x/y", value)) << value;
    EXPECT_EQ(E_INVALIDARG, Set("a/b", value, 0, true)) << value;
    check(value);
  }
  EXPECT_EQ(E_INVALIDARG, elements_->SetElementAttribute(MetaText("x/y"), MetaText("k"), bell, 0));
  check("attribute value");
  EXPECT_EQ(E_INVALIDARG, elements_->SetElementAttribute(MetaText("x/y"), MetaText(longName), bell, 0));
  check("attribute name");
  EXPECT_EQ(E_INVALIDARG, elements_->DeleteElements(MetaText(".")));
  check("root");
  EXPECT_EQ(E_INVALIDARG, elements_->DeleteByAttribute(MetaText("k"), MetaText("1"), VARIANT_TRUE));
  check("root as parent");
  for (const std::string& name : {std::string("not a name"), std::string(""), longName}) {
    EXPECT_EQ(E_INVALIDARG, elements_->CreateDocument(MetaText(name)));
    check("root name");
  }
  VariantClear(&bell);
  // What stays writable: other elements below the root.
  EXPECT_EQ(S_OK, elements_->DeleteElements(MetaText("c")));
  EXPECT_EQ("<metadata><a k=\"1\"><b>kept</b></a></metadata>", Xml());
}

// Random writes by path of random texts (a fixed seed): a write either succeeds or answers
// E_INVALIDARG with the document unchanged, and after each round the saved document loads again.
TEST_F(MetadataHostileTest, RandomWritesAlwaysLoadAgain) {
  std::mt19937 random(72);
  const char* pieces[] = {"a", "<", "&", "\"", "'", "\t", "\n", "\r", "\a", "\x1B", "\xEF\xBF\xBE", "\xEF\xBF\xBF",
                          "]", "-", "?>", "--", "\xC3\xA9", "\xF0\x9F\x98\x80", " "};
  const char* steps[] = {"a", "b", "a[0]", "b[1]", "c", ".", "*", "a[@k]", "bad name", "", "1x"};
  const auto randomText = [&] {
    std::string text;
    for (int n = int(random() % 6); n > 0; --n) text += pieces[random() % std::size(pieces)];
    return text;
  };
  const auto randomPath = [&] {
    std::string path = steps[random() % std::size(steps)];
    for (int n = int(random() % 4); n > 0; --n) path += std::string("/") + steps[random() % std::size(steps)];
    return path;
  };
  int writes = 0, refused = 0;
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(S_OK, elements_->CreateDocument(MetaText("metadata")));
    for (int step = 0; step < 40; ++step, ++writes) {
      const std::string before = Xml();
      HRESULT hr = S_OK;
      VARIANT value = MetaValue(randomText() + "x");  // blank text beside child elements is dropped on load
      switch (random() % 4) {
        case 0: hr = elements_->SetElementAttribute(MetaText(randomPath()), MetaText(randomText()), value, LONG(random() % 4)); break;
        case 1: hr = elements_->DeleteElements(MetaText(randomPath())); break;
        default: hr = elements_->SetElement(MetaText(randomPath()), value, 0, LONG(random() % 4), VARIANT_FALSE);
      }
      VariantClear(&value);
      TakeErrorDescription();
      if (hr == E_INVALIDARG) {
        ++refused;
        EXPECT_EQ(before, Xml());
      }
    }
    ExpectLoadsAgain();
  }
  EXPECT_EQ(1200, writes);
  EXPECT_GT(refused, 0);
}
