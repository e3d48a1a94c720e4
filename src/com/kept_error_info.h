// KeptErrorInfo: the calling thread's error information taken aside while clean-up code runs (an
// undo, a release) that may set or clear it, and put back when the keeper goes, so that a failing
// operation answers with the information of its own failure. One thread; not copyable.
#pragma once

#include "com/interface_ptr.h"
#include "ole/error_info.h"

class KeptErrorInfo {
 public:
  KeptErrorInfo() noexcept { GetErrorInfo(0, info_.Reset()); }
  ~KeptErrorInfo() { SetErrorInfo(0, info_.Get()); }
  KeptErrorInfo(const KeptErrorInfo&) = delete;
  KeptErrorInfo& operator=(const KeptErrorInfo&) = delete;

 private:
  InterfacePtr<IErrorInfo> info_;
};
