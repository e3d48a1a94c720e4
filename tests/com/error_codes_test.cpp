// The named codes against the error message table: each has its row, no two names share a code, and
// the message each name's comment quotes is the table's text for its code.
#include "com/error_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "com/error_message_table.h"
#include "com/string_table.h"
#include "system/text.h"

namespace {

// The table's message text for `code`; empty when it has no row.
std::string TableText(HRESULT code) {
  const std::optional<uint16_t> id = FindErrorMessageId(code);
  if (!id) return {};
  for (const ModuleString& row : ErrorMessageStrings())
    if (row.id == *id) return Utf16ToUtf8(row.text);
  return {};
}

// Name -> the message its row's comment quotes, as written in the header.
std::map<std::string, std::string> QuotedMessages() {
  std::ifstream in(KESTRUM_SOURCE_DIR "/src/com/error_codes.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const std::regex row(R"re(X\((k\w+), 0x[0-9A-F]{8}\) /\* "(.*)" \*/)re");
  std::map<std::string, std::string> quoted;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), row); it != std::sregex_iterator(); ++it)
    quoted.emplace((*it)[1], (*it)[2]);
  return quoted;
}

TEST(ErrorCodesTest, EveryNamedCodeHasItsOwnRowInTheMessageTable) {
  std::set<HRESULT> seen;
  for (const NamedErrorCode& named : kNamedErrorCodes) {
    EXPECT_TRUE(seen.insert(named.code).second) << named.name << " repeats a code";
    EXPECT_TRUE(FindErrorMessageId(named.code).has_value()) << named.name << " has no row";
  }
}

TEST(ErrorCodesTest, CommentsQuoteTheTableTexts) {
  const std::map<std::string, std::string> quoted = QuotedMessages();
  ASSERT_EQ(quoted.size(), std::size(kNamedErrorCodes)) << "one commented row per name";
  for (const NamedErrorCode& named : kNamedErrorCodes) {
    const auto it = quoted.find(named.name);
    ASSERT_NE(it, quoted.end()) << named.name;
    EXPECT_EQ(it->second, TableText(named.code)) << named.name;
  }
}

}  // namespace
