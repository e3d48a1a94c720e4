/*
 * Checks the module layer, where a handle stands either for a string file loaded by LoadLibraryW
 * or for an executable image found by address. Both kinds answer LoadStringW and
 * GetModuleFileNameW, but only the file kind is counted and freed. The last test loads a real
 * shared object to watch its entry hook register strings at load and withdraw them at unload.
 */
#include "system/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "system/debug.h"
#include "system/text.h"
#include "test_support/temp_folder.h"

namespace {

constexpr std::string_view kHeader = "KESTRUM STRINGS 1\n";

// The text of string `id` as LoadStringW's pointer form answers it; empty when missing.
std::u16string LoadText(HMODULE module, UINT id) {
  const char16_t* text = nullptr;
  // A buffer size of 0 makes LoadStringW store a pointer to its own text where the buffer would
  // be, hence the address of `text`. The length comes from the return value, so no NUL is relied
  // on.
  const int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::u16string(text, n) : std::u16string();
}

TEST(Module, LoadLibraryRefusesNamesThatAreNoFullPath) {
  TempFolder folder;
  folder.Write("ResKestrum.res", std::string(kHeader));
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  for (const char16_t* name : {u"", u"ResKestrum.res", u"ResKestrum.dll", u"./ResKestrum.res", u"sub/ResKestrum.res"}) {
    EXPECT_EQ(LoadLibraryW(name), nullptr) << Utf16ToUtf8(name);
  }
  EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(folder.path()).c_str()), nullptr);  // a folder
  EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(folder.path() + "/missing.res").c_str()), nullptr);
}

TEST(Module, LoadLibraryRefusesMalformedFiles) {
  const std::string h(kHeader);
  // Each entry breaks one rule of the format, and a single bad line rejects the whole file instead
  // of being skipped.
  const std::string malformed[] = {
      "",
      "1\tno header\n",
      "KESTRUM STRINGS 2\n1\tx\n",
      h + "1\tno final line end",
      h + "\n",                        // empty line
      h + "1 x\n",                     // no tab
      h + "01\tleading zero\n",
      h + "65536\tid too large\n",
      h + "-1\tsign\n",
      h + "1\tone\n1\tagain\n",
      h + "1\ta\tb\n",                 // raw tab in the text
      h + "1\tcr\r\n",
      h + "1\tbad \\x escape\n",
      h + "1\ttrailing backslash\\\n",
      h + "1\t\xC3\x28\n",             // invalid UTF-8
  };
  TempFolder folder;
  for (const auto& bytes : malformed) {
    EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(folder.Write("bad.res", bytes)).c_str()), nullptr) << bytes;
  }
  // This file is well formed; its size alone, just above 4 MiB, gets it refused.
  const std::string huge = h + "1\t" + std::string(4 * 1024 * 1024, 'x') + "\n";
  EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(folder.Write("huge.res", huge)).c_str()), nullptr);
}

TEST(Module, LoadsStringsOfAGoodFileWithTheWindowsContract) {
  TempFolder folder;
  // The doubled backslashes put two-character escapes into the file, which the loader turns into a
  // tab, a line feed and a backslash. IDs 0 and 65535 are the ends of the accepted range.
  const std::string path = folder.Write(
      "ResKestrum.res", std::string(kHeader) + "0\tzero\n7\tTab\\there\\nline \\\\ \xC3\xA9\n431\t\n65535\tlast\n");
  HMODULE module = LoadLibraryW(Utf8ToUtf16(path).c_str());
  ASSERT_NE(module, nullptr);

  EXPECT_EQ(LoadText(module, 7), u"Tab\there\nline \\ \u00E9");
  EXPECT_EQ(LoadText(module, 0), u"zero");
  EXPECT_EQ(LoadText(module, 65535), u"last");
  EXPECT_EQ(LoadText(module, 431), u"");  // an empty text counts as missing
  EXPECT_EQ(LoadText(module, 8), u"");

  char16_t buffer[5] = {u'?', u'?', u'?', u'?', u'?'};
  EXPECT_EQ(LoadStringW(module, 0, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"zero");
  // Five units hold four of the text and the NUL, and the return value counts only what was
  // copied.
  EXPECT_EQ(LoadStringW(module, 7, buffer, 5), 4);  // truncated, NUL-terminated
  EXPECT_EQ(std::u16string(buffer), u"Tab\t");
  EXPECT_EQ(LoadStringW(module, 8, buffer, 5), 0);
  // A missing string still empties the buffer, so the "Tab" text from the previous call cannot be
  // mistaken for it.
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(LoadStringW(module, 0, nullptr, 5), 0);
  EXPECT_EQ(LoadStringW(module, 0, buffer, -1), 0);

  char16_t name[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameW(module, name, PATH_MAX), path.size());
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16(path));

  // A second load shares the handle; the module lives until the last FreeLibrary.
  EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(path).c_str()), module);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LoadText(module, 0), u"zero");
  EXPECT_TRUE(FreeLibrary(module));
  // The handle is stale now, yet lookups and FreeLibrary answer failure, so handles have to be
  // checked against the live modules before use.
  EXPECT_EQ(LoadText(module, 0), u"");
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Module, ImageHandlesCarryPathAndRegisteredStrings) {
  HMODULE self = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&LoadText));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetModuleHandleFromAddress(&kHeader), self);
  EXPECT_EQ(GetModuleHandleFromAddress(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&LoadLibraryW)), self);  // kes_system
  // Image handles don't come from LoadLibraryW, so there is no load count to give back.
  EXPECT_FALSE(FreeLibrary(self));

  char resolved[PATH_MAX];
  // The expected path comes from the kernel's link to the running program, independently of the
  // code under test.
  ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
  const std::u16string exe = Utf8ToUtf16(resolved);
  char16_t name[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameW(self, name, PATH_MAX), exe.size());
  EXPECT_EQ(std::u16string(name), exe);
  EXPECT_EQ(GetModuleFileNameW(nullptr, name, PATH_MAX), exe.size());
  // Too small: truncated to units - 1 and the answer is the buffer size.
  EXPECT_EQ(GetModuleFileNameW(self, name, 4), 4u);
  // A size of 4 leaves three units of the path and a NUL.
  EXPECT_EQ(std::u16string(name), exe.substr(0, 3));
  EXPECT_EQ(GetModuleFileNameW(self, name, 0), 0u);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(name), name, PATH_MAX), 0u);  // no handle

  const ModuleString table[] = {{1, u"one"}, {2, u"two"}};
  ASSERT_TRUE(RegisterModuleStrings(self, table, 2));
  EXPECT_EQ(LoadText(self, 2), u"two");
  const ModuleString twice[] = {{1, u"one"}, {1, u"again"}};
  // The duplicate ID rejects the table as a whole, before it replaces anything.
  EXPECT_FALSE(RegisterModuleStrings(self, twice, 2));
  EXPECT_EQ(LoadText(self, 1), u"one");  // the earlier table is kept
  EXPECT_FALSE(RegisterModuleStrings(reinterpret_cast<HMODULE>(name), table, 2));
  // A null table of length 0 withdraws the strings, so none remain for later tests.
  ASSERT_TRUE(RegisterModuleStrings(self, nullptr, 0));
  EXPECT_EQ(LoadText(self, 1), u"");
}

TEST(Module, EntryHookRunsAtLoadAndUnload) {
  // The sink is compared as a whole below, so earlier texts must go first.
  ClearDebugOutput();
  void* library = dlopen(ENTRY_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(DebugOutput(), u"entry attach\n");
  auto instanceOf = reinterpret_cast<HINSTANCE (*)()>(dlsym(library, "EntryModuleInstance"));
  ASSERT_NE(instanceOf, nullptr);
  HINSTANCE instance = instanceOf();
  // The instance passed to the entry function is the same handle that an address inside the
  // library leads to.
  EXPECT_EQ(instance, GetModuleHandleFromAddress(reinterpret_cast<const void*>(instanceOf)));
  EXPECT_EQ(LoadText(instance, 1), u"entry module string");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(ENTRY_MODULE_PATH, resolved), nullptr);
  char16_t name[PATH_MAX];
  GetModuleFileNameW(instance, name, PATH_MAX);
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16(resolved));

  ASSERT_EQ(dlclose(library), 0);
  // dlclose may succeed without unloading; the detach text shows that the hook really ran.
  EXPECT_EQ(DebugOutput(), u"entry attach\nentry detach\n");
  EXPECT_EQ(LoadText(instance, 1), u"");
  ClearDebugOutput();
}

}  // namespace
