// DeltaRowBuilder: turns the rows of an edit session's delta table into row objects of the base
// class, for the cursors that read delta rows themselves (the merge search cursor, the update
// cursor). A delta row carries the three DELTA_ columns and then the base fields, so base field i is
// delta cell 3 + i; a built row is an object of the class's row class (made through its class
// factory) bound to the class, to the builder's own copy of the class's field list and to a new cell
// array holding a copy of the delta row's base cells.
//
// With recycling one row object serves every delta row. Without it each delta row becomes a new row
// object, unless the class's object cache (IClassObjectCache) already holds a live row of that ID in
// another of its sets: that row is handed out as it is. New rows are kept in a set the builder
// registers with the cache, purged every 40 added rows for as long as the last purge dropped
// something. The builder is a member of its cursor, holds what it uses, and unregisters its set when
// it goes. Not copyable; one thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/unknown.h"
#include "wendle/memory_blob_stream.h"

class DeltaRowBuilder {
 public:
  DeltaRowBuilder() = default;
  DeltaRowBuilder(const DeltaRowBuilder&) = delete;
  DeltaRowBuilder& operator=(const DeltaRowBuilder&) = delete;
  // Unregisters the builder's set from the class's object cache and releases everything.
  ~DeltaRowBuilder();

  // The first step, at the cursor's construction: the memory block through which cell arrays pass,
  // the base class's field count and its object cache (none when the class keeps none), and with
  // `deltaTable` the position of its copied object-ID column (the delta field named like the base
  // class's object-ID field). S_OK; E_FAIL.
  HRESULT Init(IRowTable* baseClass, IRowTable* deltaTable) noexcept;
  // The second step, once the cursor over the delta rows is open: the base class's object-ID and
  // shape positions, the factory of its row class (its IRowTable::ClassID: an object class's, or the
  // row class of a class with rows of its own that is no object class), the field-list copy whose
  // cell map gives base field f the cell i where the delta cursor's field 3 + i has f's name (a field
  // not met has no cell), the recycled row, and with `withObjectSet` the set registered with the
  // class's object cache (none when the class has no cache or gives none). S_OK; E_FAIL (also when
  // the class names no row class).
  HRESULT Prepare(IRowCursor* deltaCursor, bool withObjectSet) noexcept;

  // The row to hand out for `deltaRow` (a row of the delta table that lends its cells), with a
  // reference for the caller: with `recycling` the recycled row refilled; else a live row of the
  // class with the delta row's copied ID, or a new row (added to the builder's set). S_OK; E_FAIL
  // when a row cannot be built or a cell cannot be copied (*row null; a new row is dropped).
  HRESULT RowFor(IStoredRow* deltaRow, bool recycling, IStoredRow** row) noexcept;
  // Copies base cell i of `deltaRow` into cell i of `target` for every base field. S_OK; E_FAIL when
  // either row lends no cells, holds too few, or a value cannot be copied.
  HRESULT CopyDeltaCells(IRowSetup* deltaRow, IRowSetup* target) noexcept;
  // A base row the session edited was met among the base rows: its ID leaves the class's object
  // sets (no effect without a cache).
  void ForgetCachedRow(LONG oid, IUnknown* row) noexcept;

  LONG BaseFieldCount() const noexcept { return baseFieldCount_; }
  // The position of the copied object-ID column in the delta table (-1 before Init found it).
  LONG DeltaOidIndex() const noexcept { return deltaOidIndex_; }

  // The base fields start at this delta position.
  static constexpr LONG kDeltaColumnOffset = 3;
  // New rows added to the set between purges.
  static constexpr LONG kPurgeInterval = 40;

 private:
  // A new row of the base class bound to a new cell array of empty cells. S_OK; E_FAIL.
  HRESULT BuildRow(InterfacePtr<IStoredRow>& row, InterfacePtr<IRowSetup>& setup) noexcept;
  // Tells a feature `row` its shape field.
  void BindShape(IStoredRow* row) noexcept;
  // The cell array `setup` lends (through the memory block) and its cell count. S_OK; E_FAIL.
  HRESULT CellsOf(IRowSetup* setup, ValueCell** cells, LONG* count) noexcept;
  // The recycled row refilled from `deltaRow`. S_OK; E_FAIL.
  HRESULT Refill(IRowSetup* deltaRow) noexcept;
  // The live or new row for `deltaRow` without recycling. S_OK; E_FAIL.
  HRESULT NewOrLiveRow(IStoredRow* deltaRow, IRowSetup* deltaSetup, InterfacePtr<IStoredRow>& row) noexcept;
  void PurgeWhenDue() noexcept;

  InterfacePtr<IMemoryBlobStream> memoryBlock_;
  InterfacePtr<IStoredRow> recycledRow_;
  InterfacePtr<IRowSetup> recycledSetup_;
  LONG baseFieldCount_ = 0;
  LONG cellCount_ = 0;
  LONG oidIndex_ = -1;
  LONG shapeIndex_ = -1;
  LONG deltaOidIndex_ = -1;
  LONG rowsSincePurge_ = 0;
  LONG lastPurgeCount_ = 1;
  InterfacePtr<IRowTable> baseClass_;
  InterfacePtr<IClassFactory> rowFactory_;
  InterfacePtr<IFieldList> fieldListCopy_;
  InterfacePtr<IClassObjectCache> objectCache_;
  InterfacePtr<IObjectSetByClass> objectSet_;
};
