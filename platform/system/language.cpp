/*
 * Derives the user's language from the locale variables and answers it as a Windows ID or as a
 * letter code. Both public calls go through LanguageCode, which picks the variable, cuts out the
 * language part, checks it and replaces withdrawn codes. An empty result becomes English in each
 * caller, so the two answers agree. For example, "de_DE.UTF-8" gives "de", primary ID 0x07 and the
 * language ID 0x0407.
 */
#include "system/language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct Language {
  // Must be lower case: the lookup compares it exactly with the lowered code.
  std::string_view code;
  LANGID primary;
};

// ISO-639 codes and their Windows primary language IDs. Several codes share one ID where Windows
// counts them as one language (Norwegian; Croatian, Serbian and Bosnian).
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F},
    {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"mt", 0x3A}, {"ga", 0x3C}, {"ms", 0x3E},
    {"kk", 0x3F}, {"sw", 0x41}, {"uz", 0x43}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47}, {"ta", 0x49},
    {"te", 0x4A}, {"kn", 0x4B}, {"ml", 0x4C}, {"mr", 0x4E}, {"mn", 0x50}, {"cy", 0x52}, {"km", 0x53},
    {"gl", 0x56},
};

// Withdrawn codes that locale names still use.
constexpr std::pair<std::string_view, std::string_view> kOldCodes[] = {{"iw", "he"}, {"in", "id"}, {"ji", "yi"}};

std::string_view LocaleVariable() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable is passed over like an unset one. The view points into the environment, so
    // it must be used before that changes.
    if (value && *value) return value;
  }
  return {};
}

// The lower-case language code of the locale name; empty for C, POSIX, none or anything that is not
// two or three letters.
std::string LanguageCode() {
  const std::string_view name = LocaleVariable();
  // Without a separator the whole name is taken. "C" and "POSIX" then fail the length test below,
  // as does the "C" cut from "C.UTF-8".
  std::string code(name.substr(0, name.find_first_of("_.@")));
  if (code.size() < 2 || code.size() > 3) return {};
  for (char& c : code) {
    // The cast matters because isalpha is undefined for a negative char.
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto& [old, current] : kOldCodes) {
    if (code == old) return std::string(current);
  }
  return code;
}

}  // namespace

LANGID GetUserDefaultLangID() {
  const std::string code = LanguageCode();
  if (code.empty()) return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
  const auto it = std::find_if(std::begin(kLanguages), std::end(kLanguages), [&](auto& l) { return l.code == code; });
  // A well-formed code missing from the table, such as "yi", gives 0x0400: the neutral primary ID
  // with the default sublanguage. GetLocaleInfoW still answers the code itself.
  return MAKELANGID(it == std::end(kLanguages) ? LANG_NEUTRAL : it->primary, SUBLANG_DEFAULT);
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int units) {
  if (locale != LOCALE_USER_DEFAULT || type != LOCALE_SISO639LANGNAME || units < 0) return 0;
  std::string code = LanguageCode();
  if (code.empty()) code = "en";
  // "de" needs 3 units with its NUL, so a buffer of 2 gets 0 and no text.
  const int needed = static_cast<int>(code.size()) + 1;
  if (units == 0) return needed;
  if (!buffer || units < needed) return 0;
  std::copy(code.begin(), code.end(), buffer);
  buffer[code.size()] = u'\0';
  return needed;
}
