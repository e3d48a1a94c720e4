#include "common/tagged_delta_table.h"

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "editing/edit_session_delta.h"
#include "interfaces/provider.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"

HRESULT CreateTaggedDeltaTable(IWorkspace* workspace, const std::u16string& own, std::span<const std::u16string> ended,
                               const std::function<HRESULT()>& create) {
  for (const std::u16string& name : ended)
    if (FAILED(RemoveLeftDeltaTable(workspace, String(name.data(), LONG(name.size())))))
      SetErrorInfo(0, nullptr);  // someone's table of the name, or a session's still open: it stays
  if (FAILED(RemoveLeftDeltaTable(workspace, String(own.data(), LONG(own.size())))))
    return ReportFailure(kTableExists, IID_IWorkspaceTableAccess, own);
  // Held before the table exists, so that no other connection's clean-up ever finds it unheld; the
  // class opened over it takes a hold of its own.
  auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace);
  if (!locks) return ReportFailure(E_NOINTERFACE, IID_IWorkspaceTableAccess, own);
  const BString name(own.c_str());
  HRESULT hr = locks->AcquireSchemaLock(name, kSchemaLockShared);
  if (FAILED(hr)) return hr;
  hr = create();
  locks->ReleaseSchemaLock(name);
  return hr;
}
