// LogicalNetworkWorkspace: the stand-in of the logical-network component's per-workspace object
// (logical_network.h). It keeps no logical networks: it records every call it receives and answers
// it. The record is process-wide, one text per call, "<object>: <operation>(<arguments>)", where
// <object> numbers the objects in the order they were made (each records "<object>: made" first);
// AttachWorkspace records the workspace's path. OpenLogicalNetwork and CreateLogicalNetwork hand out
// a LogicalNetworkDataset of the name asked for. Tests read the record with TakeCalls and script
// what the next objects do with SetScript: fail to be made, lack an interface, or answer a code of
// their choice. The object keeps no reference to the workspace it is attached to, so the workspace
// that holds it makes no cycle. Created by CLSID_LogicalNetworkWorkspace (logicalnet_classes.h).
// One thread uses an object; the record and the script are guarded for any thread.
#pragma once

#include <string>
#include <vector>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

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
  // The calls recorded since the last TakeCalls, oldest first; the record is emptied.
  static std::vector<std::u16string> TakeCalls();

  // ILogicalNetworkWorkspace.
  HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) override;
  HRESULT WorkspaceOperationB(VARIANT a1) override;
  // ILogicalNetworkWorkspaceSetup.
  HRESULT AttachWorkspace(IWorkspace* workspace) override;
  // ILogicalNetworkFactory.
  HRESULT FactoryOperationA(VARIANT a1) override;
  HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) override;
  HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) override;
  HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword, VARIANT parameter2,
                               IDataset** network) override;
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
  ~LogicalNetworkWorkspace() override = default;

  // Records "<number>: " and the text `compose()` gives, and answers the script's code
  // (E_OUTOFMEMORY when the record cannot be made).
  template <class Compose>
  HRESULT Record(Compose compose) const noexcept;
  // Record(compose), then, when it answers success, a new LogicalNetworkDataset of `name` in
  // *network; *network null otherwise. E_POINTER for a null out-pointer.
  template <class I, class Compose>
  HRESULT HandOutNetwork(BSTR name, I** network, Compose compose) const noexcept;

  int number_;
  LogicalNetworkScript script_;
};
