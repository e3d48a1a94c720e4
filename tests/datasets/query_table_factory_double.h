// QueryTableFactoryDouble: the query-table factory that query names make by class ID
// (CLSID_QueryTableFactory) until the query tables land. Registered for a test's lifetime with
// ClassDoubleRegistration; every object made shares one list of open tables, as the one shared
// factory would. A name is served by an open table when the factory's matching holds: the two names'
// workspaces are one object, the remembered definition reports content equal to the requested one
// (IDuplicable), the key lists agree ignoring case, and, without a key list, the ID flags agree.
// Otherwise the requested query is evaluated and read to its end; the "table" handed out is its
// cursor, remembered with a snapshot of the name (a new TableQueryName with the same name, workspace
// name, definition copy, key list and ID flag), as a query table keeps a name of its own. The test
// clears `tables` before its workspaces close. The test's thread.
#pragma once

#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace datasets_test {

class QueryTableFactoryDouble final : public ComObject<IQueryTableFactory> {
 public:
  QueryTableFactoryDouble() : ComObjectOn(nullptr) {}

  struct Table {
    InterfacePtr<IQueryNameDefinition> name;  // the name it was opened for
    InterfacePtr<IUnknown> table;             // the query's cursor
    LONG rows = 0;                            // the rows the query gave
  };
  static inline std::vector<Table> tables;     // in opening order
  static inline std::vector<HRESULT> refused;  // the failures of evaluating requested queries

  HRESULT OpenQueryTable(IQueryNameDefinition* name, IUnknown** table) override {
    if (!name || !table) return E_POINTER;
    *table = nullptr;
    for (const Table& open : tables)
      if (Serves(open.name.Get(), name)) return open.table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(table));
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(name->QueryDefinition(query.Reset())) || !query) return E_FAIL;
    InterfacePtr<IRowCursor> cursor;
    const HRESULT hr = query->Evaluate(cursor.Reset());
    if (FAILED(hr)) {
      refused.push_back(hr);
      return hr;
    }
    Table opened{Snapshot(name), InterfacePtr<IUnknown>(cursor.Get()), 0};
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) ++opened.rows;
    tables.push_back(opened);
    return cursor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(table));
  }
  HRESULT ForgetQueryTable(IUnknown*) override { return S_OK; }

 private:
  static InterfacePtr<IQueryNameDefinition> Snapshot(IQueryNameDefinition* name) {
    InterfacePtr<IQueryNameDefinition> copy;
    copy.CreateInstance(CLSID_TableQueryName, nullptr, CLSCTX_INPROC_SERVER);
    auto from = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
    auto to = InterfacePtr<IDatasetMoniker>::ConstructQuery(copy);
    BString text;
    InterfacePtr<IWorkspaceName> workspaceName;
    InterfacePtr<IQueryDefinition> query;
    VARIANT_BOOL generate = 0;
    from->Name(&text);
    to->SetName(text);
    from->WorkspaceName(workspaceName.Reset());
    to->SetWorkspaceName(workspaceName.Get());
    name->QueryDefinition(query.Reset());
    copy->SetQueryDefinition(query.Get());
    name->PrimaryKey(&text);
    copy->SetPrimaryKey(text);
    name->GenerateIDs(&generate);
    copy->SetGenerateIDs(generate);
    return copy;
  }
  static InterfacePtr<IUnknown> WorkspaceOf(IQueryNameDefinition* name) {
    InterfacePtr<IWorkspaceName> workspaceName;
    InterfacePtr<IUnknown> workspace;
    auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
    if (dataset && SUCCEEDED(dataset->WorkspaceName(workspaceName.Reset())))
      if (auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName)) moniker->Open(workspace.Reset());
    return InterfacePtr<IUnknown>(InterfacePtr<IWorkspace>::ConstructQuery(workspace).Get());
  }
  static std::u16string KeysOf(IQueryNameDefinition* name) {
    BString keys;
    name->PrimaryKey(&keys);
    return std::u16string(keys ? static_cast<BSTR>(keys) : u"");
  }
  static bool Serves(IQueryNameDefinition* remembered, IQueryNameDefinition* requested) {
    const auto workspace = WorkspaceOf(requested);
    if (!workspace || !workspace.EqualIdentity(WorkspaceOf(remembered))) return false;
    InterfacePtr<IQueryDefinition> requestedQuery, rememberedQuery;
    requested->QueryDefinition(requestedQuery.Reset());
    remembered->QueryDefinition(rememberedQuery.Reset());
    auto rememberedCopy = InterfacePtr<IDuplicable>::ConstructQuery(rememberedQuery);
    auto requestedCopy = InterfacePtr<IDuplicable>::ConstructQuery(requestedQuery);
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (!rememberedCopy || !requestedCopy || rememberedCopy->ContentEquals(requestedCopy.Get(), &equal) != S_OK) return false;
    const std::u16string keys = KeysOf(requested);
    if (CompareNoCase(keys, KeysOf(remembered)) != 0) return false;
    if (!keys.empty()) return true;
    VARIANT_BOOL requestedFlag = 0, rememberedFlag = 0;
    requested->GenerateIDs(&requestedFlag);
    remembered->GenerateIDs(&rememberedFlag);
    return requestedFlag == rememberedFlag;
  }
};

}  // namespace datasets_test
