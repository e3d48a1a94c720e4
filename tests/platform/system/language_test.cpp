/*
 * Checks how the user's language is derived from the POSIX locale variables and answered through
 * the Windows calls, both as a language ID and as an ISO 639 code. A table covers the variables'
 * precedence and the spellings of locale names; a second test covers the buffer rules.
 */
#include "system/language.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_support/scoped_env.h"

namespace {

// nullopt leaves a variable unset, which differs from setting it to an empty text.
struct LanguageCase {
  std::optional<std::string> lcAll, lcMessages, lang;
  LANGID primary;
  std::u16string iso;
};

TEST(Language, UserLanguageFromTheLocaleVariables) {
  const std::nullopt_t none = std::nullopt;
  // LC_ALL wins over LC_MESSAGES, which wins over LANG. "C" is a real value that ends the search,
  // so LC_MESSAGES=C gives English although LANG names Hebrew.
  const LanguageCase cases[] = {
      {none, none, none, LANG_ENGLISH, u"en"},
      {none, none, "C", LANG_ENGLISH, u"en"},
      {none, none, "POSIX", LANG_ENGLISH, u"en"},
      {none, none, "C.UTF-8", LANG_ENGLISH, u"en"},
      {none, none, "de_DE.UTF-8", LANG_GERMAN, u"de"},
      {none, none, "en_GB", LANG_ENGLISH, u"en"},
      {none, none, "ar_EG.UTF-8", LANG_ARABIC, u"ar"},
      {none, none, "he_IL", LANG_HEBREW, u"he"},
      {none, none, "iw_IL.UTF-8", LANG_HEBREW, u"he"},  // the withdrawn code
      {none, none, "ja_JP.eucJP", LANG_JAPANESE, u"ja"},
      {none, none, "zh_TW.UTF-8", LANG_CHINESE, u"zh"},
      {none, none, "ko_KR", LANG_KOREAN, u"ko"},
      {none, none, "fr_FR@euro", 0x0C, u"fr"},
      {none, none, "nb_NO.UTF-8", 0x14, u"nb"},
      {none, none, "fil_PH", LANG_NEUTRAL, u"fil"},  // a language without an ID
      {none, none, "x", LANG_ENGLISH, u"en"},        // malformed
      {"ja_JP.UTF-8", "de_DE", "he_IL", LANG_JAPANESE, u"ja"},
      {"", "de_DE", "he_IL", LANG_GERMAN, u"de"},  // empty counts as unset
      {none, "C", "he_IL", LANG_ENGLISH, u"en"},
      {none, none, "DE_de", LANG_GERMAN, u"de"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    const std::string label = c.lcAll.value_or("-") + " " + c.lcMessages.value_or("-") + " " + c.lang.value_or("-");
    const LANGID id = GetUserDefaultLangID();
    // The region is not carried into the ID: en_GB gives English with the default sublanguage.
    EXPECT_EQ(id, MAKELANGID(c.primary, SUBLANG_DEFAULT)) << label;
    EXPECT_EQ(PRIMARYLANGID(id), c.primary) << label;
    char16_t iso[9] = {};
    // The count includes the NUL, so "fil" answers 4.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, iso, 9), static_cast<int>(c.iso.size() + 1));
    EXPECT_EQ(std::u16string(iso), c.iso) << label;
  }
}

TEST(Language, LocaleInfoBufferContract) {
  ScopedEnv env;
  env.Set("LC_ALL", "de_AT.UTF-8");
  char16_t iso[3] = {u'?', u'?', u'?'};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
  // "de" needs 3 units with its NUL; a buffer of 2 is refused with 0 instead of receiving a
  // truncated code.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, iso, 2), 0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x5A, iso, 3), 0);  // another item
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SISO639LANGNAME, iso, 3), 0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, iso, 3), 3);
  EXPECT_EQ(std::u16string(iso), u"de");
}

}  // namespace
