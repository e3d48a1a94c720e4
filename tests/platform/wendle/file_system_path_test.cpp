// FileSystemPath: the parts of paths with either separator.
#include <gtest/gtest.h>

#include "wendle/file_system_path.h"

// The parts join up again: Folder keeps its last separator, so Folder plus FileName is the path,
// and BaseName plus Extension is the FileName.
TEST(FileSystemPath, SplitsAtEitherSeparator) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* base;
    const char16_t* extension;
    bool isFolder;
  } cases[] = {
      {u"/out/pic.htm", u"/out/", u"pic.htm", u"pic", u".htm", false},
      {u"C:\\maps\\site.png", u"C:\\maps\\", u"site.png", u"site", u".png", false},
      {u"a/b\\c.tar.gz", u"a/b\\", u"c.tar.gz", u"c.tar", u".gz", false},
      {u"plain", u"", u"plain", u"plain", u"", false},
      {u".hidden", u"", u".hidden", u".hidden", u"", false},
      {u"dir/", u"dir/", u"", u"", u"", true},
      {u"..\\..\\x", u"..\\..\\", u"x", u"x", u"", false},
      {u"", u"", u"", u"", u"", false},
  };
  // The extension starts at the last dot, so "c.tar.gz" gives ".gz", but a dot that begins the
  // name starts none. IsFolder judges the text alone, by a separator at the end.
  for (const Case& c : cases) {
    const FileSystemPath path(c.path);
    EXPECT_EQ(c.folder, path.Folder());
    EXPECT_EQ(c.name, path.FileName());
    EXPECT_EQ(c.base, path.BaseName());
    EXPECT_EQ(c.extension, path.Extension());
    EXPECT_EQ(c.isFolder, path.IsFolder());
  }
}
