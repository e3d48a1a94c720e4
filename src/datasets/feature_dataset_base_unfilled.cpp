// FeatureDatasetBase: the operations still to be filled, each answering E_NOTIMPL. They are grouped
// by the file each moves to when it is written; a group's file takes its functions from here.
#include "com/method_bodies.h"
#include "datasets/feature_dataset_base.h"

// ---- feature_dataset_base_members.cpp: member lists, lazy opening, class lookups, the class
// enumerators of the containers. ----

HRESULT FeatureDatasetBase::LoadMemberClasses(const String& qualifiedName, LONG datasetId) {
  return ReturnNotImplemented(qualifiedName, datasetId);
}
HRESULT FeatureDatasetBase::LoadNetworkList() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::AddOwnNamedClass() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::AddClassFromInfo(IUnknown* description) { return ReturnNotImplemented(description); }
HRESULT FeatureDatasetBase::OpenClassAt(LONG index) { return ReturnNotImplemented(index); }
HRESULT FeatureDatasetBase::OpenNetworkAt(LONG index) { return ReturnNotImplemented(index); }
HRESULT FeatureDatasetBase::ObjectClassByID(LONG classId, IObjectClassSchema** objectClass) {
  return ReturnNotImplemented(classId, objectClass);
}
HRESULT FeatureDatasetBase::ObjectClassByName(BSTR name, IObjectClassSchema** objectClass) {
  return ReturnNotImplemented(name, objectClass);
}
HRESULT FeatureDatasetBase::ObjectClassCount(LONG* count) { return ReturnNotImplemented(count); }
HRESULT FeatureDatasetBase::NewObjectClassEnumerator(IEnumObjectClass** classes) {
  return ReturnNotImplemented(classes);
}
HRESULT FeatureDatasetBase::ObjectClassAt(LONG position, IObjectClassSchema** objectClass) {
  return ReturnNotImplemented(position, objectClass);
}
HRESULT FeatureDatasetBase::ClassAt(LONG index, IGeometryClass** featureClass) {
  return ReturnNotImplemented(index, featureClass);
}
HRESULT FeatureDatasetBase::ClassByID(LONG classId, IGeometryClass** featureClass) {
  return ReturnNotImplemented(classId, featureClass);
}
HRESULT FeatureDatasetBase::ClassByName(BSTR name, IGeometryClass** featureClass) {
  return ReturnNotImplemented(name, featureClass);
}
HRESULT FeatureDatasetBase::ClassCount(LONG* count) { return ReturnNotImplemented(count); }
HRESULT FeatureDatasetBase::Classes(IEnumDatasetClasses** classes) { return ReturnNotImplemented(classes); }
HRESULT FeatureDatasetBase::UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) {
  return ReturnNotImplemented(name, featureClass);
}
HRESULT FeatureDatasetBase::UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) {
  return ReturnNotImplemented(classId, featureClass);
}
HRESULT FeatureDatasetBase::NetworkCount(LONG* count) { return ReturnNotImplemented(count); }
HRESULT FeatureDatasetBase::NetworkByIndex(LONG index, IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(index, network);
}
HRESULT FeatureDatasetBase::NetworkByName(BSTR name, IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(name, network);
}

// ---- feature_dataset_base_creation.cpp: feature classes and relationship classes made in the
// dataset. ----

HRESULT FeatureDatasetBase::CreateFeatureClassInDataset(BSTR name, IFieldListEdit* fields, const GUID* instanceClassId,
                                                        const GUID* extensionClassId, LONG featureType,
                                                        BSTR shapeFieldName, BSTR configurationKeyword,
                                                        IGeometryClass** featureClass) {
  return ReturnNotImplemented(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                              configurationKeyword, featureClass);
}
HRESULT FeatureDatasetBase::GetRelationshipClasses(IRelationshipClassEnumerator** relationshipClasses) {
  return ReturnNotImplemented(relationshipClasses);
}
HRESULT FeatureDatasetBase::CreateRelationshipClassInDataset(BSTR name, IUnknown* origin, IUnknown* destination,
                                                             IPropertyCollection* settings,
                                                             IUnknown** relationshipClass) {
  return ReturnNotImplemented(name, origin, destination, settings, relationshipClass);
}
HRESULT FeatureDatasetBase::AddRelationshipClassToDataset(IUnknown* relationshipClass) {
  return ReturnNotImplemented(relationshipClass);
}

// ---- feature_dataset_base_settings.cpp: metadata, spatial reference, schema locks, dataset
// information. ----

HRESULT FeatureDatasetBase::ChangeMemberSchemaLocks(LONG lockType, bool change) {
  return ReturnNotImplemented(lockType, change);
}
HRESULT FeatureDatasetBase::ApplyExtentToSpatialReference(ISpatialReference* reference) {
  return ReturnNotImplemented(reference);
}
HRESULT FeatureDatasetBase::ChangeDatasetSpatialReference(ISpatialReference* reference) {
  return ReturnNotImplemented(reference);
}
HRESULT FeatureDatasetBase::GetMetadata(IPropertyCollection** document) { return ReturnNotImplemented(document); }
HRESULT FeatureDatasetBase::PutMetadata(IPropertyCollection* document) { return ReturnNotImplemented(document); }
HRESULT FeatureDatasetBase::SynchronizeMetadata(LONG action, LONG interval) {
  return ReturnNotImplemented(action, interval);
}
HRESULT FeatureDatasetBase::CanCopyDataset(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT FeatureDatasetBase::ChangeSchemaLock(LONG lockType) { return ReturnNotImplemented(lockType); }
HRESULT FeatureDatasetBase::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) { return ReturnNotImplemented(locks); }
HRESULT FeatureDatasetBase::RenameMemberClassEntry(BSTR oldName, BSTR newName) {
  return ReturnNotImplemented(oldName, newName);
}
HRESULT FeatureDatasetBase::CheckMemberSpatialReferences(BSTR* names, LONG* count) {
  return ReturnNotImplemented(names, count);
}
HRESULT FeatureDatasetBase::DatasetNameObject(IUnknown** object) { return ReturnNotImplemented(object); }
HRESULT FeatureDatasetBase::CreateDatasetInfo(IFeatureDatasetInfo** info) { return ReturnNotImplemented(info); }
HRESULT FeatureDatasetBase::GetMemberClassSnapshot(BSTR className, IClassSnapshotRead** snapshot) {
  return ReturnNotImplemented(className, snapshot);
}

// ---- Later issues. ----

// feature_dataset_base_subsets.cpp: the subsets of IDataset.
HRESULT FeatureDatasetBase::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }

// feature_dataset_base_removal.cpp: rename and delete. DeleteClassRecords is the dataset's drop
// (its records and its members'); MarkDeleted clears the valid flag.
HRESULT FeatureDatasetBase::DeleteClassRecords() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::MarkDeleted() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::Delete() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::Rename(BSTR name) { return ReturnNotImplemented(name); }

// feature_dataset_base_editing.cpp: edit-session participation and the edit-context object.
HRESULT FeatureDatasetBase::IsBeingEdited(VARIANT_BOOL* edited) { return ReturnNotImplemented(edited); }
HRESULT FeatureDatasetBase::StartEditing(VARIANT_BOOL withUndoRedo) { return ReturnNotImplemented(withUndoRedo); }
HRESULT FeatureDatasetBase::StopEditing(VARIANT_BOOL save) { return ReturnNotImplemented(save); }
HRESULT FeatureDatasetBase::FlushEdits() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::StartEditOperation() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::FlushEditsInOperation() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::StopEditOperation() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::AbortEditOperation() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::HasUndos(VARIANT_BOOL* has) { return ReturnNotImplemented(has); }
HRESULT FeatureDatasetBase::Undo() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::HasRedos(VARIANT_BOOL* has) { return ReturnNotImplemented(has); }
HRESULT FeatureDatasetBase::Redo() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::DisableUndoRedo() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::EnableUndoRedo() { return ReturnNotImplemented(); }
HRESULT FeatureDatasetBase::AttachEditContext(IUnknown* context) { return ReturnNotImplemented(context); }
HRESULT FeatureDatasetBase::WithdrawEditContext() { return ReturnNotImplemented(); }

// feature_dataset_base_intake.cpp: datasets taken into the dataset, geometric networks made in it.
HRESULT FeatureDatasetBase::AddDatasetToFeatureDataset(IDataset* dataset) { return ReturnNotImplemented(dataset); }
HRESULT FeatureDatasetBase::CreateNetworkInDatasetShort(BSTR name, LONG networkType, LONG setting,
                                                        IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(name, networkType, setting, network);
}
HRESULT FeatureDatasetBase::ForwardNetworkOperationA(VARIANT a1) { return ReturnNotImplemented(a1); }
HRESULT FeatureDatasetBase::ForwardNetworkOperationB(VARIANT a1, VARIANT a2) { return ReturnNotImplemented(a1, a2); }
HRESULT FeatureDatasetBase::ForwardNetworkOperationC(VARIANT a1, VARIANT a2) { return ReturnNotImplemented(a1, a2); }
HRESULT FeatureDatasetBase::CreateNetworkInDataset(BSTR name, LONG networkType, LONG setting1, BSTR setting2,
                                                   LONG setting3, IGeometricNetworkAccess** network) {
  return ReturnNotImplemented(name, networkType, setting1, setting2, setting3, network);
}
