// SilentFailures: the hostile-input tests' record of failures that came without error information.
// A test notes the answer of each step it makes on damaged input; every failure must leave error
// information on the thread, and Check adds a test failure for each step that did not. Header-only;
// the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "ole/error_info.h"

namespace test_support {

class SilentFailures {
 public:
  // Notes `hr` of step `name`, with its code when it failed without error information; clears the
  // thread's error information and answers `hr`.
  HRESULT Note(const char* name, HRESULT hr) {
    if (FAILED(hr)) {
      IErrorInfo* info = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) {
        info->Release();
      } else {
        char code[16];
        std::snprintf(code, sizeof code, " %08x", unsigned(hr));
        ++silent_[name + std::string(code)];
      }
    }
    SetErrorInfo(0, nullptr);
    return hr;
  }

  // A test failure for each step noted silent, but those whose name starts with `exempt`.
  void Check(const char* exempt) const {
    for (const auto& [step, count] : silent_)
      if (step.rfind(exempt, 0) != 0) ADD_FAILURE() << step << ": " << count << " without error information";
  }

 private:
  std::map<std::string, int> silent_;
};

}  // namespace test_support
