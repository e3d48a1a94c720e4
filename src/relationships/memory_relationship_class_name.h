// MemoryRelationshipClassName: the creatable name object of an in-memory relationship class (type
// code 11, stream version 1). It records the class's definition (name, category, the four settings,
// the names of both classes, the labels and the key fields), persists it, and opens the class again
// through the process's MemoryRelationshipClassFactory, so that each open answers the same class
// while it lives. Made by MemoryRelationshipClass::FullName or by clients; it holds its two class
// names, one reference each, and belongs to no workspace. Used by one thread at a time.
//
// Stream, version 1 (little-endian):
//   version int16 | Name, MonikerText, Category (String::Write) | Cardinality int32 |
//   Notification int32 | IsComposite int16 | IsAttributed int16 | origin class name, destination
//   class name (SaveObject; loaded only as a class name of the ObjectClassNameClasses list, as
//   INameMoniker) | forward label, backward label, origin key, destination key (String::Write)
#pragma once

#include "datasets/dataset_moniker_base.h"
#include "datasets/relationship_settings_moniker.h"
#include "interfaces/relationships.h"

ComObjectBase* CreateMemoryRelationshipClassName(IUnknown* outer);

class MemoryRelationshipClassName final
    : public ComObjectOn<RelationshipSettingsMoniker<DatasetMonikerBase>, IMemoryRelationshipClassMoniker> {
 public:
  explicit MemoryRelationshipClassName(IUnknown* outer) noexcept;

  // Opens both class names; when either opens to no object class (or was never set), S_FALSE with
  // *object null. Otherwise the class the factory (CLSID_MemoryRelationshipClassFactory) hands out
  // for Name, the classes, keys, labels and Cardinality, as IUnknown, with the factory's answer.
  // E_POINTER (*object null first); the failure of a class name's Open; E_FAIL when the factory
  // cannot be made.
  HRESULT Open(IUnknown** object) override;
  // CLSID_MemoryRelationshipClassName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // A workspace name is not kept: S_FALSE.
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;

  // IRelationshipClassMoniker (the four settings: RelationshipSettingsMoniker). FeatureDatasetName:
  // null, S_OK; SetFeatureDatasetName: ignored, S_FALSE.
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;

  // IMemoryRelationshipClassMoniker (interfaces/relationships.h). S_OK; E_POINTER for a null
  // out-pointer; E_OUTOFMEMORY (the text unchanged).
  HRESULT OriginClassName(INameMoniker** name) override;
  HRESULT SetOriginClassName(INameMoniker* name) override;
  HRESULT DestinationClassName(INameMoniker** name) override;
  HRESULT SetDestinationClassName(INameMoniker* name) override;
  HRESULT ForwardLabel(BSTR* label) override;
  HRESULT SetForwardLabel(BSTR label) override;
  HRESULT BackwardLabel(BSTR* label) override;
  HRESULT SetBackwardLabel(BSTR label) override;
  HRESULT OriginKey(BSTR* field) override;
  HRESULT SetOriginKey(BSTR field) override;
  HRESULT DestinationKey(BSTR* field) override;
  HRESULT SetDestinationKey(BSTR field) override;

 protected:
  // The fields after the three texts; each read and write answers the stream's failure at once. A
  // held class name is released before its replacement loads; a class name of a class outside the
  // list gives E_ACCESSDENIED, one without INameMoniker E_NOINTERFACE.
  HRESULT SaveClassFields(IStream* stream) const override;
  HRESULT LoadClassFields(IStream* stream) override;
  // No container follows the fields.
  HRESULT SaveContainer(IStream* stream) const override;
  HRESULT LoadContainer(IStream* stream, SHORT version) override;

 private:
  InterfacePtr<INameMoniker> originClassName_;
  InterfacePtr<INameMoniker> destinationClassName_;
  String forwardLabel_;
  String backwardLabel_;
  String originKey_;
  String destinationKey_;
};
