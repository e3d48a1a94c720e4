// SqliteQueryDefinition: a query over the tables of one SQLite geodatabase, made by the workspace
// (IWorkspaceTableAccess::CreateQueryDefinition) and filled by the caller: the tables ("A",
// "A, B", "A T1, B T2", "A AS T1"; names as OpenTable takes them), the sub-fields ("*", or
// expressions separated by commas: "X", "A.X", "T1.X", "COUNT(*)") and a where clause of the
// library's dialect that joins and filters them. Evaluate compiles the query and hands out a
// read-only cursor whose fields are named by the sub-field texts as given (so FindField matches
// them, ignoring case) and typed as their source columns are (an expression reads by its value).
// Its texts, copies, comparison and stored form are common/query_definition_base.h's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "common/query_definition_base.h"
#include "common/spatial_test.h"
#include "interfaces/workspace.h"
#include "sqlite/sql_statement.h"
#include "sqlite/sql_translator.h"
#include "sqlite/table_catalog.h"
#include "sqlite/sqlite_errors.h"

class SqliteWorkspace;

// The class ID a query definition reports (IPersist) and its copies are checked against.
KES_CLSID(SqliteQueryDefinition, "59a8e080-d835-4119-a7ff-957b6a47c1a7");

class SqliteQueryDefinition final : public QueryDefinitionBase<SqliteQueryDefinition, SqliteWorkspace> {
 public:
  explicit SqliteQueryDefinition(IUnknown* outer) noexcept : QueryDefinitionBase(outer) {}

  // Over several tables only the first object-ID column keeps that type (a field list holds one);
  // the others read as integers. kTableNotFound for a table that does not exist; kInvalidSql for
  // texts that cannot be read or do not make a query (with SQLite's reason) and for a sub-field or
  // where clause with text after a ";"; E_FAIL without tables.
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

  // The query compiled for reading: its statement, its columns' fields (named by the sub-field
  // texts), the number of tables it reads and the column of a table's object-ID field (-1: none).
  // With `oneObjectIdField` (set by the caller) only that column keeps the object-ID type, and only
  // over one table; every other object-ID column reads as an integer. With `search` (set by the
  // caller: a search geometry prepared over the query's columns), the R*Tree of the table whose
  // shape field that column reads chooses the candidates, on the rows of the FROM item the column
  // reads when the table stands twice (`indexed`; its envelope bound in the statement).
  // `countSql` counts the statement's rows (without its ORDER BY; the same parameters).
  struct CompiledQuery {
    bool oneObjectIdField = false;
    const SpatialTest* search = nullptr;
    SqlStatement statement;
    std::u16string countSql;
    std::shared_ptr<TableDefinition> columns;
    int tableCount = 0;
    int objectIdColumn = -1;
    bool indexed = false;
  };
  // The query with `condition` (a where clause of the library's dialect over the query's columns,
  // its ORDER BY taking the place of the query's; empty for none) and `restriction` (another, its
  // ORDER BY ignored) ANDed to its own where clause, compiled under the read-only authorizer. S_OK;
  // the failures of Evaluate, reported against `failingInterface`.
  HRESULT Compile(std::u16string_view condition, std::u16string_view restriction, const IID& failingInterface,
                  CompiledQuery* query) const;
  // A read-only cursor over the rows of a compiled query, read as `columns`, those of them that
  // pass its search geometry (none: every row) as `filter` asks.
  HRESULT OpenRows(CompiledQuery query, std::shared_ptr<const TableDefinition> columns, IRowFilter* filter,
                   bool recycling, const IID& failingInterface, IRowCursor** cursor) const;
  // The number of rows of a compiled query whose search geometry (if any) its R*Tree answers alone
  // (SpatialTest::NeedsRowTest), counted by SQLite. S_OK; the failure, reported.
  HRESULT CountRows(const CompiledQuery& query, const IID& failingInterface, LONG* count) const;

 protected:
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_SqliteQueryDefinition; }

 private:
  // A table of the FROM list: its stored name, how the statement names it and its definition.
  struct Source {
    std::u16string name;
    std::u16string qualifier;  // the alias quoted, else the name quoted
    std::u16string alias;      // empty for none
    std::shared_ptr<const TableDefinition> table;
  };
  // The FROM list: each table resolved as OpenTable resolves it, each alias quoted; the padded
  // columns of its tables added to `padded`; its tables.
  HRESULT FromList(std::u16string* from, PaddedColumns* padded, std::vector<Source>* sources) const;
  // The condition by which the R*Tree of the table that column `column` of `statement` reads the
  // shape field of chooses the rows (RowSearch::EnvelopeCondition, parameters 1 to 4), on the rows
  // of the source the column reads (SourceOfColumn); empty when that table has none or the source
  // cannot be told.
  static std::u16string IndexCondition(sqlite3_stmt* statement, int column, const std::vector<Source>& sources,
                                       const std::vector<std::u16string>& names);
  // The source of `sources` whose table `table` the column `column` of `statement` reads: the one
  // source of that table; of a table named twice (a self-join), the one the column's sub-field
  // (`names`, the sub-field texts; empty for "*") qualifies by its alias, or for "*" the one whose
  // block of the statement's columns holds it. Null when it cannot be told.
  static const Source* SourceOfColumn(sqlite3_stmt* statement, int column, std::u16string_view table,
                                      const std::vector<Source>& sources, const std::vector<std::u16string>& names);
  // The select list and the name of each of its items.
  HRESULT SelectList(const PaddedColumns& padded, std::u16string* select, std::vector<std::u16string>* names) const;
};
