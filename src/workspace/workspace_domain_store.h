// WorkspaceDomainStore: the attribute domains of one geodatabase as live domain objects, the domain
// cache, and the operations of IWorkspaceDomainStore over it. WorkspaceBase holds one as a member
// and answers its IWorkspaceDomainStore through it, handing each operation itself as the workspace
// (the database is reached only through that workspace's provider interfaces). Not copyable; the
// workspace's thread.
//
// The cache maps a domain's exact name to the domain's IAttributeDomain, holding one reference on
// each and binding each domain to the workspace (IDomainInternal::BindWorkspace, a plain pointer),
// unbound again when it leaves the cache or the store goes. It has no "loaded" flag: an operation
// that needs it loads it while it is empty (so a geodatabase without domains is read at each such
// call). A load reads the three kinds with one join each (range, coded value, string, in that
// order: a later row of a name replaces an earlier one) and changes the cache only when every read
// succeeded; a failed load leaves it as it was, so the next operation loads again. Domain objects
// are made by their class IDs (RangeDomain, CodedValueDomain, StringDomain).
//
// Adding and deleting change the cache only after the rows are written for good: after this call's
// own commit, or at once when the call runs inside the caller's transaction, whose rollback makes
// the workspace forget the cache (Forget), so that it is read again.
#pragma once

#include "com/string_hash.h"
#include "interfaces/domains.h"
#include "interfaces/workspace.h"

class WorkspaceDomainStore {
 public:
  WorkspaceDomainStore() = default;
  WorkspaceDomainStore(const WorkspaceDomainStore&) = delete;
  WorkspaceDomainStore& operator=(const WorkspaceDomainStore&) = delete;
  // Unbinds and releases every cached domain.
  ~WorkspaceDomainStore();
  // Unbinds and releases every cached domain: the next operation that needs the cache loads it.
  void Forget() noexcept;

  // The operations of IWorkspaceDomainStore for `workspace`, whose SupportsSystemTables answer is
  // `systemTables` where it matters; reported codes go out with IWorkspaceDomainStore's ID.
  // AddDomain: E_POINTER (unreported) for a null out-pointer; kOperationNotSupported without system
  // tables; the load's failure (reported); kDomainNameInUse for a cached name, kDomainInOtherWorkspace
  // for a domain bound to a workspace (both reported); the start's failure (E_FAIL); kDomainTypeUnknown
  // for a type other than 1 to 3; the insert's or the commit's failure (the transaction this call
  // started aborted). The domain's owner is set to the connection's "USER" text (empty when none)
  // before the checks of the workspace. Success: the domain gets its new ID, is bound and cached,
  // *id holds the ID; S_OK after this call's commit, S_FALSE inside the caller's transaction.
  HRESULT AddDomain(IWorkspace* workspace, bool systemTables, IAttributeDomain* domain, LONG* id);
  // CheckDomainDeletable's answer in *can: S_OK (the flag FALSE for every refusal and failure), or
  // E_FAIL when the check answers E_FAIL.
  HRESULT CanDeleteDomain(IWorkspace* workspace, BSTR name, VARIANT_BOOL* can);
  // kOperationNotSupported without system tables; CheckDomainDeletable's refusal or failure
  // (reported); the load's failure; the start's failure (reported); PurgeDomain's failure (reported)
  // or S_FALSE; the commit's failure (reported). Every failure leaves the rows and the cache as they
  // were when this call started the transaction. S_OK: the rows are gone and the name's cache entry
  // (when there is one) with them.
  HRESULT DeleteDomain(IWorkspace* workspace, bool systemTables, BSTR name);
  // A DomainEnumerator over the cached domains in the cache's order: S_OK; S_FALSE with null when
  // there is none; E_POINTER; the load's failure; E_OUTOFMEMORY.
  HRESULT EnumDomains(IWorkspace* workspace, IDomainEnumerator** domains);
  // The domain of exactly `name`, with a new reference: S_OK; S_FALSE with null when none; E_POINTER;
  // E_INVALIDARG for an empty name (both unreported); the load's failure.
  HRESULT FindDomain(IWorkspace* workspace, BSTR name, IAttributeDomain** domain);
  // A DomainEnumerator over the cached domains of field type `fieldType`, possibly empty: S_OK;
  // E_POINTER; the load's failure; E_OUTOFMEMORY.
  HRESULT EnumDomainsByFieldType(IWorkspace* workspace, LONG fieldType, IDomainEnumerator** domains);
  // AlterDomainRecords over the domain's own workspace when it is bound, else `workspace`: its
  // answer; kOperationNotSupported (reported with IDomainErrorSource's ID) without system tables;
  // the load's failure (reported); the failure of asking the domain its workspace.
  HRESULT AlterDomain(IWorkspace* workspace, bool systemTables, IAttributeDomain* domain);

  // The loaders: LoadDomainCache runs the three readers in order and keeps what they read only when
  // all succeed; each reader alone adds the domains of its kind only when it read them all. S_OK;
  // the first failure: of making or evaluating the query, kFieldNotFound, of a next-row call, of
  // reading a value, of creating a domain object, of decoding a CodedValues blob (E_FAIL for one
  // that is not whole); E_NOINTERFACE; E_OUTOFMEMORY. The cache is unchanged on failure.
  HRESULT LoadDomainCache(IWorkspace* workspace);
  HRESULT LoadRangeDomains(IWorkspace* workspace);
  HRESULT LoadCodedValueDomains(IWorkspace* workspace);
  HRESULT LoadStringDomains(IWorkspace* workspace);

  // The number of cached domains.
  LONG CachedCount() const noexcept { return cache_.Count(); }

  // One domain a reader made, not cached yet (workspace_domain_store.cpp).
  struct LoadedDomain;

 private:
  // Loads the cache when it is empty: S_OK or the load's failure.
  HRESULT EnsureLoaded(IWorkspace* workspace);
  // `domain` cached under `name` (a reference taken, bound to `workspace`); a domain it replaces is
  // unbound and released. S_OK; E_OUTOFMEMORY (nothing changed).
  HRESULT Cache(IWorkspace* workspace, BSTR name, IAttributeDomain* domain) noexcept;
  // The entry of `name` removed: its domain unbound and released. False when there is none.
  bool Uncache(BSTR name) noexcept;
  // The domains `loaded` entered into the cache in order: S_OK; E_OUTOFMEMORY, the ones entered
  // before taken out again (a load runs only on an empty cache, so nothing was replaced).
  HRESULT CacheLoaded(IWorkspace* workspace, const LoadedDomain* loaded, size_t count) noexcept;
  // A DomainEnumerator over the cached domains that `keep` accepts.
  template <class Keep>
  HRESULT EnumerateCached(IDomainEnumerator** domains, Keep keep);

  StringHash<IAttributeDomain*> cache_{17};
};
