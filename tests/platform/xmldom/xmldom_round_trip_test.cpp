// Whatever a tree holds, its saved text parses again: the writes the parser could not read back are
// refused and change nothing; documents and patterns beyond the parser's and the selection's bounds
// are refused with an answer, never a crash or a run without end.
#include <random>

#include "platform/xmldom/xmldom_fixture.h"
#include "xmldom/xmldom_pattern.h"

namespace {

HRESULT SetAttribute(IXMLDOMNode* node, const std::string& name, const std::u16string& value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
  const HRESULT hr = AsElement(node)->setAttribute(XmlBstr(name), v);
  VariantClear(&v);
  return hr;
}

HRESULT PutText(IXMLDOMNode* node, const std::u16string& text) {
  BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
  const HRESULT hr = node->put_text(b);
  SysFreeString(b);
  return hr;
}

// The document's text after a save, and whether that text loads into a new document as the same text.
std::string SavedText(IXMLDOMDocument* document) { return XmlOf(document); }

void ExpectLoadsAgain(IXMLDOMDocument* document) {
  const std::string saved = SavedText(document);
  auto again = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(again.get(), saved)) << ParseErrorOf(again.get()).reason << " in "
                                                   << saved.substr(0, 200);
  EXPECT_EQ(saved, SavedText(again.get()));
}

// A document holding one root element "r".
ole::HeldRef<IXMLDOMDocument> DocumentWithRoot() {
  auto document = NewDomDocument();
  EXPECT_EQ(S_OK, LoadText(document.get(), "<r/>"));
  return document;
}

ole::HeldRef<IXMLDOMNode> RootOf(IXMLDOMDocument* document) { return FirstSelected(document, "r"); }

}  // namespace

TEST(XmlDomRoundTrip, RefusesTextTheParserCannotReadBack) {
  auto document = DocumentWithRoot();
  auto root = RootOf(document.get());
  ASSERT_EQ(S_OK, PutText(root.get(), u"kept\ttab\nline\rreturn \u00e9\U0001F600"));
  const std::string before = SavedText(document.get());
  const std::u16string bad[] = {u"bell\a", u"esc\x1B", std::u16string(u"nul\0x", 5), u"\uFFFE", u"\uFFFF",
                                u"lone\xD800", u"\xDC00"};
  for (const std::u16string& text : bad) {
    EXPECT_EQ(E_INVALIDARG, PutText(root.get(), text));
    EXPECT_EQ(E_INVALIDARG, SetAttribute(root.get(), "a", text));
    BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
    IXMLDOMNode* node = nullptr;
    EXPECT_EQ(E_INVALIDARG, document->createTextNode(b, &node));
    EXPECT_EQ(E_INVALIDARG, document->createComment(b, &node));
    EXPECT_EQ(E_INVALIDARG, document->createProcessingInstruction(XmlBstr("pi"), b, &node));
    EXPECT_EQ(nullptr, node);
    SysFreeString(b);
    EXPECT_EQ(before, SavedText(document.get()));
  }
  // Comments and instructions that would end early, values and names longer than the parser reads.
  IXMLDOMNode* node = nullptr;
  for (const char* comment : {"a--b", "ends-", "--"}) {
    EXPECT_EQ(E_INVALIDARG, document->createComment(XmlBstr(comment), &node)) << comment;
  }
  EXPECT_EQ(E_INVALIDARG, document->createProcessingInstruction(XmlBstr("pi"), XmlBstr("a?>b"), &node));
  const std::string longName(kMaxDomNameBytes + 1, 'n');
  MakeElement(document.get(), longName, E_INVALIDARG);
  EXPECT_EQ(E_INVALIDARG, SetAttribute(root.get(), longName, u"v"));
  EXPECT_EQ(E_INVALIDARG, document->createProcessingInstruction(XmlBstr(longName), XmlBstr(""), &node));
  EXPECT_EQ(E_INVALIDARG, SetAttribute(root.get(), "a", std::u16string(kMaxDomValueBytes + 1, u'v')));
  EXPECT_EQ(nullptr, node);
  EXPECT_EQ(before, SavedText(document.get()));
  // At the bounds: accepted, and read back.
  const std::string longestName(kMaxDomNameBytes, 'n');
  auto named = MakeElement(document.get(), longestName);
  ASSERT_EQ(S_OK, root->appendChild(named.get(), nullptr));
  ASSERT_EQ(S_OK, SetAttribute(named.get(), longestName, u"v"));
  ExpectLoadsAgain(document.get());
}

TEST(XmlDomRoundTrip, PlacesDeclarationsAndTextWhereTheParserReadsThem) {
  auto document = NewDomDocument();
  IXMLDOMNode* raw = nullptr;
  for (const char* data : {"", "junk", "version=\"1.0\" standalone=\"maybe\"", "encoding=\"UTF-8\""})
    EXPECT_EQ(E_INVALIDARG, document->createProcessingInstruction(XmlBstr("xml"), XmlBstr(data), &raw)) << data;
  for (const char* target : {"XML", "Xml", "xmL"})
    EXPECT_EQ(E_INVALIDARG, document->createProcessingInstruction(XmlBstr(target), XmlBstr("x"), &raw)) << target;
  EXPECT_EQ(S_OK, document->createProcessingInstruction(XmlBstr("xml-stylesheet"), XmlBstr("href=\"a\""), &raw));
  ole::HeldRef<IXMLDOMNode> stylesheet(raw);
  ASSERT_EQ(S_OK, document->createProcessingInstruction(XmlBstr("xml"), XmlBstr("version = \"1.0\""), &raw));
  ole::HeldRef<IXMLDOMNode> declaration(raw);
  ASSERT_EQ(S_OK, document->createTextNode(XmlBstr("loose"), &raw));
  ole::HeldRef<IXMLDOMNode> text(raw);
  auto root = MakeElement(document.get(), "r");
  // Text under the document; the declaration under an element, after another node, or twice.
  EXPECT_EQ(E_INVALIDARG, document->appendChild(text.get(), nullptr));
  ASSERT_EQ(S_OK, document->appendChild(root.get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, root->appendChild(declaration.get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, document->appendChild(declaration.get(), nullptr));
  VARIANT first;
  VariantInit(&first);
  first.vt = VT_UNKNOWN;
  first.punkVal = root.get();
  ASSERT_EQ(S_OK, document->insertBefore(declaration.get(), first, nullptr));
  EXPECT_EQ(E_INVALIDARG, PutText(declaration.get(), u"junk"));
  ASSERT_EQ(S_OK, document->createProcessingInstruction(XmlBstr("xml"), XmlBstr("version=\"1.0\""), &raw));
  ole::HeldRef<IXMLDOMNode> second(raw);
  first.punkVal = declaration.get();
  EXPECT_EQ(E_INVALIDARG, document->insertBefore(second.get(), first, nullptr));
  EXPECT_EQ(E_INVALIDARG, document->insertBefore(stylesheet.get(), first, nullptr));
  // After the declaration, an instruction is fine; the declaration may move to where it is.
  first.punkVal = root.get();
  ASSERT_EQ(S_OK, document->insertBefore(stylesheet.get(), first, nullptr));
  first.punkVal = stylesheet.get();
  EXPECT_EQ(S_OK, document->insertBefore(declaration.get(), first, nullptr));
  EXPECT_EQ(S_OK, PutText(declaration.get(), u"version=\"1.0\" standalone=\"yes\""));
  ExpectLoadsAgain(document.get());
}

TEST(XmlDomRoundTrip, RefusesDepthAndAttributesBeyondTheBounds) {
  auto document = DocumentWithRoot();
  // A chain of kMaxDomDepth levels under the document (the root is level 1).
  ole::HeldRef<IXMLDOMNode> deepest = RootOf(document.get());
  for (int level = 2; level <= kMaxDomDepth; ++level) {
    auto child = MakeElement(document.get(), "d");
    ASSERT_EQ(S_OK, deepest->appendChild(child.get(), nullptr)) << level;
    deepest = std::move(child);
  }
  auto tooDeep = MakeElement(document.get(), "x");
  EXPECT_EQ(E_INVALIDARG, deepest->appendChild(tooDeep.get(), nullptr));
  // A detached pair is two levels: it fits one level higher only.
  auto pair = MakeElement(document.get(), "p");
  ASSERT_EQ(S_OK, pair->appendChild(tooDeep.get(), nullptr));
  IXMLDOMNode* parent = nullptr;
  ASSERT_EQ(S_OK, deepest->get_parentNode(&parent));
  ole::HeldRef<IXMLDOMNode> heldParent(parent);
  EXPECT_EQ(E_INVALIDARG, parent->appendChild(pair.get(), nullptr));
  IXMLDOMNode* grandparent = nullptr;
  ASSERT_EQ(S_OK, parent->get_parentNode(&grandparent));
  ole::HeldRef<IXMLDOMNode> heldGrandparent(grandparent);
  EXPECT_EQ(S_OK, grandparent->appendChild(pair.get(), nullptr));
  ExpectLoadsAgain(document.get());

  auto root = RootOf(document.get());
  for (int i = 0; i < kMaxDomAttributes; ++i) ASSERT_EQ(S_OK, SetAttribute(root.get(), "a" + std::to_string(i), u"v"));
  EXPECT_EQ(E_INVALIDARG, SetAttribute(root.get(), "one-more", u"v"));
  EXPECT_EQ(S_OK, SetAttribute(root.get(), "a7", u"changed"));  // an existing one may change
  ExpectLoadsAgain(document.get());
}

TEST(XmlDomRoundTrip, RefusesTooManyAttributesOnLoad) {
  auto document = NewDomDocument();
  const auto withAttributes = [](int count, int line) {
    std::string xml = "<r>" + std::string(size_t(line - 1), '\n') + "<e";
    for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "='x>" + std::to_string(i) + "'";
    return xml + "/><!-- <c " + std::string(200, 'k') + "=1 --></r>";
  };
  ASSERT_EQ(S_OK, LoadText(document.get(), withAttributes(kMaxDomAttributes, 1)));
  // One more, and 100,000 of them in a document of about 1.5 MB: refused before the parser's quadratic
  // check of duplicates, with the place of the element.
  for (int count : {kMaxDomAttributes + 1, 100000}) {
    EXPECT_EQ(S_FALSE, LoadText(document.get(), withAttributes(count, 3))) << count;
    const ParseError error = ParseErrorOf(document.get());
    EXPECT_NE(0, error.code);
    EXPECT_EQ(3, error.line);
    EXPECT_NE(std::string::npos, error.reason.find("attributes")) << error.reason;
  }
  // The same in UTF-16, read through a stream.
  const std::u16string wide = u"\uFEFF" + Utf8ToUtf16(withAttributes(kMaxDomAttributes + 1, 2));
  auto stream = StreamHolding(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  EXPECT_EQ(S_FALSE, LoadStream(document.get(), stream.get()));
  EXPECT_EQ(2, ParseErrorOf(document.get()).line);
}

TEST(XmlDomRoundTrip, BoundsPatternsAndTheirEvaluation) {
  auto document = NewDomDocument();
  std::string xml = "<r>";
  for (int i = 0; i < 300; ++i) xml += "<a><b/></a>";
  ASSERT_EQ(S_OK, LoadText(document.get(), xml + "</r>"));
  struct Case {
    std::string pattern;
    HRESULT hr;
  } cases[] = {
      // 100,000 nested brackets: refused without a recursion per level.
      {"r" + std::string(100000, '[') + std::string(100000, ']'), E_INVALIDARG},
      {"r" + std::string(100000, '(') + std::string(100000, ')'), E_INVALIDARG},
      {"r" + std::string(30000, '[') + std::string(30000, ']'), E_INVALIDARG},
      {"r[" + std::string(kMaxDomPatternNesting - 1, '(') + "1" + std::string(kMaxDomPatternNesting - 1, ')') + "]", S_OK},
      {"r[" + std::string(kMaxDomPatternNesting, '(') + "1" + std::string(kMaxDomPatternNesting, ')') + "]", E_INVALIDARG},
      {"r[@k = \"" + std::string(kMaxDomPatternBytes, 'v') + "\"]", E_INVALIDARG},
      {"r[@k = \"" + std::string(kMaxDomPatternBytes - 20, 'v') + "\"]", S_OK},
      {"//*[count(//*) > 0]", S_OK},
      {"r[", E_FAIL},
  };
  for (const Case& c : cases) {
    IXMLDOMNodeList* list = nullptr;
    EXPECT_EQ(c.hr, document->selectNodes(XmlBstr(c.pattern), &list)) << c.pattern.substr(0, 60);
    if (list) list->Release();
  }
  // Counts over every element, nested: stopped by the budget (on a small document, where each
  // operation is cheap).
  ASSERT_EQ(S_OK, LoadText(document.get(), "<r><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/></r>"));
  const std::string counts = "//*[count(//*[count(//*[count(//*[count(//*[count(//*) > 0]) > 0]) > 0]) > 0]) > 0]";
  IXMLDOMNodeList* list = nullptr;
  EXPECT_EQ(E_ABORT, document->selectNodes(XmlBstr(counts), &list));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(S_OK, document->selectNodes(XmlBstr("//*[count(//*[count(//*) > 0]) > 0]"), &list));
  list->Release();
  // A long chain of steps through XPath.
  std::string chain = "r";
  for (int i = 0; i < 10000; ++i) chain += "/a";
  const HRESULT hr = document->selectNodes(XmlBstr(chain + "[@k]"), &list);
  EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << std::hex << hr;
  if (list) list->Release();
}

// A leaf element's whitespace-only text is its value and loads again as it was written; whitespace
// beside child elements is the indentation of a pretty-printed document and is dropped.
TEST(XmlDomRoundTrip, BlankTextOfALeafLoadsAgain) {
  for (const std::u16string text : {u" ", u"\t", u"\n", u"\r\n", u"  \t \n "}) {
    auto document = DocumentWithRoot();
    auto leaf = MakeElement(document.get(), "v");
    ASSERT_EQ(S_OK, RootOf(document.get())->appendChild(leaf.get(), nullptr));
    ASSERT_EQ(S_OK, PutText(leaf.get(), text));
    auto again = NewDomDocument();
    ASSERT_EQ(S_OK, LoadText(again.get(), SavedText(document.get())));
    EXPECT_EQ(Utf16ToUtf8(text), TextOf(FirstSelected(again.get(), "r/v").get())) << SavedText(document.get());
  }
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<r>\n  <a> </a>\n  <b>\n    <c>\t</c>\n  </b>\n  <d>\n  </d>\n</r>"));
  EXPECT_EQ("<r><a> </a><b><c>\t</c></b><d>\n  </d></r>", SavedText(document.get()));
}

// Random trees of random text, names and attributes (a fixed seed): every save loads again as the
// same text, and every refused write leaves the saved text as it was.
TEST(XmlDomRoundTrip, RandomWritesAlwaysLoadAgain) {
  std::mt19937 random(76);
  const char16_t pieces[] = {u'a', u'<', u'&', u'"', u'\'', u'>', u'\t', u'\n', u'\r', u'\a', u'\x1B', u'\0',
                             u'\xFFFE', u'\xFFFF', u'\xD800', u'\xDFFF', u'\x85', u'\xE9', u']', u'-', u'?'};
  const auto randomText = [&](size_t most) {
    std::u16string text;
    for (size_t n = random() % (most + 1); n > 0; --n) text.push_back(pieces[random() % std::size(pieces)]);
    return text;
  };
  int refused = 0, writes = 0;
  for (int round = 0; round < 40; ++round) {
    auto document = DocumentWithRoot();
    std::vector<ole::HeldRef<IXMLDOMNode>> elements;
    elements.push_back(RootOf(document.get()));
    for (int step = 0; step < 50; ++step, ++writes) {
      const std::string before = SavedText(document.get());
      IXMLDOMNode* target = elements[random() % elements.size()].get();
      HRESULT hr = S_OK;
      switch (random() % 5) {
        case 0: hr = PutText(target, randomText(6) + u"x"); break;  // blank text beside child elements is dropped on load
        case 1: hr = SetAttribute(target, "k" + std::to_string(random() % 3), randomText(6)); break;
        case 2: {
          BSTR text = SysAllocString(randomText(6).c_str());
          IXMLDOMNode* node = nullptr;
          hr = random() % 2 ? document->createComment(text, &node) : document->createProcessingInstruction(XmlBstr("p"), text, &node);
          if (node) hr = target->appendChild(node, nullptr), node->Release();
          SysFreeString(text);
          break;
        }
        default: {
          auto child = MakeElement(document.get(), "e");
          hr = target->appendChild(child.get(), nullptr);
          elements.push_back(std::move(child));
        }
      }
      if (FAILED(hr)) {
        ++refused;
        EXPECT_EQ(E_INVALIDARG, hr);
        EXPECT_EQ(before, SavedText(document.get()));
      }
    }
    ExpectLoadsAgain(document.get());
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(2000, writes);
}
