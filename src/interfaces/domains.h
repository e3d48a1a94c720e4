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
// The domain types IAttributeDomain::DomainType answers.
inline constexpr LONG kDomainTypeRange = 1;
inline constexpr LONG kDomainTypeCodedValue = 2;
inline constexpr LONG kDomainTypeString = 3;
// The split policies IAttributeDomain::SplitPolicy answers: what a split feature's value becomes in
// its pieces.
inline constexpr LONG kSplitPolicyGeometryRatio = 1;
inline constexpr LONG kSplitPolicyDuplicate = 2;
inline constexpr LONG kSplitPolicyDefaultValue = 3;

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
  // kDomainTypeRange, kDomainTypeCodedValue or kDomainTypeString.
  virtual HRESULT DomainType(LONG* type) = 0;
  // Whether `value` is a member of the domain.
  virtual HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) = 0;
};

struct IWorkspace;

// A walk over domains (the enumerators the domain store hands out): Next answers S_OK with the next
// domain and a new reference, S_FALSE with null after the last; Reset goes back to the first.
KES_INTERFACE(IDomainEnumerator, "374c6158-c4e0-40c0-be11-ecb3998ba806");
struct IDomainEnumerator : IUnknown {
  virtual HRESULT Next(IAttributeDomain** domain) = 0;
  virtual HRESULT Reset() = 0;
};

// The limits of a range domain, each a VARIANT taken and given as it is (the getters hand out
// copies). Also called IRangeLimits.
KES_INTERFACE(IRangeDomain, "eb5d08ba-9685-43b6-a630-f26249a65f6b");
struct IRangeDomain : IUnknown {
  virtual HRESULT MinValue(VARIANT* value) = 0;
  virtual HRESULT SetMinValue(VARIANT value) = 0;
  virtual HRESULT MaxValue(VARIANT* value) = 0;
  virtual HRESULT SetMaxValue(VARIANT value) = 0;
};
using IRangeLimits = IRangeDomain;

// The codes of a coded-value domain, (value, name) pairs in the domain's order. CodeName and
// CodeValue take an index from 0 (E_INVALIDARG outside the codes) and hand out copies; AddCode
// appends a code (a failure, such as a value already present, is the domain's); DeleteCode removes
// the code of a value (S_FALSE when none has it). Also called ICodedValueEntries.
KES_INTERFACE(ICodedValueSet, "a244f364-eafd-460d-987a-0a751abf417d");
struct ICodedValueSet : IUnknown {
  virtual HRESULT CodeCount(LONG* count) = 0;
  virtual HRESULT CodeName(LONG index, BSTR* name) = 0;
  virtual HRESULT CodeValue(LONG index, VARIANT* value) = 0;
  virtual HRESULT AddCode(VARIANT value, BSTR name) = 0;
  virtual HRESULT DeleteCode(VARIANT value) = 0;
};
using ICodedValueEntries = ICodedValueSet;

// The format text of a string domain (Format: a new BSTR, possibly null). Also called
// IStringDomainFormat.
KES_INTERFACE(IStringDomain, "592f2b5e-a6af-468c-a94f-84f64dab1ba3");
struct IStringDomain : IUnknown {
  virtual HRESULT Format(BSTR* format) = 0;
  virtual HRESULT SetFormat(BSTR format) = 0;
};
using IStringDomainFormat = IStringDomain;

// The workspace side of a domain, answered by the domain classes. BindWorkspace records the
// workspace the domain belongs to as a plain pointer without a reference (null clears it): the
// workspace's domain store binds the domains it caches and unbinds them when they leave. S_OK.
// BoundWorkspace: E_POINTER for a null out-pointer; S_FALSE with null when the domain has none;
// else the workspace with a new reference and S_OK. CopyTo and ContentsEqual copy the domain into
// another one and compare it with another one (the domain classes' own). Also called
// IDomainWorkspaceLink (BindWorkspace = SetDomainWorkspace, BoundWorkspace = DomainWorkspace).
KES_INTERFACE(IDomainInternal, "328b579e-c1d1-4cb8-8a6b-a899efccd498");
struct IDomainInternal : IUnknown {
  virtual HRESULT BindWorkspace(IWorkspace* workspace) = 0;
  virtual HRESULT BoundWorkspace(IWorkspace** workspace) = 0;
  virtual HRESULT CopyTo(IAttributeDomain* target) = 0;
  virtual HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) = 0;
};
using IDomainWorkspaceLink = IDomainInternal;

// No operations: its interface ID names the failing interface when domain operations report an
// error (alteration, the domains' schema locks).
KES_INTERFACE(IDomainErrorSource, "9901f198-013c-45c9-a278-3cba37b28c37");
struct IDomainErrorSource : IUnknown {};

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
