// FileSystemPath: the parts of a file path, with "/" and "\" both taken as separators (paths stored
// in documents may come from either kind of system). A value; only IsDirectory looks at the file
// system. Thread-safe.
//
//   FileSystemPath p(u"/out/pic.htm");  // Folder() "/out/", FileName() "pic.htm",
//                                        // BaseName() "pic", Extension() ".htm"
#pragma once

#include <string>
#include <string_view>

class FileSystemPath {
 public:
  explicit FileSystemPath(std::u16string_view path) : path_(path) {}

  // Everything up to and including the last separator ("" when there is none).
  std::u16string Folder() const { return path_.substr(0, NameStart()); }
  // The last component: everything after the last separator.
  std::u16string FileName() const { return path_.substr(NameStart()); }
  // The file name without its extension.
  std::u16string BaseName() const {
    const std::u16string name = FileName();
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
  }
  // The extension with its dot (".png"), or "" when the file name has none.
  std::u16string Extension() const {
    const std::u16string name = FileName();
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string() : name.substr(dot);
  }
  // True when the path ends with a separator (names a folder).
  bool IsFolder() const { return !path_.empty() && (path_.back() == u'/' || path_.back() == u'\\'); }
  // True when the path names an existing folder on disk (a link to a folder counts); the folder test
  // of callers that size what a path holds.
  bool IsDirectory() const;

 private:
  size_t NameStart() const {
    const size_t separator = path_.find_last_of(u"/\\");
    return separator == std::u16string::npos ? 0 : separator + 1;
  }

  std::u16string path_;
};
