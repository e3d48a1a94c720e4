// RecordingRepairSink: an IRepairProgressSink for the repair tool's tests. It writes every call it
// gets into one list of lines ("status <text>", "message <text>", "feature <class> <object>",
// "steps <n>", "step size <n>", "step", "cancel?"), and answers a cancel question with
// VARIANT_TRUE from the `cancelAt`-th question on (0: never). Made with MakeRecordingRepairSink; the
// test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/network.h"
#include "wendle/string.h"

namespace network_test {

class RecordingRepairSink final : public ComObject<IRepairProgressSink> {
 public:
  RecordingRepairSink() noexcept : ComObjectOn(nullptr) {}

  HRESULT SetStatus(BSTR text) override { return Record("status " + Narrow(text)); }
  HRESULT AddMessage(BSTR text) override { return Record("message " + Narrow(text)); }
  HRESULT AddFeature(LONG classId, LONG objectId) override {
    return Record("feature " + std::to_string(classId) + " " + std::to_string(objectId));
  }
  HRESULT SetStepCount(LONG count) override { return Record("steps " + std::to_string(count)); }
  HRESULT SetStepSize(LONG size) override { return Record("step size " + std::to_string(size)); }
  HRESULT Step() override { return Record("step"); }
  HRESULT QueryCancel(VARIANT_BOOL* cancel) override {
    ++questions;
    if (cancelAt > 0 && questions >= cancelAt) *cancel = VARIANT_TRUE;
    return Record("cancel?");
  }
  HRESULT GetFeatures(LONG, VARIANT*) override { return E_NOTIMPL; }

  std::vector<std::string> calls;
  int cancelAt = 0;
  int questions = 0;

 private:
  static std::string Narrow(BSTR text) { return String(text ? text : u"").ToUtf8(); }
  HRESULT Record(std::string line) {
    calls.push_back(std::move(line));
    return S_OK;
  }
};

// A new recording sink, held by the pointer handed out; `sink` receives the object for reading.
inline InterfacePtr<IRepairProgressSink> MakeRecordingRepairSink(RecordingRepairSink** sink) {
  InterfacePtr<IRepairProgressSink> held;
  *sink = NewComObject<RecordingRepairSink>();
  held.Attach(*sink);
  return held;
}

}  // namespace network_test
