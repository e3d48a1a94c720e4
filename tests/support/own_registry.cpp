// Every test and benchmark program runs on a registry file of its own unless KESTRUM_REGISTRY names
// one: a file in a new folder under the temporary folder, removed when the program exits.
//
// Without it a program run by hand reads and writes the user's registry, which every other program
// of the user shares (a benchmark registering the library's classes would leave them there). Tests list classes of their own in categories there (extension doubles, class
// doubles) that only their own process can create: while one is listed, every workspace another
// program opens fails with kExtensionNotCreated, and for good when the test is stopped before it
// takes the class out again. A forked child or a program the test starts inherits the variable and
// shares its parent's file.
//
// The providers' modules enter their factories into a category of the registry as they load, before
// main runs, so the variable must be there before any shared object is initialised. The one hook
// that early is the executable's preinit array, which runs before the C library has its environment
// (setenv there is lost): so the program, started without the variable, makes the folder and starts
// itself again (same process, same arguments) with the variable set, and with its process ID in
// KESTRUM_TEST_REGISTRY_OWNER, which tells that run to remove the folder at exit.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr char kRegistry[] = "KESTRUM_REGISTRY=";
constexpr char kOwner[] = "KESTRUM_TEST_REGISTRY_OWNER=";

// The value of the entry `prefix` ("NAME=") of `environment`; null when it has none.
const char* ValueIn(char** environment, const char* prefix) {
  const size_t length = std::strlen(prefix);
  for (; *environment; ++environment)
    if (std::strncmp(*environment, prefix, length) == 0) return *environment + length;
  return nullptr;
}

// Going on would reach the user's registry.
[[noreturn]] void Fail() {
  constexpr char kMessage[] = "test program: cannot start again with a registry of its own\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  std::_Exit(1);
}

void StartWithOwnRegistry(int, char** arguments, char** environment) {
  const char* named = ValueIn(environment, kRegistry);
  if (named && *named) return;
  const char* temporary = ValueIn(environment, "TMPDIR=");
  static char folder[PATH_MAX], registry[PATH_MAX + 32], owner[64];
  const int written = std::snprintf(folder, sizeof folder, "%s/kestrum-registry-XXXXXX",
                                    temporary && *temporary ? temporary : "/tmp");
  if (written <= 0 || size_t(written) >= sizeof folder || !mkdtemp(folder)) Fail();
  std::snprintf(registry, sizeof registry, "%s%s/registry.db", kRegistry, folder);
  std::snprintf(owner, sizeof owner, "%s%ld", kOwner, long(getpid()));
  size_t count = 0;
  while (environment[count]) ++count;
  char** started = static_cast<char**>(std::calloc(count + 3, sizeof(char*)));
  if (!started) Fail();
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i)
    if (std::strncmp(environment[i], kRegistry, sizeof kRegistry - 1) != 0 &&
        std::strncmp(environment[i], kOwner, sizeof kOwner - 1) != 0)
      started[kept++] = environment[i];
  started[kept++] = registry;
  started[kept] = owner;
  execve("/proc/self/exe", arguments, started);
  Fail();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const startWithOwnRegistry)(int, char**, char**) =
    StartWithOwnRegistry;

// The run started by StartWithOwnRegistry removes the folder at exit; its forked children, and the
// programs they start, leave it. The folder is taken as the program starts, before a test changes
// the variable.
class OwnRegistryRemoval {
 public:
  OwnRegistryRemoval() {
    const char* owner = std::getenv("KESTRUM_TEST_REGISTRY_OWNER");
    const char* registry = std::getenv("KESTRUM_REGISTRY");
    if (owner && registry && std::to_string(getpid()) == owner)
      folder_ = std::filesystem::path(registry).parent_path();
  }
  ~OwnRegistryRemoval() {
    std::error_code ignored;
    if (!folder_.empty() && getpid() == owner_) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  const pid_t owner_ = getpid();
  std::filesystem::path folder_;
} ownRegistryRemoval;

}  // namespace
