// LogicalNetworkRecorder: a double of the logical-network component for the workspace base's
// forwarding tests. While it lives it is the class table's factory of CLSID_LogicalNetworkWorkspace
// (registered with KES_REGCLS_SHADOW over the component's own; revoked on destruction), so a
// workspace that attaches its component then gets a recording component: each object it makes
// records every call it receives as "<object>: <operation>(<arguments>)" (objects numbered in the
// order made, each recording "<object>: made" first; AttachWorkspace records the workspace's path,
// other arguments their text). Opening, making and attaching are passed on to a real component, so
// the networks still live in the file; the operations whose role the component does not give answer
// the script's code (S_OK by default). SetScript changes what the objects made afterwards do: fail
// to be made (E_OUTOFMEMORY), lack the setup, factory or target interface, or answer a code of the
// test's choice from every operation (a failure hands nothing out and passes nothing on). The record
// outlives the recorder while its objects live. Lives on a test or fixture; the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_workspace.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "system/text.h"

namespace test_support {

// What the recording components made from now on do. The defaults make a well-behaved component.
struct LogicalNetworkScript {
  bool creationFails = false;  // the class factory makes no object (E_OUTOFMEMORY)
  bool answersSetup = true;    // ILogicalNetworkWorkspaceSetup is answered
  bool answersFactory = true;  // ILogicalNetworkFactory is answered
  bool answersTarget = true;   // ILogicalNetworkTarget is answered
  HRESULT answer = S_OK;       // every operation's answer; a failure hands nothing out
};

namespace logical_network_recorder_detail {

struct Record {
  int made = 0;
  std::vector<std::u16string> calls;
};

inline std::u16string Argument(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}
inline std::u16string Argument(BSTR text) { return WideTextOf(text); }
inline std::u16string Argument(const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"?";
  std::u16string result = WideTextOf(text.bstrVal);
  VariantClear(&text);
  return result;
}
// "operation(a, b, ...)".
template <class... Arguments>
std::u16string Call(const char16_t* operation, const Arguments&... arguments) {
  std::u16string call = operation;
  call += u"(";
  bool first = true;
  ((call += (first ? u"" : u", ") + Argument(arguments), first = false), ...);
  return call + u")";
}

// One recording component: records, then answers the script's failure or passes the call on to the
// real component it holds.
class RecordingComponent final
    : public PlatformObject<RecordingComponent, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                            ILogicalNetworkFactory, ILogicalNetworkTarget> {
 public:
  RecordingComponent(std::shared_ptr<Record> record, const LogicalNetworkScript& script)
      : record_(std::move(record)), script_(script), number_(++record_->made),
        real_(LogicalNetworkWorkspace::Make()) {
    record_->calls.push_back(Argument(LONG(number_)) + u": made");
  }

  HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) override {
    if (network) *network = nullptr;
    const HRESULT hr = Note(Call(u"OpenLogicalNetwork", name, networkType, flag));
    return FAILED(hr) ? hr : Real<ILogicalNetworkWorkspace>()->OpenLogicalNetwork(name, networkType, flag, network);
  }
  HRESULT WorkspaceOperationB(VARIANT a1) override { return Note(Call(u"WorkspaceOperationB", a1)); }
  HRESULT AttachWorkspace(IWorkspace* workspace) override {
    BSTR path = nullptr;
    if (workspace) workspace->PathName(&path);
    const HRESULT hr = Note(Call(u"AttachWorkspace", path));
    SysFreeString(path);
    return FAILED(hr) ? hr : Real<ILogicalNetworkWorkspaceSetup>()->AttachWorkspace(workspace);
  }
  HRESULT FactoryOperationA(VARIANT a1) override { return Note(Call(u"FactoryOperationA", a1)); }
  HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) override { return Note(Call(u"FactoryOperationB", a1, a2)); }
  HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) override { return Note(Call(u"FactoryOperationC", a1, a2)); }
  HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword, VARIANT parameter2,
                               IDataset** network) override {
    if (network) *network = nullptr;
    const HRESULT hr = Note(Call(u"CreateLogicalNetwork", name, networkType, parameter1, keyword, parameter2));
    return FAILED(hr) ? hr
                      : Real<ILogicalNetworkFactory>()->CreateLogicalNetwork(name, networkType, parameter1, keyword,
                                                                             parameter2, network);
  }
  HRESULT TargetOperationA(VARIANT a1) override { return Note(Call(u"TargetOperationA", a1)); }
  HRESULT TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) override {
    return Note(Call(u"TargetOperationB", a1, a2, a3, a4));
  }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == IID_ILogicalNetworkWorkspaceSetup && !script_.answersSetup) ||
        (iid == IID_ILogicalNetworkFactory && !script_.answersFactory) ||
        (iid == IID_ILogicalNetworkTarget && !script_.answersTarget))
      return nullptr;
    return PlatformObject::FindInterface(iid);
  }

 private:
  friend class PlatformObject<RecordingComponent, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                              ILogicalNetworkFactory, ILogicalNetworkTarget>;
  ~RecordingComponent() override = default;

  HRESULT Note(std::u16string call) {
    record_->calls.push_back(Argument(LONG(number_)) + u": " + std::move(call));
    return script_.answer;
  }
  template <class I>
  I* Real() {
    return static_cast<I*>(real_.get());
  }

  std::shared_ptr<Record> record_;
  LogicalNetworkScript script_;
  int number_;
  ole::HeldRef<LogicalNetworkWorkspace> real_;
};

}  // namespace logical_network_recorder_detail

class LogicalNetworkRecorder final : public IClassFactory {
 public:
  LogicalNetworkRecorder() {
    EXPECT_EQ(CoRegisterClassObject(CLSID_LogicalNetworkWorkspace, this, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE | KES_REGCLS_SHADOW, &cookie_),
              S_OK);
  }
  ~LogicalNetworkRecorder() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
  LogicalNetworkRecorder(const LogicalNetworkRecorder&) = delete;
  LogicalNetworkRecorder& operator=(const LogicalNetworkRecorder&) = delete;

  // Replaces the script of the objects made from now on.
  void SetScript(const LogicalNetworkScript& script) { script_ = script; }
  // The calls recorded since the last TakeCalls, oldest first; the record is emptied.
  std::vector<std::u16string> TakeCalls() { return std::exchange(record_->calls, {}); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (script_.creationFails) return E_OUTOFMEMORY;
    auto* made = logical_network_recorder_detail::RecordingComponent::Create(record_, script_);
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  std::shared_ptr<logical_network_recorder_detail::Record> record_ = std::make_shared<logical_network_recorder_detail::Record>();
  LogicalNetworkScript script_;
  DWORD cookie_ = 0;
};

}  // namespace test_support
