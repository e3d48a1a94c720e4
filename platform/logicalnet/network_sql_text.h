// NetworkDecimal: an integer as the decimal text the logical networks compose into their statements
// (only integers ever enter them). Pure.
#pragma once

#include <string>

#include "ole/types.h"

inline std::u16string NetworkDecimal(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}
