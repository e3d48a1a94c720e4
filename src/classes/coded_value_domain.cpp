/*
 * Keeps an owned list of (value, name) codes and answers membership, copying and comparison from
 * it. AddCode and DeleteCode find a value through FindValue, which is what keeps the values
 * unique; ContentsEqual looks up name and value together through FindCode. CopyTo and
 * ContentsEqual reach the other domain only through its interfaces.
 */
#include "classes/coded_value_domain.h"

#include <memory>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "system/text.h"
#include "wendle/hand_out.h"

namespace {

// SysStringLen answers 0 for a null BSTR, so null and empty texts give the same empty view.
std::u16string_view ViewOf(BSTR text) noexcept { return {text ? text : u"", SysStringLen(text)}; }

}  // namespace

CodedValueDomain::~CodedValueDomain() {
  for (Code* code : codes_) delete code;
}

// IAttributeDomain, the kind's part.

HRESULT CodedValueDomain::FieldType(LONG* type) {
  if (!type) return E_POINTER;
  // -1 marks a type not yet set. SetFieldType refuses it, so a type once set can be changed but
  // not unset.
  if (fieldType_ == -1) return E_UNEXPECTED;
  *type = fieldType_;
  return S_OK;
}

HRESULT CodedValueDomain::SetFieldType(LONG type) {
  if (type < 0 || type > 5) return E_INVALIDARG;
  fieldType_ = type;
  return S_OK;
}

HRESULT CodedValueDomain::DomainType(LONG* type) { return HandOutValue(kDomainTypeCodedValue, type); }

HRESULT CodedValueDomain::MemberOf(VARIANT value, VARIANT_BOOL* member) {
  if (!member) return E_POINTER;
  *member = VARIANT_FALSE;
  // A null BSTR counts as empty text here. VT_EMPTY is not caught and goes on to the conversion
  // below.
  if (value.vt == VT_NULL || (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0)) {
    *member = VARIANT_TRUE;
    return S_OK;
  }
  // The value is converted once per run of codes of one type (a domain's codes usually share one),
  // not once per code: the conversion of one value to one type always gives the same answer.
  Variant converted;
  bool convertedOnce = false;
  for (const Code* code : codes_) {
    // For codes of types VT_I4, VT_I4, VT_R8 the value is converted twice, before the first and
    // the third. Each conversion starts from the original value, so nothing lost in one carries
    // into the next. The flag forces the first conversion whatever type the fresh variant has.
    if (!convertedOnce || converted.vt != code->value.vt) {
      // The text "7" becomes the integer 7 for a VT_I4 code and can match it. A text that is no
      // number ends the check here, even if a later code is itself a text.
      if (FAILED(VariantChangeType(&converted, &value, 0, code->value.vt))) return S_FALSE;
      convertedOnce = true;
    }
    bool equal = false;
    const HRESULT hr = DomainValuesEqual(converted, code->value, &equal);
    if (FAILED(hr)) return hr;
    if (equal) {
      *member = VARIANT_TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

// IDomainInternal, the kind's part.

HRESULT CodedValueDomain::CopyTo(IAttributeDomain* target) {
  HRESULT hr = CopyCommonTo(target);
  // An unset type is passed on as -1, which a target of this class refuses with E_INVALIDARG, so
  // the copy ends before its first code.
  if (FAILED(hr) || FAILED(hr = target->SetFieldType(fieldType_))) return hr;
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(target);
  if (!codes) return E_NOINTERFACE;
  for (const Code* code : codes_)
    if (FAILED(hr = codes->AddCode(code->value, code->name))) return hr;
  return S_OK;
}

HRESULT CodedValueDomain::ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) {
  InterfacePtr<ICodedValueSet> codes;
  HRESULT hr = BeginContentsEqual(other, equal, codes);
  // Compared with S_OK rather than tested with FAILED, because S_FALSE already means that the
  // common parts differ.
  if (hr != S_OK) return hr;
  LONG otherFieldType = -1, count = 0;
  // Put back to the marker that fieldType_ uses, so two domains without a type agree on this
  // point.
  if (FAILED(other->FieldType(&otherFieldType))) otherFieldType = -1;  // not set
  if (FAILED(hr = codes->CodeCount(&count))) return hr;
  // Equal counts make a one-way search enough: with three codes on each side and unique values,
  // finding the other's three here leaves none of these unmatched.
  if (otherFieldType != fieldType_ || count != codes_.count) return S_FALSE;
  return GuardOutOfMemory(IID_IDomainInternal, [&]() -> HRESULT {
    for (LONG i = 0; i < count; ++i) {
      BString name;
      Variant value;
      int32_t at = -1;
      if (FAILED(hr = codes->CodeName(i, &name)) || FAILED(hr = codes->CodeValue(i, &value)) ||
          FAILED(hr = FindCode(name, value, &at)))
        return hr;
      if (at < 0) return S_FALSE;
    }
    *equal = VARIANT_TRUE;
    return S_OK;
  });
}

// ICodedValueSet.

HRESULT CodedValueDomain::CodeCount(LONG* count) { return HandOutValue(LONG(codes_.count), count); }

HRESULT CodedValueDomain::CodeName(LONG index, BSTR* name) {
  if (!name) return E_POINTER;
  if (!InRange(index)) return E_INVALIDARG;
  return HandOutText(TextOf(codes_[index]->name), name);
}

HRESULT CodedValueDomain::CodeValue(LONG index, VARIANT* value) {
  if (!value) return E_POINTER;
  if (!InRange(index)) return E_INVALIDARG;
  // VariantCopy clears its destination first, so an uninitialised out value must be made empty
  // before the copy.
  VariantInit(value);
  return FAILED(VariantCopy(value, &codes_[index]->value)) ? E_FAIL : S_OK;
}

HRESULT CodedValueDomain::AddCode(VARIANT value, BSTR name) {
  int32_t at = -1;
  HRESULT hr = FindValue(value, &at);
  if (FAILED(hr)) return hr;
  if (at >= 0) return ReportError(kCodedValueExists, &IID_ICodedValueSet, nullptr);
  return GuardOutOfMemory(IID_ICodedValueSet, [&]() -> HRESULT {
    auto code = std::make_unique<Code>();
    code->name = BString(name);
    if (FAILED(hr = VariantCopy(&code->value, &value))) return hr;
    // The unique_ptr keeps the code until the list has taken it, so a failed copy or an exception
    // from Add frees it. Releasing it earlier would leak it.
    codes_.Add(code.get());
    code.release();
    return S_OK;
  });
}

HRESULT CodedValueDomain::DeleteCode(VARIANT value) {
  int32_t at = -1;
  const HRESULT hr = FindValue(value, &at);
  if (FAILED(hr)) return hr;
  if (at < 0) return S_FALSE;
  // Deleted before the removal, after which this index no longer refers to the code.
  delete codes_[at];
  codes_.RemoveAt(1, at);
  return S_OK;
}

HRESULT CodedValueDomain::FindValue(const VARIANT& value, int32_t* index) const noexcept {
  *index = -1;
  // Tested before the loop, so an unsuitable type is refused even while the list is empty.
  if (!IsDomainValueType(value.vt)) return E_INVALIDARG;
  for (int32_t i = 0; i < codes_.count; ++i) {
    bool equal = false;
    const HRESULT hr = DomainValuesEqual(value, codes_[i]->value, &equal);
    if (FAILED(hr)) return hr;
    if (equal) {
      *index = i;
      return S_OK;
    }
  }
  // S_OK is also the answer when nothing matches; callers must look at the index, still -1 then.
  return S_OK;
}

HRESULT CodedValueDomain::FindCode(BSTR name, const VARIANT& value, int32_t* index) const noexcept {
  *index = -1;
  const std::u16string_view wanted = ViewOf(name);
  for (int32_t i = 0; i < codes_.count; ++i) {
    bool equal = false;
    const HRESULT hr = DomainValuesEqual(value, codes_[i]->value, &equal);
    if (FAILED(hr)) return hr;
    // An equal value under another name is no match, and the search goes on to the end.
    if (equal && CompareNoCase(ViewOf(codes_[i]->name), wanted) == 0) {
      *index = i;
      return S_OK;
    }
  }
  return S_OK;
}

ComObjectBase* CreateCodedValueDomain(IUnknown* outer) { return CreateComObject<CodedValueDomain>(outer); }
