// The framework of the system-table row caches (system_table_caches.h holds the ten caches).
// SystemTableRowArray reads every row of one system table with one search of the provider's table
// and keeps a copy of each row's values (SystemTableRowCopy), so that the cache holds neither the
// provider's rows nor its table; QualifiedNameRowBase adds the hash of the rows' qualified names
// that the four name-keyed caches share. The workspace base makes a cache by kind, loads it at once
// through its SystemTableWorkspaceLink and holds it until it drops or replaces the kind. A cache
// holds no reference to its workspace: it reaches the workspace (to qualify a name, to refresh)
// through the link, which the workspace clears before it goes, so that caches never keep a
// workspace alive. Enumerators (SystemTableRowEnumerator, RelClassRowEnumerator) and the records
// of RelClassReference are snapshots that hold their own references: a Refresh or the end of the
// cache leaves them as they were. Caches report nothing through the error reporter; they answer
// codes. Not copyable. One thread (the workspace's apartment).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/array_enumerator.h"
#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// The way from a cache to the workspace it reads, without a reference: the workspace that owns
// caches makes one link to itself, hands it to every cache it loads and clears it before it goes.
// A cache that a caller still holds then answers E_FAIL where it would reach the workspace, instead
// of reaching one that is gone. Shared by the workspace and its caches (std::shared_ptr).
class SystemTableWorkspaceLink {
 public:
  explicit SystemTableWorkspaceLink(IUnknown* workspace) noexcept : workspace_(workspace) {}
  SystemTableWorkspaceLink(const SystemTableWorkspaceLink&) = delete;
  SystemTableWorkspaceLink& operator=(const SystemTableWorkspaceLink&) = delete;

  // The workspace, or null once cleared.
  IUnknown* Workspace() const noexcept { return workspace_; }
  void Clear() noexcept { workspace_ = nullptr; }

 private:
  IUnknown* workspace_;  // not referenced: the workspace owns the caches that use the link
};

class SystemTableRowArray : public ComObject<ISystemTableCache> {
 public:
  // ISystemTableCache. Refresh: releases every row and reads the table again through the link
  // (E_FAIL when the cache was never loaded or its workspace is gone); a failed reload leaves the
  // cache empty. EnumRows: a snapshot of every row; E_POINTER; *rows null first; E_FAIL when no
  // load opened the table.
  HRESULT Refresh() override;
  HRESULT EnumRows(IEnumSystemTableRow** rows) override;

  // Reads the cache's own table of the workspace `link` leads to, and keeps the link for later
  // look-ups and refreshes: asks the workspace's ISystemTableNaming to qualify the table's name,
  // opens it through IWorkspaceTableAccess, takes its field list and reads every row (one search,
  // no filter, no recycling), copying each row's values; the table and the provider's rows are
  // released before it returns. E_POINTER when the link leads nowhere or the workspace answers no
  // ISystemTableNaming or no IWorkspaceTableAccess; the failure of the qualification, the open, the
  // field list or the search; kFieldNotFound (0x80040653) for a column the cache binds that the
  // table lacks; the failure of a next-row call; E_OUTOFMEMORY. After a failure the cache holds no
  // row.
  HRESULT Load(std::shared_ptr<SystemTableWorkspaceLink> link);
  // Load through a link of its own to `workspace`, which no one clears: the caller keeps the
  // workspace alive while it uses the cache.
  HRESULT Load(IUnknown* workspace);

 protected:
  // A cache of system table `table` that binds the columns `columns` (constants of the schema, in
  // binding order); their positions are -1 until bound.
  SystemTableRowArray(BSTR table, std::span<const BSTR> columns);
  ~SystemTableRowArray() override;

  // Hooks of the load. BindColumns: the position of every own column in the search cursor, in
  // order; the first missing one answers kFieldNotFound at once. ResetColumns: the positions back
  // to -1 and the ID hash emptied. OnRowsLoaded: nothing here. Caches extend them.
  virtual HRESULT BindColumns(IRowCursor* cursor);
  virtual void ResetColumns();
  virtual HRESULT OnRowsLoaded() { return S_OK; }

  // The position of own column `index` (its place in the constructor's list); -1 while not bound.
  LONG Position(size_t index) const { return positions_[index]; }
  const BaseArray<IRowValues*>& Rows() const { return rows_; }
  // The workspace's ISystemTableNaming with a reference for the caller; empty before a load, once
  // the workspace is gone, or when it answers none.
  InterfacePtr<ISystemTableNaming> Naming() const;
  // Whether a load was tried (the cache has a link, its workspace gone or not).
  bool WasLoaded() const noexcept { return bool(link_); }

  // The ID hash (17 buckets) keyed by the integer at `position` of every row, the later of two
  // rows with one key kept; the row under `id`, or null.
  void BuildIDHash(LONG position);
  IRowValues* RowOfID(LONG id) const;

  // A snapshot enumerator of the rows whose value at `position` is VT_I4 and equal to `id` (a NULL
  // never matches; position -1 takes every row), with the table's field list. E_POINTER; *rows null first; the field list's
  // failure.
  HRESULT EnumRowsWhere(LONG position, LONG id, IEnumSystemTableRow** rows);

  // How values are taken from a row (each reads nothing when `out` is null):
  // ReadInteger, IntegerAt: the value as StoredInteger reads it (stored_number.h: VT_I4 as it is,
  // VT_I2 widened, anything else 0).
  static void ReadInteger(IRowValues* row, LONG position, LONG* out);
  static LONG IntegerAt(IRowValues* row, LONG position);
  // ReadIdOrNone: VT_I4 as it is, anything else -1.
  static void ReadIdOrNone(IRowValues* row, LONG position, LONG* out);
  // ReadTextOrNull: *out null first, then a VT_BSTR value's text (the caller frees it).
  static void ReadTextOrNull(IRowValues* row, LONG position, BSTR* out);
  // ReadTextIfText: a VT_BSTR value's text; any other value leaves *out unwritten.
  static void ReadTextIfText(IRowValues* row, LONG position, BSTR* out);
  // ReadAsStored: the row's value into the caller's (empty) VARIANT.
  static void ReadAsStored(IRowValues* row, LONG position, VARIANT* out);
  // ReadFlagNonZero: VARIANT_TRUE when the integer is not 0; ReadFlagOne: when it is exactly 1.
  static void ReadFlagNonZero(IRowValues* row, LONG position, VARIANT_BOOL* out);
  static void ReadFlagOne(IRowValues* row, LONG position, VARIANT_BOOL* out);
  // ReadDouble: the value as StoredDouble reads it (VT_R8 as it is, VT_R4 widened, anything else 0.0).
  static void ReadDouble(IRowValues* row, LONG position, double* out);

 private:
  HRESULT LoadRows();
  HRESULT FetchRows(IRowCursor* cursor, LONG fieldCount);
  void ReleaseRows();

  std::shared_ptr<SystemTableWorkspaceLink> link_;
  InterfacePtr<IFieldList> fields_;  // the table's field list, from the last load that opened it
  BaseArray<IRowValues*> rows_;  // SystemTableRowCopy objects, one reference each, in cursor order
  BSTR tableName_;               // a schema constant
  std::span<const BSTR> columns_;
  std::vector<LONG> positions_;
  IntHash<IRowValues*> idHash_{17};  // rows borrowed from rows_
};

// The base of the four name-keyed caches: a StringHash (17 buckets) of each row's qualified name
// (the provider's BuildQualifiedName of its database-name, owner and name columns; the empty text
// when that fails), exact keys, the later of two rows with one name keyed. Its look-ups walk the
// hash bucket by bucket, each chain in ascending hash order.
class QualifiedNameRowBase : public SystemTableRowArray {
 public:
  // The stored key equal (ignoring case) to `name` as QualifyDatasetName normalises it (a failure
  // normalises to the empty text): the first met in the walk. S_OK; S_FALSE when none; E_POINTER;
  // E_FAIL before a load. *stored is null unless S_OK.
  HRESULT ResolveStoredName(BSTR name, BSTR* stored);
  // The key of the first entry whose ID column holds `id` (read as ReadInteger). S_OK; S_FALSE when
  // none; E_POINTER; E_FAIL before a load.
  HRESULT GetNameByID(LONG id, BSTR* name);

 protected:
  // `idColumn`, `databaseColumn`, `ownerColumn`, `nameColumn`: the table's four name columns, bound
  // after the own `columns`.
  QualifiedNameRowBase(BSTR table, std::span<const BSTR> columns, BSTR idColumn, BSTR databaseColumn, BSTR ownerColumn,
                       BSTR nameColumn);
  ~QualifiedNameRowBase() override;

  // The own columns, then ID, DatabaseName, Owner and Name (kFieldNotFound at the first missing).
  HRESULT BindColumns(IRowCursor* cursor) override;
  // The own positions and ID hash reset, then the name hash emptied and its positions -1.
  void ResetColumns() override;
  // Builds the name hash: E_NOINTERFACE when the workspace answers no ISqlNameRules.
  HRESULT OnRowsLoaded() override { return BuildNameHash(); }
  HRESULT BuildNameHash();

  // The position of the ID column.
  LONG IdPosition() const { return namePositions_[0]; }
  // The row keyed by the stored name of `name` (borrowed): S_OK; E_FAIL when ResolveStoredName
  // answers S_FALSE; its failure.
  HRESULT RowOfName(BSTR name, IRowValues** row);
  // The first entry of the walk whose ID, converted to a 32-bit integer when not VT_I4 (an ID that
  // does not convert matches nothing), is `id`; null when none.
  const StringHash<IRowValues*>::Node* EntryOfConvertedID(LONG id) const;
  // The row under `stored`, a key as ResolveStoredName gives it (exact), or null.
  IRowValues* RowOfStoredName(BSTR stored) const;
  const StringHash<IRowValues*>& NameHash() const { return nameHash_; }

 private:
  BSTR nameColumns_[4];  // ID, DatabaseName, Owner, Name
  LONG namePositions_[4] = {-1, -1, -1, -1};
  StringHash<IRowValues*> nameHash_{17};  // rows borrowed from the row array
};

// A name-keyed cache answering `Interface`, whose first two operations are ResolveStoredName and
// GetNameByID.
template <class Interface>
class QualifiedNameCache : public ComObjectOn<QualifiedNameRowBase, Interface> {
 public:
  HRESULT ResolveStoredName(BSTR name, BSTR* stored) override {
    return QualifiedNameRowBase::ResolveStoredName(name, stored);
  }
  HRESULT GetNameByID(LONG id, BSTR* name) override { return QualifiedNameRowBase::GetNameByID(id, name); }

 protected:
  using ComObjectOn<QualifiedNameRowBase, Interface>::ComObjectOn;
};

// One cached row: a copy of every value a provider's row held when the cache read it, by field
// position, and the table's field list. Holds no table. Read-only: GetValue answers a copy (VT_EMPTY
// where the provider's row gave none; E_FAIL outside the fields), Fields the list, PutValue
// E_NOTIMPL.
class SystemTableRowCopy final : public ComObject<IRowValues> {
 public:
  // A copy of the first `fieldCount` values of `row` bound to `fields`, in *out (one reference).
  // S_OK; E_OUTOFMEMORY with *out null.
  static HRESULT Create(IRowValues* row, LONG fieldCount, IFieldList* fields, IRowValues** out) noexcept;

  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;

  // Made through Create (NewComObject); throws std::bad_alloc.
  SystemTableRowCopy(IRowValues* row, LONG fieldCount, IFieldList* fields);

 private:
  std::vector<Variant> values_;
  InterfacePtr<IFieldList> fields_;
};

// The enumerator of cached rows: a snapshot of rows (one reference each) and the table's field list.
class SystemTableRowEnumerator final : public ComObject<IEnumSystemTableRow> {
 public:
  // A new enumerator over `rows` (each gets a reference) with `fields`, in *out. S_OK; E_OUTOFMEMORY
  // with *out null.
  static HRESULT Create(const BaseArray<IRowValues*>& rows, IFieldList* fields, IEnumSystemTableRow** out) noexcept;

  // FindField: the field list's FindField, its answer. Next: E_POINTER; S_FALSE at the end with
  // *row untouched; else the row with a new reference, S_OK. Reset: back to the first row.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Next(IRowValues** row) override;
  HRESULT Reset() override;

  // Made through Create (NewComObject); throws the container template's exhaustion exception.
  SystemTableRowEnumerator(const BaseArray<IRowValues*>& rows, IFieldList* fields);

 private:
  ~SystemTableRowEnumerator() override;

  LONG position_ = 0;
  BaseArray<IRowValues*> rows_;
  InterfacePtr<IFieldList> fields_;
};

// One relationship class as the relationship-class cache lists it; never changes.
class RelClassReference final : public ComObject<IRelClassReference> {
 public:
  // A new record in *out (one reference). S_OK; E_OUTOFMEMORY.
  static HRESULT Create(BSTR name, LONG originClassId, LONG destClassId, IRelClassReference** out) noexcept;

  HRESULT GetName(BSTR* name) override;
  HRESULT GetOriginClassID(LONG* id) override;
  HRESULT GetDestClassID(LONG* id) override;

  // Made through Create (NewComObject); throws std::bad_alloc.
  RelClassReference(BSTR name, LONG originClassId, LONG destClassId);

 private:

  String name_;
  LONG originClassId_;
  LONG destClassId_;
};

// The enumerator of relationship-class records: a snapshot holding a reference to each.
using RelClassRowEnumerator = ArrayEnumerator<IEnumRelClassReference>;
