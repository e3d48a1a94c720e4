#include "postgres/pg_qualified_name.h"

#include <vector>

#include "common/sql_quoting.h"
#include "common/system_table_fields.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_sql_translator.h"
#include "system/text.h"

HRESULT PgQualifiedName::Qualify(const PgConnection& connection, std::u16string_view name,
                                 PgQualifiedName* qualified) {
  // PostgreSQL keeps no name holding NUL: such a name reaches no table.
  if (name.find(u'\0') != std::u16string_view::npos) return E_INVALIDARG;
  std::vector<std::u16string> parts = NameParts(name);
  // A name of one part is the table as given, unless it is one quoted identifier.
  if (parts.size() == 1 && !IsQuotedIdentifier(name)) parts[0] = name;
  if (parts.size() > 3 || parts.back().empty()) return E_INVALIDARG;
  // A part longer than PostgreSQL keeps would reach the table or schema its first 63 bytes name.
  for (const std::u16string& part : parts)
    if (!part.empty() && (!IsKeptPgName(part) || !IsKeptPgName(PgStoredName(part)))) return E_INVALIDARG;
  parts.insert(parts.begin(), 3 - parts.size(), std::u16string());
  PgQualifiedName made;
  if (CompareNoCase(parts[0], connection.Database()) != 0) made.database = std::move(parts[0]);
  // A system or catalog table named bare is the geodatabase's, in the dictionary's schema, whoever
  // is connected; another bare name is of the schema bare names reach.
  const std::u16string& reached =
      parts[1].empty() && !connection.DictionarySchema().empty() &&
              (IsSystemTableName(parts[2]) || PgStoredName(parts[2]).starts_with(u"kes_"))
          ? connection.DictionarySchema()
          : connection.Schema();
  const bool own = parts[1].empty() || CompareNoCase(parts[1], reached) == 0;
  made.owner = own ? reached : std::move(parts[1]);
  made.schema = own ? reached : PgStoredName(made.owner);
  made.table = std::move(parts[2]);
  *qualified = std::move(made);
  return S_OK;
}

std::u16string PgQualifiedName::Text() const { return ComposeQualifiedName(database, owner, table); }

bool PgQualifiedName::NamedByTable(const PgConnection& connection) const {
  const std::u16string& dictionary = connection.DictionarySchema();
  return Reachable() && schema == connection.Schema() && (dictionary.empty() || schema == dictionary);
}

std::u16string PgQualifiedName::DatasetName(const PgConnection& connection) const {
  return NamedByTable(connection) ? ComposeQualifiedName(u"", u"", table) : Text();
}

std::u16string PgSqlTableName(const PgConnection& connection, std::u16string_view name) {
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, name, &qualified))) return QuotePgName(name);
  std::u16string sql = qualified.Reachable() ? u"" : QuoteIdentifier(qualified.database) + u".";
  if (!qualified.schema.empty()) sql += QuoteIdentifier(qualified.schema) + u".";
  return sql + QuotePgName(qualified.table);
}
