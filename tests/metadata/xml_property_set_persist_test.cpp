// XmlPropertySet: new documents and stamps, streams, text, parse errors and copies.
#include <regex>

#include "metadata/metadata_fixture.h"
#include "metadata/xml_property_set.h"
#include "ole/error_info.h"
#include "wendle/duplicable.h"
#include "wendle/persistence.h"

namespace {

std::string PendingErrorDescription() {
  InterfacePtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) return "<none>";
  BSTR description = nullptr;
  info->GetDescription(&description);
  GUID guid{};
  info->GetGUID(&guid);
  EXPECT_EQ(IID_IPersistStreamInit, guid);
  BSTR source = nullptr;
  info->GetSource(&source);
  EXPECT_EQ("\"vorn.XmlPropertySet\"", MetaUtf8(source));
  return MetaUtf8(description);
}

}  // namespace

TEST_F(MetadataDocumentTest, InitNewMakesAStampedMetadataDocument) {
  InterfacePtr<IPersistStreamInit> persist;
  persist.QueryFrom(elements_);
  ASSERT_EQ(S_OK, persist->InitNew());
  VARIANT_BOOL isNew = VARIANT_FALSE;
  ASSERT_EQ(S_OK, elements_->WasCreatedNew(&isNew));
  EXPECT_EQ(VARIANT_TRUE, isNew);
  const std::string xml = Xml();
  // Matched by shape, because the identity, date, time and language vary between runs and
  // machines. The regex covers the whole text, so an additional element or attribute fails it.
  EXPECT_TRUE(std::regex_match(
      xml, std::regex("<\\?xml version = \"1.0\"\\?>\n<metadata xml:lang=\"[a-z]{2,3}\"><Vorn>"
                      "<MetaID>\\{[0-9A-F-]{36}\\}</MetaID><CreaDate>[0-9]{8}</CreaDate>"
                      "<CreaTime>[0-9]{8}</CreaTime><SyncOnce>TRUE</SyncOnce></Vorn></metadata>")))
      << xml;
  // GetNodeXml took the declaration comment away for good.
  EXPECT_EQ(std::string::npos, Xml().find("DOCTYPE"));
  // A second stamping keeps the identity and SyncOnce and renews the dates.
  const std::string id = Get("Vorn/MetaID");
  // Plants values that stamping could not produce or would replace: the old date must disappear,
  // while FALSE must survive because SyncOnce is already present.
  ASSERT_EQ(S_OK, Set("Vorn/CreaDate", "19990101"));
  ASSERT_EQ(S_OK, Set("Vorn/SyncOnce", "FALSE"));
  ASSERT_EQ(S_OK, elements_->StampNewDocument());
  EXPECT_EQ(id, Get("Vorn/MetaID"));
  EXPECT_EQ("FALSE", Get("Vorn/SyncOnce"));
  EXPECT_NE("19990101", Get("Vorn/CreaDate"));
  // GetAllValues lists the stamps with their paths, never the root.
  VARIANT paths, values;
  ASSERT_EQ(S_OK, properties_->GetAllProperties(&paths, &values));
  EXPECT_EQ("Vorn/MetaID|Vorn/CreaDate|Vorn/CreaTime|Vorn/SyncOnce", JoinValues(&paths));
  JoinValues(&values);
}

// The time text is hour, minute and second in two digits each followed by "00", so 9:05:07 becomes
// 09050700. Milliseconds are neither written nor rounded up: 999 of them still give 23050700.
TEST_F(MetadataDocumentTest, StampTextsOfDatesAndTimes) {
  SYSTEMTIME time{};
  time.wYear = 2004;
  time.wMonth = 3;
  time.wDay = 1;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 7;
  time.wMilliseconds = 0;
  EXPECT_EQ(u"20040301", MetadataDateText(time));
  EXPECT_EQ(u"09050700", MetadataTimeText(time));
  time.wHour = 23;
  time.wMilliseconds = 999;
  EXPECT_EQ(u"23050700", MetadataTimeText(time));
}

TEST_F(MetadataDocumentTest, StampingALoadedDocumentAddsTheDeclarationFirst) {
  ASSERT_EQ(S_OK, Load("<!--c--><metadata/>"));
  ASSERT_EQ(S_OK, elements_->StampNewDocument());
  const std::string xml = Xml();
  // Position 0 proves two things at once: the declaration comes first, and the loaded comment no
  // longer stands between it and the root. The root also gains no xml:lang, unlike that of a
  // document made by InitNew.
  EXPECT_EQ(0u, xml.find("<?xml version = \"1.0\"?>\n<metadata><Vorn><MetaID>")) << xml;
  VARIANT_BOOL isNew = VARIANT_TRUE;
  ASSERT_EQ(S_OK, elements_->WasCreatedNew(&isNew));
  // Stamping does not turn a loaded document into a new one.
  EXPECT_EQ(VARIANT_FALSE, isNew);
}

TEST_F(MetadataDocumentTest, LoadsAndSavesThroughStreams) {
  InterfacePtr<IPersistStreamInit> persist;
  persist.QueryFrom(elements_);
  // Before any document exists, both Save and IsDirty fail instead of writing or reporting an
  // empty one.
  EXPECT_EQ(E_FAIL, persist->Save(StreamOf("").Get(), TRUE));
  EXPECT_EQ(E_FAIL, persist->IsDirty());
  auto source = StreamOf("<?xml version=\"1.0\"?>\n<metadata>\n  <idinfo><title>Rivers</title></idinfo>\n</metadata>");
  ASSERT_EQ(S_OK, persist->Load(source.Get()));
  EXPECT_EQ("Rivers", Get("idinfo/title"));
  ASSERT_EQ(S_OK, Set("idinfo/title", "Lakes"));
  // Save empties the target first, whatever it held and wherever it stood.
  auto target = StreamOf(std::string(500, 'x'));
  // The 500 characters are longer than the saved document and the position lies inside them, so
  // leftover text or a write starting at 100 would both show in the comparison.
  target->Seek(LARGE_INTEGER{100}, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(S_OK, persist->Save(target.Get(), TRUE));
  // The line breaks and indentation between the loaded elements are gone, while the declaration
  // keeps its own line.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<metadata><idinfo><title>Lakes</title></idinfo></metadata>",
            StreamText(target.Get()));
  CLSID clsid{};
  ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
  EXPECT_EQ(CLSID_XmlPropertySet, clsid);
  // Into a fresh object: the same document.
  InterfacePtr<IPersistStreamInit> reread;
  ASSERT_EQ(S_OK, reread.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
  // Saving moved the stream position, so it goes back to the start for the next Load to read the
  // document from its beginning.
  target->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(S_OK, reread->Load(target.Get()));
  auto rereadElements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(reread);
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, rereadElements->GetElementText(MetaText("/metadata/idinfo/title"), &text));
  EXPECT_EQ("Lakes", MetaUtf8(text));
}

// The closing tag that does not match stands on the third line of the broken text, which fixes the
// line number; the position is only required to be a number. The entity document would expand to
// just 16 characters and is refused all the same, so its size is not what matters.
TEST_F(MetadataDocumentTest, ReportsParseErrorsWithLineAndPosition) {
  InterfacePtr<IPersistStreamInit> persist;
  persist.QueryFrom(elements_);
  ASSERT_EQ(S_OK, Load("<metadata><kept/></metadata>"));
  auto broken = StreamOf("<metadata>\n<a>\n<b></a></metadata>");
  EXPECT_EQ(HRESULT(0x80041901), persist->Load(broken.Get()));
  const std::string description = PendingErrorDescription();
  EXPECT_TRUE(std::regex_match(description, std::regex("XML error on line 3, position [0-9]+\\.\n.+")))
      << description;
  // rootName stays: a relative path still names the old root.
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  EXPECT_EQ(HRESULT(0x80041901), Load(""));
  EXPECT_NE("<none>", PendingErrorDescription());
  EXPECT_EQ(HRESULT(0x80041901), Load("<metadata><unclosed></metadata>"));
  PendingErrorDescription();
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  EXPECT_EQ("<none>", PendingErrorDescription());
  // Hostile documents are parse errors too.
  EXPECT_EQ(HRESULT(0x80041901),
            Load("<!DOCTYPE m [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><metadata>&b;</metadata>"));
  PendingErrorDescription();
}

TEST_F(MetadataDocumentTest, CreateDocumentTakesTheCallersRoot) {
  ASSERT_EQ(S_OK, elements_->CreateDocument(MetaText("html")));
  EXPECT_EQ(0u, Xml().find("<?xml version = \"1.0\"?>\n<html xml:lang="));
  ASSERT_EQ(S_OK, Set("body/p", "hi"));
  EXPECT_EQ("hi", Get("body/p"));
  EXPECT_EQ(E_INVALIDARG, elements_->CreateDocument(MetaText("not a name")));
}

TEST_F(MetadataDocumentTest, GetNodeXmlChoosesOneNode) {
  ASSERT_EQ(S_OK, Load("<m><!--c--><a>1</a><a>2</a><b>3</b></m>"));
  BSTR xml = nullptr;
  // Two elements match, so the answer is S_FALSE with a null string, not the first match.
  EXPECT_EQ(S_FALSE, elements_->GetNodeXml(MetaText("a"), &xml));
  EXPECT_EQ(nullptr, xml);
  EXPECT_EQ("<b>3</b>", Xml("b"));
  EXPECT_EQ("<b>3</b>", Xml("/m/b"));
  EXPECT_EQ("<m><a>1</a><a>2</a><b>3</b></m>", Xml("/"));
  InterfacePtr<IMetadataElementsEx> empty;
  ASSERT_EQ(S_OK, empty.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
  // Without a document this answers S_FALSE, where the other path operations answer E_FAIL.
  EXPECT_EQ(S_FALSE, empty->GetNodeXml(MetaText(""), &xml));
}

TEST_F(MetadataDocumentTest, CopiesAreIndependent) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(elements_);
  IUnknown* copy = nullptr;
  // There is nothing to copy yet, and the output pointer must be null after the failure.
  EXPECT_EQ(E_FAIL, duplicable->Duplicate(&copy));
  EXPECT_EQ(nullptr, copy);
  ASSERT_EQ(S_OK, elements_->CreateDocument(MetaText("metadata")));
  for (const char* path : {"a", "b", "c/d", "e"}) ASSERT_EQ(S_OK, Set(path, path));
  ASSERT_EQ(S_OK, elements_->SetSyncMarking(VARIANT_TRUE));
  ASSERT_EQ(S_OK, duplicable->Duplicate(&copy));
  InterfacePtr<IUnknown> held;
  // Takes over the reference that Duplicate returned, so it is released when the test ends.
  held.Attach(copy);
  auto copyElements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(held);
  VARIANT v = MetaValue("changed");
  ASSERT_EQ(S_OK, copyElements->SetElement(MetaText("a"), v, 0, 0, VARIANT_FALSE));
  VariantClear(&v);
  // Checks the original after changing the copy: a shared document would show "changed" here.
  EXPECT_EQ("a", Get("a"));
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, copyElements->GetElementText(MetaText("a"), &text));
  EXPECT_EQ("changed", MetaUtf8(text));
  VARIANT_BOOL flag = VARIANT_FALSE;
  // The copy carries over the new-document flag and, below, the sync marking set before it was
  // made.
  ASSERT_EQ(S_OK, copyElements->WasCreatedNew(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  ASSERT_EQ(S_OK, copyElements->GetSyncMarking(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  // Identity: the object itself, through any of its interfaces; not the copy.
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(S_OK, duplicable->SameInstance(elements_.Get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  EXPECT_EQ(S_FALSE, duplicable->SameInstance(held.Get(), &same));
  EXPECT_EQ(VARIANT_FALSE, same);
  EXPECT_EQ(E_NOTIMPL, duplicable->CopyFrom(held.Get()));
  // Null is checked before the operation reports that it is not implemented.
  EXPECT_EQ(E_POINTER, duplicable->CopyFrom(nullptr));
  EXPECT_EQ(E_NOTIMPL, duplicable->ContentEquals(held.Get(), &same));
}
