// BstrText: the text of a BSTR as its length prefix says, embedded NULs kept; empty for null.
#pragma once

#include <string>

#include "ole/bstr.h"

inline std::u16string BstrText(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }
