/*
 * Holds both sides of the fresh-process runs. The parent side copies the library, builds an
 * environment, spawns a program and reads its output through a pipe; the child side is a test in
 * the same binary that reports what it finds in the library it loaded. The two meet only in
 * environment variables and in "child:" lines on standard output. PrepareLibraryCopy comes first,
 * as the folder it answers is what RunFreshProcess needs.
 */
#include "fresh_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "com/module.h"
#include "com/registration.h"
#include "com_test_objects.h"
#include "module/module_entry.h"
#include "qrbase/qrbase.h"
#include "system/debug.h"
#include "system/module.h"
#include "system/text.h"

extern char** environ;

namespace {

// Both a switch and a selector: when it is unset the child test skips itself, and its value picks
// the extra report.
constexpr char kScenarioVariable[] = "KESTRUM_FRESH_PROCESS";

std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

std::string LibraryPath() {
  char16_t buffer[4096];
  const DWORD length = GetModuleFileNameW(ModuleInstance(), buffer, 4096);
  // On truncation the call answers the buffer size, so 4096 counts as a failure just like 0. Both
  // give an empty string.
  return length && length < 4096 ? Narrow(std::u16string_view(buffer, length)) : std::string();
}

// One "child:key=value" line, written straight to the descriptor: it also serves after unload.
void Report(const std::string& key, const std::string& value) {
  const std::string line = "child:" + key + "=" + value + "\n";
  // The result is ignored here; a line that was lost shows up in the parent as a missing key.
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
}

size_t Occurrences(const std::u16string& text, std::u16string_view part) {
  size_t count = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void ReportModule() {
  Report("library", LibraryPath());
  Report("resources", GetResourceModule() == ModuleInstance() ? "own" : "localised");
  const char16_t* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and answers
  // its length. That text need not end in a null, so the length has to go with it.
  const int length = LoadStringW(GetResourceModule(), 1, reinterpret_cast<LPWSTR>(&text), 0);
  Report("string1", length > 0 ? Narrow(std::u16string_view(text, length)) : "");
  // Reports a count and not just a yes, so a second initialization would be visible as 2.
  Report("loaded", std::to_string(Occurrences(DebugOutput(), u"Kestrum.DLL Initializing!\n")));
}

void ReportRunTimeStart() {
  const std::string fail = std::getenv("KESTRUM_CHILD_FAIL") ? std::getenv("KESTRUM_CHILD_FAIL") : "";
  // Has to come before the first class request, which may already start the libraries. With the
  // variable unset `fail` is empty and neither failure is switched on.
  SetQrbaseFailures(fail == "base", fail == "feat");
  // Asks twice, so the counts reported below tell a single start from one repeated with each
  // request.
  for (int request = 0; request < 2; ++request) {
    void* factory = nullptr;
    DllGetClassObject(CLSID_TestPlain, IID_IClassFactory, &factory);
  }
  const QrbaseCalls calls = QrbaseCallCounts();
  Report("baseinit", std::to_string(calls.baseinit));
  Report("featinit", std::to_string(calls.featinit));
  Report("failures", std::to_string(Occurrences(DebugOutput(), u"Failed to initialize Tessary libraries\n")));
}

void ReportRegistration() {
  ObjectMap map;
  // Picks the row by position, so index 3 of TestRows must remain the class whose key is read back
  // below.
  map.Build(TestRows().subspan(3, 1), false);  // TestPlain
  std::ostringstream hr;
  // Printed as an unsigned hexadecimal number without a prefix: S_OK gives "0" and E_FAIL gives
  // "80004005".
  hr << std::hex << static_cast<uint32_t>(RegisterObjectMap(map));
  Report("register", hr.str());
  std::u16string key = u"CLSID\\" + ole::GuidToText(CLSID_TestPlain) + u"\\InprocServer32";
  HKEY server = nullptr;
  // Remains the answer when either the key or its value cannot be read.
  std::string path = "absent";
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) == ERROR_SUCCESS) {
    char16_t value[1024] = {};
    // The size is in bytes, 2048 here, and not in characters. The null value name in the query
    // below asks for the key's default value.
    DWORD bytes = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS)
      path = Narrow(value);
    RegCloseKey(server);
  }
  Report("inproc", path);
}

bool Inherited(std::string_view variable) {
  // Names ending in "=" match one variable, so "LC_ALL=C" is dropped and "LC_TIME=C" kept, while
  // "VORN_" drops a whole family. The shard settings must go because the child runs a single test:
  // with 4 shards and index 2 that test would belong to another shard and nothing would be
  // reported.
  for (std::string_view name : {"LANG=", "LC_ALL=", "LC_MESSAGES=", "VORN_", "LD_LIBRARY_PATH=", "KESTRUM_FRESH_PROCESS=",
                                 "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX="})
    if (variable.starts_with(name)) return false;
  return true;
}

}  // namespace

TEST(FreshProcess, Child) {
  const char* scenario = std::getenv(kScenarioVariable);
  if (!scenario) GTEST_SKIP() << "run by the module and registration tests in a fresh process";
  // Runs for any scenario, so a value other than "runtime" and "register" gives the module report
  // alone.
  ReportModule();
  if (std::string(scenario) == "runtime") ReportRunTimeStart();
  if (std::string(scenario) == "register") ReportRegistration();
}

std::string PrepareLibraryCopy(const TempFolder& folder, const std::string& subfolder, const char* resourceText) {
  const std::filesystem::path library = LibraryPath();
  const std::filesystem::path target = std::filesystem::path(folder.path()) / subfolder;
  std::filesystem::create_directories(target);
  // Named as the loader asks for it (its SONAME), so that LD_LIBRARY_PATH finds the copy.
  std::filesystem::copy_file(library, target / KESTRUM_LIBRARY_SONAME);
  if (resourceText) {
    folder.Write(subfolder + "/ResKestrum.res", std::string("KESTRUM STRINGS 1\n1\t") + resourceText + "\n");
  }
  // Absolute and free of symbolic links, so it does not depend on the working directory.
  return std::filesystem::canonical(target).string();
}

ChildResult RunFreshProcess(const std::string& scenario, const std::string& libraryFolder,
                            const std::vector<std::string>& environment) {
  std::vector<std::string> variables = {"LD_LIBRARY_PATH=" + libraryFolder,
                                        std::string(kScenarioVariable) + "=" + scenario};
  variables.insert(variables.end(), environment.begin(), environment.end());
  // The link names the running test binary whatever its argv[0] or working directory. The filter
  // keeps the child to the one test, so it does not start the whole suite again.
  return RunProgram(std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=FreshProcess.Child"},
                    variables);
}

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry)
    if (Inherited(*entry)) variables.emplace_back(*entry);
  // The additions follow the inherited entries. A name present twice would typically be answered
  // by getenv with its first entry, which is why Inherited drops the names that RunFreshProcess
  // sets.
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // Pointers are taken only once `variables` is complete, since a later insertion could move the
  // strings and leave them dangling. The same holds for `words` and argv.
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  ChildResult result;
  int pipeEnds[2];
  // Without a pipe nothing is run and the result keeps its exit status of -1.
  if (pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write end, or read would never see the end of the output and the
  // loop below would hang.
  close(pipeEnds[1]);
  char buffer[4096];
  // Reads to the end before waiting: a child that filled the pipe would block in its write while
  // the parent blocked in waitpid.
  for (ssize_t n; spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  // A child ended by a signal, or one never started, leaves the exit status at -1.
  if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);

  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("child:")) continue;
    const size_t equals = line.find('=');
    // The key starts after the six characters of "child:" and ends at the first "=", so the value
    // may contain more of them: "child:string1=a=b" gives "string1" and "a=b". A repeated key
    // keeps its last value.
    if (equals != std::string::npos) result.values[line.substr(6, equals - 6)] = line.substr(equals + 1);
  }
  return result;
}
