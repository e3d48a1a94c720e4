// SqliteQueryDefinition: a query over the tables of one SQLite geodatabase, made by the workspace
// (IWorkspaceTableAccess::CreateQueryDefinition) and filled by the caller: the tables ("A",
// "A, B", "A T1, B T2", "A AS T1"; names as OpenTable takes them), the sub-fields ("*", or
// expressions separated by commas: "X", "A.X", "T1.X", "COUNT(*)") and a where clause of the
// library's dialect that joins and filters them. Evaluate compiles the query and hands out a
// read-only cursor whose fields are named by the sub-field texts as given (so FindField matches
// them, ignoring case) and typed as their source columns are (an expression reads by its value).
// The definition holds its workspace. It is copied and compared through IDuplicable: a copy is a new
// definition over the same workspace with the same three texts (made by the definition itself, not
// through the class table: the class is not creatable, as a definition needs its workspace); two
// definitions are equal when they query the same workspace with the same texts, compared exactly.
// Used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "common/query_definition_texts.h"
#include "interfaces/workspace.h"
#include "sqlite/sql_statement.h"
#include "sqlite/sql_translator.h"
#include "sqlite/table_catalog.h"
#include "sqlite/sqlite_errors.h"
#include "wendle/duplicable_value.h"

class SqliteWorkspace;

// The class ID a query definition reports (IPersist) and its copies are checked against.
KES_CLSID(SqliteQueryDefinition, "59a8e080-d835-4119-a7ff-957b6a47c1a7");

class SqliteQueryDefinition final
    : public DuplicableValue<ComObject<IQueryDefinition, IDuplicable, IPersistStream, Via<IPersist, IPersistStream>>> {
 public:
  explicit SqliteQueryDefinition(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // A new, empty definition over `workspace`'s tables. S_OK; E_POINTER; E_OUTOFMEMORY (reported).
  static HRESULT Create(SqliteWorkspace* workspace, IQueryDefinition** query);

  // The texts as given (none is read before Evaluate). S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT Tables(BSTR* tables) override;
  HRESULT SetTables(BSTR tables) override;
  HRESULT SubFields(BSTR* subFields) override;
  HRESULT SetSubFields(BSTR subFields) override;
  HRESULT WhereClause(BSTR* whereClause) override;
  HRESULT SetWhereClause(BSTR whereClause) override;
  // kTableNotFound for a table that does not exist; kInvalidSql for texts that cannot be read or do
  // not make a query (with SQLite's reason); E_FAIL without tables.
  HRESULT Evaluate(IRowCursor** cursor) override;
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override;

  // IDuplicable (and IPersist) are DuplicableValue's but Duplicate, which makes the copy over this
  // definition's workspace: S_OK; E_POINTER; E_FAIL (*copy null).
  HRESULT Duplicate(IUnknown** copy) override;

  // IPersistStream: the three texts (the workspace is the definition's own: a definition is loaded
  // by the one that holds it, never made by class ID). Stream: version int16 (1), then sub-fields,
  // tables and where clause as texts (WriteString). IsDirty: S_OK (always worth saving). Load: a
  // version other than 1 is E_FAIL, a stream that ends early its read failure; either way the
  // texts stay as they were. GetSizeMax: the bytes Save writes. E_POINTER for null arguments.
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

  // The query compiled for reading: its statement, its columns' fields (named by the sub-field
  // texts), the number of tables it reads and the column of a table's object-ID field (-1: none).
  // With `oneObjectIdField` (set by the caller) only that column keeps the object-ID type, and only
  // over one table; every other object-ID column reads as an integer.
  struct CompiledQuery {
    bool oneObjectIdField = false;
    SqlStatement statement;
    std::shared_ptr<TableDefinition> columns;
    int tableCount = 0;
    int objectIdColumn = -1;
  };
  // The query with `condition` (a where clause of the library's dialect over the query's columns,
  // its ORDER BY taking the place of the query's; empty for none) and `restriction` (another, its
  // ORDER BY ignored) ANDed to its own where clause, compiled under the read-only authorizer. S_OK;
  // the failures of Evaluate, reported against `failingInterface`.
  HRESULT Compile(std::u16string_view condition, std::u16string_view restriction, const IID& failingInterface,
                  CompiledQuery* query) const;
  // Makes `column` (-1: none) the only column of the object-ID type: it takes that type, every other
  // object-ID column reads as an integer. The field list is not rebuilt.
  static void KeepOneObjectIdColumn(LONG column, TableDefinition* columns);
  // A read-only cursor over the rows of a compiled statement whose columns are `columns`, those of
  // them that pass the spatial side of `filter` (null, or no spatial filter: every row).
  HRESULT OpenRows(SqlStatement statement, std::shared_ptr<const TableDefinition> columns, IRowFilter* filter,
                   bool recycling, const IID& failingInterface, IRowCursor** cursor) const;
  // kInvalidSql (reported) when a sub-field or the where clause holds anything after a ";" (the
  // translation would drop it silently); else S_OK.
  HRESULT RefuseTrailingText(const IID& failingInterface) const;
  // The definition behind `object`, which reports this class's ID; null when it answers no
  // IQueryDefinition.
  static SqliteQueryDefinition* Behind(IUnknown* object) noexcept;
  SqliteWorkspace* Workspace() const noexcept { return workspace_; }

 protected:
  // DuplicableValue's hooks: the texts and the workspace taken over whole (E_OUTOFMEMORY leaves this
  // definition as it was), or compared.
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_SqliteQueryDefinition; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;

 private:
  // The FROM list: each table resolved as OpenTable resolves it, each alias quoted; the padded
  // columns of its tables added to `padded`; the number of tables.
  HRESULT FromList(std::u16string* from, PaddedColumns* padded, int* tableCount) const;
  // The select list and the name of each of its items.
  HRESULT SelectList(const PaddedColumns& padded, std::u16string* select, std::vector<std::u16string>* names) const;

  InterfacePtr<IWorkspace> workspaceReference_;  // keeps workspace_ alive
  SqliteWorkspace* workspace_ = nullptr;
  QueryDefinitionTexts texts_;
};
