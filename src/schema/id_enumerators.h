// The walkers over the members of a selection: row cursors (IRowCursor, and IFeatureRowCursor over
// a feature class) that yield the selected rows, and ID enumerators (IObjectIdEnumerator) that
// yield the selected object IDs. The selection classes make them through the creating functions of
// selection_walkers.h and hand out one interface; nobody else creates them.
//
//   selection form                      row cursor                            ID enumerator
//   rows held in memory                 IdListCursor                          IdListEnumerator
//   IDs in the SelectedObjects table    StoredSelectionCursor (batches of     StoredSelectionIdEnumerator
//                                       40 IDs, or one ID set) or
//                                       SelectionSubqueryCursor (one query)
//
// Each walker holds its selection (so the selection outlives it) and calls back into it through
// IObjectIdSelection (Table) and ISelectionSetControl (RowAt, SelectionId, SelectedObjectsTable).
// The walkers over held rows walk the count of rows the selection held when they were made, reading
// each through RowAt as they go. A walker belongs to the thread that made it.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "schema/selection_walkers.h"
#include "schema/spatial_relation_filter.h"
#include "schema/table_cursor_base.h"

// What the three row cursors share: the selection and its table (TableCursorBase: the field
// lookup, the feature operations, IFeatureRowCursor only over a feature class).
class IdSetCursorBase : public TableCursorBase {
 protected:
  // Keeps `selection` and reads its table. S_OK; E_FAIL when the table cannot be had.
  HRESULT InitializeBase(IObjectIdSelection* selection);

  InterfacePtr<IObjectIdSelection> selection_;
};

// The rows a selection holds in memory. Only the spatial side of the filter is applied (the
// selections hand a filter with a where clause to the table instead): features whose shape lacks
// the filter's relation are passed over, and every shape handed out is projected, in place, into
// the filter's output spatial reference. An update cursor stores or deletes the row it handed out last.
class IdListCursor final : public IdSetCursorBase {
 public:
  // Walks the first `rowCount` held rows. S_OK; E_FAIL when the table cannot be had.
  HRESULT Initialize(IObjectIdSelection* selection, IRowFilter* filter, LONG rowCount, VARIANT_BOOL recycling,
                     VARIANT_BOOL update, VARIANT_BOOL classUpdate);

  // *row null first; S_OK with the next held row that passes the spatial test (a new reference),
  // S_FALSE after the last; E_FAIL when a held row cannot be had or its shape not projected.
  HRESULT NextRow(IStoredRow** row) override;
  // An update cursor: Store (whatever row is passed) or Delete of the row handed out last;
  // E_FAIL otherwise.
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;

 private:
  // Projects the feature's shape, when it has one, into the output spatial reference in place.
  // S_OK; E_FAIL when the shape cannot be read or projected.
  HRESULT ProjectShape(IFeatureRow* feature);

  SpatialRelationFilter relation_;
  LONG shapeField_ = -1;  // position of the feature class's shape field; -1 for a table
  InterfacePtr<ISelectionSetControl> control_;
  LONG rowCount_ = 0;
  LONG position_ = 0;
  InterfacePtr<IStoredRow> lastRow_;        // kept by an update cursor only
  VARIANT_BOOL recycling_ = VARIANT_FALSE;  // kept; the held rows are handed out themselves
  VARIANT_BOOL update_ = VARIANT_FALSE;
  VARIANT_BOOL classUpdate_ = VARIANT_FALSE;  // kept; held rows are stored through themselves
};

// What the two cursors over a stored selection share: the selection's SelectedObjects table and
// key, the cursor of the table's rows, and the way they are read and written.
class StoredCursorBase : public IdSetCursorBase {
 public:
  // An update cursor: the row cursor's UpdateRow or DeleteRow; E_FAIL otherwise.
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;

 protected:
  // InitializeBase, the three values, then the selection's store. S_OK; E_FAIL.
  HRESULT InitializeStored(IObjectIdSelection* selection, VARIANT_BOOL recycling, VARIANT_BOOL update,
                           VARIANT_BOOL classUpdate);
  // A cursor over the table's rows that `filter` selects: the update cursor of the class's row
  // input and output (update and class update), the table's update cursor (update), or its search.
  HRESULT OpenTableCursor(IRowFilter* filter, IRowCursor** cursor) const;

  InterfacePtr<IRowTable> idTable_;
  LONG selectionId_ = -1;
  InterfacePtr<IRowCursor> rowCursor_;
  VARIANT_BOOL recycling_ = VARIANT_FALSE;
  VARIANT_BOOL update_ = VARIANT_FALSE;
  VARIANT_BOOL classUpdate_ = VARIANT_FALSE;
};

// The rows of a stored selection, read from the table in batches: the IDs come from the selection's
// rows of SelectedObjects, 40 at a time, each batch one query of the table (an IN list with the
// caller's filter, or GetRows of the IDs where the workspace asks for it and the filter restricts
// nothing). When the table honours ID-set filters, all IDs go into one FIDSet and one query.
class StoredSelectionCursor final : public StoredCursorBase {
 public:
  // Opens the ID cursor and the first batch. S_OK; E_FAIL when the selection's store, the ID
  // cursor or the first batch cannot be had, or an update cursor would have to use GetRows.
  HRESULT Initialize(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                     VARIANT_BOOL classUpdate);

  // *row null first; S_OK with the next row, S_FALSE after the last batch; E_FAIL when a batch
  // cannot be read; the table cursor's failure.
  HRESULT NextRow(IStoredRow** row) override;

 private:
  static constexpr LONG kBatchSize = 40;

  // The next IDs: into the ID set (all of them) or the buffer (up to 40). The ID cursor's last
  // answer: S_OK when the buffer filled, S_FALSE at the end; E_FAIL when the IDs cannot be read.
  HRESULT ReadIdBatch();
  // A copy of the caller's filter restricted to the current IDs. S_OK; E_FAIL.
  HRESULT MakeBatchFilter(IRowFilter** filter);
  // Replaces the batch cursor by one over the current IDs. S_OK; E_FAIL.
  HRESULT OpenBatchCursor();

  InterfacePtr<IRowCursor> idCursor_;
  LONG idColumn_ = -1;
  bool exhausted_ = false;
  bool fetchByIdArray_ = false;
  std::vector<LONG> idBuffer_;  // the current batch; unused with an ID set
  LONG idCount_ = -1;
  InterfacePtr<IObjectIdSet> idSet_;
  InterfacePtr<IRowFilter> filter_;
};

// The rows of a stored selection in one query: the caller's filter with a sub-query on the
// selection's rows of SelectedObjects (the table and the store share a workspace).
class SelectionSubqueryCursor final : public StoredCursorBase {
 public:
  // Opens the query. S_OK; E_FAIL when the store or the query cannot be had.
  HRESULT Initialize(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                     VARIANT_BOOL classUpdate);

  // The query cursor's.
  HRESULT NextRow(IStoredRow** row) override;
};

// The object IDs of the rows a selection holds in memory, in their order.
class IdListEnumerator final : public ComObject<IObjectIdEnumerator> {
 public:
  IdListEnumerator() : ComObjectOn(nullptr) {}
  // Walks the first `rowCount` held rows. S_OK; E_FAIL when the table's object-ID field cannot be had.
  HRESULT Initialize(IObjectIdSelection* selection, LONG rowCount);

  // -1 first; S_OK with the next row's ID; S_FALSE after `rowCount` rows; E_FAIL when the row or
  // its ID cannot be had. E_POINTER.
  HRESULT Next(LONG* id) override;
  // Back to the first row. S_OK.
  HRESULT Reset() override;

 private:
  InterfacePtr<IObjectIdSelection> selection_;
  InterfacePtr<ISelectionSetControl> control_;
  LONG oidField_ = -1;
  LONG rowCount_ = 0;
  LONG position_ = 0;
};

// The object IDs of a stored selection, as SelectedObjects gives them.
class StoredSelectionIdEnumerator final : public ComObject<IObjectIdEnumerator> {
 public:
  StoredSelectionIdEnumerator() : ComObjectOn(nullptr) {}
  // Opens the walk. S_OK; E_FAIL when the store or its IDs cannot be had.
  HRESULT Initialize(IObjectIdSelection* selection);

  // -1 first; S_OK with the next ID; S_FALSE at the end; E_FAIL when the IDs cannot be read.
  // E_POINTER.
  HRESULT Next(LONG* id) override;
  // Queries SelectedObjects again; the walk starts over. S_OK; E_FAIL (no walk then).
  HRESULT Reset() override;

 private:
  InterfacePtr<IObjectIdSelection> selection_;
  InterfacePtr<IRowTable> idTable_;
  LONG selectionId_ = -1;
  InterfacePtr<IRowCursor> idCursor_;
  LONG idColumn_ = -1;
};
