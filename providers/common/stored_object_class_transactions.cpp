// A stored class's schema changes inside a transaction it did not start: what the class changes in
// memory before the transaction's starter decides is kept once per transaction, and taken back when
// the workspace tells the class that the transaction was rolled back (ISchemaTransactionEnd), so
// that the class again answers what is stored.
#include <new>
#include <string_view>

#include "com/error_manager.h"
#include "common/stored_object_class.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

void StoredObjectClass::BeforeSchemaChange() noexcept {
  if (keptForTransaction_) return;
  InterfacePtr<IWorkspace> workspace;
  VARIANT_BOOL open = VARIANT_FALSE;
  if (FAILED(Workspace(workspace.Reset()))) return;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions || FAILED(transactions->IsInTransaction(&open)) || !open) return;
  try {
    KeptDefinition kept{name, aliasName, modelName, subtypeFieldName, StoredTableDefinition(), {}};
    LONG count = 0;
    if (fields && SUCCEEDED(fields->FieldCount(&count))) {
      for (LONG i = 0; i < count; ++i) {
        InterfacePtr<IFieldDefinition> field;
        InterfacePtr<IUnknown> copy;
        auto duplicable = SUCCEEDED(fields->FieldAt(i, field.Reset())) ? InterfacePtr<IDuplicable>::ConstructQuery(field)
                                                                      : InterfacePtr<IDuplicable>();
        if (duplicable && SUCCEEDED(duplicable->Duplicate(copy.Reset())) && copy)
          kept.fields.emplace_back(std::move(field), std::move(copy));
      }
    }
    keptForTransaction_ = std::move(kept);
  } catch (const std::bad_alloc&) {
    // Nothing kept: a rollback leaves the class as the change made it until it is opened anew.
  }
}

HRESULT StoredObjectClass::TransactionEnded(VARIANT_BOOL committed) {
  if (!keptForTransaction_) return S_OK;
  KeptDefinition kept = std::move(*keptForTransaction_);
  keptForTransaction_.reset();
  return committed ? S_OK : TakeBackDefinition(kept);
}

HRESULT StoredObjectClass::TakeBackDefinition(KeptDefinition& kept) noexcept {
  if (kept.name != name) {
    const BString current(name), old(kept.name);
    TakeBackName(current, old);
  }
  aliasName = std::move(kept.aliasName);
  modelName = std::move(kept.modelName);
  // The stored table's definition holds the fields the class had, which the copies restore.
  if (kept.table) TakeStoredTableDefinition(std::move(kept.table));
  fields = StoredDefinition().fieldList;
  for (auto& [field, copy] : kept.fields) {
    if (auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field)) duplicable->CopyFrom(copy.Get());
    // A copy hands on a domain and an alias it has, not the lack of one.
    InterfacePtr<IAttributeDomain> domain;
    auto before = InterfacePtr<IFieldDefinition>::ConstructQuery(copy);
    auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(copy);
    auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field);
    if (!before || !setup || !edit) continue;
    if (SUCCEEDED(before->Domain(domain.Reset()))) edit->SetDomain(domain.Get());
    VARIANT_BOOL has = VARIANT_TRUE;
    if (SUCCEEDED(setup->HasAliasName(&has)) && !has) edit->SetAliasName(BString(u""));
  }
  HRESULT hr = RefreshFieldIndexes();
  FindAreaAndLengthFields();
  subtypeFieldName = std::move(kept.subtypeFieldName);
  subtypeFieldIndex = -1;
  if (const HRESULT found = FindSubtypeFieldIndex(); SUCCEEDED(hr)) hr = found;
  FreeSubtypeList();  // the subtypes and default values are read again on first need
  FreeFieldInfoRecords();
  FreeDefaultValueList();
  if (SUCCEEDED(hr) && objectClassId != -1) hr = LoadFieldInfo();
  validator.Release();  // the rules are read again on first need
  if (const HRESULT reset = ResetClassCaches(); SUCCEEDED(hr)) hr = reset;
  return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
}

void StoredObjectClass::TakeBackName(BSTR current, BSTR kept) noexcept {
  if (auto sink = InterfacePtr<IFeatureDatasetRenameSink>::ConstructQuery(ownerDataset))
    sink->ClassRenamed(current, kept);
  CacheRenameNotice(current, kept);
  InterfacePtr<IWorkspace> workspace;
  Workspace(workspace.Reset());
  if (schemaLockMode != 0)
    if (auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace)) locks->NotifyRename(current, kept);
  TellRelationshipClassesTheName(kept);
  SetName(kept);
  if (auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace))
    events->NotifyDatasetRenamed(static_cast<IDataset*>(this), current, kept);
}

