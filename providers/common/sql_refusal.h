// How the providers' translators refuse SQL they will not hand to their database: kInvalidSql
// (0x80040207) reported against the failing interface with the reason and the text. Stateless.
#pragma once

#include <string_view>

#include "ole/guid.h"
#include "ole/hresult.h"

// The reason given for a statement, or a value bound to one, that holds an unpaired surrogate: the
// database's UTF-8 cannot carry it, and neither provider stores U+FFFD in its place.
inline constexpr std::u16string_view kUnpairedSurrogate = u"a text holds an unpaired surrogate";

// Reports kInvalidSql against `failingInterface` with "`reason`: `text`"; answers kInvalidSql.
HRESULT RefuseSql(const IID& failingInterface, std::u16string_view reason, std::u16string_view text);
