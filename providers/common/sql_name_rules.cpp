/*
 * Answers naming questions by filling caller-supplied BSTRs, with NameParts doing the splitting
 * and HandOutText making the strings.
 */
#include "common/sql_name_rules.h"

#include <utility>
#include <vector>

#include "common/report_failure.h"
#include "common/sql_quoting.h"
#include "interfaces/provider.h"
#include "ole/bstr.h"
#include "ole/hand_out.h"

HRESULT HandOutNameParts(BSTR name, std::initializer_list<BSTR*> outs) {
  // Cleared before anything can fail, so the early return for too many parts leaves null in the
  // outputs.
  for (BSTR* out : outs)
    if (out) *out = nullptr;
  const std::vector<std::u16string> parts = NameParts(WideTextOf(name));
  if (parts.size() > outs.size()) return ReportFailure(E_INVALIDARG, IID_ISqlNameRules, WideTextOf(name));
  // Parts are aligned to the right: "a.b" with three outputs gives absent = 1, so the outputs
  // receive "", "a" and "b".
  const size_t absent = outs.size() - parts.size();
  size_t i = 0;
  HRESULT hr = S_OK;
  for (BSTR* out : outs) {
    if (out && SUCCEEDED(hr)) hr = HandOutText(i < absent ? u"" : std::u16string_view(parts[i - absent]), out);
    ++i;
  }
  // Strings made before the failure are freed and their outputs set back to null, so the caller
  // never holds half a name.
  if (FAILED(hr))  // none is handed out then
    for (BSTR* out : outs)
      if (out) SysFreeString(std::exchange(*out, nullptr));
  return hr;
}

HRESULT HandOutFunctionName(LONG code, BSTR* name) {
  const char16_t* text = code == kLowerFunction ? u"LOWER" : code == kUpperFunction ? u"UPPER" : u"";
  const HRESULT hr = HandOutText(text, name);
  return FAILED(hr) ? hr : *text ? S_OK : S_FALSE;
}

HRESULT HandOutSpecialCharacter(LONG code, BSTR* text) {
  // Indexed by code - 1, so the table's length and the range test below have to change together.
  static constexpr const char16_t* kCharacters[] = {u"%", u"_", u"\"", u"\"", u"", u""};
  const bool known = code >= 1 && code <= 6;
  const HRESULT hr = HandOutText(known ? kCharacters[code - 1] : u"", text);
  return FAILED(hr) ? hr : known ? S_OK : S_FALSE;
}

HRESULT HandOutColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) {
  const std::u16string table = WideTextOf(qualifiedTable);
  return HandOutText(table.empty() ? WideTextOf(column) : table + u"." + WideTextOf(column), name);
}
