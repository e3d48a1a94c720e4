// EditCursorBase: what the cursors an edit session hands out share (the sub-query and merge search
// cursors, the insert and update cursors). A concrete cursor derives from it, runs InitBase first in
// its own construction step and fills NextRow, UpdateRow, DeleteRow and InsertRow; the base answers
// FindField and Fields from the base class (a cursor always reports the class's full field list,
// whatever its filter's sub-fields), Flush with S_FALSE, and IFeatureRowCursor through
// FeatureCursorOps, only while the concrete cursor's feature flag is set.
//
// The cursor holds the session (so that the session outlives its cursors), the base class (the
// class being edited: IRowTable, IDataset, IClassRowIO, IObjectClassSchema, IGeometryClass for
// feature classes), the session's delta table (null while the session has none) and a filter (the
// caller's, or a new QueryFilter; never changed by the base). Base rows are read through the
// class's own row access (IClassRowIO), never its IRowTable, which leads back to the session while
// editing. The helpers below compose the where clauses every edit cursor joins to its filter; names
// go through the provider's quoting (SqlNameQuoter). Not copyable; one thread.
#pragma once

#include <string_view>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/editing.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"
#include "schema/flat_id_set.h"
#include "wendle/string.h"
class EditRowOrder;
class EditedIdList;
struct IClassRowIO;

// The search modes of the session's search cursors. Any other value reads as kEditSearchAll.
inline constexpr LONG kEditSearchAll = 1;       // every row as edited
inline constexpr LONG kEditSearchUnedited = 2;  // base rows the session has not edited
inline constexpr LONG kEditSearchEdited = 3;    // the current state of edited rows (delta rows not deleted)
inline constexpr LONG kEditSearchInserted = 4;  // rows created in the session (delta rows new, not deleted)

// Opens the session's search cursor over `baseClass` as edited in `session`: in the file variant the
// merge search cursor (edit_merge_search_cursor.h), which reads the session's set of edited IDs
// `editedIds` (borrowed, may be null; it must outlive the cursor), else the sub-query search cursor
// (edit_subquery_search_cursor.h), which takes a full search's edited IDs from the session's
// `deltaIds` (borrowed while it opens; may be null: read by the cursor). `deltaTable` is null while
// the session has none; `filter` may be null. S_OK with the cursor's IRowCursor in *cursor;
// E_POINTER; the construction's failure (E_FAIL; E_ACCESSDENIED for a search the database refuses
// for want of rights) with *cursor null.
HRESULT OpenEditSearchCursor(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                             IRowFilter* filter, VARIANT_BOOL recycling, LONG mode, bool fileVariant,
                             const FlatIdSet* editedIds, EditedIdList* deltaIds, IRowCursor** cursor) noexcept;

class EditCursorBase : public FeatureCursorOps<EditCursorBase, ComObject<IRowCursor, IFeatureRowCursor>> {
 public:
  EditCursorBase(const EditCursorBase&) = delete;
  EditCursorBase& operator=(const EditCursorBase&) = delete;

  // The base class's answers (IRowTable::FindField, Fields).
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // S_FALSE: an edit cursor buffers nothing unless it says so.
  HRESULT Flush() override;

  // The search mode `mode` stands for (kEditSearchAll for a value outside 1..4).
  static LONG NormalMode(LONG mode) noexcept;
  // The condition the delta rows of `mode` meet: "DELTA_ISDELETED <> 1", in mode 4
  // "DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1".
  static const OLECHAR* DeltaCondition(LONG mode) noexcept;
  // `condition` joined to the where clause `clause`: " ( clause ) AND ( condition ) " when the
  // clause holds a condition, else `condition` alone; the clause's ORDER BY tail (ScanWhereOrderBy)
  // follows the joined condition. Throws std::bad_alloc.
  static String JoinedWhereClause(std::u16string_view clause, std::u16string_view condition);
  // `clause` with the qualifier of every qualified column name dropped ("T.NAME = 'T.NAME'" gives
  // "NAME = 'T.NAME'"), the rest of the text as it was; a clause the where-clause parser does not
  // read comes back unchanged. Throws std::bad_alloc.
  static String WithoutQualifiers(std::u16string_view clause);

 protected:
  EditCursorBase() : FeatureCursorOps(nullptr) {}
  ~EditCursorBase() override;

  // Base construction: holds `session`, `baseClass` and `deltaTable` (each may be null), the filter
  // (a new QueryFilter when `filter` is null) and the recycling flag, and reads the system-table flag
  // of the base class's workspace. S_OK; E_FAIL when the class answers no IDataset or its workspace
  // or flag cannot be read, or the QueryFilter cannot be made.
  HRESULT InitBase(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, IRowFilter* filter,
                   VARIANT_BOOL recycling) noexcept;

  // The clause that leaves out the base rows the delta table holds:
  //   <base>.<oid> NOT IN ( SELECT <oid> FROM <delta> )
  // (with a trailing blank), the base class's and the delta table's dataset names (each part of an
  // owner-qualified name) and the object-ID field name trimmed and delimited by the provider's
  // quoting. S_OK; E_FAIL without a delta table or when a name cannot be read; E_OUTOFMEMORY.
  HRESULT ExclusionClause(String* clause) const noexcept;
  // A copy of the filter with ExclusionClause joined to its where clause (JoinedWhereClause). S_OK;
  // E_FAIL (*filter null).
  HRESULT FilterWithExclusion(InterfacePtr<IRowFilter>& filter) const noexcept;
  // The filter of a read of the delta table in `mode`: a copy of the filter (a new QueryFilter when
  // the cursor has none to copy), its where clause without qualifiers (WithoutQualifiers) joined
  // with DeltaCondition(mode), its sub-fields "DELTA_ID, DELTA_ISNEW, DELTA_ISDELETED, " followed by
  // the filter's when they name fields, else "*". S_OK; E_FAIL.
  HRESULT DeltaFilter(LONG mode, InterfacePtr<IRowFilter>& filter) const noexcept;
  // Whether a search in `mode` must merge its two phases: a search of every row (mode 1) with a
  // delta table whose where clause ends in ORDER BY (read into `order` then; other searches read
  // one phase, which the database sorts alone). S_OK with *merging set; EditRowOrder::Read's
  // failures.
  HRESULT ReadMergeOrder(LONG mode, EditRowOrder& order, bool* merging) const noexcept;
  // The row access of `table` (the base class or the delta table). S_OK; E_FAIL when it answers none.
  static HRESULT RowIOOf(IRowTable* table, InterfacePtr<IClassRowIO>& rowIO) noexcept;
  // Notes the base row *row handed out, when there is a delta table: a caller that stores it during
  // the walk puts it into the delta table, where the delta phase would find it a second time
  // (HandedOutByBase). S_OK; else the failure (E_OUTOFMEMORY, the row's OID failure) with *row
  // released and null.
  HRESULT NoteBaseRow(IStoredRow** row) noexcept;
  // Whether `row` (a delta row as a row of the class) is one the base phase handed out already.
  bool HandedOutByBase(IStoredRow* row) const noexcept;

  InterfacePtr<IDeltaEditSession> session_;
  InterfacePtr<IRowTable> baseClass_;
  InterfacePtr<IRowTable> deltaTable_;  // null while the session has no delta table
  InterfacePtr<IRowFilter> filter_;     // never null after InitBase
  VARIANT_BOOL recycling_ = VARIANT_FALSE;
  LONG featureFlag_ = 0;                            // set by the concrete cursor: IFeatureRowCursor answered
  VARIANT_BOOL skipsSystemTables_ = VARIANT_FALSE;  // the base workspace keeps no system tables

 private:
  FlatIdSet baseIdsHandedOut_;  // NoteBaseRow's object IDs
  friend FeatureCursorOps;
  bool HasShapeField() const noexcept { return featureFlag_ != 0; }
};
