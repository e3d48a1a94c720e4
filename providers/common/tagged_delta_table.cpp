#include "common/tagged_delta_table.h"

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "editing/edit_session_delta.h"
#include "interfaces/provider.h"
#include "ole/error_info.h"

HRESULT CreateTaggedDeltaTable(IWorkspace* workspace, const std::u16string& own, std::span<const std::u16string> ended,
                               const std::function<HRESULT()>& create) {
  for (const std::u16string& name : ended)
    if (FAILED(RemoveLeftDeltaTable(workspace, String(name.data(), LONG(name.size())))))
      SetErrorInfo(0, nullptr);  // someone's table of the name, or a session's still open: it stays
  if (FAILED(RemoveLeftDeltaTable(workspace, String(own.data(), LONG(own.size())))))
    return ReportFailure(kTableExists, IID_IWorkspaceTableAccess, own);
  return create();
}
