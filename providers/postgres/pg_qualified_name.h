// PgQualifiedName: a dataset's or table's name as the PostgreSQL provider qualifies it,
// database.owner.table, read by the parts' rules of common/sql_quoting.h (dots outside double
// quotes; a name without such a dot is the table as given, or the content of one quoted
// identifier). The owner is a schema: a geodatabase's tables live in the schema the connection
// reaches first (PgConnection::Schema), which the provider makes for the connected role, so that
// the owner of what a user creates is that user, as the library means an owner. Qualified:
// - an absent owner, or one naming the connection's schema in any case, is that schema as the
//   server names it; but a system table's or the provider's catalog's name without an owner
//   (GDB_, kes_) is of the dictionary's schema (PgConnection::DictionarySchema) once it is known;
// - a database part naming the connected database (ignoring case) is left out, since the connection
//   reaches that database only and PostgreSQL folds a database part like any bare name; a part
//   naming another database stays, naming a table the connection cannot reach.
// So "Parcels", "kestrum.Parcels" and "<database>.KESTRUM.Parcels" are one name, "kestrum.Parcels"
// for the role kestrum. Stateless beyond its parts.
#pragma once

#include <string>
#include <string_view>

#include "ole/hresult.h"

class PgConnection;

struct PgQualifiedName {
  std::u16string database;  // empty: the connected database
  std::u16string owner;     // the connection's schema (see above), or another owner as given
  std::u16string table;     // as given
  std::u16string schema;    // the schema PostgreSQL's catalog names (see Qualify)

  // `name` qualified for `connection` into *qualified. The schema is the connection's own for its
  // owner, else the owner as the provider stores names (PgStoredName). S_OK; E_INVALIDARG for more
  // than three parts, an empty table part, a name holding NUL or a part PostgreSQL does not keep
  // whole (IsKeptPgName). Throws std::bad_alloc.
  static HRESULT Qualify(const PgConnection& connection, std::u16string_view name, PgQualifiedName* qualified);

  // Whether the name is of the connected database.
  bool Reachable() const noexcept { return database.empty(); }
  // Whether the workspace names the table by its table part alone: a table of the connection's own
  // schema when that schema holds the dictionary too (the geodatabase's owner's, whose records keep
  // no owner) or no dictionary is known yet. Another schema's table goes by owner.table, also for
  // its own role, so that its dictionary records and their look-ups carry its owner.
  bool NamedByTable(const PgConnection& connection) const;
  // The name as the workspace names the table: the table part (NamedByTable) or Text().
  std::u16string DatasetName(const PgConnection& connection) const;
  // The name written again (common/sql_quoting.h ComposeQualifiedName): owner.table, or
  // database.owner.table for another database.
  std::u16string Text() const;
};

// The table `name` (bare or qualified) as a statement names it: "schema".table (the schema as
// PgQualifiedName gives it, the table under QuotePgName), the database part first for a name of
// another database (which the server refuses); QuotePgName(name) for a name of more than three
// parts. Throws std::bad_alloc.
std::u16string PgSqlTableName(const PgConnection& connection, std::u16string_view name);
