// The interfaces of attribute domains: the sets of valid values (ranges, coded values, string
// formats) that a field may be bound to. The domain classes of the object-class layer answer them;
// fields hold a domain (IFieldDefinitionEdit::SetDomain) and hand it out, the dictionary reads and
// writes domains through them; IWorkspaceDomainStore is the workspace's store of its domains;
// IDomainNameTranslator and IDomainNameEntry are a caller's map from the domain names of one
// workspace to those of another, which a copy of attribute rules follows. Declarations only; a
// domain lives in its creator's apartment.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

// The interface every attribute domain answers (range, coded value and string domains): the
// properties the domains share, in table order. Getters answer E_POINTER for a null out-pointer;
// texts are new BSTRs the caller frees. Fields hold a domain and hand it out; the dictionary reads
// its name.
KES_INTERFACE(IAttributeDomain, "31227290-5ca3-4d1f-9705-fefb80ffc7b3");
struct IAttributeDomain : IUnknown {
  virtual HRESULT DomainID(LONG* id) = 0;
  virtual HRESULT SetDomainID(LONG id) = 0;
  virtual HRESULT Description(BSTR* description) = 0;
  virtual HRESULT SetDescription(BSTR description) = 0;
  // The field type code the domain applies to; a setter refuses a code its kind does not take
  // (E_INVALIDARG).
  virtual HRESULT FieldType(LONG* type) = 0;
  virtual HRESULT SetFieldType(LONG type) = 0;
  // 1 sum values, 2 area weighted, 3 default value.
  virtual HRESULT MergePolicy(LONG* policy) = 0;
  virtual HRESULT SetMergePolicy(LONG policy) = 0;
  // 1 geometry ratio, 2 duplicate, 3 default value.
  virtual HRESULT SplitPolicy(LONG* policy) = 0;
  virtual HRESULT SetSplitPolicy(LONG policy) = 0;
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT Owner(BSTR* owner) = 0;
  virtual HRESULT SetOwner(BSTR owner) = 0;
  // 1 range, 2 coded value, 3 string.
  virtual HRESULT DomainType(LONG* type) = 0;
  // Whether `value` is a member of the domain.
  virtual HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) = 0;
};

struct IDomainEnumerator;  // a walk over domains

// The attribute domains of a workspace, by exact (case-sensitive) name. The workspace base
// implements it.
KES_INTERFACE(IWorkspaceDomainStore, "0dbd1d62-c794-4cfd-9350-3ca68156a7bb");
struct IWorkspaceDomainStore : IUnknown {
  // Records `domain`; `id` receives its new domain ID.
  virtual HRESULT AddDomain(IAttributeDomain* domain, LONG* id) = 0;
  virtual HRESULT CanDeleteDomain(BSTR name, VARIANT_BOOL* can) = 0;
  virtual HRESULT DeleteDomain(BSTR name) = 0;
  // S_FALSE with null when the workspace has no domain.
  virtual HRESULT EnumDomains(IDomainEnumerator** domains) = 0;
  // S_FALSE with null when no domain has that name.
  virtual HRESULT FindDomain(BSTR name, IAttributeDomain** domain) = 0;
  virtual HRESULT EnumDomainsByFieldType(LONG fieldType, IDomainEnumerator** domains) = 0;
  virtual HRESULT AlterDomain(IAttributeDomain* domain) = 0;
};

// One entry of a domain-name translator: the name a domain carries in the destination workspace.
KES_INTERFACE(IDomainNameEntry, "9359ce27-4638-4eaa-b12d-56932ffa3733");
struct IDomainNameEntry : IUnknown {
  // The destination name into *name (a new BSTR the caller frees).
  virtual HRESULT TranslatedName(BSTR* name) = 0;
};

// A caller's translator of domain names, handed to the dictionary's CopyAttributeRules
// for a copy whose domains carry other names in the destination. The copy calls it once per rule.
KES_INTERFACE(IDomainNameTranslator, "63d4c15d-b91b-4eec-bcd5-60773d8e6488");
struct IDomainNameTranslator : IUnknown {
  // The entry of the source domain name `name` into *entry (with a reference the caller releases).
  // A success with a null entry means the name has no translation; a failure stops the copy.
  virtual HRESULT TranslateDomainName(BSTR name, IDomainNameEntry** entry) = 0;
};
