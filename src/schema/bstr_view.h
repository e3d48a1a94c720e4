// ViewOf: a BSTR read in place as a view of its whole length (embedded NULs kept; a null BSTR
// reads as empty), for the schema objects that compare the texts their getters hand back.
#pragma once

#include <string_view>

#include "ole/bstr.h"

inline std::u16string_view ViewOf(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
