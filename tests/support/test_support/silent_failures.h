// SilentFailures: the hostile-input tests' record of failures that came without error information.
// A test notes the answer of each step it makes on damaged input; every failure must leave error
// information on the thread, and Check adds a test failure for each step that did not; Last gives a
// step's last answer with its message, for a test that checks what a step said. Header-only; the
// test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "ole/bstr.h"
#include "ole/error_info.h"

namespace test_support {

class SilentFailures {
 public:
  // What a step answered last, and the description of the error information it left.
  struct Answer {
    HRESULT hr = S_OK;
    std::u16string said;
  };

  // Notes `hr` of step `name`, with its code when it failed without error information; clears the
  // thread's error information and answers `hr`.
  HRESULT Note(const char* name, HRESULT hr) {
    Answer& last = last_[name];
    last = {hr, {}};
    if (FAILED(hr)) {
      IErrorInfo* info = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text)) && text) last.said.assign(text, SysStringLen(text));
        SysFreeString(text);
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

  // The last answer noted for step `name` (S_OK and no message when never noted).
  Answer Last(const char* name) const {
    const auto found = last_.find(name);
    return found == last_.end() ? Answer() : found->second;
  }

  // A test failure for each step noted silent, but those whose name starts with `exempt`.
  void Check(const char* exempt) const {
    for (const auto& [step, count] : silent_)
      if (step.rfind(exempt, 0) != 0) ADD_FAILURE() << step << ": " << count << " without error information";
  }

 private:
  std::map<std::string, int> silent_;
  std::map<std::string, Answer> last_;
};

}  // namespace test_support
