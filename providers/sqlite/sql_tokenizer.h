// SqlTokenizer: splits SQL text into tokens the way SQLite's own scanner does (words, quoted
// identifiers in "", [] or ``, text literals, numbers, parameters, operators, white space and
// comments), so that the provider can translate the library's where clauses and rewrite the
// statements it is given without ever disagreeing with SQLite about where one token ends. Numbers
// also take the dialect's "D" exponent. Stateless; each call works on its own text.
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
