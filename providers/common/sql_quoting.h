// The providers' one way of putting a name into SQL: in double quotes, with every double quote
// doubled inside (SQLite and PostgreSQL quote alike), and of reading a qualified name back into its
// parts. Every statement a provider composes quotes the names it was given here; values are bound as parameters (the where-clause
// translator re-writes the caller's own literals with the library's SqlTextLiteral). Stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `name` as one quoted SQL identifier: "name" with every " doubled. A name holding NUL is cut there,
// as SQLite would cut it (PostgreSQL takes no NUL in a name).
std::u16string QuoteIdentifier(std::u16string_view name);
// The parts of a qualified name ("a.b", "\"a.b\".c"): split at the dots outside double quotes,
// each part without its quotes (a doubled quote inside stands for one).
std::vector<std::u16string> NameParts(std::u16string_view name);
// Whether `part` is one identifier in double quotes ("a", "a.b", "a""b"; not "a"."b").
bool IsQuotedIdentifier(std::u16string_view part);
// One part as a qualified name writes it, so that NameParts gives it back: in double quotes
// (QuoteIdentifier) when it holds a "." or a double quote, unless it is one quoted identifier already.
std::u16string QualifiedNamePart(std::u16string_view part);
// database.owner.table from the parts (QualifiedNamePart each): all three when there is a database
// part (an empty owner then stays an empty part), owner.table when there is an owner, else the table.
std::u16string ComposeQualifiedName(std::u16string_view database, std::u16string_view owner,
                                    std::u16string_view table);
