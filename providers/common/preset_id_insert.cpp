#include "common/preset_id_insert.h"

HRESULT PresetObjectId(const Variant& cell, LONG* oid) {
  Variant id;
  if (cell.vt == VT_EMPTY || cell.vt == VT_NULL || FAILED(VariantChangeType(&id, &cell, 0, VT_I4)))
    return ReportFailure(E_FAIL, IID_ICursorNotifyControl, u"the buffer holds no object ID");
  *oid = id.lVal;
  return S_OK;
}
