#include "logicalnet/logical_network_workspace.h"

#include <mutex>
#include <new>
#include <utility>

#include "logicalnet/logical_network_dataset.h"
#include "ole/hand_out.h"

namespace {

struct Journal {
  std::mutex mutex;
  LogicalNetworkScript script;
  int made = 0;
  std::vector<std::u16string> calls;
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

// An argument as recorded: a number in decimal, a text as it is, a VARIANT as its text ("?" when
// it has none).
std::u16string Argument(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}
std::u16string Argument(BSTR text) { return WideTextOf(text); }
std::u16string Argument(const VARIANT& value) {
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

}  // namespace

LogicalNetworkWorkspace* LogicalNetworkWorkspace::Make() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  if (journal.script.creationFails) return nullptr;
  const int number = ++journal.made;
  journal.calls.push_back(Argument(LONG(number)) + u": made");
  return Create(number, journal.script);
}

void LogicalNetworkWorkspace::SetScript(const LogicalNetworkScript& script) {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  journal.script = script;
}

std::vector<std::u16string> LogicalNetworkWorkspace::TakeCalls() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  return std::exchange(journal.calls, {});
}

template <class Compose>
HRESULT LogicalNetworkWorkspace::Record(Compose compose) const noexcept {
  try {
    std::u16string call = Argument(LONG(number_)) + u": " + compose();
    Journal& journal = TheJournal();
    std::lock_guard lock(journal.mutex);
    journal.calls.push_back(std::move(call));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return script_.answer;
}

template <class I, class Compose>
HRESULT LogicalNetworkWorkspace::HandOutNetwork(BSTR name, I** network, Compose compose) const noexcept {
  if (!network) return E_POINTER;
  *network = nullptr;
  const HRESULT hr = Record(compose);
  if (FAILED(hr)) return hr;
  try {
    *network = LogicalNetworkDataset::Create(WideTextOf(name));
  } catch (const std::bad_alloc&) {
  }
  return *network ? hr : E_OUTOFMEMORY;
}

void* LogicalNetworkWorkspace::FindInterface(REFIID iid) noexcept {
  if ((iid == IID_ILogicalNetworkWorkspaceSetup && !script_.answersSetup) ||
      (iid == IID_ILogicalNetworkFactory && !script_.answersFactory) ||
      (iid == IID_ILogicalNetworkTarget && !script_.answersTarget))
    return nullptr;
  return PlatformObject::FindInterface(iid);
}

HRESULT LogicalNetworkWorkspace::OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) {
  return HandOutNetwork(name, network, [&] { return Call(u"OpenLogicalNetwork", name, networkType, flag); });
}

HRESULT LogicalNetworkWorkspace::WorkspaceOperationB(VARIANT a1) {
  return Record([&] { return Call(u"WorkspaceOperationB", a1); });
}

HRESULT LogicalNetworkWorkspace::AttachWorkspace(IWorkspace* workspace) {
  BSTR path = nullptr;
  if (workspace) workspace->PathName(&path);
  const HRESULT hr = Record([&] { return Call(u"AttachWorkspace", path); });
  SysFreeString(path);
  return hr;
}

HRESULT LogicalNetworkWorkspace::FactoryOperationA(VARIANT a1) {
  return Record([&] { return Call(u"FactoryOperationA", a1); });
}
HRESULT LogicalNetworkWorkspace::FactoryOperationB(VARIANT a1, VARIANT a2) {
  return Record([&] { return Call(u"FactoryOperationB", a1, a2); });
}
HRESULT LogicalNetworkWorkspace::FactoryOperationC(VARIANT a1, VARIANT a2) {
  return Record([&] { return Call(u"FactoryOperationC", a1, a2); });
}

HRESULT LogicalNetworkWorkspace::CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                                      VARIANT parameter2, IDataset** network) {
  return HandOutNetwork(name, network, [&] {
    return Call(u"CreateLogicalNetwork", name, networkType, parameter1, keyword, parameter2);
  });
}

HRESULT LogicalNetworkWorkspace::TargetOperationA(VARIANT a1) {
  return Record([&] { return Call(u"TargetOperationA", a1); });
}
HRESULT LogicalNetworkWorkspace::TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) {
  return Record([&] { return Call(u"TargetOperationB", a1, a2, a3, a4); });
}
