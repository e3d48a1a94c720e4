/*
 * Checks how the language and two switches select the resource module, first as a plain
 * computation and then in real loads. The choice is made while the library loads, so each
 * environment needs a fresh child process, which loads a prepared copy of the library and reports
 * named values for the parent to compare. The start of the run-time libraries is tested the same
 * way, with failures requested through an environment variable.
 */
#include "com/module.h"

#include <gtest/gtest.h>

#include <set>

#include "com/string_table.h"
#include "fresh_process.h"
#include "system/language.h"

namespace {

TEST(ModuleTest, LanguageAndSwitchesDecideTheResourceModule) {
  const struct {
    LANGID langId;
    const char16_t* rtl;
    const char16_t* rtlUI;
    bool rightToLeft, rightToLeftUI, wantsResources;
  } cases[] = {
      {0x0409, nullptr, nullptr, false, false, false},       // English, any sublanguage
      {0x0809, u"false", u"on", false, false, false},
      {0x040D, nullptr, nullptr, true, false, false},        // Hebrew: right-to-left, but no RTL UI
      {0x040D, nullptr, u"yes", true, true, true},
      {0x040D, u"FALSE", u"yes", false, false, false},
      {0x0401, u"on", u"False", true, false, false},         // Arabic
      {0x0401, u"", u"", true, true, true},                  // set but empty is not "false"
      {0x0407, u"false", u"false", false, false, true},      // German: whatever the switches say
      {0x0411, nullptr, nullptr, false, false, true},        // Japanese
      {0x0000, nullptr, nullptr, false, false, true},        // neutral
  };
  // The table fixes these rules: an rtl switch of "false", in any case, turns right-to-left off;
  // the UI also needs its own switch set and not "false". English never wants resources, Hebrew
  // and Arabic only with the right-to-left UI, the other languages listed always.
  for (const auto& c : cases) {
    const LanguageSettings settings = ComputeLanguageSettings(c.langId, c.rtl, c.rtlUI);
    // The low ten bits are the primary language: 0x0409 and 0x0809 both give 0x09.
    EXPECT_EQ(settings.userLanguage, c.langId & 0x3FF);
    EXPECT_EQ(settings.rightToLeft, c.rightToLeft) << std::hex << c.langId;
    EXPECT_EQ(settings.rightToLeftUI, c.rightToLeftUI) << std::hex << c.langId;
    EXPECT_EQ(WantsResourceModule(settings), c.wantsResources) << std::hex << c.langId;
  }
}

TEST(ModuleTest, CompiledInStringsAreAttachedToTheModuleOnce) {
  std::set<UINT> ids;
  for (const ModuleString& entry : ModuleStringTable()) {
    EXPECT_TRUE(ids.insert(entry.id).second) << "string " << entry.id << " listed twice";
    const char16_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself and returns its
    // length. That text need not end in a null, so the view is built from the length.
    const int length = LoadStringW(ModuleInstance(), entry.id, reinterpret_cast<LPWSTR>(&text), 0);
    EXPECT_EQ(std::u16string_view(text ? text : u"", length), std::u16string_view(entry.text)) << entry.id;
  }
}

class ModuleLoadTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ModuleLoadTest, ResourceModuleIsChosenAtLoadFromTheLibrarysFolder) {
  const std::string withFile = PrepareLibraryCopy(folder_, "with", "localised text");
  const std::string withoutFile = PrepareLibraryCopy(folder_, "without", nullptr);
  const struct {
    std::vector<std::string> environment;
    bool resourceFile;
    const char* expected;
  } cases[] = {
      {{"LANG=en_GB.UTF-8"}, true, "own"},
      {{"LANG=he_IL.UTF-8"}, true, "own"},
      {{"LANG=he_IL.UTF-8", "VORN_RTLUI=yes"}, true, "localised"},
      {{"LC_ALL=he_IL.UTF-8", "VORN_RTL=FALSE", "VORN_RTLUI=yes"}, true, "own"},
      {{"LC_MESSAGES=ar_EG.UTF-8", "VORN_RTLUI=1"}, true, "localised"},
      {{"LANG=de_DE.UTF-8", "VORN_RTL=false"}, true, "localised"},
      {{"LANG=ja_JP.UTF-8"}, false, "own"},
  };
  for (const auto& c : cases) {
    const std::string library = c.resourceFile ? withFile : withoutFile;
    const ChildResult child = RunFreshProcess("module", library, c.environment);
    const std::string context = c.environment.front() + "\n" + child.output;
    ASSERT_EQ(child.exitStatus, 0) << context;
    // Guards the checks below: a child that loaded the library from elsewhere would look for
    // resources in the wrong folder.
    EXPECT_TRUE(child.values.at("library").starts_with(library + "/")) << "the child did not load the copy\n" << context;
    EXPECT_EQ(child.values.at("resources"), c.expected) << context;
    EXPECT_EQ(child.values.at("string1") == "localised text", std::string(c.expected) == "localised") << context;
    EXPECT_EQ(child.values.at("loaded"), "1") << context;
  }
}

TEST(ModuleUnloadTest, LoadAndUnloadWriteTheirTextsAndEndTheFeatureLibrary) {
  // The probe runs as a separate program and judges the load and unload itself; its exit status is
  // the verdict.
  const ChildResult probe = RunProgram(UNLOAD_PROBE_PATH, {KESTRUM_LIBRARY_PATH}, {});
  EXPECT_EQ(probe.exitStatus, 0) << probe.output;
}

TEST_F(ModuleLoadTest, RunTimeLibrariesStartOnceOnTheFirstClassObjectRequest) {
  const std::string library = PrepareLibraryCopy(folder_, "lib", nullptr);
  const struct {
    const char* fail;
    const char* featinit;
    const char* failures;
  } cases[] = {{"none", "1", "0"}, {"base", "0", "1"}, {"feat", "1", "1"}};
  // A failed base start keeps the feature library from starting, hence featinit 0. The base count
  // stays 1 over two requests in every case, so a failed start is not retried.
  for (const auto& c : cases) {
    const ChildResult child = RunFreshProcess("runtime", library, {std::string("KESTRUM_CHILD_FAIL=") + c.fail});
    ASSERT_EQ(child.exitStatus, 0) << child.output;
    EXPECT_EQ(child.values.at("baseinit"), "1") << c.fail << " (two requests, one start)";
    EXPECT_EQ(child.values.at("featinit"), c.featinit) << c.fail;
    EXPECT_EQ(child.values.at("failures"), c.failures) << c.fail;
  }
}

}  // namespace
