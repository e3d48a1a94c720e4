// TopologyNameEnum: the enumerator of table names that TopologyWorkspaceExtension hands out (the
// private tables of a workspace's topologies, or of one topology). Made filled by the extension; it
// owns copies of the names and hands out a new BSTR per Next. One thread at a time; not copyable.
#pragma once

#include <vector>

#include "com/object_base.h"
#include "ole/enumerators.h"
#include "wendle/string.h"

class TopologyNameEnum final : public ComObject<IEnumBSTR> {
 public:
  explicit TopologyNameEnum(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new enumerator over `names`, at its first name, as IEnumBSTR in *names. S_OK; E_POINTER;
  // E_OUTOFMEMORY (*names null).
  static HRESULT Create(std::vector<String> names, IEnumBSTR** enumerator) noexcept;

  // Next: E_POINTER; else *text null first, then S_OK with a new copy of the next name (advancing),
  // S_FALSE after the last, E_OUTOFMEMORY (not advanced). Reset: back to the first name, S_OK.
  HRESULT Next(BSTR* text) override;
  HRESULT Reset() override;

 private:
  std::vector<String> names_;
  size_t position_ = 0;
};
