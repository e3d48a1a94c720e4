// WorkspaceForwarder<Base>: the one body of the test doubles that stand in for a real workspace (a
// workspace of the SQLite provider, on its file): every IWorkspace and IWorkspaceTableAccess
// operation goes to the wrapped workspace unchanged, and interfaces the object base does not list
// are answered by it too. A double derives from WorkspaceForwarder<ComObject<IWorkspace,
// IWorkspaceTableAccess, ...>>, adds the interfaces it stands in for, and overrides only the
// operations it dresses. Holds the wrapped workspace; the test's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"

namespace test_support {

template <class Base>
class WorkspaceForwarder : public Base {
 public:
  // IWorkspace.
  HRESULT ConnectionProperties(IPropertyCollection** properties) override {
    return own_->ConnectionProperties(properties);
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override { return own_->WorkspaceFactory(factory); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** datasets) override { return own_->DatasetsOfType(type, datasets); }
  HRESULT WorkspaceType(LONG* type) override { return own_->WorkspaceType(type); }
  HRESULT PathName(BSTR* path) override { return own_->PathName(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override {
    return own_->RequiresDatasetOwnership(required);
  }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override { return own_->SkipsDictionaryLookups(skips); }
  HRESULT Reserved8() override { return own_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override { return own_->ExecuteSQL(statement); }

  // IWorkspaceTableAccess.
  HRESULT OpenTable(BSTR name, IRowTable** table) override { return Access()->OpenTable(name, table); }
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR keyword,
                      IRowTable** table) override {
    return Access()->CreateTable(name, fields, instanceClassId, extensionClassId, keyword, table);
  }
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override {
    return Access()->OpenFeatureClass(name, featureClass);
  }
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override {
    return Access()->OpenClassByName(name, objectClass);
  }
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override {
    return Access()->OpenFeatureDataset(name, dataset);
  }
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR keyword,
                             IGeometryClass** featureClass) override {
    return Access()->CreateFeatureClass(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                                        keyword, featureClass);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override { return Access()->CreateQueryDefinition(query); }
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** container) override {
    return Access()->OpenQueryDefinition(name, query, container);
  }
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override {
    return Access()->OpenRelationshipClass(name, relationshipClass);
  }
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** relationshipClass) override {
    return Access()->CreateRelationshipClass(name, origin, destination, settings, relationshipClass);
  }

 protected:
  // Wraps `own` (held).
  explicit WorkspaceForwarder(IWorkspace* own) : Base(nullptr), own_(own) {}

  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return own_->QueryInterface(iid, out); }
  InterfacePtr<IWorkspaceTableAccess> Access() { return InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(own_); }

  InterfacePtr<IWorkspace> own_;
};

}  // namespace test_support
