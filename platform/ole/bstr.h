// BSTR: UTF-16 text preceded by its 32-bit length in bytes and followed by a NUL unit.
// Made by the SysAlloc* functions and freed by SysFreeString; strings handed out through an
// interface are new BSTRs that the receiver frees. A null BSTR reads as empty (length 0).
// Embedded NUL units are allowed: the length prefix, not the terminator, says where the text ends.
#pragma once

#include "ole/types.h"

// A copy of the NUL-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A BSTR of `units` UTF-16 units copied from `text` (uninitialised when `text` is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT units);
// A BSTR of `bytes` bytes copied from `bytes_in` (uninitialised when null); may hold an odd byte count.
BSTR SysAllocStringByteLen(const char* bytes_in, UINT bytes);
// Replaces *target with a copy of `text`, freeing the old one. FALSE when memory runs out (then *target is kept).
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
// As SysReAllocString with `units` units of `text` (zeroes when null). The old block is resized
// where the heap can; `text` may lie inside the old string.
BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT units);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// Length in UTF-16 units (bytes / 2); 0 for null.
UINT SysStringLen(BSTR text);
// Length in bytes; 0 for null.
UINT SysStringByteLen(BSTR text);
