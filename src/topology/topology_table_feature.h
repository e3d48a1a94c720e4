// TopologyTableFeature: the common base of the features of a topology's own tables
// (TopologyErrorFeature for the three error tables, DirtyAreaFeature for the dirty-area table).
// The table's feature class creates one per row it hands out, by the table's instance class. The
// feature holds no values: at construction it creates a Feature (RowObject) aggregated with this
// object's controlling object as its outer object, forwards every read of the row to it, and
// refuses every change through the public row, value and edit-action interfaces
// (kTopologyRowReadOnly; Table and Class kTopologyFeatureOperation). Only the topology writes the
// row, through ITopologyRowWriter, a sub-object of its own because its operations share names with
// the refused row operations. Every interface it does not answer is the inner feature's, reached
// under this object's identity (IRowSetup: the class binds the inner feature that way). It owns the
// reference to the inner object; the inner row and row-setup pointers are not counted. Used by one
// thread at a time, as every row.
//
// The rows of a topology's own tables are features that clients read but cannot change: each wraps a
// plain `Feature` by aggregation, forwards reads to it and refuses writes; only the topology writes
// them, through `ITopologyRowWriter`. Choices:
// - `ITopologyRowWriter` is a sub-object of its own (its Store, Delete, Table, Class and PutValue share
//   names and signatures with the refused row operations); it answers QueryInterface through the
//   controlling object like every other interface.
// - Columns are found by name in the wrapped feature's field list. The three error tables name the
//   same columns, so an error feature does not need its shape to choose a list; a column that is not
//   there answers kFieldNotFound rather than reading an invalid position.
//   A feature remembers the positions it found for the field list it found them in (a class whose
//   fields change hands out a new list), so that reading a recycled row does not compare names again:
//   reading 100,000 errors through `ITopologyErrorRow` takes 1.1 to 1.25 times reading the same values
//   of plain features (bench/topology_error_read_bench.cpp; 3.3 times before).
// - The writer's EditAction passes only an object set to the wrapped feature's first edit action;
//   any other object is E_INVALIDARG.
// - `Rule` of an error with a rule ID other than 0 asks the error class for its topology ID (set when
//   the topology opens its error tables), the class's feature dataset for that topology and the
//   topology for the rule (E_FAIL when any of them is missing); rule ID 0 answers S_FALSE (rule type 0).
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"
#include "interfaces/topology_features.h"

class TopologyTableFeature
    : public ComObject<Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>,
                       Via<IFeatureEditActions, IFeatureShapeEdits>, Via<IObjectRow, IFeatureRow>, IFeatureRow,
                       IRowEditState, IFeatureShapeEdits, ITopologyTableRow> {
 public:
  ~TopologyTableFeature() override;

  // Creates the inner Feature and takes its IFeatureRow and IRowSetup. The creation's failure;
  // E_NOINTERFACE when the inner object lacks either (the object is then destroyed).
  HRESULT FinalConstruct() noexcept override;

  // ---- The row table (IRowValues, IStoredRow, IObjectRow, IFeatureRow; IRowEditState's five are
  // the same operations). Reads are forwarded with the inner feature's answer; PutValue
  // (IRowValues ID), Store, Delete (IStoredRow ID) and SetShape (IFeatureRow ID) answer
  // kTopologyRowReadOnly; Table (IStoredRow ID) and Class (IObjectRow ID) answer
  // kTopologyFeatureOperation with null. Refusals change nothing. FeatureType is 1 (simple) without
  // asking the inner feature.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  HRESULT Class(IObjectClassSchema** objectClass) override;
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // ---- IFeatureShapeEdits (and IFeatureEditActions): each answers kTopologyRowReadOnly, reported
  // with IFeatureShapeEdits; RemoveFromObjectSet empties *removed first when given.
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) override;
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

 protected:
  // A table feature aggregated in `outer` (null: stand-alone); `isErrorFeature` tells an error
  // feature from a dirty-area feature.
  TopologyTableFeature(IUnknown* outer, bool isErrorFeature) noexcept;

  void* FindInterface(REFIID iid) noexcept override;
  // Every interface not in the table: the inner object's answer.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

  bool IsErrorFeature() const noexcept { return isErrorFeature_; }
  IFeatureRow* InnerRow() const noexcept { return innerRow_; }
  ITopologyRowWriter* Writer() noexcept { return &writer_; }

  // Whether the inner feature was deleted: S_OK with *deleted; the inner feature's failure.
  HRESULT InnerIsDeleted(VARIANT_BOOL* deleted) noexcept;
  // The position of the column `name` in the inner feature's field list: the list's failure;
  // kFieldNotFound (reported) when no column has that name. `name` is a constant text: its position
  // is remembered for the field list it was found in.
  HRESULT FindColumn(const OLECHAR* name, LONG* position) noexcept;
  // The value of the column `name`, found by name through the inner feature's field list and read
  // through the inner feature (the read's own answer is not checked: a failed read leaves VT_EMPTY).
  // The field list's failure; kFieldNotFound when no column has that name.
  HRESULT ReadColumn(const OLECHAR* name, VARIANT* value) noexcept;
  // The column `name` as a 32-bit integer: VT_I4 unchanged, any other value converted (VT_EMPTY
  // gives 0); the conversion's failure for a value that does not convert (NULL).
  HRESULT ReadIntegerColumn(const OLECHAR* name, LONG* value) noexcept;
  // Puts `value` as a 32-bit integer into the column `name` through the writer (not stored).
  HRESULT WriteIntegerColumn(const OLECHAR* name, LONG value) noexcept;

 private:
  // ITopologyRowWriter: the inner feature's operations, unchecked.
  class RowWriter final : public ITopologyRowWriter {
   public:
    explicit RowWriter(TopologyTableFeature& owner) noexcept : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT PutValue(LONG position, VARIANT value) override;
    HRESULT PutShape(IImportedGeometry* shape) override;
    HRESULT Store() override;
    HRESULT Delete() override;
    HRESULT EditAction(IUnknown* object) override;
    HRESULT Table(IRowTable** table) override;
    HRESULT Class(IObjectClassSchema** objectClass) override;

   private:
    TopologyTableFeature& owner_;
  };

  // The positions FindColumn found, by column name (the caller's constant text), in the field list
  // `columnFields_` (held): a row of the same field list reuses them, which spares the name
  // comparisons of a lookup on every read.
  struct KnownColumn {
    const OLECHAR* name = nullptr;
    LONG position = -1;
  };
  static constexpr int kKnownColumns = 8;

  bool isErrorFeature_;
  RowWriter writer_{*this};
  InterfacePtr<IFieldList> columnFields_;
  KnownColumn knownColumns_[kKnownColumns];
  int knownColumnCount_ = 0;
  InterfacePtr<IUnknown> inner_;     // the inner feature's own IUnknown: the reference that keeps it
  IFeatureRow* innerRow_ = nullptr;  // not counted: it would count the controlling object
  IRowSetup* innerSetup_ = nullptr;  // the inner feature's IRowSetup, not counted either
};
