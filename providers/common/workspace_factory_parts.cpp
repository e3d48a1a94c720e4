#include "common/workspace_factory_parts.h"

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/registration.h"
#include "common/report_failure.h"
#include "ole/categories.h"
#include "wendle/uid.h"

HRESULT HandOutFactoryClassId(const CLSID& classId, IUID** uid) {
  if (!uid) return E_POINTER;
  *uid = nullptr;
  InterfacePtr<IUID> made;
  HRESULT hr = made.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = made->SetGuid(classId, 0);
  if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
  *uid = made.Detach();
  return S_OK;
}

HRESULT HandOutFactoryFlag(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  value->vt = VT_BOOL;
  value->boolVal = VARIANT_FALSE;
  return S_OK;
}

void EnterWorkspaceFactoryCategory(const CLSID& classId) {
  InterfacePtr<ICatInformation> categories;
  if (SUCCEEDED(categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER)) &&
      categories->IsClassOfCategories(classId, 1, &CATID_WorkspaceFactories, ULONG(-1), nullptr) == S_OK)
    return;
  RegisterImplementedCategory(classId, CATID_WorkspaceFactories);
}
