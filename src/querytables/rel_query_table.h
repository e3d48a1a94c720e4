// RelQueryTable: a read-only table whose rows join the rows of a source table with their related
// rows in a destination table, relatedness given by a relationship class (stored or in memory).
// Only the relationship query table factory makes it (creatable, CLSID_RelQueryTable) and opens it
// once through IRelQueryTableSetup::OpenJoin; clients search it as a table (IRowTable, and
// IGeometryClass when the source is a feature class). Its rows are RelQueryRow objects.
//
// The open chooses the road of every search: the database join (a query over both tables opened by
// the source workspace under the process-wide name "DBJoin<n>"), taken when both members share a
// workspace that allows it, the source is a feature class, every source row has at most one related
// row and unmatched rows are not kept; else the in-memory join, through a join key index when the
// workspace wants one, else through the relationship class in batches (RelQueryCursor). A failed
// database attempt leaves the in-memory join standing and the open answers S_OK.
//
// The table is an event source (IObjectEventsSink, IClassSchemaEvents): member object events come
// back as the same event for the joined row, member schema events with the field name qualified by
// the member's name (RelQuerySchemaEventsSink). A subscriber that throws is caught (catch (...))
// and the floating-point state reset; hardware faults cannot be caught on Linux and end the process.
//
// Holds its members, relationship class, filters, fields, key index and events helpers; the factory
// holds no reference to it and is told when it goes. Every write answers E_NOTIMPL; codes are
// returned without error information. One thread (its creator's apartment).
#pragma once

#include <vector>

#include "com/connection_point.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/events.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "interfaces/versions.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

// The joins' QueryInterface gate: the source is a feature class.
inline constexpr int kRelQueryGateShape = 1;

class RelQueryTable final
    : public ComObjectOn<ConnectionPointContainerImpl, IDataset, IRowTable, IObjectIdSupport,
                         Via<IObjectClassSchema, IGeometryClass>, IRelQueryTableSources, IRelQueryTableInfo,
                         IQueryDerivedTable, IRelQueryTableRepoint, IRelQueryTableSetup, IObjectEventsSink,
                         Gated<kRelQueryGateShape, ISpatialExtentSource>, Gated<kRelQueryGateShape, IGeometryClass>> {
 public:
  // Batch limits of the cursors: before the open, after it, and after it over a destination
  // workspace whose type is not 0.
  static constexpr LONG kInitialBatchLimit = 50;
  static constexpr LONG kBatchLimit = 5000;
  static constexpr LONG kSmallBatchLimit = 500;
  // A destination with at least this many rows gets no caching key index.
  static constexpr LONG kKeyIndexRowLimit = 5000;

  // Adds the two connection points (IObjectEventsSink, then IClassSchemaEvents).
  explicit RelQueryTable(IUnknown* outer);
  RelQueryTable(const RelQueryTable&) = delete;
  RelQueryTable& operator=(const RelQueryTable&) = delete;

  bool InterfaceGateOpen(int gate) const noexcept override { return gate != kRelQueryGateShape || hasShape_; }

  // IRelQueryTableSetup: see interfaces/querytables.h. A second OpenJoin disconnects the events
  // helpers before connecting them again.
  HRESULT OpenJoin(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward, IRowFilter* sourceFilter,
                   IObjectIdSelection* sourceSelection, BSTR destinationFields, VARIANT_BOOL noDatabaseJoin,
                   VARIANT_BOOL keepUnmatched) override;
  HRESULT GetSourceFilter(IRowFilter** filter) override;
  HRESULT PutSourceFilter(IRowFilter* filter) override;
  HRESULT GetSourceRelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT PutRegistry(IRelQueryTableRegistry* registry) override;

  // IRelQueryTableSources: the members and the relationship class, with a new reference.
  HRESULT GetSourceTable(IUnknown** table) override;
  HRESULT GetDestinationTable(IUnknown** table) override;
  HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) override;

  // IRelQueryTableInfo: see interfaces/querytables.h.
  HRESULT GetIsInnerJoin(LONG* inner) override;
  HRESULT GetDatabaseJoinDefinition(IQueryDefinition** definition) override;
  HRESULT FindTableOfField(BSTR fieldName, IRowTable** table) override;
  HRESULT GetHasKeyIndex(VARIANT_BOOL* hasIndex) override;

  // IRelQueryTableRepoint: see interfaces/querytables.h. A null log skips the logging.
  HRESULT ReplaceWorkspace(IWorkspace* oldWorkspace, IWorkspace* newWorkspace, IReplacementLog* log) override;

  // IDataset: the name "<source>_<destination>" (table parts only, "." and ":" made "_"); the full
  // name a RelQueryTableName of the seven open values; the source's type; the common workspace
  // (S_FALSE with null when the members have none). The rest E_NOTIMPL.
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

  // IRowTable (and IObjectClassSchema's first thirteen). FindField: the joined name, else a bare
  // name only one member has, resolved through the field map (-1 otherwise). OIDFieldName: E_FAIL
  // without object IDs, else the source's qualified. GetRow: E_FAIL without object IDs. GetRows:
  // E_INVALIDARG unless VT_ARRAY|VT_I4; through a selection, else the ID-list cursor (its set-up's
  // code) or, under an IN-list limit of 400, a search. RowCount: the source's count when not
  // many-related and without a where clause, else the joined rows counted. CreateRowBuffer: a row
  // of the join's row class over the joined fields, every cell VT_NULL, as IRowValues; a feature
  // join's has its shape field bound and answers IRowEditState by QueryInterface. Writes E_NOTIMPL.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT Indexes(IIndexList** indexes) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT CreateRow(IStoredRow** row) override;
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;
  // IObjectClassSchema: E_FAIL; E_NOTIMPL (the source's through GetSourceRelationshipClasses);
  // E_NOTIMPL.
  HRESULT ObjectClassID(LONG* classId) override;
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT AliasName(BSTR* name) override;
  // IGeometryClass (a feature join): the source feature class's answers, its shape field name
  // qualified; the reads through IRowTable; writes E_NOTIMPL.
  HRESULT ShapeType(LONG* type) override;
  HRESULT FeatureType(LONG* type) override;
  HRESULT ShapeFieldName(BSTR* name) override;
  HRESULT AreaField(IFieldDefinition** field) override;
  HRESULT LengthField(IFieldDefinition** field) override;
  HRESULT FeatureDataset(IUnknown** dataset) override;
  HRESULT CreateFeature(IFeatureRow** feature) override;
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override;
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT FeatureClassID(LONG* classId) override;
  HRESULT CreateFeatureBuffer(IUnknown** buffer) override;
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override;
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override;
  // ISpatialExtentSource (a feature join): the source's; E_FAIL when it has none.
  HRESULT SpatialReference(ISpatialReference** reference) override;
  HRESULT Extent(IImportedShape** extent) override;
  // IObjectIdSupport: has object IDs.
  HRESULT HasUsableObjectIds(VARIANT_BOOL* usable) override;

  // IObjectEventsSink: a member's object event re-fired for its joined row (none when the row has
  // no joined row); JoinRow's code.
  HRESULT OnObjectCreated(IObjectRow* object) override;
  HRESULT OnObjectDeleted(IObjectRow* object) override;
  HRESULT OnObjectChanged(IObjectRow* object) override;

  // The joined row of a member row: a source row with its related row, a destination row with its
  // source row. S_OK; S_FALSE with null when no joined row can be made; E_POINTER; E_FAIL for null.
  HRESULT JoinRow(IStoredRow* row, IStoredRow** joined);
  // The search behind Search: the database join table's, else a RelQueryCursor (with the IDs of
  // `oids` when it is not VT_NULL and no filter is given). The in-memory road hands out its cursor
  // also when a step failed, answering the last failure.
  HRESULT OpenCursor(IRowFilter* filter, const VARIANT& oids, VARIANT_BOOL recycling, IRowCursor** cursor);
  // The schema events sent to the join's subscribers. S_OK.
  HRESULT FireFieldAdded(BSTR name);
  HRESULT FireFieldDeleted(BSTR name);
  HRESULT FireSchemaChanged();
  // Rebuilds the joined fields and field map from a prototype cursor (kept unchanged when it cannot
  // be made).
  void BuildJoinFields();

  // What the open chose, for tests: the cursors' batch limit, whether a source row may have several
  // related rows, the database join's table (null in memory), and the class of its selection sets.
  LONG BatchLimit() const noexcept { return batchLimit_; }
  bool ManyRelated() const noexcept { return manyRelated_; }
  IRowTable* DatabaseJoinTable() const noexcept { return databaseJoinTable_.Get(); }
  const CLSID& SelectionClassId() const noexcept { return selectionClassId_; }

 protected:
  void FinalRelease() noexcept override;

 private:
  // The open (rel_query_table.cpp).
  HRESULT StoreOpenValues(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                          IRowFilter* sourceFilter, IObjectIdSelection* sourceSelection, BSTR destinationFields,
                          VARIANT_BOOL noDatabaseJoin, VARIANT_BOOL keepUnmatched);
  HRESULT OpenMembers();
  void ConnectEvents();
  void DisconnectEvents() noexcept;
  bool WantsDatabaseJoin() const;
  void ChooseKeyIndex();
  void LocateShapeField();
  // The database join (rel_query_table_database_join.cpp).
  HRESULT BuildDatabaseJoin(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward, IRowTable** table);
  // Reads (rel_query_table_reads.cpp). The related row of the source row `row` through the key
  // index: S_OK with it, S_FALSE without; a failure (E_FAIL without an index or object ID) sends the
  // caller to the relationship class.
  HRESULT FindRelatedByIndex(IStoredRow* row, InterfacePtr<IStoredRow>* related);
  // The database road is taken when the join has a database table and its workspace is not being
  // edited (a workspace that cannot tell counts as not edited): a session's edits wait in its delta
  // tables, which the database join's query does not read, on a multi-user server too.
  bool UsesDatabaseJoin() const;
  HRESULT SearchDatabaseJoin(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor);
  HRESULT SearchInMemory(IRowFilter* filter, const VARIANT& oids, VARIANT_BOOL recycling, IRowCursor** cursor);
  // The field map of `cursor`, copied into the table's. S_OK; the cursor's failure (map unchanged).
  HRESULT TakeFieldMap(IRelQueryCursorSetup* cursor);
  HRESULT WrapDatabaseCursor(IRowCursor* inner, IRowCursor** cursor);
  HRESULT OpenIdListCursor(const VARIANT& oids, VARIANT_BOOL recycling, IRowCursor** cursor);
  // Re-pointing (rel_query_table_repoint.cpp).
  HRESULT ReplaceTableWorkspace(IRowTable* table, IWorkspace* oldWorkspace, IWorkspace* newWorkspace,
                                IReplacementLog* log);
  HRESULT RebuildMemoryClass(IWorkspace* oldWorkspace, IWorkspace* newWorkspace,
                             InterfacePtr<IRelationshipClassAccess>* rebuilt);
  // Events (rel_query_table_events.cpp).
  using ObjectEvent = HRESULT (IObjectEventsSink::*)(IObjectRow*);
  HRESULT RefireObjectEvent(IObjectRow* object, ObjectEvent event);

  InterfacePtr<IUnknown> sourceSchemaSink_, destinationSchemaSink_;
  bool hasShape_ = false;
  VARIANT_BOOL hasOid_ = VARIANT_FALSE;
  CLSID rowClassId_{};
  LONG shapeFieldIndex_ = -1;
  InterfacePtr<IRelationshipClassAccess> relationshipClass_;
  VARIANT_BOOL forward_ = VARIANT_FALSE;
  InterfacePtr<IRowFilter> sourceFilter_;
  InterfacePtr<IObjectIdSelection> sourceSelection_;
  String destinationFields_;
  VARIANT_BOOL keepUnmatched_ = VARIANT_FALSE;
  VARIANT_BOOL noDatabaseJoin_ = VARIANT_FALSE;
  CLSID selectionClassId_{};
  InterfacePtr<IRowTable> sourceTable_, destinationTable_;
  InterfacePtr<IWorkspace> sourceWorkspace_, destinationWorkspace_;
  InterfacePtr<IRowTable> databaseJoinTable_;
  InterfacePtr<IFieldList> joinedFields_;
  std::vector<LONG> fieldMap_;
  bool manyRelated_ = false;
  LONG batchLimit_ = kInitialBatchLimit;
  InterfacePtr<IEventsHelper> sourceEventsHelper_, destinationEventsHelper_;
  InterfacePtr<IUnknown> keyIndex_;
  InterfacePtr<IRelatedRowReader> relatedRowReader_;
  InterfacePtr<IRelQueryTableRegistry> registry_;
};

// The source-or-destination test of a join's open: whether the two tables, unwrapped through nested
// relationship query tables, share a member table (the same IRowTable pointer).
bool SharesLeafTable(IRowTable* a, IRowTable* b);
// The class of the selection sets a join makes: FileSelection when a selection of the innermost
// source table answers the file store's interface, else Selection.
CLSID SelectionClassOf(IRowTable* table);
