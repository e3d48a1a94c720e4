// RelationshipClassBase: the operations still to be filled, each answering E_NOTIMPL. They are grouped
// by the file each moves to when it is written; a group's file takes its functions from here.
#include "com/method_bodies.h"
#include "relationships/relationship_class_base.h"

// relationship_class_base_schema_edits.cpp: deleting, renaming and moving the class, and its label
// and composite edits.
HRESULT RelationshipClassBase::CanDelete(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT RelationshipClassBase::Delete() { return ReturnNotImplemented(); }
HRESULT RelationshipClassBase::Rename(BSTR name) { return ReturnNotImplemented(name); }
HRESULT RelationshipClassBase::DeleteClassRecords() { return ReturnNotImplemented(); }
HRESULT RelationshipClassBase::MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) {
  return ReturnNotImplemented(featureDatasetName, datasetId);
}
HRESULT RelationshipClassBase::SetForwardLabel(BSTR label) { return ReturnNotImplemented(label); }
HRESULT RelationshipClassBase::SetBackwardLabel(BSTR label) { return ReturnNotImplemented(label); }
HRESULT RelationshipClassBase::SetIsComposite(VARIANT_BOOL composite) { return ReturnNotImplemented(composite); }

// relationship_class_base_metadata.cpp: the metadata document and the workspace's two questions.
HRESULT RelationshipClassBase::GetMetadata(IPropertyCollection** document) { return ReturnNotImplemented(document); }
HRESULT RelationshipClassBase::PutMetadata(IPropertyCollection* document) { return ReturnNotImplemented(document); }
HRESULT RelationshipClassBase::SynchronizeMetadata(LONG action, LONG interval) {
  return ReturnNotImplemented(action, interval);
}
HRESULT RelationshipClassBase::CanCopyDataset(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT RelationshipClassBase::DatasetNameObject(IUnknown** object) { return ReturnNotImplemented(object); }
