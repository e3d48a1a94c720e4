/*
 * Reads attribute domains from the geodatabase's system tables, turns them into live domain
 * objects and keeps those in a cache by name that lookups, enumerations and edits share. A load
 * runs one joined query for each kind of domain, described by a small table entry, gathers the
 * results in a vector and enters them into the cache only after reading has succeeded. Adding and
 * deleting write the rows within a dictionary transaction first and touch the cache last. Each
 * cached domain carries one reference and a plain back pointer to the workspace, so entering and
 * leaving the cache must go through the helpers that keep both in step.
 */
#include "workspace/workspace_domain_store.h"

#include <new>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/coded_values_blob.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/domain_records.h"
#include "dictionary/domain_usage.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// Reports the code under this store's interface ID and returns what the reporting gives back, so
// callers can return it directly.
HRESULT ReportStoreError(HRESULT code) { return ReportError(code, &IID_IWorkspaceDomainStore, nullptr); }

// A stored text as a BSTR the domain setters take: the value's own text, null for anything else.
BSTR StoredText(const VARIANT& value) noexcept { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// Sets the domain's back pointer to the workspace, or clears it when the workspace is null. A
// domain that does not offer the internal interface is passed over silently.
void BindDomain(IAttributeDomain* domain, IWorkspace* workspace) {
  if (auto link = InterfacePtr<IDomainInternal>::ConstructQuery(domain)) link->BindWorkspace(workspace);
}

// One kind of domain as its reader reads it: the kind's table, its class, the kind's own columns
// (after DomainID and the common ones) and how a row's own values fill a new domain.
struct DomainKind {
  // The kind's own table, joined second after GDB_Domains, and the column in it that matches
  // GDB_Domains' ID.
  BSTR table;
  BSTR domainIdColumn;
  // A reference, not a copy, so it must name a constant that lives as long as the entry.
  const CLSID& classId;
  // Fills `domain` (a new object of the kind) from the values of the kind's own columns.
  HRESULT (*fillKind)(IAttributeDomain* domain, const Variant* kindValues);
  // The order here fixes the indexes the fill function uses: for ranges, MinValue is value 0 and
  // MaxValue is value 1. Changing one side means changing the other.
  std::initializer_list<BSTR> kindColumns;
};

// Passes the limits on as stored variants without converting them, so their type is the one the
// row delivered.
HRESULT FillRange(IAttributeDomain* domain, const Variant* values) {
  auto range = InterfacePtr<IRangeDomain>::ConstructQuery(domain);
  if (!range) return E_NOINTERFACE;
  range->SetMinValue(values[0]);
  range->SetMaxValue(values[1]);
  return S_OK;
}

// The single column holds the whole code list as a blob. A blob that fails to decode fails this
// domain, and with it the whole load.
HRESULT FillCoded(IAttributeDomain* domain, const Variant* values) {
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  return codes ? DecodeCodedValues(values[0], codes.Get()) : E_NOINTERFACE;
}

// A format that is not text, such as a database null, reaches the setter as a null string rather
// than failing the load.
HRESULT FillString(IAttributeDomain* domain, const Variant* values) {
  auto format = InterfacePtr<IStringDomain>::ConstructQuery(domain);
  if (!format) return E_NOINTERFACE;
  format->SetFormat(StoredText(values[0]));
  return S_OK;
}

// Supporting another kind takes an entry like these, a place in the loop of LoadDomainCache and a
// case in the switch of AddDomain.
const DomainKind kRangeKind{GDB_RangeDomains::kTable, GDB_RangeDomains::DomainID, CLSID_RangeDomain, FillRange,
                            {GDB_RangeDomains::MinValue, GDB_RangeDomains::MaxValue}};
const DomainKind kCodedKind{GDB_CodedDomains::kTable, GDB_CodedDomains::DomainID, CLSID_CodedValueDomain, FillCoded,
                            {GDB_CodedDomains::CodedValues}};
const DomainKind kStringKind{GDB_StringDomains::kTable, GDB_StringDomains::DomainID, CLSID_StringDomain,
                             FillString, {GDB_StringDomains::Format}};

// The common columns of GDB_Domains every reader reads, in the order the setters take them.
constexpr size_t kCommonColumns = 6;  // Owner, Description, DomainName, FieldType, MergePolicy, SplitPolicy
// Must be at least the longest kindColumns list, since the fixed arrays in ReadDomains are sized
// by it. Ranges need both places, the other two kinds only one.
constexpr size_t kMaxKindColumns = 2;

}  // namespace

// One domain a reader made, not cached yet.
struct WorkspaceDomainStore::LoadedDomain {
  // The key the domain will be cached under, copied out because the row's values are gone once the
  // next row is read.
  BString name;
  // The reader's own reference. The cache takes a separate one, so dropping the vector after a
  // failed load releases the objects.
  InterfacePtr<IAttributeDomain> domain;
};

namespace {

// A new domain of `kind` from one row's values (DomainID, the common values, the kind's values).
HRESULT MakeDomain(const DomainKind& kind, const Variant* values, IAttributeDomain** made) {
  // Owns the new object until the end, so a failed fill releases it and leaves the caller's
  // pointer unset.
  InterfacePtr<IAttributeDomain> domain;
  HRESULT hr = domain.CreateInstance(kind.classId, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  // The setters' answers are not looked at: the values are the stored ones.
  domain->SetDomainID(StoredInteger(values[0]));
  domain->SetOwner(StoredText(values[1]));
  domain->SetDescription(StoredText(values[2]));
  domain->SetName(StoredText(values[3]));
  domain->SetFieldType(StoredInteger(values[4]));
  domain->SetMergePolicy(StoredInteger(values[5]));
  domain->SetSplitPolicy(StoredInteger(values[6]));
  // Skips the DomainID and the six common values: with 1 + 6 = 7, the kind's first value is
  // values[7], which the fill function sees as index 0.
  if (FAILED(hr = kind.fillKind(domain.Get(), values + 1 + kCommonColumns))) return hr;
  *made = domain.Detach();
  return S_OK;
}

// Reads every domain of `kind` into *loaded: GDB_Domains joined with the kind's table on the ID.
HRESULT ReadDomains(IWorkspace* workspace, const DomainKind& kind,
                    std::vector<WorkspaceDomainStore::LoadedDomain>* loaded) {
  SystemTableJoin join;
  // The order of the tables decides what First and Second mean below: GDB_Domains is first, the
  // kind's table second.
  HRESULT hr = join.Open(workspace, GDB_Domains::kTable, kind.table);
  if (FAILED(hr)) return hr;
  const QualifiedStatementNames& domains = join.First();
  // DomainID, Owner, Description, DomainName, FieldType, MergePolicy, SplitPolicy, the kind's own.
  std::vector<String> columns{join.Second().Column(kind.domainIdColumn),   domains.Column(GDB_Domains::Owner),
                              domains.Column(GDB_Domains::Description),    domains.Column(GDB_Domains::DomainName),
                              domains.Column(GDB_Domains::FieldType),      domains.Column(GDB_Domains::MergePolicy),
                              domains.Column(GDB_Domains::SplitPolicy)};
  // The kind's columns must come last, because MakeDomain finds them by offset. A range query ends
  // up with 7 + 2 = 9 columns, a coded value or string query with 8.
  for (BSTR column : kind.kindColumns) columns.push_back(join.Second().Column(column));
  String subFields, where;
  // The separator is left out while the list is still empty, so two columns a and b give "a, b".
  for (const String& column : columns) subFields += (subFields.IsEmpty() ? String() : String(u", ")) + column;
  where.Format(u"%s = %s", domains.Column(GDB_Domains::ID), columns[0]);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = join.NewQuery(subFields, where, definition.Reset()))) return hr;
  // A success code other than S_OK counts as no rows: the read succeeds and adds nothing.
  if ((hr = definition->Evaluate(cursor.Reset())) != S_OK) return FAILED(hr) ? hr : S_OK;
  // Room for the widest kind, 1 + 6 + 2 = 9 entries. Narrower kinds leave the last one unset,
  // which is why later calls go by columns.size() and not by the array's size.
  LONG positions[1 + kCommonColumns + kMaxKindColumns];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    // Declared inside the loop so that each row starts with empty variants and the previous row's
    // strings and blobs are freed.
    Variant values[1 + kCommonColumns + kMaxKindColumns];
    // Failing here or below leaves the domains read so far in *loaded; callers then drop the whole
    // vector instead of caching part of it.
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, columns.size(), values))) return hr;
    WorkspaceDomainStore::LoadedDomain domain;
    if (FAILED(hr = MakeDomain(kind, values, domain.domain.Reset()))) return hr;
    domain.name = BString(TextOf(StoredText(values[3])));
    loaded->push_back(std::move(domain));
  }
  // The end of the rows; a next-row call that fails fails the read.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

WorkspaceDomainStore::~WorkspaceDomainStore() { Forget(); }

// Each domain is unbound before its release. A client may still hold the object, which would
// otherwise keep a plain pointer to a workspace that may be gone. The hash stores bare pointers,
// so clearing it releases nothing by itself.
void WorkspaceDomainStore::Forget() noexcept {
  for (auto& entry : cache_) {
    BindDomain(entry.value, nullptr);
    entry.value->Release();
  }
  cache_.Clear();
}

HRESULT WorkspaceDomainStore::Cache(IWorkspace* workspace, BSTR name, IAttributeDomain* domain) noexcept {
  IAttributeDomain** present = cache_.Find(name);
  // The same object under the same name already has its reference and needs no second one, which
  // would never be released.
  if (present && *present == domain) return S_OK;
  // Replacing overwrites the existing slot, so this path needs no memory. If a range domain and a
  // string domain share a name, the string domain, loaded later, takes the slot and the range
  // domain is unbound and released.
  if (present) {
    IAttributeDomain* replaced = *present;
    *present = domain;
    BindDomain(replaced, nullptr);
    replaced->Release();
  } else {
    try {
      // The only step that can fail, so it comes before the reference and the binding; on failure
      // the domain is as it was.
      cache_.Set(name, domain);
    } catch (...) {  // the hash's exhaustion exception: nothing entered
      return E_OUTOFMEMORY;
    }
  }
  // This is the cache's own reference, balanced in Forget, in Uncache or by a later replacement.
  domain->AddRef();
  BindDomain(domain, workspace);
  return S_OK;
}

bool WorkspaceDomainStore::Uncache(BSTR name) noexcept {
  IAttributeDomain** present = cache_.Find(name);
  if (!present) return false;
  // Copied out first, because the found pointer refers to the hash's slot, which the removal takes
  // away.
  IAttributeDomain* domain = *present;
  cache_.Remove(name);
  BindDomain(domain, nullptr);
  domain->Release();
  return true;
}

// Enters the domains in the order they were read, which decides who wins when a name occurs twice.
HRESULT WorkspaceDomainStore::CacheLoaded(IWorkspace* workspace, const LoadedDomain* loaded, size_t count) noexcept {
  for (size_t i = 0; i < count; ++i) {
    const HRESULT hr = Cache(workspace, loaded[i].name, loaded[i].domain.Get());
    if (FAILED(hr)) {
      // Takes back the entries made before the failing one: if index 2 fails, indexes 0 and 1 are
      // removed.
      for (size_t j = 0; j < i; ++j) Uncache(loaded[j].name);
      return hr;
    }
  }
  return S_OK;
}

// All three kinds go into one vector, and the cache is not touched until the last read is done. A
// failure in the string read therefore also discards the range and coded value domains already
// made.
HRESULT WorkspaceDomainStore::LoadDomainCache(IWorkspace* workspace) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::vector<LoadedDomain> loaded;
    for (const DomainKind* kind : {&kRangeKind, &kCodedKind, &kStringKind}) {
      const HRESULT hr = ReadDomains(workspace, *kind, &loaded);
      if (FAILED(hr)) return hr;
    }
    return CacheLoaded(workspace, loaded.data(), loaded.size());
  });
}

// Reads a single kind and adds it to whatever the cache holds, without clearing it first. The two
// loaders below work the same way with their own kinds.
HRESULT WorkspaceDomainStore::LoadRangeDomains(IWorkspace* workspace) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::vector<LoadedDomain> loaded;
    const HRESULT hr = ReadDomains(workspace, kRangeKind, &loaded);
    return FAILED(hr) ? hr : CacheLoaded(workspace, loaded.data(), loaded.size());
  });
}

HRESULT WorkspaceDomainStore::LoadCodedValueDomains(IWorkspace* workspace) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::vector<LoadedDomain> loaded;
    const HRESULT hr = ReadDomains(workspace, kCodedKind, &loaded);
    return FAILED(hr) ? hr : CacheLoaded(workspace, loaded.data(), loaded.size());
  });
}

HRESULT WorkspaceDomainStore::LoadStringDomains(IWorkspace* workspace) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::vector<LoadedDomain> loaded;
    const HRESULT hr = ReadDomains(workspace, kStringKind, &loaded);
    return FAILED(hr) ? hr : CacheLoaded(workspace, loaded.data(), loaded.size());
  });
}

// The count stands in for a loaded flag, so a single entry is enough to skip the load. After the
// last domain is deleted the count is 0 and the next operation queries the tables again.
HRESULT WorkspaceDomainStore::EnsureLoaded(IWorkspace* workspace) {
  return cache_.Count() ? S_OK : LoadDomainCache(workspace);
}

HRESULT WorkspaceDomainStore::AddDomain(IWorkspace* workspace, bool systemTables, IAttributeDomain* domain, LONG* id) {
  if (!id) return E_POINTER;
  if (!domain) return E_POINTER;
  if (!systemTables) return ReportStoreError(kOperationNotSupported);
  // The name check below relies on the cache, so it must be filled before a name can be called
  // free.
  HRESULT hr = EnsureLoaded(workspace);
  if (FAILED(hr)) return ReportStoreError(hr);
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString name;
    HRESULT hr = domain->Name(&name);
    if (FAILED(hr)) return hr;
    // Checked before the transaction starts, so a duplicate name writes nothing.
    if (cache_.Find(name)) return ReportStoreError(kDomainNameInUse);
    InterfacePtr<IPropertyCollection> properties;
    if (FAILED(hr = workspace->ConnectionProperties(properties.Reset()))) return hr;
    Variant user;
    // The property's result is not looked at: if nothing was delivered, the variant is not a
    // string and the owner becomes empty text.
    if (properties) properties->GetProperty(kUserProperty, &user);
    domain->SetOwner(user.vt == VT_BSTR ? user.bstrVal : BString(u""));
    InterfacePtr<IWorkspace> bound;
    auto link = InterfacePtr<IDomainInternal>::ConstructQuery(domain);
    // A domain already bound to any workspace is refused, this one included. One that cannot be
    // asked counts as unbound.
    if (link && link->BoundWorkspace(bound.Reset()) == S_OK && bound) return ReportStoreError(kDomainInOtherWorkspace);

    // Its destructor ends an uncommitted transaction, so the early returns below need no cleanup
    // of their own.
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(workspace))) return hr;
    LONG domainType = 0, newId = -1;
    if (FAILED(hr = domain->DomainType(&domainType))) return hr;
    switch (domainType) {
      case kDomainTypeRange: hr = InsertRangeDomainRecords(workspace, domain, &newId); break;
      case kDomainTypeCodedValue: hr = InsertCodedValueDomainRecords(workspace, domain, &newId); break;
      case kDomainTypeString: hr = InsertStringDomainRecords(workspace, domain, &newId); break;
      default: hr = kDomainTypeUnknown; break;
    }
    if (FAILED(hr)) return hr;  // the transaction this call started is aborted on the way out
    // Remembered before the commit, because the final answer depends on it: S_OK when this call
    // started the transaction, S_FALSE when the caller did and still has to commit.
    const bool own = transaction.Started();
    if (FAILED(hr = transaction.Commit())) return hr;  // aborted on the way out
    // The rows are written for good (or left to the caller's transaction): now the cache.
    domain->SetDomainID(newId);
    *id = newId;
    if (FAILED(hr = Cache(workspace, name, domain))) return hr;
    return own ? S_OK : S_FALSE;
  });
}

HRESULT WorkspaceDomainStore::CanDeleteDomain(IWorkspace* workspace, BSTR name, VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  // Failures other than E_FAIL become S_OK, so callers have to read the flag and not just the
  // result.
  const HRESULT hr = CheckDomainDeletable(workspace, kUserProperty, name, can);
  return hr == E_FAIL ? hr : S_OK;
}

HRESULT WorkspaceDomainStore::DeleteDomain(IWorkspace* workspace, bool systemTables, BSTR name) {
  if (!systemTables) return ReportStoreError(kOperationNotSupported);
  const BSTR ownerText = kUserProperty;
  VARIANT_BOOL deletable = VARIANT_FALSE;
  HRESULT hr = CheckDomainDeletable(workspace, ownerText, name, &deletable);
  if (FAILED(hr)) return ReportStoreError(hr);
  // The load comes before the transaction, so a failing load leaves nothing to abort.
  if (FAILED(hr = EnsureLoaded(workspace))) return hr;
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(workspace))) return ReportStoreError(hr);
  hr = PurgeDomain(workspace, ownerText, name);
  if (FAILED(hr)) return ReportStoreError(hr);  // aborted on the way out when this call started it
  // A success code other than S_OK leaves without a commit, and the cache entry stays.
  if (hr != S_OK) return hr;
  if (FAILED(hr = transaction.Commit())) return ReportStoreError(hr);
  // Done only after the commit, so a failed delete keeps the cached object. The answer is ignored
  // because the name need not be cached.
  Uncache(name);
  return S_OK;
}

// Walks the cache in its own order and collects the pointers the predicate accepts. The array is
// filled without taking references here; the cache's references keep the domains alive while the
// enumerator is built.
template <class Keep>
HRESULT WorkspaceDomainStore::EnumerateCached(IDomainEnumerator** domains, Keep keep) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    BaseArray<IAttributeDomain*> items;
    for (const auto& entry : cache_)
      if (keep(entry.value)) items.Add(entry.value);
    return ArrayEnumerator<IDomainEnumerator>::Create(nullptr, items, true, domains);
  });
}

HRESULT WorkspaceDomainStore::EnumDomains(IWorkspace* workspace, IDomainEnumerator** domains) {
  if (!domains) return E_POINTER;
  *domains = nullptr;
  const HRESULT hr = EnsureLoaded(workspace);
  if (FAILED(hr)) return hr;
  // An empty cache after a successful load means there are no domains, answered by S_FALSE and a
  // null enumerator rather than an empty one.
  if (!cache_.Count()) return S_FALSE;
  return EnumerateCached(domains, [](IAttributeDomain*) { return true; });
}

HRESULT WorkspaceDomainStore::FindDomain(IWorkspace* workspace, BSTR name, IAttributeDomain** domain) {
  if (!domain) return E_POINTER;
  *domain = nullptr;
  // SysStringLen gives 0 for a null string too, so a null name is refused like an empty one,
  // before any load.
  if (SysStringLen(name) == 0) return E_INVALIDARG;
  const HRESULT hr = EnsureLoaded(workspace);
  if (FAILED(hr)) return hr;
  IAttributeDomain** found = cache_.Find(name);
  if (!found) return S_FALSE;
  *domain = *found;
  (*domain)->AddRef();
  return S_OK;
}

HRESULT WorkspaceDomainStore::EnumDomainsByFieldType(IWorkspace* workspace, LONG fieldType,
                                                     IDomainEnumerator** domains) {
  if (!domains) return E_POINTER;
  *domains = nullptr;
  const HRESULT hr = EnsureLoaded(workspace);
  if (FAILED(hr)) return hr;
  // With no match the caller still gets an enumerator, an empty one. A domain whose field type
  // cannot be read is left out instead of failing the call.
  return EnumerateCached(domains, [fieldType](IAttributeDomain* domain) {
    LONG type = -1;
    return SUCCEEDED(domain->FieldType(&type)) && type == fieldType;
  });
}

HRESULT WorkspaceDomainStore::AlterDomain(IWorkspace* workspace, bool systemTables, IAttributeDomain* domain) {
  if (!systemTables) return ReportError(kOperationNotSupported, &IID_IDomainErrorSource, nullptr);
  if (!domain) return E_POINTER;
  HRESULT hr = EnsureLoaded(workspace);
  if (FAILED(hr)) return ReportStoreError(hr);
  // Stays null when the domain is unbound or cannot be asked, and the caller's workspace is used
  // then. It also holds the bound workspace while the records are altered.
  InterfacePtr<IWorkspace> bound;
  if (auto link = InterfacePtr<IDomainInternal>::ConstructQuery(domain)) {
    if (FAILED(hr = link->BoundWorkspace(bound.Reset()))) return hr;
  }
  return AlterDomainRecords(bound ? bound.Get() : workspace, domain);
}
