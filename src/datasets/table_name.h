// TableName: the creatable name object of a table or object class held directly in a workspace
// (type code 10, stream version 1). The object map registers it twice, as TableName and as
// ObjectClassName; both make this class, and both answer the class ID of TableName, so a saved
// ObjectClassName loads back as a TableName. Open gives the table through the workspace's
// IWorkspaceTableAccess. Used by one thread at a time.
#pragma once

#include "datasets/class_moniker_base.h"

ComObjectBase* CreateTableName(IUnknown* outer);

class TableName final : public ComObjectOn<ClassMonikerBase> {
 public:
  explicit TableName(IUnknown* outer) noexcept;

  // The table as IUnknown; *object null first. E_POINTER; E_FAIL without a workspace name or when
  // the workspace has no IWorkspaceTableAccess; the failure of the workspace name's Open; the
  // failure of OpenTable, with the error information the workspace raised kept for the caller.
  HRESULT Open(IUnknown** object) override;
  // CLSID_TableName. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.TableName\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }
};
