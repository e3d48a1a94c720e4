// RelQueryTable: the join as a dataset and a table: its name, type and workspace, its fields and
// field look-up, its object IDs and class IDs, and the feature-class view of a feature join.
#include "querytables/rel_query_table.h"

#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// A member's name as the join's name shows it: its table part when its workspace's SQL syntax
// gives one, else the whole name.
String MemberNamePart(IRowTable* member) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(member);
  BString name;
  if (!dataset || FAILED(dataset->Name(&name))) return String();
  // The syntax of the member's own workspace splits the name: "db.owner.roads" gives "roads" where
  // names are built that way. Without such a syntax, or with an empty table part, the full name is
  // kept. A member that cannot tell its name gives an empty text.
  auto syntax = InterfacePtr<ISqlNameRules>::ConstructQuery(WorkspaceOfTable(member));
  BString database, owner, table;
  if (syntax && SUCCEEDED(syntax->SplitQualifiedName(name, &database, &owner, &table)) && table.Length())
    return TextOf(table);
  return TextOf(name);
}

}  // namespace

// ---- IDataset.

HRESULT RelQueryTable::Name(BSTR* name) {
  if (!name) return E_POINTER;
  return GuardOutOfMemory(IID_IDataset, [&] {
    String joined;
    // Members shown as "roads" and "gis.owners" give "roads_gis.owners" here and
    // "roads_gis_owners" after the loop. The result holds neither dot nor colon, the two marks by
    // which FindField knows a qualified name.
    joined.Format(u"%s_%s", MemberNamePart(sourceTable_.Get()), MemberNamePart(destinationTable_.Get()));
    for (LONG i = 0; i < joined.Length(); ++i)
      if (joined.GetAt(i) == u'.' || joined.GetAt(i) == u':') joined.SetAt(i, u'_');
    return HandOutText(joined, name);
  });
}

// Makes a new name object at each call and loads it with the values that the join holds from its
// opening. Opening that name leads back to the factory, which reads those values to decide on
// reuse, so a value added to the join has to be put here too, or a reopened table could differ.
HRESULT RelQueryTable::FullName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(relationshipClass_);
  InterfacePtr<INameMoniker> classFullName;
  HRESULT hr = dataset ? dataset->FullName(classFullName.Reset()) : E_FAIL;
  if (hr != S_OK) return hr;
  InterfacePtr<IRelQueryTableMoniker> made;
  hr = made.CreateInstance(CLSID_RelQueryTableName, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  made->PutRelationshipClassName(classFullName.Get());
  made->PutForward(forward_);
  made->PutSourceFilter(sourceFilter_.Get());
  made->PutSourceSelection(sourceSelection_.Get());
  made->PutDestinationFields(BString(destinationFields_));
  made->PutNoDatabaseJoin(noDatabaseJoin_);
  made->PutKeepUnmatched(keepUnmatched_);
  BString joinName;
  Name(&joinName);
  if (auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(made)) moniker->SetName(joinName);
  return made->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name));
}
HRESULT RelQueryTable::BrowseName(BSTR* name) { return ReturnNotImplemented(name); }
HRESULT RelQueryTable::SetBrowseName(BSTR name) { return ReturnNotImplemented(name); }

// A join takes the dataset type of its source: a feature class as the source makes it pass for a
// feature class, whatever the destination is.
HRESULT RelQueryTable::Type(LONG* type) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(sourceTable_);
  return dataset ? dataset->Type(type) : E_FAIL;
}

HRESULT RelQueryTable::Category(BSTR* category) { return ReturnNotImplemented(category); }
HRESULT RelQueryTable::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }

HRESULT RelQueryTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  auto source = WorkspaceOfTable(sourceTable_.Get());
  // A workspace is handed out when both members share it by COM identity. For a join across two
  // workspaces, or a source without one, the answer is S_FALSE with null, which is no failure
  // code.
  if (!source || source.NotEqualIdentity(WorkspaceOfTable(destinationTable_.Get()))) return S_FALSE;
  *workspace = source.Detach();
  return S_OK;
}

HRESULT RelQueryTable::PropertySet(IPropertyCollection** properties) { return ReturnNotImplemented(properties); }
HRESULT RelQueryTable::CanCopy(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT RelQueryTable::Copy(BSTR copyName, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(copyName, target, copy);
}
HRESULT RelQueryTable::CanDelete(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT RelQueryTable::Delete() { return ReturnNotImplemented(); }
HRESULT RelQueryTable::CanRename(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT RelQueryTable::Rename(BSTR name) { return ReturnNotImplemented(name); }

// ---- IRowTable: the schema.

HRESULT RelQueryTable::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  *position = -1;
  if (!joinedFields_) return E_FAIL;
  HRESULT hr = joinedFields_->FindField(name, position);
  if (*position != -1) return hr;
  const String text = TextOf(name);
  if (text.Find(u'.') >= 0 || text.Find(u':') >= 0) return S_OK;
  // A bare name only one member has: the joined field that maps to it.
  LONG inSource = -1, inDestination = -1;
  if (FAILED(sourceTable_->FindField(name, &inSource))) inSource = -1;
  if (FAILED(destinationTable_->FindField(name, &inDestination))) inDestination = -1;
  // True when both members have the name, which makes it ambiguous, or when neither has it;
  // *position stays -1 in both cases.
  if ((inSource >= 0) == (inDestination >= 0)) return S_OK;
  // fieldMap_ holds a member field number for each joined position, with the destination's fields
  // counted on after the source's. With 5 source fields, destination field 2 becomes 7, and the
  // joined position is the first index at which fieldMap_ holds 7. A field left out of the join is
  // not in the map and keeps -1.
  const LONG mapped = inSource >= 0 ? inSource : FieldCountOf(sourceTable_.Get()) + inDestination;
  for (size_t i = 0; i < fieldMap_.size(); ++i)
    if (fieldMap_[i] == mapped) {
      *position = LONG(i);
      break;
    }
  return S_OK;
}

HRESULT RelQueryTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  // The caller shares the join's own list and gets a reference to release. Changing the list would
  // put it out of step with fieldMap_, which is indexed by the same positions.
  joinedFields_.AddRef();
  *fields = joinedFields_.Get();
  return S_OK;
}

HRESULT RelQueryTable::Indexes(IIndexList** indexes) { return ReturnNotImplemented(indexes); }
HRESULT RelQueryTable::AddField(IFieldDefinition* field) { return ReturnNotImplemented(field); }
HRESULT RelQueryTable::DeleteField(IFieldDefinition* field) { return ReturnNotImplemented(field); }
HRESULT RelQueryTable::AddIndex(IIndexDefinition* index) { return ReturnNotImplemented(index); }
HRESULT RelQueryTable::DeleteIndex(IIndexDefinition* index) { return ReturnNotImplemented(index); }
HRESULT RelQueryTable::HasOID(VARIANT_BOOL* has) { return HandOutValue(hasOid_, has); }
HRESULT RelQueryTable::HasUsableObjectIds(VARIANT_BOOL* usable) { return HandOutValue(hasOid_, usable); }

// The ID field is the source's, handed out under its qualified name. *name stays null unless the
// source answers S_OK. GetRows calls this to find out whether the join has object IDs at all.
HRESULT RelQueryTable::OIDFieldName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (!IsTrue(hasOid_)) return E_FAIL;
  BString sourceName;
  const HRESULT hr = sourceTable_->OIDFieldName(&sourceName);
  if (hr == S_OK) QualifyFieldName(sourceTable_.Get(), sourceName, name);
  return hr;
}

HRESULT RelQueryTable::ClassID(IUID** classId) { return HandOutClassId(hasShape_ ? CLSID_Feature : CLSID_Row, classId); }
HRESULT RelQueryTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId, E_FAIL); }
HRESULT RelQueryTable::Extension(IUnknown** extension) { return HandOutNull(extension, E_FAIL); }
HRESULT RelQueryTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties, E_FAIL); }
// A join's rows are read through it, not changed: creating, updating, inserting and deleting them
// is refused as not implemented, here and in the feature methods further down.
HRESULT RelQueryTable::CreateRow(IStoredRow** row) { return HandOutNull(row, E_NOTIMPL); }
HRESULT RelQueryTable::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  return ReturnNotImplemented(filter, buffer);
}
HRESULT RelQueryTable::DeleteSearchedRows(IRowFilter* filter) { return ReturnNotImplemented(filter); }
HRESULT RelQueryTable::Update(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_NOTIMPL); }
HRESULT RelQueryTable::Insert(VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_NOTIMPL); }

// ---- IObjectClassSchema.

HRESULT RelQueryTable::ObjectClassID(LONG*) { return E_FAIL; }
HRESULT RelQueryTable::RelationshipClasses(LONG, IRelationshipClassEnumerator** enumerator) {
  return HandOutNull(enumerator, E_NOTIMPL);
}
HRESULT RelQueryTable::AliasName(BSTR* name) { return HandOutNull(name, E_NOTIMPL); }

// ---- IGeometryClass: the source feature class's answers.

namespace {

// Runs call on the source as a feature class. A source without that interface gives E_FAIL before
// call runs, so this helper leaves the out value untouched; a null check, where the method makes
// none, is left to the source.
template <class Call>
HRESULT ForwardToSource(IRowTable* source, Call call) {
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(source);
  return featureClass ? call(featureClass.Get()) : E_FAIL;
}

}  // namespace

HRESULT RelQueryTable::ShapeType(LONG* type) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->ShapeType(type); });
}
HRESULT RelQueryTable::FeatureType(LONG* type) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->FeatureType(type); });
}
HRESULT RelQueryTable::AreaField(IFieldDefinition** field) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->AreaField(field); });
}
HRESULT RelQueryTable::LengthField(IFieldDefinition** field) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->LengthField(field); });
}
HRESULT RelQueryTable::FeatureDataset(IUnknown** dataset) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->FeatureDataset(dataset); });
}
HRESULT RelQueryTable::FeatureClassID(LONG* classId) {
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) { return source->FeatureClassID(classId); });
}

HRESULT RelQueryTable::ShapeFieldName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return ForwardToSource(sourceTable_.Get(), [&](IGeometryClass* source) {
    BString sourceName;
    const HRESULT hr = source->ShapeFieldName(&sourceName);
    // The source's plain name is qualified here as in OIDFieldName, and any answer but S_OK leaves
    // *name null.
    if (hr == S_OK) QualifyFieldName(sourceTable_.Get(), sourceName, name);
    return hr;
  });
}

HRESULT RelQueryTable::CreateFeature(IFeatureRow** feature) { return HandOutNull(feature, E_NOTIMPL); }
HRESULT RelQueryTable::CreateFeatureBuffer(IUnknown** buffer) { return HandOutNull(buffer, E_NOTIMPL); }
HRESULT RelQueryTable::UpdateFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor** cursor) {
  return HandOutNull(cursor, E_NOTIMPL);
}
HRESULT RelQueryTable::InsertFeatures(VARIANT_BOOL, IFeatureRowCursor** cursor) { return HandOutNull(cursor, E_NOTIMPL); }

HRESULT RelQueryTable::GetFeature(LONG oid, IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = GetRow(oid, row.Reset());
  // GetRow does the joining; this asks the finished row for its feature interface and keeps
  // GetRow's code. When no row was made, *feature stays null although the code may be S_FALSE,
  // which is no failure.
  if (row) row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature));
  return hr;
}

HRESULT RelQueryTable::GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // An exact comparison: an array passed by reference carries VT_BYREF in its type and is refused.
  if (oids.vt != (VT_ARRAY | VT_I4)) return E_INVALIDARG;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = GetRows(oids, recycling, rows.Reset());
  if (rows) rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
  return hr;
}

HRESULT RelQueryTable::FeatureCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT RelQueryTable::SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = Search(filter, recycling, rows.Reset());
  // The same cursor object is handed out under another interface. The query takes the caller's
  // reference before rows lets go of its own, so the cursor lives on.
  if (rows) rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
  return hr;
}

// ---- ISpatialExtentSource: the source's.

namespace {

// Shared by SpatialReference and Extent. A join without a shape is no error: it answers S_FALSE
// with null. E_FAIL is kept for a join with a shape whose source lacks ISpatialExtentSource.
template <class Out, class Call>
HRESULT SourceExtentAnswer(bool hasShape, IRowTable* source, Out** out, Call call) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!hasShape) return S_FALSE;
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(source);
  return extentSource ? call(extentSource.Get()) : E_FAIL;
}

}  // namespace

HRESULT RelQueryTable::SpatialReference(ISpatialReference** reference) {
  return SourceExtentAnswer(hasShape_, sourceTable_.Get(), reference,
                            [&](ISpatialExtentSource* source) { return source->SpatialReference(reference); });
}

// The extent is the source's own answer, not narrowed by sourceFilter_ or by which rows find a
// match, so it may be larger than the joined rows need.
HRESULT RelQueryTable::Extent(IImportedShape** extent) {
  return SourceExtentAnswer(hasShape_, sourceTable_.Get(), extent,
                            [&](ISpatialExtentSource* source) { return source->Extent(extent); });
}
