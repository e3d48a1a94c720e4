// WorkspaceStandIn: a test double dressing a real workspace (the SQLite provider's, on its file) as
// another kind: it answers its own workspace type and, when given, its own connection properties,
// refuses the interfaces it is told to hide, and hands every other interface of the real workspace
// out as it is (so its COM identity is not one object; the dictionary never compares it). Told to
// open tables through a wrapper, it answers ISystemTableNaming and IWorkspaceTableAccess itself
// (forwarded to the real workspace), so that whoever reaches the tables through its naming opens
// the wrapper's table; it then counts the query definitions made through it. Told to make query
// definitions through a wrapper, it hands out the wrapper's definitions likewise. It can answer its own
// skip flag, and answer IMultiUserWorkspace (a workspace of the multi-user server kind); it records
// the statements run through it. Lives on the test's stack and must outlive every use; the test's
// thread.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/properties.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"

namespace dictionary_test {

class WorkspaceStandIn final : public IWorkspace,
                               public ISystemTableNaming,
                               public IWorkspaceTableAccess,
                               public IMultiUserWorkspace {
 public:
  // What OpenTable hands out in place of the real workspace's table `table`.
  using TableWrapper = std::function<InterfacePtr<IRowTable>(IRowTable* table)>;
  // What CreateQueryDefinition hands out in place of the real workspace's definition `query`.
  using QueryWrapper = std::function<InterfacePtr<IQueryDefinition>(IQueryDefinition* query)>;

  // Over `inner`, answering `workspaceType` and hiding `hidden`.
  WorkspaceStandIn(IWorkspace* inner, LONG workspaceType, std::vector<IID> hidden = {})
      : inner_(inner), type_(workspaceType), hidden_(std::move(hidden)) {}

  // The connection properties to hand out from now on (null: the real workspace's).
  void SetConnectionProperties(IPropertyCollection* properties) { properties_.Assign(properties); }
  // Opens every table through `wrap` from now on (the real workspace's naming and table access
  // answered by the stand-in); an empty `wrap` hands both out as the real workspace's again.
  void OpenTablesThrough(TableWrapper wrap) {
    wrap_ = std::move(wrap);
    naming_ = InterfacePtr<ISystemTableNaming>::ConstructQuery(inner_);
    access_ = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(inner_);
  }

  // Makes every query definition through `wrap` from now on (the real workspace's naming and table
  // access answered by the stand-in, its tables opened as they are unless OpenTablesThrough says
  // otherwise); an empty `wrap` hands the real definitions out again.
  void MakeQueriesThrough(QueryWrapper wrap) {
    queryWrap_ = std::move(wrap);
    naming_ = InterfacePtr<ISystemTableNaming>::ConstructQuery(inner_);
    access_ = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(inner_);
  }

  // Answers SkipsDictionaryLookups with `answer` and `skips` from now on.
  void SetSkipsLookups(HRESULT answer, VARIANT_BOOL skips) {
    skipsAnswer_ = answer;
    skips_ = skips;
    skipsSet_ = true;
  }
  // Answers IMultiUserWorkspace from now on.
  void AnswerMultiUser() { multiUser_ = true; }
  // The query definitions made through the stand-in's IWorkspaceTableAccess so far.
  int QueryDefinitionsMade() const { return queryDefinitions_; }
  // The statements run through the stand-in's ExecuteSQL so far, in order, as given (failed ones
  // too).
  const std::vector<std::u16string>& Statements() const { return statements_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IWorkspace) *out = static_cast<IWorkspace*>(this);
    else if (Answers() && iid == IID_ISystemTableNaming) *out = static_cast<ISystemTableNaming*>(this);
    else if (Answers() && iid == IID_IWorkspaceTableAccess) *out = static_cast<IWorkspaceTableAccess*>(this);
    else if (multiUser_ && iid == IID_IMultiUserWorkspace) *out = static_cast<IMultiUserWorkspace*>(this);
    if (*out) {
      AddRef();
      return S_OK;
    }
    if (std::find(hidden_.begin(), hidden_.end(), iid) != hidden_.end()) return E_NOINTERFACE;
    return inner_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override { return --references_; }

  HRESULT ConnectionProperties(IPropertyCollection** properties) override {
    if (!properties_) return inner_->ConnectionProperties(properties);
    *properties = properties_.Get();
    (*properties)->AddRef();
    return S_OK;
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override { return inner_->WorkspaceFactory(factory); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** datasets) override { return inner_->DatasetsOfType(type, datasets); }
  HRESULT WorkspaceType(LONG* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT PathName(BSTR* path) override { return inner_->PathName(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override {
    return inner_->RequiresDatasetOwnership(required);
  }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override {
    if (!skipsSet_) return inner_->SkipsDictionaryLookups(skips);
    *skips = skips_;
    return skipsAnswer_;
  }
  HRESULT Reserved8() override { return inner_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override {
    statements_.emplace_back(statement ? statement : u"", SysStringLen(statement));
    return inner_->ExecuteSQL(statement);
  }

  // ISystemTableNaming: the real workspace's.
  HRESULT QualifySystemTableName(BSTR name, BSTR* qualified) override {
    return naming_->QualifySystemTableName(name, qualified);
  }
  HRESULT QualifyDatasetName(BSTR name, BSTR* qualified) override {
    return naming_->QualifyDatasetName(name, qualified);
  }
  HRESULT IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) override {
    return naming_->IsConnectedUser(owner, connected);
  }
  HRESULT ReservedNaming1() override { return naming_->ReservedNaming1(); }
  HRESULT ReservedNaming2() override { return naming_->ReservedNaming2(); }
  HRESULT ReservedNaming3() override { return naming_->ReservedNaming3(); }
  HRESULT UpperFunctionName(BSTR* name) override { return naming_->UpperFunctionName(name); }

  // IWorkspaceTableAccess: the real workspace's, OpenTable's table handed out through the wrapper.
  HRESULT OpenTable(BSTR name, IRowTable** table) override {
    InterfacePtr<IRowTable> opened;
    const HRESULT hr = access_->OpenTable(name, opened.Reset());
    if (FAILED(hr)) return hr;
    *table = wrap_ ? wrap_(opened.Get()).Detach() : opened.Detach();
    return hr;
  }
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                      BSTR configKeyword, IRowTable** table) override {
    return access_->CreateTable(name, fields, instanceClassId, extensionClassId, configKeyword, table);
  }
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override {
    return access_->OpenFeatureClass(name, featureClass);
  }
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override {
    return access_->OpenClassByName(name, objectClass);
  }
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override {
    return access_->OpenFeatureDataset(name, dataset);
  }
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR configKeyword,
                             IGeometryClass** featureClass) override {
    return access_->CreateFeatureClass(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                                       configKeyword, featureClass);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override {
    ++queryDefinitions_;
    if (!queryWrap_) return access_->CreateQueryDefinition(query);
    InterfacePtr<IQueryDefinition> made;
    const HRESULT hr = access_->CreateQueryDefinition(made.Reset());
    if (FAILED(hr)) return hr;
    *query = queryWrap_(made.Get()).Detach();
    return hr;
  }
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) override {
    return access_->OpenQueryDefinition(name, query, classContainer);
  }
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override {
    return access_->OpenRelationshipClass(name, relationshipClass);
  }
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** relationshipClass) override {
    return access_->CreateRelationshipClass(name, origin, destination, settings, relationshipClass);
  }

 private:
  // Whether the stand-in answers the naming and table access itself.
  bool Answers() const { return wrap_ || queryWrap_; }

  InterfacePtr<IWorkspace> inner_;
  InterfacePtr<IPropertyCollection> properties_;
  InterfacePtr<ISystemTableNaming> naming_;
  InterfacePtr<IWorkspaceTableAccess> access_;
  TableWrapper wrap_;
  QueryWrapper queryWrap_;
  LONG type_;
  std::vector<IID> hidden_;
  ULONG references_ = 1;
  bool skipsSet_ = false;
  bool multiUser_ = false;
  HRESULT skipsAnswer_ = S_OK;
  VARIANT_BOOL skips_ = VARIANT_FALSE;
  int queryDefinitions_ = 0;
  std::vector<std::u16string> statements_;
};

// The table wrapper that hands the real table out as it is (for OpenTablesThrough).
inline InterfacePtr<IRowTable> Identity(IRowTable* table) { return InterfacePtr<IRowTable>(table); }

}  // namespace dictionary_test
