// WorkspaceDelegatedMoniker: the part of the dataset names that answers by asking the workspace of
// the named dataset: the dataset's metadata, the copy check, the workspace's object about the name
// and the workspace's name services, each given the name's type code and Name. Every call opens
// the container workspace through the held workspace name and releases it before returning; nothing
// is cached but whether the name services are offered, decided at the first request for them (so a
// name asked before its workspace name was set refuses them for good). Derived classes list their
// own interfaces before these. A derived class may give the workspace another name than Name
// (DelegatedName) and set some answers apart (DelegationAnswers). Used by one thread at a time.
#pragma once

#include "datasets/dataset_moniker_base.h"
#include "interfaces/classes.h"

class BString;  // wendle/bstring.h

class WorkspaceDelegatedMoniker
    : public ComObjectOn<DatasetMonikerBase, IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery,
                         Gated<1, IDatasetNameServices>> {
 public:
  // IMetadataHolder. Get: *document null first; E_POINTER; E_FAIL without a workspace name; the
  // workspace's Open failure; S_OK (or the class's withoutInterface answer) and null when the
  // workspace keeps no metadata; DelegatedName's failure; else IWorkspaceMetadataStore's answer.
  // Put: as get, E_NOINTERFACE when the workspace keeps no metadata (E_POINTER for a null document
  // where the class refuses one). Synchronize: E_FAIL when the workspace cannot be opened, the dataset cannot be opened
  // through this name or has no IMetadataHolder; else the dataset's answer.
  HRESULT GetMetadata(IPropertyCollection** document) override;
  HRESULT PutMetadata(IPropertyCollection* document) override;
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;
  // IDatasetCopyCheck: *can VARIANT_TRUE first; E_POINTER; E_FAIL; the Open failure; E_NOINTERFACE
  // without IWorkspaceDatasetCheck; DelegatedName's failure; else its answer.
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  // IDatasetNameQuery: *object null first; E_POINTER; E_FAIL when the workspace cannot be had (or
  // the Open failure, where the class keeps it); S_OK (or the class's withoutInterface answer) and
  // null without IWorkspaceDatasetQuery; DelegatedName's failure; else its answer.
  HRESULT DatasetNameObject(IUnknown** object) override;
  // IDatasetNameServices: E_FAIL without a workspace name; the Open failure; E_NOINTERFACE; else
  // the answer of the workspace's operation, given this name and the arguments unchanged.
  HRESULT NameValue(VARIANT* value) override;
  HRESULT ApplyNameValues(VARIANT first, VARIANT second, VARIANT third) override;
  HRESULT ApplyNamePair(VARIANT first, VARIANT second) override;

  // The gate of the conditional interface above; other gates go to the base.
  bool InterfaceGateOpen(int gate) const noexcept override;

 protected:
  using ComObjectOn::ComObjectOn;
  static constexpr int kNameServicesGate = 1;

  // The answers a class sets apart from the common ones: what get metadata and the name query
  // answer when the workspace lacks their interface, whether the name query passes the workspace's
  // Open failure on (else E_FAIL), and whether put metadata refuses a null document (E_POINTER).
  struct DelegationAnswers {
    HRESULT withoutInterface = S_OK;
    bool keepsOpenFailure = false;
    bool refusesNullDocument = false;
  };
  virtual DelegationAnswers Answers() const noexcept { return {}; }
  // The name the delegated operations give the opened `workspace`: Name here. S_OK; a failure ends
  // the operation with that code.
  virtual HRESULT DelegatedName(IUnknown* workspace, BString& name) const;
  // Asked at the first request for IDatasetNameServices, before the workspace: false refuses the
  // interface for good without opening it. By default true.
  virtual bool MayOfferNameServices() const noexcept;

 private:
  // Opens the container workspace (in `workspace`) and asks it for I: S_OK with *found; E_FAIL
  // without a workspace name; the Open failure; E_NOINTERFACE (found empty).
  template <class I>
  HRESULT ContainerInterface(InterfacePtr<I>& found, InterfacePtr<IUnknown>& workspace) const;
  template <class I>
  HRESULT ContainerInterface(InterfacePtr<I>& found) const;
  // `call` given DelegatedName's name for `workspace`, out of memory answered against `iid`.
  template <class Call>
  HRESULT CallWithName(IUnknown* workspace, const IID& iid, Call call) const;

  // 0 untested, 1 refused, 2 offered (never reset).
  mutable LONG servicesStatus_ = 0;
};
