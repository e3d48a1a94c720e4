// LogicalNetworkWorkspace: the logical-network component's per-workspace object
// (logical_network.h). Attached to a geodatabase workspace, it makes and opens the logical networks
// kept in that workspace's file (StoredLogicalNetwork) and keeps one network object per name while
// any caller holds it, so that every holder sees one state. While recording is on (RecordCalls; off
// by default, so a program's record never grows) it also records every call it receives: the
// record is process-wide, one text per call, "<object>: <operation>(<arguments>)", where
// <object> numbers the objects in the order they were made (each records "<object>: made" first);
// AttachWorkspace records the workspace's path. Tests read the record with TakeCalls and script
// what the next objects do with SetScript: fail to be made, lack an interface, or answer a code of
// their choice. The object keeps only a weak pointer to the workspace it is attached to (the
// workspace holds the component, so it outlives it, and no cycle forms); the networks it hands out
// hold the workspace. Created by CLSID_LogicalNetworkWorkspace (logicalnet_classes.h). One thread
// uses an object; the record and the script are guarded for any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class StoredLogicalNetwork;

// What the objects made from now on do. The defaults make a well-behaved component.
struct LogicalNetworkScript {
  bool creationFails = false;   // the class factory makes no object (E_OUTOFMEMORY)
  bool answersSetup = true;     // ILogicalNetworkWorkspaceSetup is answered
  bool answersFactory = true;   // ILogicalNetworkFactory is answered
  bool answersTarget = true;    // ILogicalNetworkTarget is answered
  HRESULT answer = S_OK;        // every operation's answer; a failure hands nothing out
};

class LogicalNetworkWorkspace final
    : public PlatformObject<LogicalNetworkWorkspace, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                            ILogicalNetworkFactory, ILogicalNetworkTarget> {
 public:
  // A new object under the current script, with one reference; null when the script says creation
  // fails or memory runs out.
  static LogicalNetworkWorkspace* Make();

  // Replaces the script of the objects made from now on.
  static void SetScript(const LogicalNetworkScript& script);
  // Turns the record on or off for every object (off empties it).
  static void RecordCalls(bool recording);
  // The calls recorded since the last TakeCalls, oldest first; the record is emptied.
  static std::vector<std::u16string> TakeCalls();

  // ILogicalNetworkWorkspace. Opens the stored network `name` of `networkType`: the object already
  // held when there is one. E_INVALIDARG when no network of that name and type is recorded;
  // E_UNEXPECTED before a workspace is attached; StoredLogicalNetwork::OpenExisting's failures.
  HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) override;
  HRESULT WorkspaceOperationB(VARIANT a1) override;
  // ILogicalNetworkWorkspaceSetup.
  HRESULT AttachWorkspace(IWorkspace* workspace) override;
  // ILogicalNetworkFactory.
  HRESULT FactoryOperationA(VARIANT a1) override;
  HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) override;
  HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) override;
  // Makes the stored network `name` (StoredLogicalNetwork::MakeNew with `parameter1` as the index type
  // and `parameter2` as the normalized flag). E_UNEXPECTED before a workspace is attached.
  HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword, VARIANT parameter2,
                               IDataset** network) override;

  // Called by a network this object handed out as it goes: it is no longer offered to openers.
  void Forget(StoredLogicalNetwork* network) noexcept;
  // ILogicalNetworkTarget.
  HRESULT TargetOperationA(VARIANT a1) override;
  HRESULT TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) override;

 protected:
  // The interface table less the interfaces the script hides.
  void* FindInterface(REFIID iid) noexcept override;

 private:
  friend class PlatformObject<LogicalNetworkWorkspace, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                              ILogicalNetworkFactory, ILogicalNetworkTarget>;
  LogicalNetworkWorkspace(int number, const LogicalNetworkScript& script) : number_(number), script_(script) {}
  ~LogicalNetworkWorkspace() override;

  // Records "<number>: " and the text `compose()` gives, and answers the script's code
  // (E_OUTOFMEMORY when the record cannot be made).
  template <class Compose>
  HRESULT Record(Compose compose) const noexcept;
  // Keeps `network` among the held networks under its name and tells it to report its end.
  HRESULT Hold(StoredLogicalNetwork* network);

  int number_;
  LogicalNetworkScript script_;
  IWorkspace* workspace_ = nullptr;  // weak: the workspace holds this object
  // The networks handed out and still held, by their names folded to upper case; weak: each
  // network removes itself as it goes.
  std::map<std::u16string, StoredLogicalNetwork*> networks_;
};
