// DirectoryCursor: the entries of one folder, one level deep, each with the attributes the Windows
// folder walk reports. "." and ".." are not entries. An entry is hidden when its name starts with
// "." (the Linux convention); nothing is a system entry. Entries come in the order the file system
// gives them. Not copyable; one thread at a time.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

class DirectoryCursor {
 public:
  struct Entry {
    std::u16string name;  // the entry's name, without its folder
    bool isFolder = false;
    bool isHidden = false;
    bool isSystem = false;  // always false here
  };

  DirectoryCursor() = default;
  ~DirectoryCursor() { Close(); }
  DirectoryCursor(const DirectoryCursor&) = delete;
  DirectoryCursor& operator=(const DirectoryCursor&) = delete;

  // Starts a walk of the folder `path` (closing one under way). False when it is no readable folder.
  bool Open(std::u16string_view path);
  // The next entry into *entry; false at the end or without an open walk (*entry unchanged).
  bool Next(Entry* entry);
  void Close() noexcept;

 private:
  DIR* folder_ = nullptr;
  std::string path_;  // UTF-8, ending in '/'
};
