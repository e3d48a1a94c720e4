// The helpers a split shares between the features that split themselves (RowObject and the
// coverage arc): the transaction the whole split runs in, the empty line each piece starts from,
// and the undoing of a split that failed part-way.
#pragma once

#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/provider.h"
#include "wendle/object_set.h"

// The transaction of a split: started on the workspace of `table` unless one is open already (the
// caller's, which then decides the outcome). Abort undoes what the class wrote meanwhile.
class SplitTransaction {
 public:
  explicit SplitTransaction(IRowTable* table) noexcept;
  // The commit's answer; S_OK when this object did not start the transaction.
  HRESULT Commit() noexcept;
  // Rolls back the transaction this object started; nothing otherwise.
  void Abort() noexcept;

 private:
  InterfacePtr<IWorkspaceTransactions> transactions_;
  bool owned_ = false;
};

// A new empty polyline with the spatial reference and the awareness setting of `shape`; null with
// the failure in `hr`.
InterfacePtr<IImportedGeometry> NewPolylineLike(IImportedGeometry* shape, HRESULT& hr) noexcept;

// Undoes the stored part of a failed split of `row` (null: none): the relationships the pieces of
// `made` took from `records` taken back, the pieces deleted (IStoredRow::Delete) and the records
// related to `row` again; either set may be null. The results are not looked at; the caller aborts
// its SplitTransaction after this.
void UndoSplitPieces(IObjectSet* made, IObjectSet* records, IObjectRow* row) noexcept;

// Splits `line` (a polyline, changed: simplified, then cut at `point` projected onto it, as a new
// part) into the two lines of its parts before and from the new part, each new (NewPolylineLike).
// S_OK with both; S_FALSE when the point splits nothing (an end of the line); E_NOINTERFACE for a
// shape that is no polyline; the geometry's failure otherwise.
HRESULT SplitLineInTwo(IImportedGeometry* line, IPointCoords* point, InterfacePtr<IImportedGeometry> (&halves)[2]) noexcept;
