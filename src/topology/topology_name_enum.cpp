/*
 * Walks a list of names as a COM string enumerator: Create moves the list in, and one index,
 * advanced by Next only after a successful copy and zeroed by Reset, marks the next name.
 */
#include "topology/topology_name_enum.h"

#include <utility>

#include "wendle/hand_out.h"

HRESULT TopologyNameEnum::Create(std::vector<String> names, IEnumBSTR** enumerator) noexcept {
  if (!enumerator) return E_POINTER;
  TopologyNameEnum* made = NewComObject<TopologyNameEnum>(nullptr);
  *enumerator = made;
  if (!made) return E_OUTOFMEMORY;
  made->names_ = std::move(names);
  return S_OK;
}

HRESULT TopologyNameEnum::Next(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (position_ >= names_.size()) return S_FALSE;
  const HRESULT hr = HandOutText(names_[position_], text);
  if (SUCCEEDED(hr)) ++position_;
  return hr;
}

HRESULT TopologyNameEnum::Reset() {
  position_ = 0;
  return S_OK;
}
