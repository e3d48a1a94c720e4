// NotANumber and PositiveInfinity: the two double constants of the library. Constant data.
#pragma once

#include <bit>

// The mark of a double member that has no value yet (a quiet NaN with a payload of 1).
inline constexpr double NotANumber = std::bit_cast<double>(0x7FF8000000000001ull);
inline constexpr double PositiveInfinity = std::bit_cast<double>(0x7FF0000000000000ull);
