// Objects the event tests share: TestEventSource, a source on ConnectionPointContainerImpl with one
// point per outgoing interface of interfaces/events.h, which fires an event the way the library's
// sources do; and RecordingSink, a stack sink of all those interfaces that counts its references,
// records every call with its arguments (in its own list, or a journal several sinks share) and
// answers `answer`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/connection_point.h"
#include "interfaces/events.h"

// The constructor sets up the points and Fire delivers to them. Fire knows nothing of an event's
// arguments: the caller's function gets a bare IUnknown and makes the actual call.
// DestroyConnectionPointContainer is made public so that a test can call it directly.
class TestEventSource final : public ComObjectOn<ConnectionPointContainerImpl> {
 public:
  explicit TestEventSource(IUnknown* outer = nullptr) : ComObjectOn(outer) {
    for (const IID* iid : {&IID_IObjectEventsSink, &IID_IClassSchemaEvents, &IID_IRowStoreEventsSink,
                           &IID_ITopologyEditListener, &IID_IWorkspaceChangeSink, &IID_ITopologyEvents,
                           &IID_IVersionEvents, &IID_IWorkspaceEvents})
      AddConnectionPoint(*iid);
  }
  using ConnectionPointContainerImpl::DestroyConnectionPointContainer;

  // Calls `call` with the sink of every connection of the point of `events`, one connection at a
  // time, stopping at the first failure, and answers the last result (S_OK without sinks).
  HRESULT Fire(REFIID events, const std::function<HRESULT(IUnknown*)>& call) {
    InterfacePtr<IConnectionPoint> point;
    InterfacePtr<IEnumConnections> connections;
    // An interface without a point counts as having no sinks, so Fire answers S_OK rather than the
    // lookup's failure.
    if (FAILED(FindConnectionPoint(events, point.Reset())) || FAILED(point->EnumConnections(connections.Reset())))
      return S_OK;
    HRESULT hr = S_OK;
    CONNECTDATA connection;
    // The result is tested before Next, so after a failure no further connection is fetched and no
    // reference is left unreleased. With answers S_FALSE, E_FAIL, S_OK from three sinks, the third
    // is not called and Fire returns E_FAIL; with S_FALSE, S_OK from two, it returns S_OK.
    while (SUCCEEDED(hr) && connections->Next(1, &connection, nullptr) == S_OK) {
      hr = call(connection.pUnk);
      connection.pUnk->Release();
    }
    return hr;
  }
};

// Release only counts down and does not delete, so the sink must outlive its connections, and a
// test can compare `refs` to find leaked or extra references. The event methods all go through
// Record; `answer`, `onEvent`, `lacking` and `journal` change how the sink behaves.
class RecordingSink final : public IObjectEventsSink,
                            public IClassSchemaEvents,
                            public IRowStoreEventsSink,
                            public ITopologyEditListener,
                            public IWorkspaceChangeSink,
                            public ITopologyEvents,
                            public IVersionEvents,
                            public IWorkspaceEvents {
 public:
  explicit RecordingSink(std::string name = "sink") : name(std::move(name)) {}
  // `journal` points at the object's own `calls` by default, so a copied sink would record into
  // the original's list.
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = Find(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  ULONG Release() override { return ULONG(--refs); }

  HRESULT OnObjectCreated(IObjectRow* o) override { return Record("OnObjectCreated", o); }
  HRESULT OnObjectDeleted(IObjectRow* o) override { return Record("OnObjectDeleted", o); }
  HRESULT OnObjectChanged(IObjectRow* o) override { return Record("OnObjectChanged", o); }
  // The BSTR is recorded as its address, not its characters, because Text treats it as a pointer.
  HRESULT OnFieldAdded(BSTR name) override { return Record("OnFieldAdded", name); }
  HRESULT OnFieldDeleted(BSTR name) override { return Record("OnFieldDeleted", name); }
  HRESULT OnSchemaChanged() override { return Record("OnSchemaChanged"); }
  HRESULT OnRowCreated(IStoredRow* row) override { return Record("OnRowCreated", row); }
  HRESULT OnRowDeleted(IStoredRow* row) override { return Record("OnRowDeleted", row); }
  HRESULT OnRowChanged(IStoredRow* row) override { return Record("OnRowChanged", row); }
  // Shares its recorded name with the one-argument overload above; the argument count tells them
  // apart, as in OnObjectCreated(16) and OnObjectCreated(1,16).
  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override { return Record("OnObjectCreated", phase, row); }
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override { return Record("OnObjectDeleted", phase, row); }
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override { return Record("OnObjectChanged", phase, row); }
  HRESULT WorkspaceChange1(LONG value) override { return Record("WorkspaceChange1", value); }
  HRESULT WorkspaceChange2(LONG value) override { return Record("WorkspaceChange2", value); }
  HRESULT WorkspaceChange3() override { return Record("WorkspaceChange3"); }
  HRESULT WorkspaceChange4() override { return Record("WorkspaceChange4"); }
  HRESULT WorkspaceChange5() override { return Record("WorkspaceChange5"); }
  HRESULT WorkspaceChange6() override { return Record("WorkspaceChange6"); }
  HRESULT WorkspaceChange7() override { return Record("WorkspaceChange7"); }
  HRESULT OnAreaValidated(IPolygonShape* area) override { return Record("OnAreaValidated", area); }
  HRESULT VersionEvent1(intptr_t a, intptr_t b, intptr_t c) override { return Record("VersionEvent1", a, b, c); }
  HRESULT VersionEvent2(intptr_t a, intptr_t b) override { return Record("VersionEvent2", a, b); }
  HRESULT VersionEvent3() override { return Record("VersionEvent3"); }
  HRESULT VersionEvent4(intptr_t a, intptr_t b) override { return Record("VersionEvent4", a, b); }
  HRESULT WorkspaceEvent1(intptr_t a) override { return Record("WorkspaceEvent1", a); }
  HRESULT WorkspaceEvent2(intptr_t a, intptr_t b, intptr_t c) override { return Record("WorkspaceEvent2", a, b, c); }
  HRESULT WorkspaceEvent3(intptr_t a) override { return Record("WorkspaceEvent3", a); }

  std::string name;
  LONG refs = 1;                      // the test's own reference
  std::vector<std::string> calls;     // "name:Method(arg,...)", arguments as integers
  std::vector<std::string>* journal = &calls;  // where calls are recorded
  HRESULT answer = S_OK;              // what every event answers
  std::function<void()> onEvent;      // run inside every event, before it answers
  const IID* lacking = nullptr;       // an interface it refuses

 private:
  void* Find(REFIID iid) {
    // Checked first, so the sink can refuse even IID_IUnknown.
    if (lacking && iid == *lacking) return nullptr;
    // IUnknown is reached through one fixed base, as COM identity needs the same pointer for each
    // such query; with eight interface bases, a direct cast to IUnknown would be ambiguous. The
    // casts below matter too: the result is a void*, so it must already be the address of the base
    // that was asked for.
    if (iid == IID_IUnknown || iid == IID_IObjectEventsSink) return static_cast<IObjectEventsSink*>(this);
    if (iid == IID_IClassSchemaEvents) return static_cast<IClassSchemaEvents*>(this);
    if (iid == IID_IRowStoreEventsSink) return static_cast<IRowStoreEventsSink*>(this);
    if (iid == IID_ITopologyEditListener) return static_cast<ITopologyEditListener*>(this);
    if (iid == IID_IWorkspaceChangeSink) return static_cast<IWorkspaceChangeSink*>(this);
    if (iid == IID_ITopologyEvents) return static_cast<ITopologyEvents*>(this);
    if (iid == IID_IVersionEvents) return static_cast<IVersionEvents*>(this);
    if (iid == IID_IWorkspaceEvents) return static_cast<IWorkspaceEvents*>(this);
    return nullptr;
  }
  template <class T>
  static std::string Text(T value) {
    if constexpr (std::is_pointer_v<T>)
      return std::to_string(reinterpret_cast<intptr_t>(value));
    else
      return std::to_string(value);
  }
  template <class... Args>
  HRESULT Record(const char* method, Args... args) {
    std::string call = name + ":" + method + "(";
    ((call += Text(args) + ","), ...);
    // Each argument adds a comma after itself and the last comma is removed here: arguments 2 and
    // 16 make "sink:OnObjectDeleted(2,16)". Without arguments the text ends in "(" and nothing is
    // cut.
    if (call.back() == ',') call.pop_back();
    journal->push_back(call + ")");
    // The call is already in the journal, so events fired from onEvent are listed after it;
    // `answer` is read afterwards, so onEvent may still change it.
    if (onEvent) onEvent();
    return answer;
  }
};

// A fake argument pointer for an event; never dereferenced.
template <class T>
T* FakeArgument(intptr_t value) {
  // The value comes back in the recorded text: a fake pointer made from 16 shows up as 16.
  return reinterpret_cast<T*>(value);
}
