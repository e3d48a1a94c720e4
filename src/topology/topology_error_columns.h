// The small shared pieces of the error store, caches and queries: the index of an error kind, the
// 64-bit key that packs a class (or rule type and class) with an object ID, and the positions of the
// error tables' columns, which the three error tables share. Constant data and functions; any thread.
#pragma once

#include <cstdint>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"

// The index of error kind `kind` (1 point, 3 line, 4 polygon) in the store's per-kind state: 0, 1,
// 2; -1 for any other kind.
inline int ErrorKindIndex(LONG kind) noexcept {
  switch (kind) {
    case 1: return 0;
    case 3: return 1;
    case 4: return 2;
    default: return -1;
  }
}

// `high` in the high half and `low` sign-extended over the whole value (a negative `low` sets every
// bit of the high half), in unsigned arithmetic: the pattern of the feature marks (high: the class
// ID) and of the error caches' keys (high: rule type << 26 | origin class ID).
inline int64_t PackErrorKey(uint32_t high, int32_t low) noexcept {
  return int64_t((uint64_t(high) << 32) | uint64_t(int64_t(low)));
}

// The key of the error caches: rule type, origin class and origin object ID.
inline int64_t AreaErrorKey(LONG ruleType, LONG originClassId, LONG originId) noexcept {
  return PackErrorKey((uint32_t(ruleType) << 26) | uint32_t(originClassId), originId);
}

// The positions of the error tables' columns in one field list, in the order the store writes them.
struct ErrorColumns {
  enum { kOriginClassID, kOriginID, kDestClassID, kDestID, kTopoRuleType, kTopoRuleID, kIsException, kCount };
  static constexpr const char16_t* kNames[kCount] = {u"OriginClassID", u"OriginID",   u"DestClassID", u"DestID",
                                                     u"TopoRuleType",  u"TopoRuleID", u"IsException"};
  LONG position[kCount] = {-1, -1, -1, -1, -1, -1, -1};

  // Every column found in `fields`. S_OK; E_POINTER; kFieldNotFound (reported) for a missing one.
  HRESULT Find(IFieldList* fields) {
    if (!fields) return E_POINTER;
    for (int c = 0; c < kCount; ++c) {
      const HRESULT hr = fields->FindField(BString(kNames[c]), &position[c]);
      if (FAILED(hr)) return hr;
      if (position[c] < 0) return ReportError(kFieldNotFound, &IID_IFieldList, nullptr);
    }
    return S_OK;
  }
  // The same in the field list of `row`.
  HRESULT Find(IRowValues* row) {
    InterfacePtr<IFieldList> fields;
    const HRESULT hr = row->Fields(fields.Reset());
    return FAILED(hr) ? hr : Find(fields.Get());
  }
};
