// RelQueryCursor: the forward, read-only cursor a relationship query table hands out for its
// searches. It reads the rows of the join's source table, finds each one's related row of the
// destination table and hands out joined rows (RelQueryRow) whose fields are the chosen source
// fields followed by the chosen destination fields. Each NextRow takes one of three roads:
//   - source only: the caller's filter does not touch the destination and unmatched source rows are
//     handed out anyway (an outer join), so the destination is not read;
//   - key index: the join built a join key index; each source row's related row is looked up by
//     its object ID;
//   - relationship class: source rows are read in batches and the related rows of a whole batch
//     are fetched at once through the relationship class (OpenRelatedObjectsForArray; for a class
//     that answers E_NOTIMPL there, OpenRelatedObjectsOfSet over the batch as an ObjectSet, whose
//     related rows are then tested against the related search's where clause in memory). An outer
//     join hands out each source row of a batch without a related row once, after the batch's
//     pairs; a source row with two related rows comes twice.
// The parts of the caller's where clause that name only one member are pushed down into that
// member's search; a clause naming both is evaluated in memory on each joined row, with the spatial
// relation of a spatial filter (JoinWhereClause, SpatialRelationFilter).
//
// Creatable (CLSID_RelQueryCursor), but only the relationship query table makes one: it sets it up
// through IRelQueryCursorSetup (Init, Prepare, GetFieldMap, SetIdList) and hands it out as
// IRowCursor, or IFeatureRowCursor over a source geometry class. Holds the members, the relationship
// class, the joined table and the key index. Every write answers E_FAIL; no error information is
// raised. One thread.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "querytables/join_where_clause.h"
#include "schema/spatial_relation_filter.h"
#include "wendle/object_array_helper.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// The joined-name look-up of a join: the position among `joinedFields` of the field `name` names.
// A name the joined fields hold answers that position (and the look-up's code); else a name with a
// "." or ":" answers -1; else a bare name only the source has, or only the destination has, answers
// the joined field its member field maps to through `fieldMap` (per joined field: a source field
// index, or source field count + destination field index), -1 when the join does not show it; a name
// both members have, or neither, -1. S_OK; E_POINTER; the look-up's failure.
HRESULT FindJoinedField(IFieldList* joinedFields, IRowTable* source, IRowTable* destination,
                        std::span<const LONG> fieldMap, BSTR name, LONG* position);

class RelQueryCursor final : public ComObject<IRowCursor, Gated<0, IFeatureRowCursor>, IRelQueryCursorSetup> {
 public:
  explicit RelQueryCursor(IUnknown* outer) noexcept;
  ~RelQueryCursor() override;

  // Gate 0: the source table is a geometry class.
  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 0 || sourceIsFeatureClass_; }

  // IRowCursor. FindField: the joined-name look-up above over the joined fields (E_POINTER).
  // Fields: the joined fields (E_POINTER). NextRow: S_OK with a joined row; S_FALSE with null at the
  // end, also when the source cannot be searched or read; a failure of the related-objects cursor
  // passed on; E_POINTER. The writes: E_FAIL.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT NextRow(IStoredRow** row) override;
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  HRESULT Flush() override;
  // IFeatureRowCursor: NextFeature hands out the next joined row's IFeatureRow (NextRow's codes); the
  // writes E_FAIL.
  HRESULT NextFeature(IFeatureRow** feature) override;
  HRESULT UpdateFeature(IFeatureRow* feature) override;
  HRESULT DeleteFeature() override;
  HRESULT InsertFeature(IFeatureRow* buffer, VARIANT* newId) override;

  // IRelQueryCursorSetup: see interfaces/querytables.h.
  HRESULT Init(IRelationshipClassAccess* relationshipClass, IUnknown* keyIndex, IRowTable* sourceTable,
               IRowTable* destinationTable, VARIANT_BOOL recycling, IRowFilter* sourceFilter, IUnknown* reserved,
               BSTR destinationSubFields, VARIANT_BOOL hasOid, IRowTable* joinedTable, VARIANT_BOOL keepUnmatched,
               LONG batchLimit) override;
  HRESULT Prepare(IRowFilter* filter) override;
  HRESULT GetFieldMap(LONG** map, LONG* count) override;
  HRESULT SetIdList(VARIANT ids) override;

 private:
  // The sub-fields of `filter`, empty without one.
  static String SubFieldsOf(IRowFilter* filter);
  // Init's steps.
  void OpenKeyIndex(IUnknown* keyIndex);
  HRESULT BuildOutputFields();
  HRESULT AddMemberFields(IRowTable* member, const String& subFields, LONG mapOffset, bool skipGeometry,
                          IFieldListEdit* edit, bool* oidSeen);

  // Prepare's steps: the key field of each member (by the side the source takes in the class), the
  // spatial side of the filter, and the source filter's shape field and output spatial reference
  // renamed from the joined table's shape field to the source's.
  struct MemberKeys {
    String source, destination;
  };
  MemberKeys ReadMemberKeys() const;
  HRESULT PrepareSpatial(IRowFilter* combined, const MemberKeys& keys);
  HRESULT MoveShapeFieldToSource();

  // The three roads.
  HRESULT NextSourceOnlyRow(IStoredRow** row);
  HRESULT NextKeyIndexRow(IStoredRow** row);
  HRESULT NextRelatedRow(IStoredRow** row);
  // Opens the source cursor on the first fetch (a search, or GetRows over the ID list); the
  // relationship-class road reads without recycling.
  HRESULT OpenSourceCursor(bool recycling);
  // The next batch of source rows into batch_. S_OK; S_FALSE when the source is exhausted; the
  // source's failure.
  HRESULT FetchSourceBatch();
  // A new pair cursor over batch_ into pairs_; the class's failure (pairs_ null).
  HRESULT OpenPairCursor();
  // The in-memory test of related rows against the related filter's where clause (set road).
  HRESULT PrepareRelatedTest();
  // When the pair cursor is exhausted: the first source row left in the batch of an outer join
  // (*source), else the first pair of the next batch that has one (*pairSource, *related), else the
  // first row of the next batch of an outer join. S_OK; S_FALSE at the end; the pair cursor's failure.
  HRESULT NextUnpairedSource(InterfacePtr<IObjectRow>* pairSource, InterfacePtr<IObjectRow>* related,
                             InterfacePtr<IStoredRow>* source);
  // The first element of the current batch into *source; false when there is none.
  bool FirstOfBatch(InterfacePtr<IStoredRow>* source);
  // The next pair of the pair cursor whose related row passes the in-memory related test.
  HRESULT NextPair(InterfacePtr<IObjectRow>* source, InterfacePtr<IObjectRow>* related);
  // Takes `source` out of the current batch (the first element of the same identity).
  void RemoveFromBatch(IUnknown* source);
  // A new joined row (RelQueryRow), started.
  static HRESULT NewJoinedRow(InterfacePtr<IRelQueryRowSetup>* row);
  // The joined row of `source` and `related` (may be null): the recycled row rebound, or a new one.
  HRESULT JoinRows(IStoredRow* source, IStoredRow* related, bool relatedLookedUp, InterfacePtr<IStoredRow>* row);
  WhereScope Scope() const noexcept { return where_ ? where_->Scope() : kScopeNone; }
  // Whether the joined row passes the in-memory where clause and spatial relation.
  bool RowPassesFilter(IStoredRow* row);

  bool sourceOpened_ = false;
  HRESULT lastSourceResult_ = S_OK;
  bool sourceQualified_ = false, destinationQualified_ = false;
  std::unique_ptr<JoinWhereClause> where_;
  std::unique_ptr<JoinWhereClause> relatedWhere_;  // related rows tested in memory (set road)
  std::unique_ptr<SpatialRelationFilter> spatial_;
  InterfacePtr<IRowFilter> sourceFilter_, relatedFilter_;
  bool destinationNeeded_ = false;
  bool sourceIsFeatureClass_ = false;
  VARIANT_BOOL hasOid_ = VARIANT_FALSE;
  InterfacePtr<IRelationshipClassAccess> relationshipClass_;
  InterfacePtr<IRowTable> source_, destination_;
  bool recycling_ = false;
  InterfacePtr<IRowFilter> joinSourceFilter_;
  String destinationSubFields_;
  InterfacePtr<IRowTable> joined_;
  bool keepUnmatched_ = false;
  InterfacePtr<IRowCursor> sourceCursor_;
  InterfacePtr<IFieldList> outputFields_, destinationFields_;
  std::vector<LONG> fieldMap_;
  InterfacePtr<IRelatedObjectCollector> pairs_;
  bool pairsFromSet_ = false;  // pairs_ came from OpenRelatedObjectsOfSet: no filter applied
  LONG batchLimit_ = 0, batchesFetched_ = 0;
  InterfacePtr<IObjectArray> batch_;
  InterfacePtr<IRelQueryRowSetup> recycledRow_;
  InterfacePtr<IUnknown> keyIndex_;
  InterfacePtr<IJoinKeyRowLookup> rowLookup_;
  InterfacePtr<IJoinKeyIdLookup> idLookup_;
  InterfacePtr<IRelatedRowReader> rowReader_;
  Variant idList_;  // VT_NULL until SetIdList
};
