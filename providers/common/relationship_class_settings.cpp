// RelationshipClassSettings.
#include "common/relationship_class_settings.h"

#include "wendle/variant.h"

namespace {

// The value of `name` in `settings` into *value; VT_EMPTY when it is missing.
void ReadValue(IPropertyCollection* settings, const char16_t* name, Variant* value) {
  // Clearing after a failure gives the callers a definite VT_EMPTY, their sign to keep the
  // default.
  if (FAILED(settings->GetProperty(BString(name), value))) VariantClear(value);
}

HRESULT ReadText(IPropertyCollection* settings, const char16_t* name, BString& text) {
  Variant value;
  ReadValue(settings, name, &value);
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  if (value.vt != VT_BSTR) return E_INVALIDARG;
  text = BString(value.bstrVal);
  return S_OK;
}

// Only boolVal and lVal are read, so `type` has to be VT_BOOL or VT_I4. *number is written after
// the conversion has succeeded and otherwise keeps its value.
template <class T>
HRESULT ReadNumber(IPropertyCollection* settings, const char16_t* name, VARTYPE type, T* number) {
  Variant value;
  ReadValue(settings, name, &value);
  // Unlike in ReadText, a VT_NULL does not count as missing here and goes on to the conversion.
  if (value.vt == VT_EMPTY) return S_OK;
  if (FAILED(VariantChangeType(&value, &value, 0, type))) return E_INVALIDARG;
  *number = type == VT_BOOL ? T(value.boolVal) : T(value.lVal);
  return S_OK;
}

}  // namespace

// A missing property leaves its member untouched, so the defaults hold only for a freshly made
// object. Reading stops at the first failure, and the members read before it keep their new
// values.
HRESULT RelationshipClassSettings::Read(IPropertyCollection* settings) {
  if (!settings) return S_OK;
  HRESULT hr = ReadText(settings, u"ForwardLabel", forwardLabel);
  if (SUCCEEDED(hr)) hr = ReadText(settings, u"BackwardLabel", backwardLabel);
  if (SUCCEEDED(hr)) hr = ReadNumber(settings, u"Cardinality", VT_I4, &cardinality);
  if (SUCCEEDED(hr)) hr = ReadNumber(settings, u"Notification", VT_I4, &notification);
  if (SUCCEEDED(hr)) hr = ReadNumber(settings, u"IsComposite", VT_BOOL, &isComposite);
  if (SUCCEEDED(hr)) hr = ReadNumber(settings, u"IsAttributed", VT_BOOL, &isAttributed);
  if (SUCCEEDED(hr)) hr = ReadText(settings, u"OriginPrimaryKey", originPrimaryKey);
  if (SUCCEEDED(hr)) hr = ReadText(settings, u"DestPrimaryKey", destPrimaryKey);
  if (SUCCEEDED(hr)) hr = ReadText(settings, u"OriginForeignKey", originForeignKey);
  if (SUCCEEDED(hr)) hr = ReadText(settings, u"DestForeignKey", destForeignKey);
  return hr;
}
