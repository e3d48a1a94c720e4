// TopologyName: the creatable name object of a topology (type code 8, stream version 1). A topology
// always lies in a feature dataset, so the name holds the feature dataset's name and takes its
// workspace name from it; it also carries the topology's GDB_Topologies ID (not persisted), from
// which it names the topology's own tables ("T_<ID>_DirtyAreas", "T_<ID>_PointErrors",
// "T_<ID>_LineErrors", "T_<ID>_PolyErrors") as feature-class names, so that clients open those
// tables without opening the topology. Open asks the opened feature dataset for the topology by
// name. Its Name is also its MonikerText (one text). It does not answer IDatasetNameServices. The
// topology enumerator makes one per topology it lists; clients make, fill and persist it by class
// ID. Used by one thread at a time.
//
// Stream, version 1 (little-endian):
//   version int16 | Name, Category (String::Write) | feature-dataset name (SaveObject with the
//   caller's clear-dirty flag; loaded only as a FeatureDatasetName)
#pragma once

#include "datasets/workspace_delegated_moniker.h"

ComObjectBase* CreateTopologyName(IUnknown* outer);

class TopologyName final : public ComObjectOn<WorkspaceDelegatedMoniker, ITopologyMoniker, ITopologyIDHolder> {
 public:
  explicit TopologyName(IUnknown* outer) noexcept;

  // INameMoniker. The MonikerText is the Name: the put takes any text (null as empty).
  HRESULT PutMonikerText(BSTR text) override;
  HRESULT MonikerText(BSTR* text) override;
  // The topology as IUnknown; *object null first. E_POINTER; E_FAIL without a feature-dataset name
  // or when it answers no INameMoniker; the failure of its Open, of asking the dataset for
  // IFeatureDataset, E_NOINTERFACE without IDatasetTopologies, GetTopologyByName's failure.
  HRESULT Open(IUnknown** object) override;
  // CLSID_TopologyName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;

  // ITopologyMoniker. The table names: *name null first; E_POINTER; E_UNEXPECTED without a
  // feature-dataset name; ErrorClassName E_INVALIDARG for a geometry type other than 1, 3 and 4; the
  // failure of making the FeatureClassName or of putting its workspace name (the feature-dataset
  // name's, asked anew) or its Name. The feature-class name gets nothing else (no feature-dataset
  // name, no category). SetFeatureDatasetName: null clears it and the workspace name; else the
  // given name's workspace name is asked (its failure answered, nothing changed) and both are held.
  HRESULT DirtyAreaClassName(INameMoniker** name) override;
  HRESULT ErrorClassName(LONG geometryType, INameMoniker** name) override;
  HRESULT FeatureDatasetName(IDatasetMoniker** name) override;
  HRESULT SetFeatureDatasetName(IDatasetMoniker* name) override;

  // ITopologyIDHolder: any value is taken; the get answers E_POINTER for null.
  HRESULT SetTopologyID(LONG id) override;
  HRESULT TopologyID(LONG* id) override;

  // IPersistStream. Save: E_POINTER; E_FAIL when the version or a text cannot be written; else
  // SaveObject's answer for the feature-dataset name. Load: E_POINTER; E_FAIL for a failing read, a
  // version above 1 (nothing else read) or a failing LoadObject (a feature-dataset name of another
  // class included; the workspace name cleared); S_OK for a stream whose feature-dataset name is
  // the null object Save writes for a name without one (the name then holds neither, as a new one);
  // else the answer of asking the loaded name for its workspace name, which replaces the held one. Fields
  // read before a failure stay replaced. The ID is neither saved nor loaded. GetSizeMax: the number
  // of bytes SaveObject writes for this name (high part 0). S_OK; E_POINTER; E_FAIL without a
  // memory stream; the failure of saving or of reading the stream's length.
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  // The name-services gate is closed for good: topology names never answer them.
  bool InterfaceGateOpen(int gate) const noexcept override;

 protected:
  // The name query answers a failing Open of the workspace name with its own code (E_FAIL still
  // without a workspace name); the other answers are the common ones.
  DelegationAnswers Answers() const noexcept override;

 private:
  // A new FeatureClassName of the table "T_<ID>_<suffix>" in the feature dataset name's workspace,
  // handed out in *name (the steps shared by both table names, after the out-pointer was cleared).
  HRESULT TableClassName(const OLECHAR* suffix, INameMoniker** name) const;

  LONG topologyId_ = -1;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
};
