/*
 * Keeps track of the query tables it has opened and gives out a living one again when a request
 * asks for the same query. OpenQueryTable asks Serves about each remembered table and otherwise
 * makes, opens and remembers a new one. As tables_ holds no references, a table has to be
 * forgotten through ForgetQueryTable when it goes, or its entry would dangle.
 */
#include "querytables/query_table_factory.h"

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"
#include "querytables/query_table.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The identity of the workspace that the workspace name of `name` opens; null when none.
InterfacePtr<IUnknown> OpenedWorkspace(IUnknown* name) {
  return InterfacePtr<IUnknown>::ConstructQuery(WorkspaceOfName(name));
}

int64_t KeyOf(IUnknown* table) { return int64_t(reinterpret_cast<intptr_t>(table)); }

}  // namespace

ComObjectBase* CreateQueryTableFactory(IUnknown* outer) { return CreateComObject<QueryTableFactory>(outer); }

bool QueryTableFactory::Serves(IUnknown* table, IQueryNameDefinition* name) {
  const InterfacePtr<IUnknown> wanted = OpenedWorkspace(name);
  if (!wanted) return false;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<INameMoniker> tableName;
  if (!dataset || FAILED(dataset->FullName(tableName.Reset())) || !tableName) return false;
  const InterfacePtr<IUnknown> held = OpenedWorkspace(tableName.Get());
  // COM gives an object a single IUnknown identity, so comparing pointers tells whether both names
  // open the same workspace object.
  if (held.Get() != wanted.Get()) return false;
  auto heldDefinition = InterfacePtr<IQueryNameDefinition>::ConstructQuery(tableName);
  InterfacePtr<IQueryDefinition> wantedQuery, heldQuery;
  if (FAILED(name->QueryDefinition(wantedQuery.Reset())) || !wantedQuery || !heldDefinition ||
      FAILED(heldDefinition->QueryDefinition(heldQuery.Reset())))
    return false;
  auto wantedCopyable = InterfacePtr<IDuplicable>::ConstructQuery(wantedQuery);
  auto heldCopyable = InterfacePtr<IDuplicable>::ConstructQuery(heldQuery);
  VARIANT_BOOL equal = VARIANT_FALSE;
  if (!wantedCopyable || !heldCopyable || FAILED(heldCopyable->ContentEquals(wantedQuery.Get(), &equal)) ||
      equal != VARIANT_TRUE)
    return false;
  BString wantedKeys, heldKeys;
  name->PrimaryKey(&wantedKeys);
  heldDefinition->PrimaryKey(&heldKeys);
  // The key lists are compared as whole texts without regard to case: "ID" matches "id", but "A,B"
  // does not match "B,A".
  if (TextOf(wantedKeys).CompareNoCase(TextOf(heldKeys).View()) != 0) return false;
  // With key fields the copy flag is not compared, so requests that differ only in that flag share
  // a table.
  if (SysStringLen(wantedKeys)) return true;
  VARIANT_BOOL wantedCopy = VARIANT_FALSE, heldCopy = VARIANT_FALSE;
  name->GenerateIDs(&wantedCopy);
  heldDefinition->GenerateIDs(&heldCopy);
  return wantedCopy == heldCopy;
}

HRESULT QueryTableFactory::OpenQueryTable(IQueryNameDefinition* name, IUnknown** table) {
  if (!name || !table) return E_POINTER;
  *table = nullptr;
  try {
    for (const auto& entry : tables_) {
      if (!Serves(entry.value, name)) continue;
      *table = entry.value;
      (*table)->AddRef();
      return S_OK;
    }
    QueryTable* made = NewComObject<QueryTable>(nullptr);
    if (!made) return E_OUTOFMEMORY;
    const ObjectRef guard(made);
    auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
    BString text;
    if (moniker) moniker->Name(&text);
    HRESULT hr = made->Initialize(text, name, this);
    if (FAILED(hr)) return hr;
    // Remembered only after a successful opening, so a table that failed to open is never offered
    // to later requests. The inner unknown is both key and value, and ForgetQueryTable must be
    // given that same pointer.
    tables_.Set(KeyOf(made->InnerUnknown()), made->InnerUnknown());
    return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(table));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {  // the table of remembered tables ran out of storage
    return E_OUTOFMEMORY;
  }
}

HRESULT QueryTableFactory::ForgetQueryTable(IUnknown* table) {
  if (!table) return E_POINTER;
  // The answer is S_OK whether or not the table was remembered.
  tables_.Remove(KeyOf(table));
  return S_OK;
}
