// What an attribute rule a class made says of itself (its IAttributeRuleSettings): for validator
// doubles that file and list the rules they are handed, and tests of the rules a class makes. Empty
// texts and -1 when it cannot tell.
#pragma once

#include <string>

#include "com/interface_ptr.h"
#include "interfaces/rules.h"
#include "ole/bstr.h"

namespace classes_test {

struct RuleSettings {
  std::u16string field, domain;
  LONG subtype = -1, id = -1;
};

inline RuleSettings SettingsOf(IValidationRule* rule) {
  RuleSettings settings;
  auto attribute = InterfacePtr<IAttributeRuleSettings>::ConstructQuery(rule);
  if (!attribute) return settings;
  auto take = [](BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
  };
  BSTR text = nullptr;
  if (attribute->FieldName(&text) == S_OK) settings.field = take(text);
  text = nullptr;
  if (attribute->DomainName(&text) == S_OK) settings.domain = take(text);
  attribute->SubtypeCode(&settings.subtype);
  attribute->ID(&settings.id);
  return settings;
}

}  // namespace classes_test
