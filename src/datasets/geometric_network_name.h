// GeometricNetworkName: the creatable name object of a geometric network (type code 7, stream
// version 1). A network always lies in a feature dataset, so the name holds that dataset's name
// (a FeatureDatasetName) as its container and keeps the workspace name the dataset's name reports;
// Open asks the opened feature dataset for the network by Name. The geometric-network enumerator
// hands one out per network it lists; clients create, fill and persist it by class ID. The
// workspace-delegated operations (metadata, copy check, the workspace's object about the name) go
// through the held workspace name, never through the feature-dataset name; the name services are
// not offered. Used by one thread at a time.
//
// Stream, version 1 (little-endian):
//   version int16 | Name, MonikerText, Category (String::Write) | feature-dataset name (SaveObject,
//   null included; loaded only as a FeatureDatasetName)
// The workspace name is not written: Load takes it from the loaded feature-dataset name.
#pragma once

#include "datasets/workspace_delegated_moniker.h"

ComObjectBase* CreateGeometricNetworkName(IUnknown* outer);

class GeometricNetworkName final : public ComObjectOn<WorkspaceDelegatedMoniker, IGeometricNetworkMoniker> {
 public:
  explicit GeometricNetworkName(IUnknown* outer) noexcept;

  // The network as IUnknown; *object null first. E_POINTER; E_FAIL without a feature-dataset name
  // (or one without INameMoniker); the failure of the feature-dataset name's Open; the opened
  // object's answer for IFeatureDataset or IDatasetGeometricNetworks; the failure of NetworkByName.
  HRESULT Open(IUnknown** object) override;
  // CLSID_GeometricNetworkName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // E_NOTIMPL: the name does not estimate its stream.
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  // IDatasetMoniker: the feature-dataset name is released and cleared, then the workspace name is
  // set as the base sets it. S_OK.
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;

  // IGeometricNetworkMoniker. Get: the held name with a reference (null, still S_OK, when none);
  // E_POINTER. Set: null clears the feature-dataset name and the workspace name; otherwise `name`
  // is asked for its workspace name (its failure answered, nothing changed) and both are held.
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;

  // The name services' gate stays closed; other gates go to the base.
  bool InterfaceGateOpen(int gate) const noexcept override;

 protected:
  // The feature-dataset name (SaveObject, null included).
  HRESULT SaveContainer(IStream* stream) const override;
  // The feature-dataset name (LoadObject, FeatureDatasetName only: E_ACCESSDENIED for another
  // class; its failure answered with the workspace name unchanged), then the workspace name it
  // reports, whose answer is Load's. A null feature-dataset name (what SaveContainer writes for a
  // name without one) clears the workspace name: S_OK.
  HRESULT LoadContainer(IStream* stream, SHORT version) override;

 private:
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
};
