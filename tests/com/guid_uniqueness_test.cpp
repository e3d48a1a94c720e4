// No two identifiers of the tree may be equal: every interface, class and category GUID literal in
// platform/, src/ and providers/ is read and compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Literal -> where it was seen ("file:line").
using PlacesByGuid = std::map<std::string, std::vector<std::string>>;

// Accepts the 8-4-4-4-12 form without braces: dashes at indexes 8, 13, 18 and 23, hex digits of
// either case everywhere else.
bool IsGuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The GUID literal that follows `at` after blanks (and, when `named`, after a name and a comma).
std::string LiteralAfter(const std::string& text, size_t at, bool named) {
  // Captures `at` by reference, so each call moves the function's own read position forward.
  auto skipBlanks = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  skipBlanks();
  if (named) {
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    skipBlanks();
    if (at >= text.size() || text[at] != ',') return {};
    ++at;
    skipBlanks();
  }
  // A quoted GUID takes 38 characters: a quote, 36 of text, a quote. The length test must come
  // first, because it keeps both index reads inside the text.
  if (at + 38 > text.size() || text[at] != '"' || text[at + 37] != '"') return {};
  const std::string guid = text.substr(at + 1, 36);
  return IsGuidText(guid) ? guid : std::string();
}

void ScanFile(const std::filesystem::path& file, PlacesByGuid& seen) {
  std::ifstream in(file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const std::pair<std::string_view, bool> openings[] = {
      {"MakeGuid(", false}, {"KES_INTERFACE(", true}, {"KES_CLSID(", true}, {"KES_CATID(", true}};
  for (const auto& [opening, named] : openings) {
    // An opening with no quoted GUID behind it, such as a macro's own definition, gives an empty
    // result and is skipped.
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
      std::string guid = LiteralAfter(text, at + opening.size(), named);
      if (guid.empty()) continue;
      // Lower case makes two spellings of one GUID share a key; otherwise a duplicate differing
      // only in case would go unnoticed.
      std::transform(guid.begin(), guid.end(), guid.begin(), ::tolower);
      const auto line = 1 + std::count(text.begin(), text.begin() + at, '\n');
      seen[guid].push_back(file.string() + ":" + std::to_string(line));
    }
  }
}

TEST(GuidUniquenessTest, NoTwoIdentifiersOfTheSourceTreeAreEqual) {
  PlacesByGuid seen;
  for (const char* folder : {"platform", "src", "providers"}) {
    const std::filesystem::path root = std::filesystem::path(KESTRUM_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const auto extension = entry.path().extension();
      if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) ScanFile(entry.path(), seen);
    }
  }
  // Missing folders are skipped silently above, so without this floor a wrong source path would
  // find nothing and pass.
  EXPECT_GT(seen.size(), 100u) << "the scan found too few identifiers to be looking in the right place";
  for (const auto& [guid, places] : seen) {
    // Each literal found adds one place, so a repeat within a single file is reported too.
    if (places.size() == 1) continue;
    std::string where;
    for (const auto& place : places) where += "\n  " + place;
    ADD_FAILURE() << guid << " is used more than once:" << where;
  }
}

}  // namespace
