// What the providers' ISqlNameRules answer alike: the SQL both speak the library's dialect in (the
// translators bring their own databases' spellings), and the splitting of qualified names into the
// BSTRs the interface hands out. Stateless.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ole/types.h"

// The codes of ISqlNameRules::FunctionName.
inline constexpr LONG kLowerFunction = 10;
inline constexpr LONG kUpperFunction = 14;

// The characters a name may not hold: anything but letters, digits and "_" among the printable
// ASCII characters.
inline constexpr std::u16string_view kInvalidNameCharacters = u" `~!@#$%^&*()-+=|\\{}[]:;\"'<>,.?/";

// The parts of `name` (common/sql_quoting.h NameParts) through `outs` (any may be null), the last
// part through the last: absent leading parts are empty. S_OK; E_INVALIDARG (reported against
// ISqlNameRules) for more parts than `outs`; E_OUTOFMEMORY, none handed out. Throws std::bad_alloc.
HRESULT HandOutNameParts(BSTR name, std::initializer_list<BSTR*> outs);
// 10 "LOWER", 14 "UPPER" (the translators write them as their databases mean them); S_FALSE with an
// empty text for any other code. E_POINTER; E_OUTOFMEMORY.
HRESULT HandOutFunctionName(LONG code, BSTR* name);
// 1 "%", 2 "_", 3 and 4 "\"" (the identifier delimiters), 5 and 6 empty, all S_OK; S_FALSE with an
// empty text for other codes. E_POINTER; E_OUTOFMEMORY.
HRESULT HandOutSpecialCharacter(LONG code, BSTR* text);
// `column` qualified by `qualifiedTable`: "table.column", the column alone for an empty table.
// E_POINTER; E_OUTOFMEMORY. Throws std::bad_alloc.
HRESULT HandOutColumnName(BSTR qualifiedTable, BSTR column, BSTR* name);
