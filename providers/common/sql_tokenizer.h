// SqlTokenizer: splits SQL text into tokens the way SQLite's own scanner does (words, quoted
// identifiers in "", [] or ``, text literals, numbers, parameters, operators, white space and
// comments), so that the providers can translate the library's where clauses and rewrite the
// statements they are given without ever disagreeing with SQLite about where one token ends. Numbers
// also take the dialect's "D" exponent. A provider on another database rebuilds its SQL from these
// tokens (names re-quoted, literals re-escaped, comments dropped) and refuses the units its database
// would read otherwise, so that where this scanner and its database's differ, no text reaches the
// database unread. Stateless; each call works on its own text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class SqlTokenType {
  Space,             // white space
  Comment,           // -- to the end of the line, or /* ... */
  Word,              // keyword or bare identifier: letters, digits, "_", "$" and units above 0x7F
  QuotedIdentifier,  // "name", [name] or `name`
  Text,              // 'text'
  Number,            // 12, 1.5, .5, 1e3, 1D3, 0x1F
  Parameter,         // ?, ?1, :name, @name, $name
  Operator,          // ( ) , ; . + - * / % < > = & | ~ and the two- and three-unit forms
  Other,             // any other unit
};

struct SqlToken {
  SqlTokenType type;
  size_t start;
  size_t length;
};

// The tokens of `sql` in order. False when a quote or comment is not closed (*tokens then holds the
// tokens before it).
bool TokenizeSql(std::u16string_view sql, std::vector<SqlToken>* tokens);

// The content of a Text or QuotedIdentifier token: the units between the quotes, doubled closing
// quotes made single.
std::u16string UnquotedToken(std::u16string_view sql, const SqlToken& token);

// The index of the first token at or after `from` that is neither space nor comment; tokens.size()
// when there is none.
size_t SignificantToken(const std::vector<SqlToken>& tokens, size_t from);

// Whether `token` of `sql` is the word `word`, ignoring case.
bool IsSqlWord(std::u16string_view sql, const SqlToken& token, std::u16string_view word);

// The text of a Number token with the dialect's "D" exponent written "E", as databases read it.
std::u16string NumberTokenText(std::u16string_view number);
