// QueryTable: the rows of a query over database tables as a read-only table with object IDs of its
// own choosing. Only QueryTableFactory makes it (NewComObject) and opens it once with
// IQueryTableSetup::Initialize, handing it a table-query name: its query definition, its key-field
// list and its copy flag. Opening asks the workspace's provider to run the query as a table of its
// own (the source table, IWorkspaceQueryTables::OpenQuery) and settles how rows get object IDs
// (QueryOidMode): the source's own IDs or one integer key field as they are (OidDirect; none when
// the source has no object IDs, no key and no copy flag), several or non-integer key fields mapped
// to row numbers through a key map (OidFromKeys), or a copy of the rows in the scratch workspace
// whose IDs are used (OidFromCopy: the copy flag, or two rows whose key texts collide).
//
// Opening rewrites the caller's query definition in place (the query name's own definition): line
// breaks in its texts become blanks, "*" and "T.*" in its sub-fields become the fields they stand
// for, and key fields missing from them are appended. The table then takes the source table's name
// object as its query name, with the key list and copy flag in force.
//
// Reads: GetRow, GetRows, RowCount, Search and Select in every mode (QueryTableCursor and
// QueryTableRow hand out the rows); every write fails (E_FAIL or E_NOTIMPL as each operation says);
// every read before a successful opening answers E_PENDING (0x8000000a). The scratch copy is
// checked at every put and insert and flushed; a copy that fails is deleted and the table opens
// without object IDs. The table holds its factory, which holds no reference back; it tells the
// factory when it goes, after releasing its cursors' source and deleting its scratch table. Codes
// are returned without error information. Error source "vorn.QueryTable". One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/fields.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// The workspace that the workspace name of the dataset name `name` opens; null without a workspace
// name or when it does not open to an IWorkspace.
InterfacePtr<IWorkspace> WorkspaceOfName(IUnknown* name);

// How a query table gives its rows object IDs.
enum class QueryOidMode : LONG { OidNone = 0, OidFromCopy = 1, OidFromKeys = 2, OidDirect = 3 };

class QueryTable final
    : public ComObject<IDataset, IEditSessionSink, IClassOverrideInfo, IClassCapabilityFlags,
                       Gated<2, IDatasetLifecycle>, IRowTable,
                       IObjectIdSupport, Via<IObjectClassSchema, IGeometryClass>, Gated<1, IGeometryClass>,
                       Gated<1, IClassMaintenance>, Gated<1, ISpatialExtentSource>, IQueryTableSetup,
                       IQueryDerivedTable, IQueryTableAuxiliary> {
 public:
  explicit QueryTable(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IQueryTableSetup. E_POINTER for a null query name or factory; E_FAIL without a workspace name, a
  // workspace or a query definition, or when the table or sub-field list cannot be parsed (a table
  // that cannot be opened); E_NOINTERFACE when the workspace runs no query tables; the provider's
  // failure to run the query; E_INVALIDARG for a key field that is missing or of a type that cannot
  // be a key, or a source without fields (the table stays unopened).
  HRESULT Initialize(BSTR name, IQueryNameDefinition* queryName, IQueryTableFactory* factory) override;

  // IRowTable (and the first thirteen of IObjectClassSchema). See the header's paragraph on reads;
  // GetRow answers the source cursor's end (S_FALSE, no row) when no row has the ID, E_FAIL without
  // object IDs or for an ID without a key tuple; GetRows: E_INVALIDARG unless VT_ARRAY|VT_I4, up to
  // 30 IDs in one IN clause, more through a selection.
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
  // IObjectClassSchema: class ID -1, no relationship classes, no alias name (E_NOTIMPL).
  HRESULT ObjectClassID(LONG* classId) override;
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT AliasName(BSTR* name) override;
  // IGeometryClass (a source with a shape): forwarded to the source; the feature forms of the reads.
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

  // IDataset: the name text; the query name as full name; type 10; the workspace; nothing can be
  // copied, deleted or renamed.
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

  // IEditSessionSink: never being edited; the other steps E_NOTIMPL.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;
  // IClassOverrideInfo: not cached, status kFeatureDatasetNotEditable (0x80041356), S_OK.
  HRESULT EditSessionInfo(VARIANT_BOOL* cachedMode, LONG* status) override;
  // IClassCapabilityFlags: FALSE each.
  HRESULT CanEdit(VARIANT_BOOL* can) override;
  HRESULT SupportsEditing(VARIANT_BOOL* supports) override;
  HRESULT SupportsEditingEx(VARIANT_BOOL* supports) override;
  // IDatasetLifecycle, answered on a multi-user server's workspace only: a query is never
  // versioned; every operation E_NOTIMPL, its out-parameter null or FALSE.
  HRESULT StateObject(IUnknown** state) override;
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override;
  // IObjectIdSupport: HasOID.
  HRESULT HasUsableObjectIds(VARIANT_BOOL* usable) override;
  // IClassMaintenance: the changes E_FAIL, the getters the source's (E_NOTIMPL without one).
  HRESULT ChangeClsidAndFeatureType(IUID* classId, LONG featureType) override;
  HRESULT ReservedMaintenance() override;
  HRESULT UnionExtentWithShape(IImportedGeometry* shape) override;
  HRESULT AssignSpatialReference(ISpatialReference* reference) override;
  HRESULT ShapeFieldIndex(LONG* index) override;
  HRESULT AreaFieldIndex(LONG* index) override;
  HRESULT LengthFieldIndex(LONG* index) override;
  HRESULT ShapeHasZ(VARIANT_BOOL* hasZ) override;
  HRESULT ShapeHasM(VARIANT_BOOL* hasM) override;
  // ISpatialExtentSource: the source's; E_FAIL before opening.
  HRESULT SpatialReference(ISpatialReference** reference) override;
  HRESULT Extent(IImportedShape** extent) override;
  // IQueryTableAuxiliary: E_NOTIMPL, E_NOTIMPL, 4.
  HRESULT AuxiliaryOperation1(IUnknown* first, IUnknown* second) override;
  HRESULT AuxiliaryOperation2(IUnknown* argument) override;
  HRESULT AuxiliaryNumber(LONG* number) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.QueryTable\""; }
  // Gate 1: the source has a shape; gate 2: the workspace is a multi-user server's.
  bool InterfaceGateOpen(int gate) const noexcept override {
    return gate == 1 ? hasShape_ : gate != 2 || serverWorkspace_;
  }

  // For QueryTableCursor: what it reads of the table.
  QueryOidMode Mode() const noexcept { return mode_; }
  bool HasShape() const noexcept { return hasShape_; }
  IRowTable* SourceTable() const noexcept { return sourceTable_.Get(); }
  IFieldList* FieldList() const noexcept { return fields_.Get(); }
  IWorkspace* WorkspaceObject() const noexcept { return workspace_.Get(); }
  const String& OidFieldName() const noexcept { return oidFieldName_; }
  const std::vector<String>& KeyFieldNames() const noexcept { return keyNames_; }
  // The query definition's sub-field list as opening left it.
  HRESULT QuerySubFields(BSTR* subFields) const;
  // The virtual object ID of a source row: its key text's number in the key map, -1 when absent.
  LONG VirtualOid(IRowValues* sourceRow) const;

 protected:
  void FinalRelease() noexcept override;

 private:
  // Opening (query_table.cpp).
  HRESULT NormaliseQueryTexts();
  HRESULT ParseLists(bool* parsed);
  HRESULT FieldNamesOf(const String& table, std::vector<String>* names, bool qualified);
  HRESULT ChooseMode(IFieldList* sourceFields);
  HRESULT BuildFieldList(IFieldList* sourceFields);
  HRESULT SynchroniseQueryName();
  HRESULT BuildKeyMap(bool* distinct);
  String KeyText(IRowValues* row) const;
  static constexpr size_t kKeyMapBuckets = 17;
  HRESULT CopyIntoScratch();
  HRESULT CreateScratchTable(IWorkspaceTableAccess* access, const String& name, IRowTable** table);
  HRESULT FillScratchTable(IRowTable* scratch);
  void DropScratchTable(IRowTable* scratch);
  void OpenWithoutObjectIds();

  // Reading (query_table_reads.cpp).
  HRESULT CheckOpen(bool needsObjectIds) const;
  HRESULT SearchWhere(const String& where, VARIANT_BOOL recycling, IRowCursor** cursor);
  String KeyWhereClause(LONG oid) const;

  String name_;
  InterfacePtr<IQueryNameDefinition> queryName_;
  InterfacePtr<IWorkspace> workspace_;
  InterfacePtr<IQueryDefinition> query_;
  String keyText_;
  VARIANT_BOOL copyFlag_ = VARIANT_FALSE;
  bool hasShape_ = false;
  bool serverWorkspace_ = false;
  InterfacePtr<IFieldList> fields_;
  bool hasOid_ = true;
  String oidFieldName_;
  std::vector<String> keyNames_;
  std::vector<LONG> keyIndexes_;
  QueryOidMode mode_ = QueryOidMode::OidNone;
  InterfacePtr<IWorkspaceTableAccess> scratchAccess_;
  InterfacePtr<IRowTable> sourceTable_;
  std::vector<std::vector<Variant>> keyTuples_;
  std::unique_ptr<StringHash<LONG>> keyMap_;  // made by the key scan, one bucket per row (17 at least)
  InterfacePtr<IQueryTableFactory> factory_;
};
