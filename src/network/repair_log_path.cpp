// The repair log's place in the configured folder.
#include "network/repair_log_path.h"

#include <filesystem>

#include "system/text.h"

std::string RepairLogFolder(std::u16string_view value) {
  if (value.find(u'\0') != std::u16string_view::npos) return {};
  std::u16string folder(value);
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  // Only the folder part counts: a last part without a final separator is a file name and dropped.
  const size_t last = folder.rfind(u'/');
  if (last == std::u16string::npos) return {};
  return Utf16ToUtf8(std::u16string_view(folder).substr(0, last + 1));
}

std::u16string SafeRepairLogName(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'\0') c = u'_';
  for (size_t at = name.find(u".."); at != std::u16string::npos; at = name.find(u"..", at)) name.replace(at, 2, u"_");
  return name;
}

std::string RepairLogPath(const std::string& folder, const std::u16string& networkName,
                          const std::u16string* workspaceName) {
  if (folder.empty() || folder.back() != '/') return {};
  std::u16string base = SafeRepairLogName(networkName);
  if (workspaceName) base += u"-" + SafeRepairLogName(*workspaceName);
  const std::filesystem::path directory = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path path = (directory / Utf16ToUtf8(base + u".log")).lexically_normal();
  // The folder ends with a separator, so the parent of its normal form is the folder itself.
  if (path.parent_path() != directory.parent_path()) return {};
  return path.string();
}
