// PgQueryDefinition: a query over the tables of one PostgreSQL geodatabase, made by the workspace
// (IWorkspaceTableAccess::CreateQueryDefinition) and filled by the caller: the tables ("A",
// "A, B", "A T1, B T2", "A AS T1"; names as OpenTable takes them), the sub-fields ("*", or
// expressions separated by commas: "X", "A.X", "T1.X", "COUNT(*)") and a where clause of the
// library's dialect that joins and filters them (pg_sql_translator.h). Evaluate hands out a
// read-only cursor (PgCursor over a PgServerCursor, run bounded as a caller's query) whose fields
// are named by the sub-field texts as given (so FindField matches them, ignoring case).
// A sub-field that names a column ("X" of one table, or "A.X") is typed as that column is, which
// is known before the statement is written: a date column is read as its epoch seconds. Over
// several tables only the first object-ID column keeps that type; "*" is every field of each table
// in turn, named as its table names it. An expression reads by the value PostgreSQL gives it.
// Its texts, copies, comparison and stored form are common/query_definition_base.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/query_definition_base.h"
#include "common/spatial_test.h"
#include "common/stored_field.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"

class PgWorkspace;

// The class ID a query definition reports (IPersist) and its copies are checked against.
KES_CLSID(PgQueryDefinition, "ee53e83a-81d9-4d91-8a0d-60273fef782a");

class PgQueryDefinition final : public QueryDefinitionBase<PgQueryDefinition, PgWorkspace> {
 public:
  explicit PgQueryDefinition(IUnknown* outer) noexcept : QueryDefinitionBase(outer) {}

  // kTableNotFound for a table that does not exist; kInvalidSql for texts that cannot be read or do
  // not make a query (an unknown or ambiguous field, a clause the translator refuses, PostgreSQL's
  // reason) and for a sub-field or where clause with text after a ";"; E_FAIL without tables. All
  // reported.
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override;

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

  // A table of the FROM list: its definition and how the statement names it.
  struct Source {
    std::shared_ptr<const TableDefinition> table;
    std::u16string given;      // the alias, else the name as given
    std::u16string qualifier;  // the alias quoted, else the table as statements name it
  };
  // The query's tables as a query table keeps them between its searches: the FROM list and its
  // tables, read while the workspace's table definitions stood at `epoch` (0: nothing kept).
  struct Sources {
    uint64_t epoch = 0;
    std::u16string from;
    std::vector<Source> tables;
  };

  // The query compiled for reading: its SELECT (column 0 the field `idColumn` of the columns when
  // that is 0 or more, else a constant: the rows carry no object ID of their own; then one column per
  // field of `columns`), the number of tables it reads and the column of a table's object-ID field
  // (-1: none). Over several tables only the first object-ID column keeps that type; with
  // `oneObjectIdField` (set by the caller) it keeps it only over one table, every other object-ID
  // column reading as an integer. With `search` (set by the caller: a search geometry prepared over
  // the query's columns), the envelope column's GiST index of the table whose shape field that
  // column reads chooses the candidates (`indexed`; the envelope bound as `values`). With `kept`
  // (set by the caller), the tables are its own while the workspace's epoch stays, else read and
  // kept there (PgWorkspace::TableDefinitionsEpoch); without, read. `count` counts the SELECT's rows
  // (without its ORDER BY; the same values).
  struct CompiledQuery {
    bool oneObjectIdField = false;
    const SpatialTest* search = nullptr;
    Sources* kept = nullptr;
    std::u16string select;
    std::u16string count;
    std::vector<PgValue> values;
    std::shared_ptr<TableDefinition> columns;
    int tableCount = 0;
    LONG objectIdColumn = -1;
    bool indexed = false;
  };
  // The query with `condition` (a where clause of the library's dialect over the query's tables, its
  // ORDER BY taking the place of the query's; empty for none) and `restriction` (another, its ORDER
  // BY ignored) ANDed to its own where clause, compiled against the workspace's tables. S_OK; the
  // failures of Evaluate, reported against `failingInterface`.
  HRESULT Compile(std::u16string_view condition, std::u16string_view restriction, LONG idColumn,
                  const IID& failingInterface, CompiledQuery* query) const;
  // A read-only cursor over the rows of the compiled `query`, read as `columns`, those of them that
  // pass its search geometry (none: every row), run bounded as a caller's query, recycling its rows
  // or not, their shapes in `filter`'s output reference (null: as stored). S_OK; the failures,
  // reported against `failingInterface`.
  HRESULT OpenRows(const CompiledQuery& query, std::shared_ptr<const TableDefinition> columns, IRowFilter* filter,
                   const IID& failingInterface, IRowCursor** cursor, bool recycling = false) const;
  // The number of rows of the compiled `query` whose search geometry (if any) the index answers
  // alone (SpatialTest::NeedsRowTest), counted by the server, bounded. S_OK; the failure, reported.
  HRESULT CountRows(const CompiledQuery& query, const IID& failingInterface, LONG* count) const;

 protected:
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_PgQueryDefinition; }

 private:
  // The FROM list and its tables, each system table's definition as the workspace keeps it.
  HRESULT FromList(const IID& failingInterface, std::u16string* from, std::vector<Source>* sources) const;
  // The query's tables: `kept`'s while the workspace's epoch is the one it was read at, else read
  // into *read (and copied into `kept`, if any, when the workspace allows). S_OK with *sources;
  // FromList's failure.
  HRESULT ReadSources(Sources* kept, const IID& failingInterface, Sources* read, const Sources** sources) const;
  // Where a select item's column comes from: the source and its field's position (-1 both for an
  // expression).
  struct Origin {
    int source = -1;
    LONG field = -1;
  };
  // The select list's items, their columns' fields, named by the sub-field texts, and where each
  // comes from.
  HRESULT SelectList(const std::vector<Source>& sources, const IID& failingInterface,
                     std::vector<std::u16string>* items, std::vector<StoredField>* fields,
                     std::vector<Origin>* origins) const;
  // The select item of the sub-field of `text` made of the tokens `item`: a column of one of
  // `sources` read in its field's form, or an expression translated; where it comes from in
  // *origin. S_OK; kInvalidSql, reported.
  HRESULT SelectItem(const std::vector<Source>& sources, std::u16string_view text,
                     const std::vector<SqlToken>& item, const IID& failingInterface, std::u16string* select,
                     StoredField* field, Origin* origin) const;
};
