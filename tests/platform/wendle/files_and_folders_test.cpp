// The file helpers of the core library: GetUNCName, DirectoryCursor, the folder test of
// FileSystemPath and the file name object FilePathName, on real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "system/text.h"
#include "test_support/temp_folder.h"
#include "wendle/create_instance.h"
#include "wendle/directory_cursor.h"
#include "wendle/file_path_name.h"
#include "wendle/file_system_path.h"
#include "wendle/unc_name.h"

namespace {

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }

TEST(UNCName, IsTheAbsoluteNormalisedPath) {
  // Relative paths are resolved against the working directory, so the expected text is built from
  // it at run time.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"/data//roads/../roads.shp", "/data/roads.shp"},
      {"/data/./x", "/data/x"},
      {"rel/a.xml", here + "/rel/a.xml"},
      {"/", "/"},
  };
  // The test creates none of these files, as the path is worked out from its text: in the first
  // case the double slash collapses and "roads/.." cancels out, leaving "/data/roads.shp".
  for (const Case& c : cases) {
    std::u16string text;
    ASSERT_EQ(GetUNCName(U(c.path), &text), S_OK) << c.path;
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.path;
    std::u16string alias;
    EXPECT_EQ(GetUNCPath(U(c.path), &alias), S_OK);
    EXPECT_EQ(alias, text);
  }
  std::u16string untouched = u"kept";
  EXPECT_EQ(GetUNCName(u"", &untouched), E_INVALIDARG);
  // The explicit length keeps the NUL inside the string. Passed on as a C string, the path would
  // end there and name "a" instead.
  EXPECT_EQ(GetUNCName(std::u16string(u"a\0b", 3), &untouched), E_INVALIDARG);
  // A refused path leaves the caller's string untouched.
  EXPECT_EQ(untouched, u"kept");
  EXPECT_EQ(GetUNCName(u"/x", nullptr), E_POINTER);
}

TEST(DirectoryCursor, ListsOneLevelWithHiddenEntriesMarked) {
  TempFolder folder;
  folder.Write("a.dat", "1");
  folder.Write(".hidden", "22");
  std::filesystem::create_directory(folder.path() + "/sub");
  // This file lies one level down and must not appear in the listing.
  folder.Write("sub/deeper.dat", "333");

  DirectoryCursor cursor;
  ASSERT_TRUE(cursor.Open(U(folder.path())));
  std::vector<std::string> seen;
  DirectoryCursor::Entry entry;
  while (cursor.Next(&entry)) {
    // Joining the flags to the name lets one comparison check both, and a flag set wrongly shows
    // up as extra text.
    seen.push_back(Utf16ToUtf8(entry.name) + (entry.isFolder ? " folder" : "") + (entry.isHidden ? " hidden" : "") +
                   (entry.isSystem ? " system" : ""));
  }
  // The order in which a directory lists its entries is not defined, so the names are sorted
  // first.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden hidden", "a.dat", "sub folder"}));
  EXPECT_FALSE(cursor.Next(&entry)) << "stays at the end";
  cursor.Close();
  EXPECT_FALSE(cursor.Next(&entry));

  EXPECT_FALSE(cursor.Open(U(folder.path() + "/a.dat"))) << "a file is no folder";
  EXPECT_FALSE(cursor.Open(U(folder.path() + "/missing")));
  EXPECT_FALSE(cursor.Open(u""));
}

TEST(FileSystemPath, FolderTestLooksAtTheDisk) {
  TempFolder folder;
  const std::string file = folder.Write("roads.shp", "x");
  // The link points back to the folder that holds it; the test follows it to its target, so it
  // counts as a directory.
  std::filesystem::create_directory_symlink(folder.path(), folder.path() + "/link");
  EXPECT_TRUE(FileSystemPath(U(folder.path())).IsDirectory());
  EXPECT_TRUE(FileSystemPath(U(folder.path() + "/")).IsDirectory());
  EXPECT_TRUE(FileSystemPath(U(folder.path() + "/link")).IsDirectory());
  EXPECT_FALSE(FileSystemPath(U(file)).IsDirectory());
  // The trailing slash makes this a folder by its text, but IsDirectory asks the disk, where
  // nothing exists.
  EXPECT_FALSE(FileSystemPath(U(folder.path() + "/missing/")).IsDirectory());
  EXPECT_FALSE(FileSystemPath(u"").IsDirectory());
}

TEST(FilePathName, KeepsThePathItIsGiven) {
  IFilePathName* made = nullptr;
  ASSERT_EQ(WendleCreateInstance(CLSID_FilePathName, nullptr, CLSCTX_INPROC_SERVER, IID_IFilePathName,
                                 reinterpret_cast<void**>(&made)),
            S_OK);
  ole::HeldRef<IFilePathName> name(made);
  BSTR path = nullptr;
  // A new object returns an empty string and not null, which the std::u16string below could not be
  // built from. The caller frees each string it gets.
  ASSERT_EQ(name->Path(&path), S_OK);
  EXPECT_EQ(std::u16string(path), u"");
  SysFreeString(path);
  BSTR given = SysAllocString(u"/out/roads.shp.xml");
  EXPECT_EQ(name->SetPath(given), S_OK);
  // Freeing the argument before reading the path back shows that the object keeps a copy of its
  // own.
  SysFreeString(given);
  ASSERT_EQ(name->Path(&path), S_OK);
  EXPECT_EQ(std::u16string(path), u"/out/roads.shp.xml");
  SysFreeString(path);
  EXPECT_EQ(name->SetPath(nullptr), E_POINTER);
  EXPECT_EQ(name->Path(nullptr), E_POINTER);
}

}  // namespace
