#include "topology/topology_error_enum.h"

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/rows.h"
#include "interfaces/topology_features.h"

namespace topology_error_enum_detail {
// Cursors past this many are kept but never read: a query chains at most the three error tables.
constexpr int32_t kReadCursors = 3;
}  // namespace topology_error_enum_detail

HRESULT TopologyErrorEnumerator::Create(IFeatureRowCursor* cursor, IEnumTopologyError** errors) noexcept {
  if (!errors) return E_POINTER;
  *errors = nullptr;
  if (!cursor) return E_INVALIDARG;
  TopologyErrorEnumerator* made = NewComObject<TopologyErrorEnumerator>(nullptr);
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->AddCursor(cursor);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *errors = made;
  return S_OK;
}

HRESULT TopologyErrorEnumerator::AddCursor(IFeatureRowCursor* cursor) {
  if (!cursor) return E_INVALIDARG;
  return GuardOutOfMemory(IID_ITopologyErrorEnumSetup, [&]() -> HRESULT {
    cursors_.Add(cursor);
    return S_OK;
  });
}

HRESULT TopologyErrorEnumerator::Next(ITopologyErrorRow** error) {
  if (!error) return E_POINTER;
  *error = nullptr;
  if (cursors_.Count() == 0) return S_FALSE;
  for (;;) {
    InterfacePtr<IFeatureRow> feature;
    const HRESULT hr = cursors_[current_]->NextFeature(feature.Reset());
    if (FAILED(hr)) return hr;
    if (hr == S_OK && feature) return feature->QueryInterface(IID_ITopologyErrorRow, reinterpret_cast<void**>(error));
    // The end stays where it is: every later call asks the last cursor read again.
    if (current_ + 1 >= topology_error_enum_detail::kReadCursors || current_ + 1 >= cursors_.Count()) return S_FALSE;
    ++current_;
  }
}
