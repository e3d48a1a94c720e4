#include "common/preset_id_insert.h"

HRESULT PresetObjectId(const Variant& cell, LONG* oid) {
  Variant id;
  if (cell.vt == VT_EMPTY || cell.vt == VT_NULL || FAILED(VariantChangeType(&id, &cell, 0, VT_I4)))
    return ReportFailure(E_FAIL, IID_ICursorNotifyControl, u"the buffer holds no object ID");
  // An ID below 1 is none a table gives out; it would be stored as it is.
  if (id.lVal < 1) return ReportFailure(E_INVALIDARG, IID_ICursorNotifyControl, u"object IDs run from 1 to 2147483647");
  *oid = id.lVal;
  return S_OK;
}
