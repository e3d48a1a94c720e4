/*
 * Walks a folder with opendir and readdir: Open keeps the handle and the folder's UTF-8 path, Next
 * joins that path with each name so that stat can tell its type, and Close drops both.
 */
#include "wendle/directory_cursor.h"

#include <sys/stat.h>

#include <cstring>

#include "system/text.h"

bool DirectoryCursor::Open(std::u16string_view path) {
  Close();
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  std::string folder = Utf16ToUtf8(path);
  folder_ = opendir(folder.c_str());
  if (!folder_) return false;
  if (folder.back() != '/') folder += '/';
  path_ = std::move(folder);
  return true;
}

bool DirectoryCursor::Next(Entry* entry) {
  if (!folder_ || !entry) return false;
  while (const dirent* found = readdir(folder_)) {
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder; a dangling link fails here and
    // is still reported, as a non-folder.
    const bool known = stat((path_ + found->d_name).c_str(), &status) == 0;
    entry->name = Utf8ToUtf16(found->d_name);
    entry->isFolder = known && S_ISDIR(status.st_mode);
    entry->isHidden = found->d_name[0] == '.';
    entry->isSystem = false;
    return true;
  }
  return false;
}

void DirectoryCursor::Close() noexcept {
  if (folder_) closedir(folder_);
  folder_ = nullptr;
  path_.clear();
}
