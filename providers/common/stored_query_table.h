// StoredQueryTable: what the providers' query tables share (IWorkspaceQueryTables::OpenQuery, and the
// one class of IWorkspaceTableAccess::OpenQueryDefinition's container): a query definition of the
// provider's workspace run as a read-only table. It keeps its own copy of the definition, compiled
// once at open by the provider: the query's columns, named by the sub-field texts, are the table's
// fields. Searches, counts and reads by ID run the query anew with the caller's where clause and ID
// set ANDed to the query's own (its ORDER BY in place of the query's), and test each row against a
// spatial filter's geometry, whose envelope the spatial index of the table the shape column reads
// meets first; counts are the database's where no shape must be tested here; every search reads all the query's columns, whatever sub-fields the
// filter names, so that a row's values stand at the table's field positions. When the query's
// tables changed so that its columns are no longer those the table opened with, a search is
// refused (kFieldNotFound: open the query again) rather than read into the wrong fields.
// It has object IDs only when it reads one table and one of its columns is that table's object-ID
// field (or a column is made its object-ID field through IClassObjectCache); its rows then report
// that column's value as their object ID. It answers IRowTable, IDataset (full name: a
// TableQueryName carrying a copy of the definition and the workspace's name; type 10; nothing can
// be copied, deleted or renamed), IClassRowIO (the defining query) and IClassObjectCache (another
// column as the object-ID field), and, when a column is a shape field, IGeometryClass and
// IObjectClassSchema (the shape column's field; simple features). Every write answers E_FAIL; the
// class's other operations E_NOTIMPL. It holds the definition, which holds the workspace.
//
// The provider derives its table (SqliteQueryTable, PgQueryTable) and fills what is about its
// database: the compilation at open (CompileDefinition), a search (OpenQueryRows) and the error
// source. Used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/spatial_test.h"
#include "common/stored_field.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"

class StoredQueryTable
    : public ComObject<IRowTable, IDataset, IClassRowIO, IClassObjectCache, Gated<1, IGeometryClass>,
                       Gated<1, Via<IObjectClassSchema, IGeometryClass>>> {
 public:
  // IWorkspaceQueryTables::OpenQuery of a provider's workspace: `query`, a Definition (the
  // provider's class, of class ID `classId`) that `workspace` made, as a new Table (the provider's
  // query table) named `name` over a copy of it, as IRowTable in *table (null first). S_OK;
  // E_POINTER; E_INVALIDARG for a definition of another workspace or provider; the copy's failure;
  // the provider's compilation's failures; E_OUTOFMEMORY. Failures are reported against
  // IWorkspaceQueryTables.
  template <class Table, class Definition, class WorkspaceType>
  static HRESULT Open(WorkspaceType* workspace, const CLSID& classId, BSTR name, IQueryDefinition* query,
                      IRowTable** table) {
    if (!table) return E_POINTER;
    *table = nullptr;
    if (!query) return E_POINTER;
    if (!Definition::MadeBy(query, classId, workspace))
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceQueryTables, u"the query belongs to another workspace");
    Table* made = NewComObject<Table>(nullptr);
    if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceQueryTables, {});
    const ObjectRef guard(made);
    return made->Start(static_cast<IWorkspace*>(workspace), query, name, table);
  }

  // IRowTable and IObjectClassSchema. Fields: the query's columns. HasOID, OIDFieldName: as above.
  // GetRow: the row whose object-ID column holds `oid` (kRowNotFound when none; E_FAIL without object
  // IDs). GetRows: the rows of the IDs (E_INVALIDARG unless VT_ARRAY|VT_I4; E_FAIL without object
  // IDs). RowCount, Search: the rows the filter's where clause selects (kInvalidSql for one that
  // cannot be read; E_FAIL, reported, for an ID set without object IDs). Indexes, ClassID,
  // ExtensionClassID, Extension, ExtensionProperties: null. The writes (AddField to DeleteIndex,
  // CreateRow, CreateRowBuffer, UpdateSearchedRows, DeleteSearchedRows, Update, Insert): E_FAIL.
  // Select: E_NOTIMPL.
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
  // -1 (no dictionary record); no relationship classes; the alias is the name.
  HRESULT ObjectClassID(LONG* classId) override;
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT AliasName(BSTR* name) override;

  // IGeometryClass (shape columns only): the shape column's geometry type and name; feature type 1;
  // no area or length field and no feature dataset (S_FALSE or null); the feature forms of GetRow,
  // GetRows, RowCount and Search; FeatureClassID -1; the writes E_FAIL.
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

  // IDataset. Workspace: the definition's workspace.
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

  // IClassRowIO. DerivedClassReference: a copy of the defining query definition (IQueryDefinition;
  // a copy, so that changing it leaves this table as it is). S_OK; E_POINTER; E_FAIL when it cannot
  // be copied. StorageRowCount, StorageSearch: RowCount, Search. StorageUpdate, StorageInsert:
  // E_FAIL, as the writes. The other operations: E_NOTIMPL (*out null).
  HRESULT DerivedClassReference(IUnknown** reference) override;
  HRESULT SetDerivedClassReference(IUnknown* reference) override;
  HRESULT CreateRowDirect(IStoredRow** row) override;
  HRESULT GetRowDirect(LONG oid, IStoredRow** row) override;
  HRESULT StoreRowDirect(IStoredRow* row) override;
  HRESULT StoreSetDirect(IObjectSet* rows) override;
  HRESULT DeleteRowDirect(IStoredRow* row) override;
  HRESULT DeleteSetDirect(IObjectSet* rows) override;
  HRESULT UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRowsDirect(IRowFilter* filter) override;
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override;
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;

  // IClassObjectCache. SetOidFieldName: the column named `name` (ignoring case; an integer or
  // object-ID column) becomes the object-ID field from the next read on, any other object-ID column
  // an integer one: HasOID, OIDFieldName, GetRow and GetRows follow it. S_OK; S_FALSE (nothing
  // changed) when no such column is; E_OUTOFMEMORY. OidFieldIndex: the object-ID column (-1 when
  // none). FindFieldQualified, FindFieldByColumnName: FindField. The cache levels: E_NOTIMPL.
  HRESULT OpenCacheLevel(IObjectSetByClass** level) override;
  HRESULT CloseCacheLevel(IObjectSetByClass* level) override;
  HRESULT AddCachedRow(LONG oid, IUnknown* row) override;
  HRESULT RemoveCachedRow(LONG oid, IUnknown* row) override;
  HRESULT FindCachedRow(LONG oid, IUnknown** row) override;
  HRESULT FindCachedRowElsewhere(IObjectSetByClass* skippedLevel, LONG oid, IUnknown** row) override;
  HRESULT OidFieldIndex(LONG* index) override;
  HRESULT SetOidFieldName(BSTR name) override;
  HRESULT FindFieldQualified(BSTR name, LONG* index) override;
  HRESULT FindFieldByColumnName(BSTR name, LONG* index) override;
  HRESULT ReservedObjectCache() override;

  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 1 || columns_->shapeField >= 0; }

 protected:
  explicit StoredQueryTable(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The provider's compilation at open of `definition` (the table's own copy, a definition of the
  // provider's class; the provider keeps it as its own): the query's columns in *columns, their
  // object-ID field set (-1: none). S_OK; the query's failures, reported against
  // IWorkspaceQueryTables.
  virtual HRESULT CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) = 0;
  // The provider's search: a read-only cursor over the rows of the query with `condition` (a where
  // clause of the library's dialect over the query's tables, its ORDER BY taking the place of the
  // query's; empty: none) and `restriction` (another, without ORDER BY) ANDed to its own, those that
  // pass `spatial` (the spatial side of `filter` over Columns(); inactive: every row), with rows of
  // Columns(). The spatial index of the table whose shape field the searched column reads chooses
  // the candidates where the provider can tell that table. The provider checks the query's columns
  // as compiled now against Columns() (CheckColumns) before it reads. S_OK; the failures, reported
  // against `failingInterface`.
  virtual HRESULT OpenQueryRows(std::u16string_view condition, std::u16string_view restriction, IRowFilter* filter,
                                const SpatialTest& spatial, bool recycling, const IID& failingInterface,
                                IRowCursor** cursor) = 0;
  // The provider's count of the rows OpenQueryRows would read, made by the database: S_OK with
  // *count; S_FALSE when `spatial` must test each candidate's shape here (the rows are read and
  // counted then); the failures, reported against `failingInterface`.
  virtual HRESULT CountQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                 const SpatialTest& spatial, const IID& failingInterface, LONG* count) = 0;

  // The table's columns as it opened with them (and its object-ID field).
  const std::shared_ptr<const TableDefinition>& Columns() const noexcept { return columns_; }
  // S_OK when `compiled` (the query's columns compiled now) holds the columns the table opened with,
  // by name and type (an object-ID column alike with an integer one); kFieldNotFound, reported
  // against `failingInterface`, when the query's tables changed them.
  HRESULT CheckColumns(const TableDefinition& compiled, const IID& failingInterface) const;

 private:
  // Open's work on the new table of `workspace`: the copy, its compilation, the name.
  HRESULT Start(IWorkspace* workspace, IQueryDefinition* query, BSTR name, IRowTable** table);
  // A cursor over the rows that `filter` selects (null: all rows) by its where clause, its ID set
  // (E_FAIL, reported, without an object-ID column) and its spatial side, of those where
  // `restriction` (a where clause without ORDER BY; empty: none) holds.
  HRESULT OpenRows(IRowFilter* filter, std::u16string restriction, bool recycling, const IID& failingInterface,
                   IRowCursor** cursor);
  // The parts of `filter` (null: none) as the provider's hooks take them: its where clause in
  // *condition, its ID set ANDed to *restriction, its spatial side prepared over the columns.
  HRESULT SearchParts(IRowFilter* filter, const IID& failingInterface, std::u16string* condition,
                      std::u16string* restriction, SpatialTest* spatial) const;
  // "<object-ID column> IN (ids)"; for no IDs a condition no row meets.
  std::u16string IdListCondition(const std::vector<LONG>& ids) const;

  InterfacePtr<IQueryDefinition> query_;  // the copy; keeps the provider's definition and its workspace alive
  IWorkspace* workspace_ = nullptr;       // the definition's, kept alive by query_
  std::u16string name_;
  std::shared_ptr<const TableDefinition> columns_;
};
