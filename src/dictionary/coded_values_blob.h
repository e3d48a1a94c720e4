// The CodedValues blob of GDB_CodedDomains: the codes of a coded-value domain as stored bytes.
// EncodeCodedValues builds it from a domain when the dictionary writes the domain's row;
// DecodeCodedValues reads it back into a new domain when the workspace loads its domain cache.
// Stateless functions; the caller's thread.
//
// Layout, little-endian, packed: int32 code count n at 0; uint16 VARIANT type of every value at 4,
// chosen from the field type (0 VT_I2, 1 VT_I4, 2 VT_R4, 3 VT_R8, 4 VT_BSTR, 5 VT_R8: a date as its
// OLE Automation day number); then n entries, each the value (2, 4, 4 or 8 bytes, or a text) and
// the name (a text). A text is its UTF-8 bytes followed by one NUL byte; a wide text is stored up to
// its first NUL unit, as the C library's wide-to-multibyte conversion reads it. The reader also
// takes VT_DATE (8 bytes) as the value type.
#pragma once

#include <cstdint>

#include "interfaces/domains.h"
#include "ole/variant.h"

// The field type of a coded-value domain as the VARIANT type its blob stores values in; VT_EMPTY
// for a field type outside 0 to 5.
VARTYPE CodedValueStorageType(LONG fieldType) noexcept;

// The blob of the domain whose codes `codes` holds (its field type read through IAttributeDomain)
// into *buffer, a zero-filled block of exactly *size bytes from calloc that passes to the caller
// (free it with free(), or hand it to a MemoryBlobStream that owns it). Two passes: the first reads
// every code, converts its value (VariantChangeType, no flags; a string domain's value must be text
// already) and measures its texts, and only then is the block taken; the second writes, checking
// each item against the room the first pass measured. S_OK with the block. Otherwise *size is 0 and
// *buffer null, nothing allocated is left: E_POINTER for a null argument; E_FAIL for a domain
// without IAttributeDomain, a field type outside 0 to 5, a text holding an unpaired surrogate, or a
// code that reads differently in the second pass; S_FALSE for a value that does not convert to the
// blob's type (or a string domain's value that is not text); E_OUTOFMEMORY for a blob of 4 GiB or
// more or a failed allocation; the failure of reading the count, a value or a name.
HRESULT EncodeCodedValues(ICodedValueSet* codes, uint32_t* size, void** buffer) noexcept;

// Adds the codes of the blob `value` (a VT_UNKNOWN holding a MemoryBlobStream) to `codes`, in the
// blob's order, each value a VARIANT of the blob's value type. S_OK (also for a count of 0 or less:
// no code); E_FAIL for a value that is not such a blob, a value type other than VT_I2, VT_I4, VT_R4,
// VT_R8, VT_DATE and VT_BSTR, an entry or a text running past the end, or a text that is not valid
// UTF-8; the failure of AddCode (the codes added before it stay); E_OUTOFMEMORY.
HRESULT DecodeCodedValues(const VARIANT& value, ICodedValueSet* codes) noexcept;
