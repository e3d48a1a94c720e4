#include "network/network_field_domain.h"

#include <cmath>
#include <span>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/field_info_records.h"
#include "interfaces/domains.h"
#include "interfaces/rules.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace network_field_domain {
namespace {

struct Code {
  SHORT value;
  const char16_t* name;
};

// A domain as registration makes it: its name, its codes in order, and the default value a field
// gets when the domain is made here.
struct DomainSpec {
  const char16_t* name;
  std::span<const Code> codes;
  LONG defaultWhenMade;
};

constexpr Code kEnabledCodes[] = {{0, u"False"}, {1, u"True"}};
constexpr Code kAncillaryRoleCodes[] = {{0, u"None"}, {1, u"Source"}, {2, u"Sink"}};

DomainSpec SpecOf(NetworkFieldDomainKind kind) {
  if (kind == NetworkFieldDomainKind::kEnabled) return {u"EnabledDomain", kEnabledCodes, 1};
  return {u"AncillaryRoleDomain", kAncillaryRoleCodes, 0};
}

// A new coded-value domain of `spec` (field type small integer), added to `store`.
HRESULT AddDomain(IWorkspaceDomainStore* store, const DomainSpec& spec, InterfacePtr<IAttributeDomain>* made) {
  InterfacePtr<IAttributeDomain> domain;
  HRESULT hr = domain.CreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  if (!codes) return E_NOINTERFACE;
  for (const Code& code : spec.codes) {
    VARIANT value;
    value.vt = VT_I2;
    value.iVal = code.value;
    if (FAILED(hr = codes->AddCode(value, BString(code.name)))) return hr;
  }
  if (FAILED(hr = domain->SetName(BString(spec.name))) || FAILED(hr = domain->SetFieldType(kFieldTypeSmallInteger)))
    return hr;
  LONG id = -1;
  if (FAILED(hr = store->AddDomain(domain.Get(), &id))) return hr;
  *made = std::move(domain);
  return S_OK;
}

// A double truncated toward zero, kept within the 32-bit range.
LONG Truncated(double value) {
  if (!(value == value)) return 0;  // NaN
  return LONG(std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, value))));
}

// The field's default value as an integer: 16- and 32-bit integers as they are, single and double
// truncated toward zero, anything else (none included) 0.
LONG IntegerDefault(IFieldDefinition* field) {
  Variant value;
  if (FAILED(field->DefaultValue(&value))) return 0;
  switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R4: return Truncated(value.fltVal);
    case VT_R8: return Truncated(value.dblVal);
    default: return 0;
  }
}

// Binds `field` to `domain` as a required field of fixed domain with `defaultValue`.
HRESULT BindField(IFieldDefinitionEdit* field, IAttributeDomain* domain, const VARIANT& defaultValue) {
  HRESULT hr = field->SetDomain(domain);
  if (SUCCEEDED(hr)) hr = field->SetIsSubtypeFixed(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = field->SetIsRequired(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = field->SetDefaultValue(defaultValue);
  return hr;
}

// The GDB_FieldInfo row of `field` written from a bound copy of it, then `field` bound itself.
HRESULT BindAndRecordField(IWorkspace* workspace, IGeometryClass* featureClass, IFieldDefinition* field,
                           IAttributeDomain* domain, LONG defaultValue) {
  auto live = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field);
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
  if (!live || !duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> made;
  HRESULT hr = duplicable->Duplicate(made.Reset());
  if (FAILED(hr)) return hr;
  auto copy = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(made);
  if (!copy) return E_NOINTERFACE;
  const Variant value(int32_t{defaultValue});
  LONG classId = -1;
  if (FAILED(hr = BindField(copy.Get(), domain, value)) || FAILED(hr = featureClass->ObjectClassID(&classId)) ||
      FAILED(hr = UpdateFieldInfoRecord(workspace, featureClass, classId, field, copy.Get())))
    return hr;
  return BindField(live.Get(), domain, value);
}

// Whether `value` holds no value.
bool IsNull(const VARIANT& value) { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

// One subtype given the field's domain (and its default value when the subtype has none); left
// alone when its domain is the field's domain object already.
HRESULT PropagateToSubtype(IClassSubtypes* subtypes, ISubtypeFieldDefaults* defaults, LONG code, BSTR fieldName,
                           IAttributeDomain* domain, const VARIANT& defaultValue) {
  InterfacePtr<IAttributeDomain> current;
  HRESULT hr = subtypes->Domain(code, fieldName, current.Reset());
  if (FAILED(hr)) return hr;
  if (current.EqualIdentity(domain)) return S_OK;
  if (FAILED(hr = defaults->StoreDomain(code, fieldName, domain))) return hr;
  Variant value;
  if (FAILED(hr = subtypes->DefaultValue(code, fieldName, &value))) return hr;
  if (!IsNull(value)) return S_OK;
  return subtypes->SetDefaultValue(code, fieldName, defaultValue);
}

// The attribute rule of `fieldName` and `domain` for every object of `featureClass` (a class
// without subtypes) put in the class's validation (IClassRowValidation::PutFieldRule).
HRESULT PutClassLevelRule(IGeometryClass* featureClass, BSTR fieldName, IAttributeDomain* domain) {
  auto rules = InterfacePtr<IClassRowValidation>::ConstructQuery(featureClass);
  if (!rules || !domain) return E_NOINTERFACE;
  BString domainName;
  InterfacePtr<IAttributeRule> rule;
  HRESULT hr = domain->Name(&domainName);
  if (SUCCEEDED(hr)) hr = rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !rule) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = rule->SetDomainName(domainName);
  if (SUCCEEDED(hr)) hr = rule->SetFieldName(fieldName);
  if (SUCCEEDED(hr)) hr = rule->SetSubtypeCode(0);
  return FAILED(hr) ? hr : rules->PutFieldRule(rule.Get());
}

}  // namespace
}  // namespace network_field_domain

HRESULT ApplyNetworkFieldDomain(IWorkspace* workspace, IGeometryClass* featureClass, IFieldDefinition* field,
                                NetworkFieldDomainKind kind) {
  using namespace network_field_domain;
  if (!workspace || !featureClass || !field) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
    if (!store) return E_NOINTERFACE;
    const DomainSpec spec = SpecOf(kind);
    InterfacePtr<IAttributeDomain> domain;
    HRESULT hr = store->FindDomain(BString(spec.name), domain.Reset());
    if (FAILED(hr)) return hr;
    LONG defaultValue = 0;
    if (domain) {
      defaultValue = IntegerDefault(field);
    } else {
      if (FAILED(hr = AddDomain(store.Get(), spec, &domain))) return hr;
      defaultValue = spec.defaultWhenMade;
    }
    if (FAILED(hr = BindAndRecordField(workspace, featureClass, field, domain.Get(), defaultValue))) return hr;
    return PropagateDomainToSubtypes(featureClass, field);
  });
}

HRESULT PropagateDomainToSubtypes(IGeometryClass* featureClass, IFieldDefinition* field) {
  using namespace network_field_domain;
  if (!featureClass || !field) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IAttributeDomain> domain;
    BString fieldName;
    Variant defaultValue;
    HRESULT hr = field->Domain(domain.Reset());
    if (SUCCEEDED(hr)) hr = field->Name(&fieldName);
    if (SUCCEEDED(hr)) hr = field->DefaultValue(&defaultValue);
    if (FAILED(hr)) return hr;
    auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(featureClass);
    if (!subtypes) return E_NOINTERFACE;
    // A class without a subtype field answers the field's domain for its one implicit subtype
    // already; it keeps one attribute rule for each field with a domain, this one's put now.
    VARIANT_BOOL has = VARIANT_FALSE;
    if (FAILED(hr = subtypes->HasSubtype(&has))) return hr;
    if (has != VARIANT_TRUE) return PutClassLevelRule(featureClass, fieldName, domain.Get());
    auto defaults = InterfacePtr<ISubtypeFieldDefaults>::ConstructQuery(featureClass);
    if (!defaults) return E_NOINTERFACE;
    InterfacePtr<ISubtypeCodeEnumerator> codes;
    if (FAILED(hr = subtypes->Subtypes(codes.Reset()))) return hr;
    if (hr == S_FALSE || !codes) return S_OK;
    LONG code = 0;
    BString subtypeName;
    while ((hr = codes->Next(&code, &subtypeName)) == S_OK) {
      if (FAILED(hr = PropagateToSubtype(subtypes.Get(), defaults.Get(), code, fieldName, domain.Get(), defaultValue)))
        return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}
