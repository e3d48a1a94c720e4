// FieldsByName: where the values of a row or buffer go among the fields of a table or cursor as it
// is now: each to the field of its own field's name (the row's IRowValues::Fields; names compared
// ignoring case, as a table's are distinct so), whatever the row was made for: the table before a
// field was added or deleted, another table, a caller's own buffer. The one way the classes and the
// providers' cursors, rows and writes by filter map values to fields by name; a row whose field list
// is the target's own is mapped position for position without reading a name. It keeps the mapping
// of the last pair of lists it read by (holding both), so that reading many rows of one layout names
// each field once: one is made for each write, or kept by a reader whose target list a change of the
// table replaces rather than edits (the providers' cursors). Used by one thread at a time.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/variant.h"

class FieldsByName {
 public:
  // `row`'s values at its own field positions `positions` (null: every field) as cells of `target`:
  // *cells one per field of `target`, VT_EMPTY where the row gives none; *columns (when given) the
  // target's positions that took a value, in the order read. A value whose field `target` lacks is
  // dropped or refused (CheckDropped). S_OK; kFieldNotFound (naming the field); the failure of
  // reading the lists or the row's values; all reported against `failingInterface`. Throws
  // std::bad_alloc (the outputs then partly written).
  HRESULT Read(IRowValues* row, const std::vector<LONG>* positions, IFieldList* target, const IID& failingInterface,
               std::vector<Variant>* cells, std::vector<LONG>* columns = nullptr);

  // The mapping of `own` (a row's field list) into `target`, kept when both are those of the last
  // call. S_OK; the lists' failure (not reported). Throws std::bad_alloc.
  HRESULT Follow(IFieldList* own, IFieldList* target);
  // The position in the followed target of the followed own field `position`; -1 for none.
  LONG Column(LONG position) const noexcept;
  // The one rule for a value of `row`'s own field `position` (of the followed list) that the target
  // lacks: S_OK, the value dropped, when the row did not change it (IValueChangeInfo says so) or it
  // holds nothing: VT_EMPTY, NULL, or its field's default value, which a new row holds without having
  // been given it. Else kFieldNotFound naming the field, reported against `failingInterface`.
  HRESULT CheckDropped(IRowValues* row, LONG position, const Variant& value, const IID& failingInterface) const;

 private:
  InterfacePtr<IFieldList> own_;
  InterfacePtr<IFieldList> target_;
  LONG targetCount_ = 0;
  std::vector<LONG> columns_;  // for each field of own_, its position in target_; -1 for none
};

// Writes `buffer`'s values into each row `cursor` (an update cursor) hands out, by their fields'
// names among the cursor's fields, which its rows carry (FieldsByName::Read, once before the first
// row): an EMPTY value (not set in the buffer), a field the rows do not carry (the list's
// IFieldPresenceMap, where it answers one) and a field a row does not let be edited
// (kFieldNotEditable: the object ID, ...) leave the row's value. S_OK; Read's refusals; the first failure of a put, a write or the cursor (the rows
// before it written). Throws std::bad_alloc.
HRESULT WriteToEachRow(IRowCursor* cursor, IRowValues* buffer, const IID& failingInterface);
