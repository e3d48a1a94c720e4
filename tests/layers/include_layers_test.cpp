// No #include "..." of the library goes up a layer. Every header and source file of platform/, src/
// and providers/ is read; each quoted include is placed in the unit (folder) it names and checked
// against what the including file's unit may use. tests/, bench/ and examples/ sit above everything
// and are not checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each unit with the units directly below it; a unit may include its own headers and those of every
// unit below it, directly or further down. Bottom to top:
//   platform, as its targets link (platform/*/CMakeLists.txt): types (ole/types.h, kes_types) below
//     system and registry, then ole, wendle, geometry, statistics, qrbase on its own, and topoengine
//     above geometry (it reads shape buffers with the geometry library's codec);
//   src/interfaces (only platform);
//   platform/logicalnet, a client of src/interfaces (the logical-network component implements and
//     takes the geodatabase's IWorkspace and IDataset), below the workspace base that creates it;
//   platform/nameexpander, a client of src/interfaces too (the replica tools' name expander reads the
//     name objects), below the module entry that registers it;
//   platform/datatransfer, a client of src/interfaces too (the row copier reads and writes tables
//     through their declared interfaces), below the module entry that registers it;
//   the subsystems of src in order: com 1, schema 2, workspace 3, dictionary 4 and 5, classes 6,
//     rows 7, datasets 8, relationships 9, querytables 10, editing, network, topology, metadata;
//   src/module, above every subsystem;
//   providers/common (what the providers share), below the providers (sqlite, postgres).
const std::map<std::string, std::vector<std::string>> kBelow = {
    {"types", {}},
    {"qrbase", {}},
    {"topoengine", {"geometry"}},
    {"system", {"types"}},
    {"registry", {"types", "system"}},
    {"ole", {"types", "registry", "system"}},
    {"wendle", {"ole", "registry", "system"}},
    {"geometry", {"wendle"}},
    {"statistics", {"ole"}},
    {"xmldom", {"ole", "system"}},
    {"interfaces", {"qrbase", "geometry", "statistics", "topoengine"}},
    {"logicalnet", {"interfaces"}},
    {"nameexpander", {"interfaces"}},
    {"datatransfer", {"interfaces"}},
    {"com", {"interfaces"}},
    {"schema", {"com"}},
    {"workspace", {"schema", "logicalnet"}},
    {"dictionary", {"workspace"}},
    {"classes", {"dictionary"}},
    {"rows", {"classes"}},
    {"datasets", {"rows"}},
    {"relationships", {"datasets"}},
    {"querytables", {"relationships"}},
    {"editing", {"querytables"}},
    {"network", {"editing"}},
    {"topology", {"network"}},
    {"metadata", {"topology", "xmldom"}},
    {"module", {"metadata", "nameexpander", "datatransfer"}},
    {"common", {"module"}},
    {"sqlite", {"common"}},
    {"postgres", {"common"}},
};

// The allowed exceptions: "including file (from the tree's root) -> included path". Keep it short.
const std::set<std::string> kExceptions = {};

// Units that form one layer though the order above puts one below the other: the lower may include
// the upper too. The workspace base calls the dictionary's functions directly, and the dictionary
// reaches the workspace only through its interfaces; the object classes hand out the enumerators of
// their relationship classes that the datasets' folder keeps.
const std::set<std::pair<std::string, std::string>> kOneLayer = {{"workspace", "dictionary"},
                                                                 {"classes", "datasets"}};

// The unit of a file of the tree, from its path below the root; nullopt outside the checked folders.
std::optional<std::string> UnitOfFile(const fs::path& relative) {
  auto part = relative.begin();
  if (part == relative.end()) return std::nullopt;
  const std::string top = part->string();
  if (++part == relative.end() || std::next(part) == relative.end()) return std::nullopt;
  if (top == "platform" && *part == "ole" && relative.filename() == "types.h") return "types";
  if (top == "platform" || top == "src" || top == "providers") return part->string();
  return std::nullopt;
}

// The unit an include path names: its first folder (ole/types.h is its own unit); a bare file name
// is beside the including file.
std::string UnitOfInclude(const std::string& include, const std::string& includingUnit) {
  if (include == "ole/types.h") return "types";
  const size_t slash = include.find('/');
  return slash == std::string::npos ? includingUnit : include.substr(0, slash);
}

// Every unit that `unit` may include, itself among them.
std::set<std::string> Reachable(const std::string& unit) {
  std::set<std::string> seen;
  std::vector<std::string> pending = {unit};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    if (!seen.insert(next).second) continue;
    const auto below = kBelow.find(next);
    if (below != kBelow.end()) pending.insert(pending.end(), below->second.begin(), below->second.end());
  }
  return seen;
}

// The upward and unplaceable includes of the tree at `root`, one message each.
std::vector<std::string> Violations(const fs::path& root, size_t* filesRead) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> violations;
  *filesRead = 0;
  for (const char* folder : {"platform", "src", "providers"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      const fs::path relative = fs::relative(entry.path(), root);
      const std::optional<std::string> unit = UnitOfFile(relative);
      if (!unit) continue;
      ++*filesRead;
      if (!kBelow.count(*unit)) {
        violations.push_back(relative.string() + ": folder '" + *unit + "' has no place in the layers");
        continue;
      }
      const std::set<std::string> allowed = Reachable(*unit);
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, includeLine)) continue;
        const std::string include = match[1];
        const std::string target = UnitOfInclude(include, *unit);
        if (allowed.count(target) || kOneLayer.count({*unit, target}) ||
            kExceptions.count(relative.string() + " -> " + include))
          continue;
        violations.push_back(relative.string() + ":" + std::to_string(number) + ": '" + *unit + "' includes \"" +
                             include + "\" of '" + target + "'");
      }
    }
  }
  return violations;
}

TEST(IncludeLayersTest, NoIncludeGoesUpALayer) {
  size_t filesRead = 0;
  const std::vector<std::string> violations = Violations(KESTRUM_SOURCE_DIR, &filesRead);
  EXPECT_GT(filesRead, 200u) << "the scan read too few files to be looking in the right place";
  for (const std::string& violation : violations) ADD_FAILURE() << violation;
}

// The layers form one order: no unit may, through the units below it, reach itself or a unit above.
TEST(IncludeLayersTest, TheLayersHaveNoCycle) {
  for (const auto& [unit, below] : kBelow) {
    for (const std::string& lower : below) {
      ASSERT_TRUE(kBelow.count(lower)) << unit << " names an unknown unit " << lower;
      EXPECT_FALSE(Reachable(lower).count(unit)) << unit << " and " << lower << " reach each other";
    }
  }
}

}  // namespace
