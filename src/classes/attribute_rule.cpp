/*
 * Checks one field of a row against the domain that the row's class assigns to it under the row's
 * subtype. Validate prepares the outputs and ValidateValue does the work: it takes class and
 * subtype from the row, reuses found_ or has FindFieldAndDomain fill it, reads the value by index
 * and asks the domain whether it is a member. Only a value that is not a member reaches the
 * message helpers. The rule's own domain name and subtype code take no part in the check, yet
 * setting them empties found_ as setting the field name does.
 */
#include "classes/attribute_rule.h"

#include "classes/message_text.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/module.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// The string-table texts of the messages.
constexpr UINT kRangeIntegerText = 266;
constexpr UINT kRangeNumberText = 267;
constexpr UINT kRangeDateText = 268;
constexpr UINT kRequiredValueText = 269;
constexpr UINT kUnsupportedTypeText = 270;
constexpr UINT kCodedIntegerText = 271;
constexpr UINT kCodedNumberText = 272;

bool IsInteger(VARTYPE vt) noexcept { return vt == VT_I2 || vt == VT_I4; }
bool IsReal(VARTYPE vt) noexcept { return vt == VT_R4 || vt == VT_R8; }

// Call only after IsInteger: any type but VT_I2 is read as lVal. RealOf relies on IsReal in the
// same way.
LONG IntegerOf(const VARIANT& value) noexcept { return value.vt == VT_I2 ? LONG(value.iVal) : value.lVal; }
double RealOf(const VARIANT& value) noexcept { return value.vt == VT_R4 ? double(value.fltVal) : value.dblVal; }

// The message of a value outside range domain `domain` in *text, or, with a null `text`, only the
// steps that can fail: S_OK; S_FALSE when a bound does not convert to the value's type (no message
// then); the domain's failure, E_NOINTERFACE without IRangeDomain.
HRESULT RangeMessage(IAttributeDomain* domain, const String& field, const VARIANT& value, String* text) {
  // These values get a message naming the field alone, so the bounds are not read and the domain
  // need not answer IRangeDomain. A VT_BSTR value, for example, ends in kUnsupportedTypeText.
  if (value.vt == VT_NULL || value.vt == VT_DATE || (!IsInteger(value.vt) && !IsReal(value.vt))) {
    if (text)
      *text = MessageText(value.vt == VT_NULL   ? kRequiredValueText
                          : value.vt == VT_DATE ? kRangeDateText
                                                : kUnsupportedTypeText,
                          field);
    return S_OK;
  }
  auto range = InterfacePtr<IRangeDomain>::ConstructQuery(domain);
  if (!range) return E_NOINTERFACE;
  Variant minimum, maximum;
  HRESULT hr = S_OK;
  if (FAILED(hr = range->MinValue(&minimum)) || FAILED(hr = range->MaxValue(&maximum))) return hr;
  // Without a text the conversions are skipped, so S_FALSE cannot come from here; ValidateValue
  // then goes on to its own S_FALSE.
  if (!text) return S_OK;
  // The bounds take the value's type in place, so that IntegerOf and RealOf read the right union
  // member. For a VT_I2 value a bound of 40000 overflows, which gives S_FALSE.
  if (FAILED(VariantChangeType(&minimum, &minimum, 0, value.vt)) ||
      FAILED(VariantChangeType(&maximum, &maximum, 0, value.vt)))
    return S_FALSE;
  if (IsInteger(value.vt))
    *text = MessageText(kRangeIntegerText, field, IntegerOf(value), IntegerOf(minimum), IntegerOf(maximum));
  else
    *text = MessageText(kRangeNumberText, field, RuleNumberText(RealOf(value)), RuleNumberText(RealOf(minimum)),
                        RuleNumberText(RealOf(maximum)));
  return S_OK;
}

// The message of a value that is no member of a coded-value domain (empty for a type without one).
String CodedMessage(const String& field, const VARIANT& value) {
  if (IsInteger(value.vt)) return MessageText(kCodedIntegerText, field, IntegerOf(value));
  if (IsReal(value.vt)) return MessageText(kCodedNumberText, field, RuleNumberText(RealOf(value)));
  // A text value shares the number message, its text standing where the formatted number would.
  if (value.vt == VT_BSTR) return MessageText(kCodedNumberText, field, TextOf(value.bstrVal));
  return String();
}

}  // namespace

String RuleNumberText(double value) {
  String text;
  text.Format(u"%11f", value);
  // The decimal point ends the loop, so zeros of the whole part survive: 100 prints as "
  // 100.000000", shrinks to " 100." and then to " 100". A value below the six decimals, such as
  // 0.0000001, ends as "   0".
  LONG length = text.Length();
  while (length > 0 && text.GetAt(length - 1) == u'0') --length;
  if (length > 0 && text.GetAt(length - 1) == u'.') --length;
  return text.Left(length);
}

HRESULT AttributeRule::RuleType(LONG* type) { return HandOutValue(kRuleTypeAttribute, type); }

HRESULT AttributeRule::DomainName(BSTR* name) { return HandOutText(domainName_, name); }

HRESULT AttributeRule::SetDomainName(BSTR name) {
  return GuardOutOfMemory(IID_IAttributeRuleSettings, [&] {
    domainName_ = TextOf(name);
    found_ = Found();
    return S_OK;
  });
}

HRESULT AttributeRule::FieldName(BSTR* name) { return HandOutText(fieldName_, name); }

HRESULT AttributeRule::SetFieldName(BSTR name) {
  return GuardOutOfMemory(IID_IAttributeRuleSettings, [&] {
    fieldName_ = TextOf(name);
    // The kept index and domain were looked up by the old name; left in place, they would let
    // Validate go on checking the old field.
    found_ = Found();
    return S_OK;
  });
}

HRESULT AttributeRule::SubtypeCode(LONG* code) { return HandOutValue(subtypeCode_, code); }

HRESULT AttributeRule::SetSubtypeCode(LONG code) {
  subtypeCode_ = code;
  found_ = Found();
  return S_OK;
}

HRESULT AttributeRule::Validate(IRowValues* row, BSTR* message, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = VARIANT_TRUE;
  // *valid is already TRUE here and stays so on failures before the domain's answer, so callers
  // must look at the HRESULT before trusting it.
  if (!row) return E_POINTER;
  return GuardOutOfMemory(IID_IAttributeRuleSettings, [&] { return ValidateValue(row, message, valid); });
}

HRESULT AttributeRule::FindFieldAndDomain(IObjectClassSchema* objectClass, LONG subtype) {
  const BString field(fieldName_.c_str());
  // Collected in a local and moved to found_ only when complete, so a failure part way leaves no
  // half-filled entry.
  Found found;
  if (FAILED(objectClass->Fields(found.fields.Reset()))) found.fields = nullptr;  // kept for no class then
  HRESULT hr = objectClass->FindField(field, &found.index);
  if (FAILED(hr)) return hr;
  if (found.index == -1) return E_FAIL;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(objectClass);
  if (!subtypes) return E_NOINTERFACE;
  if (FAILED(hr = subtypes->Domain(subtype, field, found.domain.Reset()))) return hr;
  if (!found.domain) return ReportError(kDefaultDomainNotFound, &IID_IClassValidation, nullptr);
  if (FAILED(hr = found.domain->DomainType(&found.domainType))) return hr;
  // Without a field list the class stays null, which never matches in ValidateValue: the index and
  // domain serve this row, and the next row looks them up again.
  found.objectClass = found.fields ? objectClass : nullptr;
  found.subtype = subtype;
  found_ = std::move(found);
  return S_OK;
}

HRESULT AttributeRule::ValidateValue(IRowValues* row, BSTR* message, VARIANT_BOOL* valid) {
  auto objectRow = InterfacePtr<IObjectRow>::ConstructQuery(row);
  if (!objectRow) return E_NOINTERFACE;
  InterfacePtr<IObjectClassSchema> objectClass;
  HRESULT hr = objectRow->Class(objectClass.Reset());
  if (FAILED(hr)) return hr;
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(row);
  if (!subtyped) return E_NOINTERFACE;
  LONG subtype = -1;
  if (FAILED(hr = subtyped->GetSubtypeCode(&subtype))) return hr;
  // The field and domain found for the class and subtype of the last row are used again while the
  // class still hands out the same field list (held here, so no other list can take its place).
  InterfacePtr<IFieldList> fields;
  // The class pointer is compared but not referenced, so a later class could get the same address;
  // comparing the held field list as well tells them apart. Fields is called only once class and
  // subtype match.
  const bool known = found_.objectClass && found_.objectClass == objectClass.Get() && found_.subtype == subtype &&
                     SUCCEEDED(objectClass->Fields(fields.Reset())) && fields.Get() == found_.fields.Get();
  if (!known) {
    // Emptied before the look-up, which releases the old list and domain and leaves nothing for a
    // later row to match if the look-up fails.
    found_ = Found();
    if (FAILED(hr = FindFieldAndDomain(objectClass.Get(), subtype))) return hr;
  }
  const LONG type = found_.domainType;
  Variant value;
  if (FAILED(hr = row->GetValue(found_.index, &value))) return hr;
  // Tested after the value is read, so a failing GetValue is answered for string domains too.
  if (type == kDomainTypeString) return S_OK;
  if (type != kDomainTypeRange && type != kDomainTypeCodedValue) return E_FAIL;
  VARIANT_BOOL member = VARIANT_FALSE;
  if (FAILED(hr = found_.domain->MemberOf(value, &member))) return hr;
  if (member) return S_OK;
  *valid = VARIANT_FALSE;
  String text;
  if (type == kDomainTypeCodedValue) {
    if (message) text = CodedMessage(fieldName_, value);
  } else if (FAILED(hr = RangeMessage(found_.domain.Get(), fieldName_, value, message ? &text : nullptr))) {
    // Failure is tested before S_FALSE, because FAILED does not catch S_FALSE. In both cases
    // *valid is already FALSE.
    return hr;
  } else if (hr == S_FALSE) {
    return S_FALSE;
  }
  if (message && FAILED(hr = HandOutText(text, message))) return hr;
  // S_FALSE is a success code, so a caller testing only FAILED would miss the rejected value.
  return S_FALSE;
}

ComObjectBase* CreateAttributeRule(IUnknown* outer) { return CreateComObject<AttributeRule>(outer); }
