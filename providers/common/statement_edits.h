// StatementEdits: the narrow rewrite of statements the library composes and hands to
// IWorkspace::ExecuteSQL, in forms some databases do not take: "UPDATE t T1 ..." and
// "DELETE FROM t T1 ..." (SQLite wants "AS" before the alias) and a qualified SET target
// ("SET T1.X = ...", which neither SQLite nor PostgreSQL takes). Each provider asks for the edits
// its database needs and applies them; the edits work on the statement's tokens
// (common/sql_tokenizer.h) and change nothing else. Stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/sql_tokenizer.h"

// Insert `text` at `at`, or drop [at, at + length), in the statement's text.
struct StatementEdit {
  size_t at;
  size_t length;
  std::u16string text;
};

// Where the table of an UPDATE or DELETE statement starts: the index of its first token; `*update`
// tells which. tokens.size() for any other statement.
size_t EditedTableToken(std::u16string_view sql, const std::vector<SqlToken>& tokens, bool* update);

// "AS" before the alias that follows the table name starting at tokens[table], if there is one.
void AliasEdit(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t table,
               std::vector<StatementEdit>* edits);

// The qualifiers of the SET targets of the UPDATE whose table starts at tokens[table].
void SetTargetEdits(std::u16string_view sql, const std::vector<SqlToken>& tokens, size_t table,
                    std::vector<StatementEdit>* edits);

// `sql` with `edits` (in text order) applied.
std::u16string ApplyStatementEdits(std::u16string_view sql, const std::vector<StatementEdit>& edits);
