// ClassRowMaker: makes the rows a cursor of an object class's stored table hands out: objects of the
// class's instance class (Row, Object, Feature or a registered custom class), created by class ID,
// whose cells (one CoTaskMemAlloc block of one ValueCell per field) are filled from the
// cursor's record and handed over through a MemoryBlobStream (IRowSetup::BindRow with the class and the
// cursor's field list; fields the search did not fetch have no cell), the shape field bound for
// features (IRowShapeBinding). Fetched values carry no change marks and no baselines. The cursor
// hands it the record it stands on as a StoredRecord, which reads each field's stored value. One per cursor,
// made when the cursor opens; it holds the class, the instance class's factory and the factory of
// the shapes' geometry class, and reuses one stream for every row. A recycling cursor refills the
// row it made last in place, its shape imported into the same geometry when nobody else holds it.
// A row object (RowObject, also inside an aggregating instance class) is bound with its values
// unread but the object ID: each is read from the cursor's record when first used, the maker
// being the row's RowCellSource, and a row someone else still holds reads the rest before the
// cursor moves on (LetGo). So a search reads only what its caller asks for. Rows of other classes
// have every value read at once. Used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/row_layout.h"
#include "common/shape_blob.h"
#include "common/stored_field.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "rows/row_object.h"
#include "schema/fields_by_name.h"
#include "wendle/memory_blob_stream.h"

// The record a cursor stands on, as a ClassRowMaker reads it.
class StoredRecord {
 public:
  // The stored value of `field` (at `position`) into *value, which holds VT_EMPTY or a value this
  // record read into it before (a reader may reuse its block). S_OK; the read's failure.
  virtual HRESULT ReadField(LONG position, const StoredField& field, VARIANT* value, ShapeFactoryCache& shapes) = 0;

 protected:
  ~StoredRecord() = default;
};

class ClassRowMaker final : private RowCellSource {
 public:
  ClassRowMaker(const ClassRowMaker&) = delete;
  ClassRowMaker& operator=(const ClassRowMaker&) = delete;

  // A maker of rows of `objectClass` (held) carrying the fields of `layout`: reads the class's
  // instance class ID (IRowTable::ClassID) and looks up its factory once (a class without one fails
  // at each row, as its creation by class ID does). S_OK; the class's or the stream's failure;
  // E_OUTOFMEMORY. Nothing is reported.
  static HRESULT Make(IRowTable* objectClass, std::shared_ptr<const RowLayout> layout,
                      std::unique_ptr<ClassRowMaker>* maker);

  // The spatial reference the shapes of the rows made from now on are given (null: none, as
  // stored): each shape is projected from the shape field's stored reference when that differs.
  void SetShapeOutputReference(ISpatialReference* output) { SetShapeOutput(shapes_, output, *layout_->table); }

  // A new row of the instance class holding `record` (each carried field read from it), as
  // IStoredRow in `row`; the maker
  // keeps its interfaces for Refill (weak: the caller holds the row while it refills it). S_OK; the
  // creation's, a value's or the binding's failure (nothing made).
  HRESULT NewRow(StoredRecord& record, InterfacePtr<IStoredRow>& row);
  // Whether `row` may be refilled: the row this maker made last, which nobody but the caller holds
  // and which is not deleted.
  bool CanRefill(IStoredRow* row);
  // Whether `row` may stand for the next record of a cursor that hands out a new row for each:
  // CanRefill, and the row is the library's own row object alone (an instance class's object around
  // it may keep state of its own), which a refill leaves as a new row would be.
  bool CanRefillAsNew(IStoredRow* row);
  // Refills `row` in place from `record`. REQUIRES: CanRefill(row). Its cell
  // values are read anew over the last ones (RefillFieldValue: its shape imported into the same
  // geometry when nobody else holds that), its marks and baselines dropped, its shape field bound
  // again (a row object in one step: RowObject::Refetch). S_OK; E_UNEXPECTED for another row; the
  // failure of a step (the row is no longer kept).
  HRESULT Refill(IStoredRow* row, StoredRecord& record);
  // The cursor lets go of `row` while it still stands on the row's record: the row this
  // maker made last, when someone else still holds it, reads its unread values now (a failure
  // stays with those values, reported by their later reads, and leaves no error information
  // pending); the maker forgets it.
  void LetGo(IStoredRow* row);

  // The positions of `row`'s values (any row answering IValueChangeInfo) that changed since it was
  // fetched, by `layout`'s fields; never the object-ID field's. S_OK; the row's failure.
  static HRESULT ChangedPositions(IStoredRow* row, const RowLayout& layout, std::vector<LONG>* positions);
  // After a write of `row` into its table: its values count as stored (baselines and change marks
  // dropped). S_OK.
  static HRESULT MarkStored(IStoredRow* row);
  // An update cursor's write of its current `row` (of `layout`) into its table, whose definition is
  // `table` now: its changed values (ChangedPositions) read by their fields' names through `columns`
  // and written by `update` (HRESULT(positions, cells) by the table's positions, not called when
  // nothing changed), then MarkStored. S_OK; the failure of reading the changes (reported against
  // IRowCursor), FieldsByName's refusals, or `update`'s failure.
  template <class Update>
  static HRESULT StoreChanges(IStoredRow* row, const RowLayout& layout,
                              const std::shared_ptr<const TableDefinition>& table, FieldsByName& columns,
                              Update update) {
    const HRESULT hr = GuardOutOfMemory(IID_IRowCursor, [&] {
      std::vector<LONG> positions, written;
      std::vector<Variant> cells;
      HRESULT step = ChangedPositions(row, layout, &positions);
      if (FAILED(step)) return ReportFailure(step, IID_IRowCursor, u"the row's changes cannot be read");
      if (positions.empty()) return S_OK;
      step = columns.Read(row, &positions, table->fieldList.Get(), IID_IRowCursor, &cells, &written);
      if (FAILED(step) || written.empty()) return step;
      return update(written, cells);
    });
    return SUCCEEDED(hr) ? MarkStored(row) : hr;
  }

 private:
  ClassRowMaker() = default;
  // RowCellSource: field `position` of the record the maker stands on (RefillFieldValue; a shape
  // in the output reference).
  HRESULT ReadCellValue(LONG position, VARIANT* value) override;
  // Reads the carried values of the record the maker stands on into `cells` (VT_EMPTY, or the
  // values this maker read into them before, which go: RefillFieldValue), the other cells VT_EMPTY.
  // S_OK; the first value's failure.
  HRESULT ReadCells(ValueCell* cells);
  // Reads the carried values into the cells the made row lends (rows that read nothing later).
  HRESULT ReadLentCells();
  // The made row, bound, is told which values to read later (a row object), else nothing. S_OK; the
  // row's failure.
  HRESULT DeferCells();
  // Whether nobody but its one holder holds `row`.
  bool SoleHolder(IStoredRow* row) const;
  // A new object of the instance class answering IRowSetup. The creation's answer.
  HRESULT CreateRow(InterfacePtr<IRowSetup>& setup);
  // Keeps `row`'s interfaces in made_ (its shape binding for a layout with a shape field).
  void Remember(IStoredRow* row, IRowSetup* setup);
  // Binds the made row to the class, the layout's fields and the cells `cells` carries (null: the
  // row's own): IRowSetup::BindRow's answer.
  HRESULT BindRow(IMemoryBlobStream* cells);
  // Then binds its shape field (features). S_OK; the binding's failure.
  HRESULT BindShape();

  // The row this maker made last and its interfaces, weak (the cursor holds that row); null once a
  // step failed.
  struct MadeRow {
    IStoredRow* row = nullptr;
    IRowSetup* setup = nullptr;
    IRowShapeBinding* shape = nullptr;  // null for rows that are no features
    RowObject* deferring = nullptr;     // the row object behind `setup`; null: values read at once
  };

  InterfacePtr<IRowTable> objectClass_;
  std::shared_ptr<const RowLayout> layout_;
  CLSID instanceClass_{};
  InterfacePtr<IClassFactory> rowFactory_;  // the instance class's; null when it has none
  ShapeFactoryCache shapes_;
  InterfacePtr<IMemoryBlobStream> carrier_;  // lends each new row's block to BindRow
  MadeRow made_;
  std::vector<uint8_t> carried_;         // the layout's carried fields, one flag per field
  StoredRecord* record_ = nullptr;  // the record the maker stands on (NewRow, Refill), the cursor's
};
