/*
 * Checks the message table against the string table it points into: a code finds a message ID, and
 * the ID finds the text. TextsById turns the string rows into a map for the tests, so a duplicate
 * ID fails in whichever of them builds it.
 */
#include "com/error_message_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "com/string_table.h"
#include "ole/hresult.h"

namespace {

using ole_detail::Code;

std::map<UINT, std::u16string> TextsById() {
  std::map<UINT, std::u16string> texts;
  for (const ModuleString& row : ErrorMessageStrings())
    EXPECT_TRUE(texts.emplace(row.id, row.text).second) << "message ID listed twice: " << row.id;
  return texts;
}

TEST(ErrorMessageTableTest, EveryRowHasItsTextUnderOneIdFrom8To429) {
  EXPECT_EQ(ErrorMessageTable().size(), 356u);
  const std::map<UINT, std::u16string> texts = TextsById();
  EXPECT_EQ(texts.size(), 355u);  // 0x8004040B and 0x80041356 share message 250
  // IDs 8 to 429 span 422 values for 355 texts, so 67 numbers in the range are unused and an ID
  // cannot serve as an index.
  EXPECT_EQ(texts.begin()->first, 8u);
  EXPECT_EQ(texts.rbegin()->first, 429u);
  for (const ErrorMessageEntry& row : ErrorMessageTable())
    EXPECT_TRUE(texts.count(row.messageId)) << std::hex << row.code;
}

TEST(ErrorMessageTableTest, CodesFindTheirExactTexts) {
  struct Case {
    HRESULT code;
    uint16_t messageId;
    const char16_t* text;
  };
  // Odd spacing, such as the trailing blank for 0x8004025C, belongs to the text and is compared
  // exactly.
  const Case cases[] = {
      {Code(0x80004005), 154, u"General function failure"},
      {Code(0x80070057), 155, u"Invalid function arguments"},
      {Code(0x80004004), 288, u"Function aborted"},
      {Code(0x80040201), 8, u"Failed to load a resource (string, icon, bitmap, etc)"},
      {Code(0x80040206), 13,
       u"Signals that an implementation specific error has occurred and that   the client should inspect the "
       u"error object for additional errors.       For example, ZNE API errors."},
      {Code(0x80040217), 30, u"Must be the owner to perform this operation."},
      {Code(0x8004025C), 236, u"Failed to initialize a workspace extension. "},
      {Code(0x80041402), 152, u"Unable to obtain value for  foreign key referencing origin object"},
      {Code(0x8004040B), 250, u"The feature dataset for this feature class is not editable"},
      {Code(0x80041356), 250, u"The feature dataset for this feature class is not editable"},
      {Code(0x80041982), 429,
       u"The specified origin and destination feature classes are equal and are inconsistent with the rule type."},
  };
  const std::map<UINT, std::u16string> texts = TextsById();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    ASSERT_EQ(FindErrorMessageId(c.code), c.messageId);
    EXPECT_EQ(texts.at(c.messageId), c.text);
  }
}

TEST(ErrorMessageTableTest, CodesOutsideTheTableFindNothing) {
  // 0x80040200 lies just below 0x80040201, which has a row, and 0x80040212 lies between codes that
  // have one.
  for (HRESULT code : {S_OK, S_FALSE, Code(0x80040212), Code(0x80040200), Code(0xFFFFFFFF)})
    EXPECT_EQ(FindErrorMessageId(code), std::nullopt) << std::hex << code;
}

TEST(ErrorMessageTableTest, MessagesArePartOfTheModuleStringTable) {
  std::map<UINT, std::u16string> table;
  for (const ModuleString& row : ModuleStringTable()) table.emplace(row.id, row.text);
  // operator[] gives an empty text for an ID the module table lacks, so a missing row shows as a
  // mismatch with its ID instead of an exception.
  for (const auto& [id, text] : TextsById()) EXPECT_EQ(table[id], text) << id;
}

}  // namespace
