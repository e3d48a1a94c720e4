// XmlPropertySet::WriteToFile: the document or its transformation, as UTF-16LE or single bytes.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "metadata/metadata_fixture.h"
#include "test_support/temp_folder.h"

namespace {

// WriteToFile is given an optional stylesheet, an optional heading, a flag for single bytes and a
// path that it may change. The tests load a small document, call it and compare the file byte for
// byte, so encoding and line ends count. After a refused stylesheet they also check that no file
// has appeared.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The low byte of each unit comes first whatever the machine's own order, and no byte order mark
// is put in front.
std::string Utf16le(const std::string& utf8) {
  std::string bytes;
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  return bytes;
}

}  // namespace

TEST_F(MetadataDocumentTest, WritesTheDocumentToAFile) {
  TempFolder folder;
  ASSERT_EQ(S_OK, Load("<metadata><t>é€</t></metadata>"));
  // The path is passed in and out, so the test takes the string over from its temporary owner,
  // which would otherwise free it at the end of this statement.
  BSTR path = MetaText(folder.path() + "/out.xml").Detach();
  ASSERT_EQ(S_OK, elements_->WriteToFile(nullptr, MetaText("<!-- h -->"), VARIANT_FALSE, &path));
  EXPECT_EQ(Utf16le("<!-- h --><metadata><t>é€</t></metadata>"), FileBytes(folder.path() + "/out.xml"));
  // Single bytes: Latin-1 units kept, others dropped.
  ASSERT_EQ(S_OK, elements_->WriteToFile(nullptr, nullptr, VARIANT_TRUE, &path));
  // é is U+00E9 and becomes the byte E9; € is U+20AC, above FF, and disappears.
  EXPECT_EQ("<metadata><t>\xE9</t></metadata>", FileBytes(folder.path() + "/out.xml"));
  EXPECT_EQ(folder.path() + "/out.xml", MetaUtf8(path));
}

TEST_F(MetadataDocumentTest, AnHtmlDocumentIsWrittenAsHtm) {
  TempFolder folder;
  ASSERT_EQ(S_OK, Load("<HTML><body>x</body></HTML>"));
  BSTR path = MetaText(folder.path() + "/page.xml").Detach();
  // The stylesheet named here does not exist, yet the call succeeds: a document whose root is HTML
  // is written as it stands. The extension in the path becomes htm, and the caller gets the
  // changed path back.
  ASSERT_EQ(S_OK, elements_->WriteToFile(MetaText(folder.path() + "/ignored.xsl"), nullptr, VARIANT_TRUE, &path));
  const std::string written = MetaUtf8(path);
  EXPECT_EQ(folder.path() + "/page.htm", written);
  EXPECT_EQ("<HTML><body>x</body></HTML>", FileBytes(written));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/page.xml"));
}

TEST_F(MetadataDocumentTest, WritesThroughAStylesheetThatCannotWriteFiles) {
  TempFolder folder;
  ASSERT_EQ(S_OK, Load("<metadata><t>Rivers</t></metadata>"));
  const std::string sheet = folder.Write(
      "a.xsl",
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\">T=<xsl:value-of select=\"metadata/t\"/></xsl:template>"
      "</xsl:stylesheet>");
  BSTR path = MetaText(folder.path() + "/out.txt").Detach();
  ASSERT_EQ(S_OK, elements_->WriteToFile(MetaText(sheet), nullptr, VARIANT_TRUE, &path));
  EXPECT_EQ("T=Rivers", FileBytes(folder.path() + "/out.txt"));

  // The xsl:document element asks the transformation to write a second file beside its result.
  const std::string evil = folder.Write(
      "evil.xsl", "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><xsl:document href=\"" + folder.path() +
                      "/planted.txt\" method=\"text\">x</xsl:document></xsl:template></xsl:stylesheet>");
  // Any failure code will do; what matters is that the second file is not made.
  EXPECT_TRUE(FAILED(elements_->WriteToFile(MetaText(evil), nullptr, VARIANT_FALSE, &path)));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/planted.txt"));
  // A stylesheet that does not parse: the parse error with its place.
  const std::string broken = folder.Write("broken.xsl", "<xsl:stylesheet>\n<oops></xsl:stylesheet>");
  EXPECT_EQ(HRESULT(0x80041901), elements_->WriteToFile(MetaText(broken), nullptr, VARIANT_FALSE, &path));
  // A stylesheet that declares an external entity gets the same error as one that does not parse.
  const std::string entities = folder.Write(
      "entities.xsl", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><xsl:stylesheet>&e;</xsl:stylesheet>");
  EXPECT_EQ(HRESULT(0x80041901), elements_->WriteToFile(MetaText(entities), nullptr, VARIANT_FALSE, &path));
  // Well-formed but no stylesheet: refused, nothing written.
  const std::string plain = folder.Write("plain.xsl", "<notxsl><x/></notxsl>");
  // The first transformation left out.txt behind; without removing it the check below could not
  // tell whether this call wrote the file.
  std::filesystem::remove(folder.path() + "/out.txt");
  EXPECT_EQ(E_FAIL, elements_->WriteToFile(MetaText(plain), nullptr, VARIANT_FALSE, &path));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/out.txt"));
  SysFreeString(path);
}
