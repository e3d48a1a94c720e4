// Attachments of metadata documents: the Base64 codec, files, streams and pictures written into
// elements and read back, extraction into the private folder, and ExportPictures.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "metadata/metadata_fixture.h"
#include "metadata/xml_attachments.h"
#include "ole/picture.h"
#include "test_support/temp_folder.h"
#include "wendle/persistence.h"

namespace {

// Attachments go into elements with SetElement and come back through Get or GetProperty, and a
// kind number decides how they are stored. Kind 4 is marked "Image", kind 1 "Base64" and kind 3
// "Picture". Reading an image or Base64 element extracts the bytes to a file and gives its path,
// whereas a picture comes back as an object. The expected bytes are compared with the files on
// disk through FileText, so a test that extracts or exports outside a TempFolder removes its own
// files.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The value holds a reference of its own, so the caller must pass it to VariantClear and still
// keeps its pointer afterwards. The object must not be null.
VARIANT ObjectValue(IUnknown* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  object->AddRef();
  return v;
}

}  // namespace

TEST(MetadataBase64, EncodesInLinesOfSeventySix) {
  std::string fullLine;
  // Three bytes "xxx" encode to "eHh4", so 57 bytes make 19 groups, which is exactly one line of
  // 76 characters.
  for (int i = 0; i < 19; ++i) fullLine += "eHh4";
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
      {std::string(57, 'x'), fullLine + "\r\n"},
  };
  // A full line gets its CRLF even when nothing follows it, while a shorter last line gets none.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.text), EncodeBase64Lines(c.bytes)) << c.text;
  // One byte more than a full line: 76 characters, the line break, then "eA==" for the single byte
  // left over, 82 in all.
  const std::u16string two = EncodeBase64Lines(std::string(58, 'x'));
  EXPECT_EQ(76u + 2u + 4u, two.size());
  EXPECT_EQ(u"\r\neA==", two.substr(76));
  // Three full lines, each 76 characters and a CRLF, so the text also ends in a line break.
  const std::u16string many = EncodeBase64Lines(std::string(57 * 3, 'y'));
  EXPECT_EQ(3u * 78u, many.size());
}

TEST(MetadataBase64, DecodesTolerantly) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"YWJj", "abc"},        {"YWI=", "ab"},          {"YQ==", "a"},     {"YW\r\nJj", "abc"},
      {" Y W J j ", "abc"},   {"YWJjYQ", "abc"},       {"YWJ", ""},       {"==YWYWJj", "abc"},
      {"Y=JjYWJj", "abc"},    {"!Y@W#J$j%", "abc"},    {"", ""},          {"YQ==YWI=", "aab"},
  };
  // Characters outside the alphabet are skipped and the rest is taken in groups of four. An
  // incomplete last group is dropped ("YWJjYQ" gives "abc"), and a group with "=" in its first or
  // second place gives nothing. Padding does not end the text: "YQ==YWI=" gives "a" and then "ab".
  for (const Case& c : cases) EXPECT_EQ(c.bytes, DecodeBase64Text(Utf8ToUtf16(c.text))) << c.text;
  // The fixed seed makes a failure repeatable. Lengths 0 to 299 cover each remainder of three and
  // texts of up to five full lines.
  std::mt19937 random(43);
  for (size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = char(random());
    EXPECT_EQ(bytes, DecodeBase64Text(EncodeBase64Lines(bytes))) << length;
  }
}

TEST_F(MetadataDocumentTest, AttachesFilesAndExtractsThemPrivately) {
  TempFolder folder;
  // The length is given because the bytes contain a zero, at which a plain C string would end
  // after 8 of the 15 bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 15);
  const std::string file = folder.Write("site.png", bytes);
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  VARIANT path = MetaValue(file);
  // For kinds 4 and 1 a text value is the path of a file. Its content goes into the element and
  // its last name component into OriginalFileName.
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("Binary/Thumbnail/Data"), path, 4, 0, VARIANT_FALSE));
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("Binary/Enclosure/Data"), path, 1, 0, VARIANT_FALSE));
  VariantClear(&path);
  EXPECT_EQ("<Data VornPropertyType=\"Image\" OriginalFileName=\"site.png\">iVBORw0KGgoAYmluYXJ5</Data>",
            Xml("Binary/Thumbnail/Data"));
  const std::string extracted = Get("Binary/Thumbnail/Data");
  EXPECT_EQ("site.png", std::filesystem::path(extracted).filename().string());
  EXPECT_NE(folder.path(), std::filesystem::path(extracted).parent_path().string());
  EXPECT_EQ(bytes, FileText(extracted));
  struct stat info {};
  ASSERT_EQ(0, stat(std::filesystem::path(extracted).parent_path().c_str(), &info));
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(0700u, info.st_mode & 0777u);
  // With namesOnly the path comes back and nothing is written.
  std::filesystem::remove(extracted);
  VARIANT paths, values;
  // The thumbnail is marked "Image" and so does not match "Base64"; the enclosure is the one
  // element found.
  ASSERT_EQ(S_OK, elements_->FindByAttribute(MetaText("VornPropertyType"), MetaText("Base64"), VARIANT_TRUE, &paths,
                                             &values));
  EXPECT_EQ("Binary/Enclosure/Data", JoinValues(&paths));
  // Both elements carry the name site.png, so the enclosure's path equals the thumbnail's. That
  // file was removed above, so finding it again would mean that this call had written it.
  EXPECT_EQ(extracted, JoinValues(&values));
  EXPECT_FALSE(std::filesystem::exists(extracted));
}

TEST_F(MetadataDocumentTest, AttachesStreamsAndReportsUnreadableFiles) {
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  auto stream = StreamOf("stream bytes");
  VARIANT object = ObjectValue(stream.Get());
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("img"), object, 4, 0, VARIANT_FALSE));
  const std::string extracted = Get("img");
  // A stream brings no file name, so the extracted file gets a generated one; position 0 means
  // that it begins with "tmp".
  EXPECT_EQ(0u, std::filesystem::path(extracted).filename().string().find("tmp"));
  EXPECT_EQ("stream bytes", FileText(extracted));
  // An object without IStream, and a file that cannot be read: the failure comes back, the marks stay.
  VARIANT missing = MetaValue("/nonexistent/kestrum/none.png");
  EXPECT_EQ(E_FAIL, elements_->SetElement(MetaText("a/b"), missing, 1, 0, VARIANT_FALSE));
  EXPECT_EQ("<b VornPropertyType=\"Base64\" OriginalFileName=\"none.png\"/>", Xml("a/b"));
  VariantClear(&missing);
  VariantClear(&object);
}

TEST_F(MetadataDocumentTest, AttachesPicturesUnchanged) {
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  const std::string bytes("BM\x36\0\0\0picture", 13);
  auto source = StreamOf(bytes);
  InterfacePtr<IPicture> picture;
  ASSERT_EQ(S_OK, OleLoadPicture(source.Get(), 0, TRUE, IID_IPicture, reinterpret_cast<void**>(picture.Reset())));
  VARIANT value = ObjectValue(picture.Get());
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("pic"), value, 3, 0, VARIANT_FALSE));
  VariantClear(&value);
  VARIANT read;
  ASSERT_EQ(S_OK, properties_->GetProperty(MetaText("pic"), &read));
  // A picture is read as an array holding one object, not as the path of an extracted file.
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, read.vt);
  LONG index = 0;
  VARIANT item;
  VariantInit(&item);
  // The element is copied out with its own reference, which is why the array can be cleared before
  // the item is used.
  ASSERT_EQ(S_OK, SafeArrayGetElement(read.parray, &index, &item));
  VariantClear(&read);
  ASSERT_EQ(VT_UNKNOWN, item.vt);
  auto back = InterfacePtr<IPicture>::ConstructQuery(item.punkVal);
  VariantClear(&item);
  ASSERT_TRUE(back);
  auto saved = StreamOf("");
  LONG size = 0;
  ASSERT_EQ(S_OK, back->SaveAsFile(saved.Get(), TRUE, &size));
  EXPECT_EQ(LONG(bytes.size()), size);
  // Text of a picture is no text; an object that is no picture is refused, the marker set.
  BSTR text = nullptr;
  EXPECT_EQ(E_FAIL, elements_->GetElementText(MetaText("pic"), &text));
  // This object is a stream, which kind 4 accepts; kind 3 asks for a picture.
  VARIANT notPicture = ObjectValue(saved.Get());
  EXPECT_EQ(E_INVALIDARG, elements_->SetElement(MetaText("other"), notPicture, 3, 0, VARIANT_FALSE));
  VariantClear(&notPicture);
  EXPECT_EQ("<other VornPropertyType=\"Picture\"/>", Xml("other"));
}

TEST_F(MetadataDocumentTest, ExtractsOnlyUnderTheLastNameComponent) {
  TempFolder outside;
  const std::string victim = outside.Write("victim.txt", "original");
  std::u16string folder;
  ASSERT_EQ(S_OK, AttachmentFolder(&folder));
  // The folder text already ends in a separator. The process ID keeps test programs running at the
  // same time from sharing a link name.
  const std::string link = Utf16ToUtf8(folder) + "link-" + std::to_string(getpid()) + ".txt";
  // A link left by an interrupted run would make symlink fail.
  std::filesystem::remove(link);
  ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
  struct Case {
    std::string name;
    HRESULT hr;
    const char* file;  // the extracted file's name, when one is made
  } cases[] = {
      {"../../escape.txt", S_OK, "escape.txt"},
      {"..\\..\\win.txt", S_OK, "win.txt"},
      {"dir/", E_FAIL, nullptr},
      {"..", E_FAIL, nullptr},
      {".", E_FAIL, nullptr},
      {"a/..", E_FAIL, nullptr},
      {std::filesystem::path(link).filename().string(), E_FAIL, nullptr},
  };
  // Both slash and backslash separate components, so "..\..\win.txt" becomes win.txt inside the
  // folder. Names whose last component is empty, "." or ".." fail, and so does a name already
  // taken by a symbolic link.
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, Load("<metadata><f VornPropertyType=\"Base64\" OriginalFileName=\"" + c.name + "\">cHduZWQ=</f></metadata>"));
    VARIANT value;
    // The value is joined after failures too, so it must start out empty.
    VariantInit(&value);
    EXPECT_EQ(c.hr, properties_->GetProperty(MetaText("f"), &value)) << c.name;
    const std::string read = JoinValues(&value);
    if (c.file) {
      EXPECT_EQ(Utf16ToUtf8(folder) + c.file, read);
      EXPECT_EQ("pwned", FileText(read));
      std::filesystem::remove(read);
    }
  }
  // Writing through the link would have replaced this text with "pwned".
  EXPECT_EQ("original", FileText(victim));
  std::filesystem::remove(link);
}

TEST_F(MetadataDocumentTest, ExportsPicturesAsFilesAndImgElements) {
  TempFolder folder;
  ASSERT_EQ(S_OK, Load("<metadata><a><p VornPropertyType=\"Picture\">b25l</p><x/></a>"
                       "<b><q VornPropertyType=\"Image\" OriginalFileName=\"map.png\">dHdv</q></b>"
                       "<c><r VornPropertyType=\"Image\" OriginalFileName=\"evil.sh/../x.p$g\">dGhyZWU=</r></c></metadata>"));
  // With pic0.bmp taken, the first picture moves on to pic1.bmp. Numbers run separately for each
  // extension, so map.png still becomes pic0.png. The extension "p$g" is not used; that picture
  // falls back to bmp and takes number 2.
  folder.Write("pic0.bmp", "taken");
  const std::string pathTemplate = folder.path() + "/pic.htm";
  VARIANT files;
  ASSERT_EQ(S_OK, elements_->ExportPictures(MetaText(pathTemplate), &files));
  EXPECT_EQ(folder.path() + "/pic1.bmp|" + folder.path() + "/pic0.png|" + folder.path() + "/pic2.bmp",
            JoinValues(&files));
  EXPECT_EQ("taken", FileText(folder.path() + "/pic0.bmp"));
  EXPECT_EQ("one", FileText(folder.path() + "/pic1.bmp"));
  EXPECT_EQ("two", FileText(folder.path() + "/pic0.png"));
  EXPECT_EQ("three", FileText(folder.path() + "/pic2.bmp"));
  // The img element is appended at the end of the parent, after x, and the exported element is
  // gone; OriginalName keeps its name.
  EXPECT_EQ("<a><x/><img OriginalName=\"p\" src=\"file://" + folder.path() + "/pic1.bmp\"/></a>", Xml("a"));
  EXPECT_EQ("<b><img OriginalFileName=\"map.png\" OriginalName=\"q\" src=\"file://" + folder.path() + "/pic0.png\"/></b>",
            Xml("b"));
  // The first export replaced the picture elements, so a second one finds nothing to do.
  EXPECT_EQ(S_FALSE, elements_->ExportPictures(MetaText(pathTemplate), &files));
  EXPECT_EQ(VT_EMPTY, files.vt);
  EXPECT_EQ(E_POINTER, elements_->ExportPictures(nullptr, nullptr));
  // Without a template: new files in the private folder.
  ASSERT_EQ(S_OK, Load("<metadata><p VornPropertyType=\"Picture\">b25l</p></metadata>"));
  ASSERT_EQ(S_OK, elements_->ExportPictures(nullptr, &files));
  const std::string made = JoinValues(&files);
  EXPECT_EQ("one", FileText(made));
  std::filesystem::remove(made);
}

TEST_F(MetadataDocumentTest, ExportsManyPicturesTryingEachNameOnce) {
  // 3,000 pictures, some names taken: each picture takes the next free name of its extension (the
  // names were once tried from 0 for every picture, a time quadratic in the pictures: 22 s here).
  TempFolder folder;
  std::string xml = "<metadata>";
  for (int i = 0; i < 3000; ++i)
    xml += i % 2 ? "<p VornPropertyType=\"Picture\">b25l</p>" : "<q VornPropertyType=\"Image\" OriginalFileName=\"m.png\">dHdv</q>";
  ASSERT_EQ(S_OK, Load(xml + "</metadata>"));
  folder.Write("pic3.bmp", "taken");
  VARIANT files;
  ASSERT_EQ(S_OK, elements_->ExportPictures(MetaText(folder.path() + "/pic.htm"), &files));
  std::string expected;
  // This repeats the expected numbering: odd turns are bmp, even ones png, 1,500 of each. The bmp
  // counter steps over the taken 3 and so ends at 1500, the png counter at 1499.
  for (int i = 0, bmp = 0, png = 0; i < 3000; ++i) {
    if (i) expected += "|";
    if (i % 2 && bmp == 3) ++bmp;
    expected += folder.path() + (i % 2 ? "/pic" + std::to_string(bmp++) + ".bmp" : "/pic" + std::to_string(png++) + ".png");
  }
  EXPECT_EQ(expected, JoinValues(&files));
  EXPECT_EQ("taken", FileText(folder.path() + "/pic3.bmp"));
  EXPECT_EQ("one", FileText(folder.path() + "/pic1500.bmp"));
  EXPECT_EQ("two", FileText(folder.path() + "/pic1499.png"));
}
