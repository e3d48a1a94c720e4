#include "querytables/rel_query_table.h"

#include "com/class_ids.h"
#include "com/method_bodies.h"

ComObjectBase* CreateRelQueryTable(IUnknown* outer) { return CreateComObject<RelQueryTable>(outer); }

RelQueryTable::RelQueryTable(IUnknown* outer) : ComObjectOn(outer) {
  AddConnectionPoint(IID_IObjectEventsSink);
  AddConnectionPoint(IID_IClassSchemaEvents);
}

void RelQueryTable::FinalRelease() noexcept {}

HRESULT RelQueryTable::OpenJoin(IRelationshipClassAccess*, VARIANT_BOOL, IRowFilter*, IObjectIdSelection*, BSTR, VARIANT_BOOL, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetSourceFilter(IRowFilter**) { return E_NOTIMPL; }
HRESULT RelQueryTable::PutSourceFilter(IRowFilter*) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetSourceRelationshipClasses(LONG, IRelationshipClassEnumerator**) { return E_NOTIMPL; }
HRESULT RelQueryTable::PutRegistry(IRelQueryTableRegistry*) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetSourceTable(IUnknown**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetDestinationTable(IUnknown**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetRelationshipClass(IRelationshipClassAccess**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetIsInnerJoin(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetDatabaseJoinDefinition(IQueryDefinition**) { return E_NOTIMPL; }
HRESULT RelQueryTable::FindTableOfField(BSTR, IRowTable**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetHasKeyIndex(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::ReplaceWorkspace(IWorkspace*, IWorkspace*, IReplacementLog*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Name(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::FullName(INameMoniker**) { return E_NOTIMPL; }
HRESULT RelQueryTable::BrowseName(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::SetBrowseName(BSTR) { return E_NOTIMPL; }
HRESULT RelQueryTable::Type(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Category(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Subsets(IEnumDataset**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Workspace(IWorkspace**) { return E_NOTIMPL; }
HRESULT RelQueryTable::PropertySet(IPropertyCollection**) { return E_NOTIMPL; }
HRESULT RelQueryTable::CanCopy(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Copy(BSTR, IWorkspace*, IDataset**) { return E_NOTIMPL; }
HRESULT RelQueryTable::CanDelete(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Delete() { return E_NOTIMPL; }
HRESULT RelQueryTable::CanRename(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Rename(BSTR) { return E_NOTIMPL; }
HRESULT RelQueryTable::FindField(BSTR, LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Fields(IFieldList**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Indexes(IIndexList**) { return E_NOTIMPL; }
HRESULT RelQueryTable::AddField(IFieldDefinition*) { return E_NOTIMPL; }
HRESULT RelQueryTable::DeleteField(IFieldDefinition*) { return E_NOTIMPL; }
HRESULT RelQueryTable::AddIndex(IIndexDefinition*) { return E_NOTIMPL; }
HRESULT RelQueryTable::DeleteIndex(IIndexDefinition*) { return E_NOTIMPL; }
HRESULT RelQueryTable::HasOID(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::OIDFieldName(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::ClassID(IUID**) { return E_NOTIMPL; }
HRESULT RelQueryTable::ExtensionClassID(IUID**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Extension(IUnknown**) { return E_NOTIMPL; }
HRESULT RelQueryTable::ExtensionProperties(IPropertyCollection**) { return E_NOTIMPL; }
HRESULT RelQueryTable::CreateRow(IStoredRow**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetRow(LONG, IStoredRow**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetRows(VARIANT, VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::CreateRowBuffer(IRowValues**) { return E_NOTIMPL; }
HRESULT RelQueryTable::UpdateSearchedRows(IRowFilter*, IRowValues*) { return E_NOTIMPL; }
HRESULT RelQueryTable::DeleteSearchedRows(IRowFilter*) { return E_NOTIMPL; }
HRESULT RelQueryTable::RowCount(IRowFilter*, LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::Search(IRowFilter*, VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Update(IRowFilter*, VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Insert(VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Select(IRowFilter*, LONG, LONG, IWorkspace*, IObjectIdSelection**) { return E_NOTIMPL; }
HRESULT RelQueryTable::ObjectClassID(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::RelationshipClasses(LONG, IRelationshipClassEnumerator**) { return E_NOTIMPL; }
HRESULT RelQueryTable::AliasName(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::ShapeType(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::FeatureType(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::ShapeFieldName(BSTR*) { return E_NOTIMPL; }
HRESULT RelQueryTable::AreaField(IFieldDefinition**) { return E_NOTIMPL; }
HRESULT RelQueryTable::LengthField(IFieldDefinition**) { return E_NOTIMPL; }
HRESULT RelQueryTable::FeatureDataset(IUnknown**) { return E_NOTIMPL; }
HRESULT RelQueryTable::CreateFeature(IFeatureRow**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetFeature(LONG, IFeatureRow**) { return E_NOTIMPL; }
HRESULT RelQueryTable::GetFeatures(VARIANT, VARIANT_BOOL, IFeatureRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::FeatureClassID(LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::CreateFeatureBuffer(IUnknown**) { return E_NOTIMPL; }
HRESULT RelQueryTable::FeatureCount(IRowFilter*, LONG*) { return E_NOTIMPL; }
HRESULT RelQueryTable::SearchFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::UpdateFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::InsertFeatures(VARIANT_BOOL, IFeatureRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::SpatialReference(ISpatialReference**) { return E_NOTIMPL; }
HRESULT RelQueryTable::Extent(IImportedShape**) { return E_NOTIMPL; }
HRESULT RelQueryTable::HasUsableObjectIds(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT RelQueryTable::OnObjectCreated(IObjectRow*) { return E_NOTIMPL; }
HRESULT RelQueryTable::OnObjectDeleted(IObjectRow*) { return E_NOTIMPL; }
HRESULT RelQueryTable::OnObjectChanged(IObjectRow*) { return E_NOTIMPL; }
HRESULT RelQueryTable::JoinRow(IStoredRow*, IStoredRow**) { return E_NOTIMPL; }
HRESULT RelQueryTable::OpenCursor(IRowFilter*, const VARIANT&, VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
HRESULT RelQueryTable::FireFieldAdded(BSTR) { return E_NOTIMPL; }
HRESULT RelQueryTable::FireFieldDeleted(BSTR) { return E_NOTIMPL; }
HRESULT RelQueryTable::FireSchemaChanged() { return E_NOTIMPL; }
void RelQueryTable::BuildJoinFields() {}

bool SharesLeafTable(IRowTable*, IRowTable*) { return false; }
CLSID SelectionClassOf(IRowTable*) { return CLSID_Selection; }
