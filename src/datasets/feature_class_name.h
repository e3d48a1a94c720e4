// FeatureClassName: the creatable name object of a feature class (type code 5, stream version 2).
// Besides the common name and the class-level caches and catalog values of ClassMonikerBase it
// keeps the class's geometry type, feature type and shape-field name, the name of the feature
// dataset that holds the class (when it lies in one) and the name of the topology the class belongs
// to. Whenever a feature-dataset name is set (SetFeatureDatasetName or Load), the held workspace name
// becomes the one that feature-dataset name reports; the container workspace is opened through the
// feature-dataset name's workspace name while one is held. Open gives the class through the feature
// dataset's class container when a feature-dataset name is held, else through the workspace's
// IWorkspaceTableAccess. Made by its class factory, by the catalog enumerators and by topology
// names. Used by one thread at a time; not copyable.
//
// Stream, version 2 (little-endian):
//   version int16 | Name, MonikerText, Category, ShapeFieldName (String::Write) | GeometryType int32 |
//   FeatureType int32 | has feature-dataset name int16 (1 or 0) | the feature-dataset name when 1,
//   else the workspace name (SaveObject) | has topology name int16 | the topology name when 1
//   (SaveObject)
// Version 1 (and lower) streams end after the container. The nested slots load through their
// allow-lists (FeatureDatasetName, WorkspaceName, TopologyName): another class is E_ACCESSDENIED.
#pragma once

#include "datasets/class_moniker_base.h"

ComObjectBase* CreateFeatureClassName(IUnknown* outer);

class FeatureClassName final : public ComObjectOn<ClassMonikerBase, IFeatureClassMoniker, IClassTopologyMoniker> {
 public:
  explicit FeatureClassName(IUnknown* outer) noexcept;

  // The feature class as IUnknown; *object null first. E_POINTER. With a feature-dataset name: E_FAIL
  // when it answers no INameMoniker; the failure of its Open; E_NOINTERFACE when the opened object is
  // no feature dataset or has no IClassContainer; the failure of ClassByName. Without one: E_FAIL
  // without a workspace name or when the workspace has no IWorkspaceTableAccess; the failure of the
  // workspace name's Open or of OpenFeatureClass.
  HRESULT Open(IUnknown** object) override;
  // CLSID_FeatureClassName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // Drops a held feature-dataset name, then holds `name` as DatasetMonikerBase does. S_OK.
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;

  // IFeatureClassMoniker. Gets answer E_POINTER for a null out-pointer; puts store any value (a null
  // shape-field name as empty). SetFeatureDatasetName: null drops both the feature-dataset name and
  // the workspace name; otherwise the name's workspace name is asked first (its failure answered,
  // nothing changed), then both are held. S_OK.
  HRESULT GeometryType(LONG* type) override;
  HRESULT SetGeometryType(LONG type) override;
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;
  HRESULT FeatureType(LONG* type) override;
  HRESULT SetFeatureType(LONG type) override;
  HRESULT ShapeFieldName(BSTR* name) override;
  HRESULT SetShapeFieldName(BSTR name) override;

  // IClassTopologyMoniker: the held topology name with a reference (null when none, S_OK; E_POINTER);
  // the put holds `name` (null drops it; the held pointer again changes nothing). S_OK.
  HRESULT OwningTopologyName(INameMoniker** name) override;
  HRESULT SetOwningTopologyName(INameMoniker* name) override;

 protected:
  HRESULT SaveClassFields(IStream* stream) const override;
  HRESULT LoadClassFields(IStream* stream) override;
  // The flag, the feature-dataset or workspace name, then (version 2) the topology flag and name. A
  // flag written or read short is STG_E_WRITEFAULT / STG_E_READFAULT. Load drops what the stream
  // does not hold: the feature-dataset name when the flag is 0, the topology name when its flag is 0
  // or the version is below 2.
  HRESULT SaveContainer(IStream* stream) const override;
  HRESULT LoadContainer(IStream* stream, SHORT version) override;
  // The feature-dataset name's workspace name while one is held (its failure counts as none).
  HRESULT ContainerWorkspaceName(InterfacePtr<IWorkspaceName>& name) const override;
  // S_FALSE without the workspace's metadata store or dataset query, the name query's Open failure
  // kept, a null metadata document refused.
  DelegationAnswers Answers() const noexcept override;
  // "Dataset:Class" (the feature-dataset name's Name, a colon, Name) when a feature-dataset name is
  // held and the workspace's SkipsDictionaryLookups answers exactly VARIANT_TRUE, else Name. E_FAIL
  // when the workspace has no IWorkspace or the flag or the dataset's Name cannot be read.
  HRESULT DelegatedName(IUnknown* workspace, BString& name) const override;

 private:
  HRESULT OpenInFeatureDataset(IUnknown** object) const;
  HRESULT OpenInWorkspace(IUnknown** object) const;
  // Loads the feature-dataset name slot and holds that name's workspace name (the answer of asking
  // it is not looked at). S_OK; LoadObject's failure.
  HRESULT LoadFeatureDatasetName(IStream* stream);

  String shapeFieldName_;
  LONG geometryType_ = 0;
  LONG featureType_ = 1;
  InterfacePtr<INameMoniker> topologyName_;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
};
