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

#include <string>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "sqlite/sql_translator.h"
#include "sqlite/sqlite_errors.h"
#include "wendle/duplicable_value.h"

class SqliteWorkspace;

// The class ID a query definition reports (IPersist) and its copies are checked against.
KES_CLSID(SqliteQueryDefinition, "59a8e080-d835-4119-a7ff-957b6a47c1a7");

class SqliteQueryDefinition final : public DuplicableValue<ComObject<IQueryDefinition, IDuplicable, IPersist>> {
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

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 protected:
  // DuplicableValue's hooks: the texts and the workspace taken over whole (E_OUTOFMEMORY leaves this
  // definition as it was), or compared.
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_SqliteQueryDefinition; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;

 private:
  // The definition behind `object`, which reports this class's ID; null when it answers no
  // IQueryDefinition.
  static SqliteQueryDefinition* Behind(IUnknown* object) noexcept;

  // The FROM list: each table resolved as OpenTable resolves it, each alias quoted; the padded
  // columns of its tables added to `padded`.
  HRESULT FromList(std::u16string* from, PaddedColumns* padded) const;
  // The select list and the name of each of its items.
  HRESULT SelectList(const PaddedColumns& padded, std::u16string* select, std::vector<std::u16string>* names) const;

  InterfacePtr<IWorkspace> workspaceReference_;  // keeps workspace_ alive
  SqliteWorkspace* workspace_ = nullptr;
  std::u16string tables_;
  std::u16string subFields_;
  std::u16string whereClause_;
};
