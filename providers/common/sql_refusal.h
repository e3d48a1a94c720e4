// How the providers' translators refuse SQL they will not hand to their database: kInvalidSql
// (0x80040207) reported against the failing interface with the reason and the text. Stateless.
#pragma once

#include <string_view>

#include "ole/guid.h"
#include "ole/hresult.h"

// Reports kInvalidSql against `failingInterface` with "`reason`: `text`"; answers kInvalidSql.
HRESULT RefuseSql(const IID& failingInterface, std::u16string_view reason, std::u16string_view text);
