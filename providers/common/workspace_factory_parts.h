// The parts of a workspace factory that do not depend on its database: the answers of its class ID
// and flags, its connection strings, its entry in the workspace-factory category, which its module
// makes on load, and the IWorkspaceConnection answers of its workspaces.
#pragma once

#include <sys/types.h>

#include <string>

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/names.h"
#include "interfaces/properties.h"
#include "interfaces/workspace.h"
#include "ole/guid.h"
#include "ole/hand_out.h"

// The workspaces a provider's factories have open on one thread, found again by their connection key
// (IWorkspaceConnection): each provider keeps one per thread (thread_local), whichever factory
// object opens, so that a name loaded from a stream, which makes a factory of its own, hands out
// the workspace the thread has open. The cache is made by the thread's first open and kept until
// the thread ends (each listed workspace holds it too); a forked child, which inherits the
// parent's list but must not use the parent's connections, starts a list of its own.
class OpenWorkspacesOfThread {
 public:
  // The calling thread's cache into *cache (not a new reference): S_OK; the failure of making it.
  HRESULT Cache(IWorkspaceCache** cache);

 private:
  pid_t process_ = 0;
  InterfacePtr<IWorkspaceCache> cache_;
};

// A workspace's IWorkspaceConnection answers over its connection key (a file's path, a server
// connection's key): ConnectionKey hands `key` out as VT_BSTR; MatchesKey answers whether a VT_BSTR
// key is the workspace's, as `isMine` says of its text. E_POINTER; E_OUTOFMEMORY (reported).
HRESULT HandOutConnectionKey(const std::u16string& key, VARIANT* out);
template <class IsMine>
HRESULT AnswerKeyMatch(const VARIANT& key, VARIANT_BOOL* matches, IsMine isMine) {
  if (!matches) return E_POINTER;
  return GuardOutOfMemory(IID_IWorkspaceConnection, [&] {
    return HandOutFlag(key.vt == VT_BSTR && isMine(WideTextOf(key.bstrVal)), matches);
  });
}

// A new UID object holding `classId` into *uid. S_OK; E_POINTER; the failure, reported against
// IWorkspaceProviderFactory (*uid null).
HRESULT HandOutFactoryClassId(const CLSID& classId, IUID** uid);
// VARIANT_FALSE (VT_BOOL) into *value: the answer of every flag. S_OK; E_POINTER.
HRESULT HandOutFactoryFlag(VARIANT* value);
// Lists the factory `classId` in CATID_WorkspaceFactories unless it is listed; a registry that
// cannot be read or written leaves it unlisted (workspace names then load without a factory).
void EnterWorkspaceFactoryCategory(const CLSID& classId);
// IWorkspaceFactoryConnectionString's answers. The text is "NAME=value" per property joined by ";"
// in the set's order; a value holding ";" or a double quote, or starting or ending with a space, is
// enclosed in double quotes with its quotes doubled. Only text values can be written.
// WriteConnectionString: *text null first; E_POINTER; an empty text for null properties;
// E_INVALIDARG for a value that is not text or a name holding "=" or ";". ReadConnectionString: a
// new PropertySet; E_POINTER; E_INVALIDARG for a part without "=", an empty name or an unclosed
// quote. Failures are reported against IWorkspaceFactoryConnectionString.
HRESULT WriteConnectionString(IPropertyCollection* properties, BSTR* text);
HRESULT ReadConnectionString(BSTR text, IPropertyCollection** properties);
