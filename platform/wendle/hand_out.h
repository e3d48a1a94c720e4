// The out-parameter helpers of ole/hand_out.h with the String forms of this library: a String
// handed out as a BSTR, a BSTR argument read into a String. The library's and the provider's
// objects include this header for all of them. Stateless.
#pragma once

#include "ole/hand_out.h"
#include "wendle/string.h"

// HandOutText for a String: *out = a new BSTR holding `text` (embedded NULs kept). S_OK; E_POINTER;
// E_OUTOFMEMORY with *out null.
inline HRESULT HandOutText(const String& text, BSTR* out) noexcept { return HandOutText(text.View(), out); }

// The text of a BSTR received as an argument (a null BSTR reads as empty), embedded NULs kept.
// Throws std::bad_alloc.
inline String TextOf(BSTR text) { return String(text, LONG(SysStringLen(text))); }
