/*
 * Asks stat whether a path is a folder, first refusing embedded NULs, which would cut the C string
 * short.
 */
#include "wendle/file_system_path.h"

#include <sys/stat.h>

#include "system/text.h"

bool FileSystemPath::IsDirectory() const {
  if (path_.empty() || path_.find(u'\0') != std::u16string::npos) return false;
  struct stat status {};
  return stat(Utf16ToUtf8(path_).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
