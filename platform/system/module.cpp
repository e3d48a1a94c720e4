/*
 * Keeps one process-wide table of records, each standing for a mapped image or a parsed string
 * file, and hands out the records' addresses as handles. Image records are made on demand by
 * address look-up and are never erased; file records are counted and erased when the last load is
 * undone. Loading goes from bounded read to identity match to parse, so a file gets a record only
 * after its whole text has parsed. A non-null handle is compared with the table's addresses under
 * the table's mutex before its record is used.
 */
#include "system/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system/text.h"

// The record behind an HMODULE.
struct ModuleHandleTag {
  bool image = false;        // an image found by address; else a loaded resource data file
  const void* base = nullptr;  // image: its load address
  dev_t device = 0;          // resource: the file's identity, so a second load shares the handle
  ino_t inode = 0;
  int loads = 0;             // resource: LoadLibraryW calls not yet undone
  std::u16string path;       // full path
  // LoadStringW can hand out pointers into these texts, so an entry must not be edited while its
  // table is in place.
  std::map<UINT, std::u16string> strings;
};

namespace {

using StringTable = std::map<UINT, std::u16string>;

constexpr off_t kMaxResourceFileBytes = 4 * 1024 * 1024;
constexpr std::string_view kResourceHeader = "KESTRUM STRINGS 1\n";

struct ModuleTable {
  std::mutex mutex;
  // Growing the vector moves the unique_ptrs, not the records, so handles already given out stay
  // valid.
  std::vector<std::unique_ptr<ModuleHandleTag>> modules;

  // Compares addresses without dereferencing `handle`, so a stale value is harmless here. The
  // caller must hold `mutex` for as long as it uses the result.
  ModuleHandleTag* Find(HMODULE handle) {
    for (auto& m : modules) {
      if (m.get() == handle) return m.get();
    }
    return nullptr;
  }
};

// Never destroyed: libraries unload (and read their strings) during the process's static clean-up.
ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;
  return *table;
}

std::u16string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no NUL and cuts silently, so a count equal to the buffer size may be a truncated
  // path and gives an empty one.
  return n > 0 && n < static_cast<ssize_t>(sizeof buffer) ? Utf8ToUtf16(std::string_view(buffer, n)) : u"";
}

// The canonical full path of a loaded object; the program's own entry has an empty name.
std::u16string ImagePath(const link_map* map) {
  if (!map->l_name || !*map->l_name) return ProgramPath();
  char resolved[PATH_MAX];
  return realpath(map->l_name, resolved) ? Utf8ToUtf16(resolved) : Utf8ToUtf16(map->l_name);
}

// --- the resource data file -------------------------------------------------------------------

// The whole of a regular file of at most kMaxResourceFileBytes.
std::optional<std::string> ReadSmallFile(int fd, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_size > kMaxResourceFileBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    // A 0 here means the file became shorter than fstat reported; a partial text is never
    // returned.
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  char extra;
  if (read(fd, &extra, 1) != 0) return std::nullopt;  // grew while being read
  return bytes;
}

// Five digits reach at most 99999, so `id` cannot overflow before the range check: "65535" and "0"
// pass, "65536" and "07" do not.
std::optional<UINT> ParseId(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  UINT id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<UINT>(c - '0');
  }
  return id <= 0xFFFF ? std::optional<UINT>(id) : std::nullopt;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because bytes of 0x80 and above could otherwise be negative and be refused as
    // control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case '\\': out.push_back('\\'); break;
      default: return std::nullopt;
    }
  }
  return out;
}

// An invalid sequence decodes to U+FFFD and comes back as that character's three bytes, which
// differ from the input; a genuine U+FFFD survives the round trip.
bool IsValidUtf8(std::string_view bytes) { return Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes; }

std::optional<StringTable> ParseStringTable(std::string_view bytes) {
  if (!bytes.starts_with(kResourceHeader) || !IsValidUtf8(bytes)) return std::nullopt;
  StringTable table;
  // A file holding only the header skips this loop and yields an empty but valid table.
  for (size_t pos = kResourceHeader.size(); pos < bytes.size();) {
    const size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto id = ParseId(line.substr(0, tab));
    const auto text = Unescape(line.substr(tab + 1));
    // The first tab ends the id; a further raw tab is left in the text, where Unescape refuses it.
    // emplace reports false for a repeated id.
    if (!id || !text || !table.emplace(*id, Utf8ToUtf16(*text)).second) return std::nullopt;
  }
  return table;
}

HMODULE LoadResourceFile(const std::string& path, const std::u16string& widePath) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info;
  std::optional<std::string> bytes;
  if (fstat(fd, &info) == 0) bytes = ReadSmallFile(fd, info);
  close(fd);
  if (!bytes) return nullptr;

  ModuleTable& table = Modules();
  // Taken after the file is read, so slow storage does not hold up other callers. Search and
  // insertion share one lock, so two threads loading the same file cannot both add a record.
  std::lock_guard lock(table.mutex);
  for (auto& m : table.modules) {
    // Device and inode match across links and different spellings of a path. The existing record
    // keeps its first path and strings, and the bytes just read are dropped unparsed.
    if (!m->image && m->device == info.st_dev && m->inode == info.st_ino) {
      ++m->loads;
      return m.get();
    }
  }
  auto strings = ParseStringTable(*bytes);
  if (!strings) return nullptr;
  auto module = std::make_unique<ModuleHandleTag>();
  module->device = info.st_dev;
  module->inode = info.st_ino;
  module->loads = 1;
  module->path = widePath;
  module->strings = std::move(*strings);
  table.modules.push_back(std::move(module));
  return table.modules.back().get();
}

}  // namespace

HMODULE GetModuleHandleFromAddress(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
  std::u16string path = ImagePath(map);
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  for (auto& m : table.modules) {
    if (!m->image || m->base != info.dli_fbase) continue;
    if (m->path != path) {  // another object now sits where an unloaded one was
      m->path = std::move(path);
      m->strings.clear();
    }
    return m.get();
  }
  auto module = std::make_unique<ModuleHandleTag>();
  module->image = true;
  module->base = info.dli_fbase;
  module->path = std::move(path);
  table.modules.push_back(std::move(module));
  return table.modules.back().get();
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD units) {
  if (!buffer || units == 0) return 0;
  std::u16string path;
  if (!module) {
    path = ProgramPath();
  } else {
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    const ModuleHandleTag* m = table.Find(module);
    if (!m) return 0;
    path = m->path;
  }
  if (path.empty()) return 0;
  const size_t copied = std::min<size_t>(path.size(), units - 1);
  std::copy_n(path.data(), copied, buffer);
  buffer[copied] = u'\0';
  // For a path of 10 units, a buffer of 11 gets it whole and the answer is 10; a buffer of 10 gets
  // 9 units plus NUL, and the answer is also 10.
  return copied < path.size() ? units : static_cast<DWORD>(copied);
}

HMODULE LoadLibraryW(LPCWSTR fullPath) {
  if (!fullPath || fullPath[0] != u'/') return nullptr;  // never a search path
  const std::u16string widePath(fullPath);
  return LoadResourceFile(Utf16ToUtf8(widePath), widePath);
}

BOOL FreeLibrary(HMODULE module) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  auto it = std::find_if(table.modules.begin(), table.modules.end(), [&](auto& m) { return m.get() == module; });
  if (it == table.modules.end() || (*it)->image) return FALSE;
  // Erasing destroys the record and its strings, ending the handle and any text pointers taken
  // from it.
  if (--(*it)->loads == 0) table.modules.erase(it);
  return TRUE;
}

int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int units) {
  if (!buffer || units < 0) return 0;
  // Cleared before the look-ups so that their failures leave an empty text; with 0 units the
  // buffer is meant for a pointer instead.
  if (units > 0) buffer[0] = u'\0';
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  const ModuleHandleTag* m = table.Find(module);
  if (!m) return 0;
  const auto it = m->strings.find(id);
  if (it == m->strings.end() || it->second.empty()) return 0;
  const std::u16string& text = it->second;
  if (units == 0) {
    const char16_t* pointer = text.c_str();
    std::memcpy(buffer, &pointer, sizeof pointer);
    return static_cast<int>(text.size());
  }
  // With units 3, "Open" is stored as "Op" plus NUL and the answer is 2.
  const size_t copied = std::min<size_t>(text.size(), static_cast<size_t>(units) - 1);
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<int>(copied);
}

BOOL RegisterModuleStrings(HMODULE module, const ModuleString* table, size_t count) {
  if (count > 0 && !table) return FALSE;
  // Built completely before the lock is taken, so a bad entry leaves the module's present table
  // untouched.
  StringTable strings;
  for (size_t i = 0; i < count; ++i) {
    if (!table[i].text || !strings.emplace(table[i].id, table[i].text).second) return FALSE;
  }
  ModuleTable& modules = Modules();
  std::lock_guard lock(modules.mutex);
  ModuleHandleTag* m = modules.Find(module);
  if (!m || !m->image) return FALSE;
  m->strings = std::move(strings);
  return TRUE;
}
