#include "logicalnet/logical_network_workspace.h"

#include <mutex>
#include <new>
#include <utility>

#include "logicalnet/stored_logical_network.h"
#include "system/text.h"
#include "ole/hand_out.h"

namespace {

struct Journal {
  std::mutex mutex;
  LogicalNetworkScript script;
  int made = 0;
  bool recording = false;  // off unless a test asks: a program never reads the record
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
  if (journal.recording) journal.calls.push_back(Argument(LONG(number)) + u": made");
  return Create(number, journal.script);
}

void LogicalNetworkWorkspace::SetScript(const LogicalNetworkScript& script) {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  journal.script = script;
}

void LogicalNetworkWorkspace::RecordCalls(bool recording) {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  journal.recording = recording;
  if (!recording) journal.calls.clear();
}

std::vector<std::u16string> LogicalNetworkWorkspace::TakeCalls() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  return std::exchange(journal.calls, {});
}

template <class Compose>
HRESULT LogicalNetworkWorkspace::Record(Compose compose) const noexcept {
  try {
    Journal& journal = TheJournal();
    std::lock_guard lock(journal.mutex);
    if (journal.recording) journal.calls.push_back(Argument(LONG(number_)) + u": " + compose());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return script_.answer;
}

LogicalNetworkWorkspace::~LogicalNetworkWorkspace() {
  for (auto& [name, network] : networks_) network->SetOwner(nullptr);
}

HRESULT LogicalNetworkWorkspace::Hold(StoredLogicalNetwork* network) {
  BSTR name = nullptr;
  HRESULT hr = network->Name(&name);
  if (FAILED(hr)) return hr;
  try {
    networks_[FoldUpper(WideTextOf(name))] = network;
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  SysFreeString(name);
  if (SUCCEEDED(hr)) network->SetOwner(this);
  return hr;
}

void LogicalNetworkWorkspace::Forget(StoredLogicalNetwork* network) noexcept {
  for (auto it = networks_.begin(); it != networks_.end(); ++it) {
    if (it->second != network) continue;
    networks_.erase(it);
    return;
  }
}

void* LogicalNetworkWorkspace::FindInterface(REFIID iid) noexcept {
  if ((iid == IID_ILogicalNetworkWorkspaceSetup && !script_.answersSetup) ||
      (iid == IID_ILogicalNetworkFactory && !script_.answersFactory) ||
      (iid == IID_ILogicalNetworkTarget && !script_.answersTarget))
    return nullptr;
  return PlatformObject::FindInterface(iid);
}

HRESULT LogicalNetworkWorkspace::OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  HRESULT hr = Record([&] { return Call(u"OpenLogicalNetwork", name, networkType, flag); });
  if (FAILED(hr)) return hr;
  if (!workspace_) return E_UNEXPECTED;
  try {
    const auto held = networks_.find(FoldUpper(WideTextOf(name)));
    if (held != networks_.end()) {
      LONG type = -1;
      held->second->NetworkType(&type);
      if (type != networkType) return E_INVALIDARG;
      *network = static_cast<ILogicalNetwork*>(held->second);
      (*network)->AddRef();
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  StoredLogicalNetwork* opened = nullptr;
  if (FAILED(hr = StoredLogicalNetwork::OpenExisting(workspace_, name, networkType, &opened))) return hr;
  if (FAILED(hr = Hold(opened))) {
    opened->Release();
    return hr;
  }
  *network = static_cast<ILogicalNetwork*>(opened);
  return S_OK;
}

HRESULT LogicalNetworkWorkspace::WorkspaceOperationB(VARIANT a1) {
  return Record([&] { return Call(u"WorkspaceOperationB", a1); });
}

HRESULT LogicalNetworkWorkspace::AttachWorkspace(IWorkspace* workspace) {
  BSTR path = nullptr;
  if (workspace) workspace->PathName(&path);
  const HRESULT hr = Record([&] { return Call(u"AttachWorkspace", path); });
  SysFreeString(path);
  if (SUCCEEDED(hr)) workspace_ = workspace;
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
  if (!network) return E_POINTER;
  *network = nullptr;
  HRESULT hr = Record([&] { return Call(u"CreateLogicalNetwork", name, networkType, parameter1, keyword, parameter2); });
  if (FAILED(hr)) return hr;
  if (!workspace_) return E_UNEXPECTED;
  StoredLogicalNetwork* made = nullptr;
  if (FAILED(hr = StoredLogicalNetwork::MakeNew(workspace_, name, networkType, parameter1, parameter2, &made))) return hr;
  if (FAILED(hr = Hold(made))) {
    made->Release();
    return hr;
  }
  *network = static_cast<IDataset*>(made);
  return S_OK;
}

HRESULT LogicalNetworkWorkspace::TargetOperationA(VARIANT a1) {
  return Record([&] { return Call(u"TargetOperationA", a1); });
}
HRESULT LogicalNetworkWorkspace::TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) {
  return Record([&] { return Call(u"TargetOperationB", a1, a2, a3, a4); });
}
