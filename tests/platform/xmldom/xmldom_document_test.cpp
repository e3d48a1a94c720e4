// The document class: building, selecting, persisting and parsing, on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "test_support/temp_folder.h"
#include "platform/xmldom/xmldom_fixture.h"

// Drives a DOM document through its COM interfaces and checks the returned HRESULTs together with
// the serialized text, so that a refused call is also seen to have left the tree alone. The tests
// get their trees from LoadText or MakeElement, reach nodes with FirstSelected, and compare what
// XmlOf, TextOf and Selected return with literal strings. Each test makes its own documents, so
// none depends on a tree left by another. Out pointers are mostly handed to a HeldRef at once,
// which then owns the reference; interface pointers put into a VARIANT are borrowed instead, and
// their HeldRef must stay alive during the call.
TEST(XmlDomDocument, BuildsATreeAndWritesItUnindented) {
  // Both class IDs must behave alike, so the whole body runs once for each.
  for (const CLSID* clsid : {&CLSID_DOMDocument30, &CLSID_DOMDocument}) {
    auto document = NewDomDocument(*clsid);
    ASSERT_TRUE(document);
    IXMLDOMNode* declaration = nullptr;
    // The blanks round the equals sign are deliberate input: the expected text below still has
    // them, so the data of a created declaration is written as given.
    ASSERT_EQ(S_OK, document->createProcessingInstruction(XmlBstr("xml"), XmlBstr("version = \"1.0\""), &declaration));
    ole::HeldRef<IXMLDOMNode> heldDeclaration(declaration);
    ASSERT_EQ(S_OK, document->appendChild(declaration, nullptr));
    auto root = MakeElement(document.get(), "metadata");
    auto title = MakeElement(document.get(), "title");
    ASSERT_EQ(S_OK, document->appendChild(root.get(), nullptr));
    ASSERT_EQ(S_OK, root->appendChild(title.get(), nullptr));
    // put_text takes characters, not markup: & and the angle brackets come out as entities below,
    // while the quotes and ü stay as they are.
    ASSERT_EQ(S_OK, title->put_text(XmlBstr("Rivers & <lakes> \"ü\"")));
    VARIANT lang;
    VariantInit(&lang);
    lang.vt = VT_BSTR;
    lang.bstrVal = SysAllocString(u"en");
    ASSERT_EQ(S_OK, AsElement(root.get())->setAttribute(XmlBstr("xml:lang"), lang));
    // The variant owns the string allocated above, and VariantClear frees it; the attribute has to
    // keep its own copy, as the text compared next shows.
    VariantClear(&lang);
    EXPECT_EQ("<?xml version = \"1.0\"?>\n<metadata xml:lang=\"en\"><title>Rivers &amp; &lt;lakes&gt; \"ü\"</title></metadata>",
              XmlOf(document.get()));
    // A second element under the document, a node under its own child, a node of another tree.
    auto second = MakeElement(document.get(), "other");
    // A second root and a cycle answer E_FAIL, while a node of another document answers
    // E_INVALIDARG; callers can tell the cases apart.
    EXPECT_EQ(E_FAIL, document->appendChild(second.get(), nullptr));
    EXPECT_EQ(E_FAIL, title->appendChild(root.get(), nullptr));
    auto stranger = NewDomDocument();
    auto foreign = MakeElement(stranger.get(), "foreign");
    EXPECT_EQ(E_INVALIDARG, root->appendChild(foreign.get(), nullptr));
    // The same text as before the three refused calls: none of them left a partial change.
    EXPECT_EQ("<?xml version = \"1.0\"?>\n<metadata xml:lang=\"en\"><title>Rivers &amp; &lt;lakes&gt; \"ü\"</title></metadata>",
              XmlOf(document.get()));
  }
}

TEST(XmlDomDocument, RefusesBadNamesAndNodeKinds) {
  auto document = NewDomDocument();
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  IXMLDOMNode* node = nullptr;
  // A prefix without a namespace ("p:a") and a namespace without a prefix ("a" in "urn:x") are
  // both refused, and so is an attribute node; a text node needs no name.
  struct Case {
    LONG type;
    const char* name;
    const char* ns;
    HRESULT hr;
  } cases[] = {{NODE_ELEMENT, "ok", "", S_OK},          {NODE_ELEMENT, "", "", E_INVALIDARG},
               {NODE_ELEMENT, "1a", "", E_INVALIDARG},  {NODE_ELEMENT, "a b", "", E_INVALIDARG},
               {NODE_ELEMENT, "p:a", "", E_INVALIDARG}, {NODE_ELEMENT, "a", "urn:x", E_INVALIDARG},
               {NODE_ATTRIBUTE, "a", "", E_INVALIDARG}, {NODE_TEXT, "", "", S_OK}};
  for (const Case& c : cases) {
    type.lVal = c.type;
    EXPECT_EQ(c.hr, document->createNode(type, XmlBstr(c.name), XmlBstr(c.ns), &node)) << c.name;
    // Only an accepted case yields a node to release. Resetting the pointer keeps a later refused
    // case from releasing the same node again.
    if (node) node->Release();
    node = nullptr;
  }
  ASSERT_EQ(S_OK, LoadText(document.get(), "<r><e/></r>"));
  // The temporary from FirstSelected dies at the end of this statement; the element lives on
  // through the reference that QueryInterface added.
  auto element = AsElement(FirstSelected(document.get(), "r/e").get());
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 12;
  // The value is one that is accepted under the name "n" below, so the refusals here come from the
  // names: empty, with a blank, namespace declarations, and a prefix that is not declared.
  for (const char* bad : {"", "a b", "xmlns", "xmlns:p", "q:name"})
    EXPECT_EQ(E_INVALIDARG, element->setAttribute(XmlBstr(bad), value)) << bad;
  ASSERT_EQ(S_OK, element->setAttribute(XmlBstr("n"), value));
  // The integer is stored as its decimal text. That n is the only attribute also shows that the
  // refused names left nothing behind.
  EXPECT_EQ("<e n=\"12\"/>", XmlOf(element.get()));
  VARIANT read;
  // A missing attribute is not an error: the answer is S_FALSE and the variant becomes VT_NULL.
  // That holds nothing to free, so the next call may reuse the variant without clearing it.
  EXPECT_EQ(S_FALSE, element->getAttribute(XmlBstr("missing"), &read));
  EXPECT_EQ(VT_NULL, read.vt);
  EXPECT_EQ(S_OK, element->getAttribute(XmlBstr("n"), &read));
  EXPECT_EQ(u"12", std::u16string(read.bstrVal));
  VariantClear(&read);
  // Only elements answer the element interface.
  IXMLDOMElement* none = nullptr;
  ASSERT_EQ(S_OK, LoadText(document.get(), "<r>t</r>"));
  auto textNode = FirstSelected(document.get(), "r/text()");
  ASSERT_TRUE(textNode);
  EXPECT_EQ(E_NOINTERFACE, textNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&none)));
}

TEST(XmlDomDocument, SelectsWithZeroBasedIndices) {
  auto document = NewDomDocument();
  // Three p stand directly under m and a fourth inside q. The comment before the third p must not
  // shift the indices, so p[2] is still "c".
  ASSERT_EQ(S_OK, LoadText(document.get(),
                           "<m><p k=\"1\">a</p><p k=\"2\">b</p><!--note--><p>c</p><q><p>d</p></q></m>"));
  struct Case {
    const char* pattern;
    const char* selected;
  } cases[] = {
      {"m/p", "p=a|p=b|p=c"},
      {"m/p[0]", "p=a"},
      {"m/p[2]", "p=c"},
      {"m/p[3]", ""},
      {"m/p[@k]", "p=a|p=b"},
      {"m/p[@k = \"2\"]", "p=b"},
      {"m/p[. = \"c\"]", "p=c"},
      {"m/p[@k = \"1\" or . = \"c\"]", "p=a|p=c"},
      {"//p", "p=a|p=b|p=c|p=d"},
      {"m/*[3]/p[0]", "p=d"},
      {"//comment()", "#comment=note"},
      {"/m/q", "q=d"},
      {"m/p[", "FAIL"},
      {"m/p[@k = \"1]", "FAIL"},
      {"count(//p)", "FAIL"},
      {"m/@@", "FAIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.selected, Selected(document.get(), c.pattern)) << c.pattern;
  // From an element, relative to it.
  auto q = FirstSelected(document.get(), "m/q");
  // Index 0 counts among the children of q, so the result is "d" and not the first p of the
  // document.
  EXPECT_EQ("p=d", Selected(q.get(), "p[0]"));
}

// A held reference keeps a node usable whether it was removed, left in a tree that a load
// replaced, or pushed out by put_text.
TEST(XmlDomDocument, NodesOutliveRemovalAndReplacedTrees) {
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<m><a>one</a><b>two</b></m>"));
  auto root = FirstSelected(document.get(), "m");
  auto a = FirstSelected(document.get(), "m/a");
  auto b = FirstSelected(document.get(), "m/b");
  IXMLDOMNode* removed = nullptr;
  // The removed node comes back as a reference of its own, separate from the one held in a, and
  // needs its own release.
  ASSERT_EQ(S_OK, root->removeChild(a.get(), &removed));
  ole::HeldRef<IXMLDOMNode> heldRemoved(removed);
  EXPECT_EQ("<m><b>two</b></m>", XmlOf(document.get()));
  IXMLDOMNode* parent = nullptr;
  // A detached node has no parent, which is S_FALSE and not a failure; removing it a second time
  // is an error, since it is no longer a child of root.
  EXPECT_EQ(S_FALSE, a->get_parentNode(&parent));
  EXPECT_EQ(E_INVALIDARG, root->removeChild(a.get(), nullptr));
  // Put it back before b, then replace the whole tree: the old nodes still answer.
  VARIANT before;
  VariantInit(&before);
  before.vt = VT_UNKNOWN;
  // Borrowed from b without a new reference, so the variant must not be cleared: VariantClear
  // would release a reference that it does not own.
  before.punkVal = b.get();
  ASSERT_EQ(S_OK, root->insertBefore(a.get(), before, nullptr));
  EXPECT_EQ("<m><a>one</a><b>two</b></m>", XmlOf(document.get()));
  // Taking b out first gives two kinds of old node at the load: b stands alone, while a still
  // hangs under the old root.
  ASSERT_EQ(S_OK, root->removeChild(b.get(), nullptr));
  ASSERT_EQ(S_OK, LoadText(document.get(), "<other/>"));
  EXPECT_EQ("one", TextOf(a.get()));
  EXPECT_EQ("two", TextOf(b.get()));
  EXPECT_EQ("<m><a>one</a></m>", XmlOf(root.get()));
  // The same document made this node, but its tree has been replaced, so it is refused as a bad
  // argument and not with the E_FAIL of a second root.
  EXPECT_EQ(E_INVALIDARG, document->appendChild(a.get(), nullptr));
  // put_text replaces the content; the replaced children stay usable.
  auto fresh = FirstSelected(document.get(), "other");
  ASSERT_EQ(S_OK, LoadText(document.get(), "<r><x>1<y>2</y></x></r>"));
  auto x = FirstSelected(document.get(), "r/x");
  auto y = FirstSelected(document.get(), "r/x/y");
  // The old content is a text and the element y; both give way to a single text, while the held y
  // keeps its own content.
  ASSERT_EQ(S_OK, x->put_text(XmlBstr("flat")));
  EXPECT_EQ("<r><x>flat</x></r>", XmlOf(document.get()));
  EXPECT_EQ("<y>2</y>", XmlOf(y.get()));
}

TEST(XmlDomDocument, LoadKeepsTheDeclarationAndDropsBlankText) {
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m>\n  <a> x </a>\n  <b/>\n</m>"));
  // The encoding is dropped from the declaration, and so are the line breaks and indents between
  // elements; the blanks inside a belong to its value and stay. The line break after the
  // declaration comes from the writer, not from the source.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<m><a> x </a><b/></m>", XmlOf(document.get()));
  IXMLDOMNode* first = nullptr;
  ASSERT_EQ(S_OK, document->get_firstChild(&first));
  ole::HeldRef<IXMLDOMNode> heldFirst(first);
  DOMNodeType type{};
  first->get_nodeType(&type);
  // The declaration is an ordinary child of the document, a processing instruction named "xml",
  // and precedes the root.
  EXPECT_EQ(NODE_PROCESSING_INSTRUCTION, type);
  EXPECT_EQ("xml", NameOf(first));
  // Without a declaration none is added; text is read untrimmed.
  ASSERT_EQ(S_OK, LoadText(document.get(), "<m><a> x </a></m>"));
  EXPECT_EQ("<m><a> x </a></m>", XmlOf(document.get()));
  EXPECT_EQ(" x ", TextOf(FirstSelected(document.get(), "m/a").get()));
}

TEST(XmlDomDocument, PersistsThroughStreamsAndCopies) {
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<?xml version=\"1.0\"?><m><t>é</t></m>"));
  IPersistStreamInit* persist = nullptr;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)));
  ole::HeldRef<IPersistStreamInit> heldPersist(persist);
  // A load leaves the document clean, an edit makes it dirty, and Save makes it clean again
  // because its second argument, TRUE, asks for that.
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  ASSERT_EQ(S_OK, FirstSelected(document.get(), "m/t")->put_text(XmlBstr("ß")));
  EXPECT_EQ(S_OK, persist->IsDirty());
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  ASSERT_EQ(S_OK, persist->Save(stream.get(), TRUE));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  const std::string saved = StreamBytes(stream.get());
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<m><t>ß</t></m>", saved);
  ULARGE_INTEGER size{};
  ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
  // The interface asks only for an upper bound; here the exact number of bytes is expected, in
  // which ß counts as two because the text is UTF-8.
  EXPECT_EQ(saved.size(), size.QuadPart);

  auto reread = NewDomDocument();
  IPersistStreamInit* rereadPersist = nullptr;
  ASSERT_EQ(S_OK, reread->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&rereadPersist)));
  ole::HeldRef<IPersistStreamInit> heldReread(rereadPersist);
  auto source = StreamHolding(saved);
  ASSERT_EQ(S_OK, rereadPersist->Load(source.get()));
  EXPECT_EQ(saved, XmlOf(reread.get()));

  // save into another document copies the tree: later changes stay apart.
  auto copy = NewDomDocument();
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_UNKNOWN;
  // Borrowed like the node in a VT_UNKNOWN variant elsewhere: copy keeps ownership, and the
  // variant is not cleared.
  target.punkVal = copy.get();
  ASSERT_EQ(S_OK, document->save(target));
  ASSERT_EQ(S_OK, FirstSelected(copy.get(), "m/t")->put_text(XmlBstr("copy")));
  EXPECT_EQ("ß", TextOf(FirstSelected(document.get(), "m/t").get()));
  EXPECT_EQ("copy", TextOf(FirstSelected(copy.get(), "m/t").get()));

  // A stream of another encoding, declared: read as declared.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><m>\xE9</m>";
  auto latin = StreamHolding(latin1);
  // The single byte E9 is é in ISO-8859-1 but malformed as UTF-8, so this load works only if the
  // declaration is honoured.
  ASSERT_EQ(S_OK, rereadPersist->Load(latin.get()));
  EXPECT_EQ("é", TextOf(FirstSelected(reread.get(), "m").get()));
  // loadXML reads its text as text, whatever the declaration names.
  ASSERT_EQ(S_OK, LoadText(reread.get(), "<?xml version=\"1.0\" encoding=\"UTF-16\"?><m>é</m>"));
  EXPECT_EQ("é", TextOf(FirstSelected(reread.get(), "m").get()));
}

TEST(XmlDomDocument, ReportsParseErrorsWithTheirPlace) {
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<fine/>"));
  // A good load reports code 0, which is the value that the failing cases below must differ from.
  EXPECT_EQ(0, ParseErrorOf(document.get()).code);
  struct Case {
    const char* xml;
    LONG line;
  } cases[] = {{"", 1}, {"<m>\n<a>\n</b></m>", 3}, {"<m attr=noquote/>", 1}, {"<m/><n/>", 1}};
  for (const Case& c : cases) {
    // Bad XML answers S_FALSE, which SUCCEEDED accepts; callers of loadXML have to compare with
    // S_OK or look at the flag.
    EXPECT_EQ(S_FALSE, LoadText(document.get(), c.xml)) << c.xml;
    const ParseError error = ParseErrorOf(document.get());
    EXPECT_NE(0, error.code) << c.xml;
    EXPECT_EQ(c.line, error.line) << c.xml;
    EXPECT_GT(error.column, 0) << c.xml;
    EXPECT_FALSE(error.reason.empty()) << c.xml;
    EXPECT_EQ('\n' == error.reason.back(), false);
    // The failed load leaves an empty tree.
    IXMLDOMElement* root = nullptr;
    EXPECT_EQ(S_FALSE, document->get_documentElement(&root));
  }
  // Through the stream interface: a failure code, the parse error filled.
  IPersistStreamInit* persist = nullptr;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)));
  ole::HeldRef<IPersistStreamInit> held(persist);
  auto broken = StreamHolding("<m>\n  <a></m>");
  EXPECT_EQ(E_FAIL, persist->Load(broken.get()));
  // The end tag of m meets the open a on the second line, so the place is right for streams too.
  EXPECT_EQ(2, ParseErrorOf(document.get()).line);
}

TEST(XmlDomDocument, RefusesHostileInput) {
  TempFolder folder;
  const std::string secret = folder.Write("secret.txt", "TOPSECRET");
  // If this DTD were read, it would define the entity leak and lead from there to the secret file.
  const std::string dtd = folder.Write("ext.dtd", "<!ENTITY leak SYSTEM \"file://" + secret + "\">");
  auto document = NewDomDocument();
  // The entity b expands to six times ten characters, only 60 in all, so the refusal does not
  // depend on a large expansion.
  const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><l>&b;</l>";
  const std::string external = "<!DOCTYPE m [<!ENTITY x SYSTEM \"file://" + secret + "\">]><m>&x;</m>";
  const std::string externalDtd = "<!DOCTYPE m SYSTEM \"file://" + dtd + "\"><m>&leak;</m>";
  for (const std::string& xml : {laughs, external}) {
    EXPECT_EQ(S_FALSE, LoadText(document.get(), xml)) << xml;
    EXPECT_NE(0, ParseErrorOf(document.get()).code);
    EXPECT_EQ(std::string::npos, XmlOf(document.get()).find("TOPSECRET"));
  }
  // An external DTD is never read: its entities stay unresolved references.
  ASSERT_EQ(S_OK, LoadText(document.get(), externalDtd));
  EXPECT_EQ(std::string::npos, XmlOf(document.get()).find("TOPSECRET"));
  EXPECT_EQ("", TextOf(FirstSelected(document.get(), "m").get()));
  ASSERT_EQ(S_OK, LoadText(document.get(), "<!DOCTYPE m SYSTEM \"http://127.0.0.1:9/none.dtd\"><m>x</m>"));
  EXPECT_EQ("x", TextOf(FirstSelected(document.get(), "m").get()));
  // Larger than the cap: refused before parsing.
  auto huge = StreamHolding("<m>" + std::string((64u << 20) + 1, 'x') + "</m>");
  // The content alone is 67,108,865 characters, one more than 64 MiB. The answer is S_FALSE, as
  // for malformed XML, and not a failure code.
  EXPECT_EQ(S_FALSE, LoadStream(document.get(), huge.get()));
}

TEST(XmlDomDocument, TransformsWithoutWritingFiles) {
  TempFolder folder;
  auto document = NewDomDocument();
  ASSERT_EQ(S_OK, LoadText(document.get(), "<m><t>Title</t></m>"));
  auto sheet = NewDomDocument();
  // The text output method writes neither markup nor a declaration, so the stream holds just the
  // brackets and the title.
  ASSERT_EQ(S_OK, LoadText(sheet.get(),
                           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:output method=\"text\"/>"
                           "<xsl:template match=\"/\">[<xsl:value-of select=\"m/t\"/>]</xsl:template>"
                           "</xsl:stylesheet>"));
  ole::HeldRef<IStream> out(CreateMemoryStream());
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_UNKNOWN;
  target.punkVal = out.get();
  ASSERT_EQ(S_OK, document->transformNodeToObject(sheet.get(), target));
  EXPECT_EQ("[Title]", StreamBytes(out.get()));

  const std::string written = folder.path() + "/written.txt";
  // Here xsl:document asks the processor to write a file of its own, beside the result stream. The
  // path lies in the temporary folder, so the check below can look for it.
  ASSERT_EQ(S_OK, LoadText(sheet.get(),
                           "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\"><xsl:document href=\"" + written +
                               "\" method=\"text\">pwned</xsl:document></xsl:template></xsl:stylesheet>"));
  ole::HeldRef<IStream> out2(CreateMemoryStream());
  target.punkVal = out2.get();
  // The transformation fails as a whole; it does not go on with the write left out.
  EXPECT_EQ(E_FAIL, document->transformNodeToObject(sheet.get(), target));
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(XmlDomDocument, PlainPathsSelectAsXPathDoes) {
  // Plain paths are walked; the same path with a predicate that is always true goes through XPath.
  auto document = NewDomDocument();
  // The tree holds what a simple walk could get wrong: an empty a, a b nested in a b, elements in
  // a prefixed and in a default namespace, and a name outside ASCII.
  ASSERT_EQ(S_OK, LoadText(document.get(),
                           "<m><a><b>1</b><c>2</c><b>3</b></a><a/><a><b>4</b><b><b>5</b></b></a>"
                           "<n:a xmlns:n=\"urn:n\"><b>6</b></n:a><d xmlns=\"urn:d\"><b>7</b></d><é><b>8</b></é></m>"));
  // The fixed seed gives the same 400 patterns on every run, so a mismatch can be repeated.
  std::mt19937 random(43);
  const char* names[] = {"m", "a", "b", "c", "d", "é", "x"};
  for (int round = 0; round < 400; ++round) {
    std::string pattern;
    // One to four steps, of which about a third carry an index from 0 to 3. Many patterns select
    // nothing, and both ways have to agree on that as well.
    const int steps = 1 + int(random() % 4);
    for (int s = 0; s < steps; ++s) {
      if (s) pattern += "/";
      pattern += names[random() % 7];
      if (random() % 3 == 0) pattern += "[" + std::to_string(random() % 4) + "]";
    }
    EXPECT_EQ(Selected(document.get(), pattern + "[true()]"), Selected(document.get(), pattern)) << pattern;
  }
  // The inner b of the third a is no child of a, so "5" appears once, as the text of the outer b.
  // The b with "6" is missing because a plain name does not match n:a.
  EXPECT_EQ("b=1|b=3|b=4|b=5", Selected(document.get(), "m/a/b"));
  // The default namespace puts d into "urn:d", so the plain name does not find it although it is
  // written without a prefix.
  EXPECT_EQ("", Selected(document.get(), "m/d/b"));
  EXPECT_EQ("b=8", Selected(document.get(), "m/é/b"));
  // The predicate asks for a child x, which no a has: an empty result. The trailing slash in the
  // next pattern is an error instead.
  EXPECT_EQ("", Selected(document.get(), "m/a[x]/b"));
  EXPECT_EQ("FAIL", Selected(document.get(), "m/a/"));
}
