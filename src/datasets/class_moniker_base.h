// ClassMonikerBase: the class-level part of the names of tables and feature classes (TableName,
// and the feature-class name built later): the marker of a class name, the object-class ID and
// model name of the named class (each looked up once through the workspace and then cached, or put
// by the caller) and five catalog values a catalog enumerator attaches. None of these is persisted;
// Load, SetName and SetWorkspaceName leave them as they are. Used by one thread at a time.
#pragma once

#include "datasets/workspace_delegated_moniker.h"
#include "interfaces/fields.h"

class ClassMonikerBase
    : public ComObjectOn<WorkspaceDelegatedMoniker, IClassNameMarker, IObjectClassIDQuery, IObjectClassIDAssign,
                         IAliasText, Gated<2, ICatalogClassInfo>> {
 public:
  // IObjectClassIDQuery: E_POINTER; the cached ID; else FindObjectClassID on the container workspace
  // (E_FAIL without a workspace name; the Open failure; E_NOINTERFACE without IWorkspace; the
  // look-up's failure, nothing cached). A class the look-up does not find gives -1, cached.
  HRESULT ObjectClassID(LONG* id) override;
  // IObjectClassIDAssign: E_INVALIDARG below -1 (nothing changes); else stored and cached. S_OK.
  HRESULT SetObjectClassID(LONG id) override;
  // IAliasText (IModelName): the cached model name; else GetObjectClassModelName on the container
  // workspace (failures as ObjectClassID; empty when the dictionary holds none), cached. Set: any
  // text (null as empty), cached. S_OK.
  HRESULT ModelName(BSTR* name) override;
  HRESULT SetModelName(BSTR name) override;
  // ICatalogClassInfo: answered only while the container workspace opens and skips its system
  // tables (asked at every QueryInterface for it).
  HRESULT SetValueAt(LONG index, LONG value) override;
  HRESULT ValueAt(LONG index, LONG* value) override;
  HRESULT SetFourthValue(LONG value) override;
  HRESULT FourthValue(LONG* value) override;
  HRESULT SetFifthValue(LONG value) override;
  HRESULT FifthValue(LONG* value) override;

  // The gate of the conditional interface above; other gates go to the base.
  bool InterfaceGateOpen(int gate) const noexcept override;

 protected:
  using ComObjectOn::ComObjectOn;
  static constexpr int kCatalogInfoGate = 2;

 private:
  // The container workspace as IWorkspace: S_OK; E_FAIL; the Open failure; E_NOINTERFACE.
  HRESULT ContainerWorkspace(InterfacePtr<IWorkspace>& workspace) const;

  LONG objectClassId_ = -1;
  String modelName_;
  bool idKnown_ = false;
  bool modelNameKnown_ = false;
  LONG catalogValues_[3] = {-1, -1, -1};
  LONG fourthValue_ = -1;
  LONG fifthValue_ = 0;
};
