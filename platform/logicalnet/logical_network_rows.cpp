/*
 * Attaches readable error text to a failing HRESULT and narrows stored values to the element types
 * and 32-bit integers the network tables use.
 */
#include "logicalnet/logical_network_rows.h"

#include <climits>

#include "logicalnet/logical_network.h"
#include "ole/error_info.h"

namespace logicalnet_rows {

bool IsElementType(LONG type) { return type == kJunction || type == kEdge; }

HRESULT NetworkFailure(HRESULT code, const char16_t* description) {
  ICreateErrorInfo* raw = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&raw))) {
    ole::HeldRef<ICreateErrorInfo> created(raw);
    created->SetGUID(IID_ILogicalNetwork);
    created->SetSource(u"LogicalNetwork");
    created->SetDescription(const_cast<OLECHAR*>(description));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      // SetErrorInfo takes its own reference, so this one is released.
      SetErrorInfo(0, info);
      info->Release();
    }
  }
  return code;
}

HRESULT IntegerOf(const VARIANT& value, LONG* out) {
  *out = 0;
  switch (value.vt) {
    case VT_I2: *out = value.iVal; return S_OK;
    case VT_I4: *out = value.lVal; return S_OK;
    case VT_R8:
      // The range test comes first because converting an out-of-range double to LONG is undefined.
      // The round trip then rejects fractions: 3.0 gives 3, while 2.5 becomes 2 and answers
      // S_FALSE.
      if (value.dblVal >= double(LONG_MIN) && value.dblVal <= double(LONG_MAX) &&
          value.dblVal == double(LONG(value.dblVal))) {
        *out = LONG(value.dblVal);
        return S_OK;
      }
      return S_FALSE;
    default: return S_FALSE;
  }
}

}  // namespace logicalnet_rows
