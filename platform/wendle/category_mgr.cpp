/*
 * Start asks the component categories manager for an enumerator over the category's classes, and
 * CreateNext draws one class ID per call from it, creating the object on request. The enumerator
 * held in classes_ carries the position between calls.
 */
#include "wendle/category_mgr.h"

#include "ole/object_creation.h"
#include "wendle/create_instance.h"

namespace {

// The contexts a category's class is created in: in-process server, handler or local server.
// "No condition on required categories" for EnumClassesOfCategories.
constexpr ULONG kAnyRequired = ULONG(-1);

}  // namespace

HRESULT CategoryMgr::Start() {
  ICatInformation* raw = nullptr;
  HRESULT hr = WendleCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICatInformation, reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) return hr;
  ole::HeldRef<ICatInformation> information(raw);
  IEnumGUID* classes = nullptr;
  hr = information->EnumClassesOfCategories(1, &catid_, kAnyRequired, nullptr, &classes);
  if (FAILED(hr)) return hr;
  classes_.reset(classes);
  return S_OK;
}

HRESULT CategoryMgr::CreateNext(REFIID iid, void** object, CLSID* clsid) {
  if (object) *object = nullptr;
  if (!clsid) return E_POINTER;
  *clsid = CLSID_NULL;
  // A failed Start leaves classes_ null, so the next call tries again.
  HRESULT hr = classes_ ? S_OK : Start();
  if (FAILED(hr)) return hr;
  CLSID next{};
  ULONG fetched = 0;
  hr = classes_->Next(1, &next, &fetched);
  if (FAILED(hr)) return hr;
  if (hr != S_OK || fetched != 1) return S_FALSE;
  *clsid = next;
  // The enumerator has already moved on, so a class that fails to create is not retried.
  return object ? WendleCreateInstance(next, nullptr, CLSCTX_SERVER_CONTEXTS, iid, object) : S_OK;
}
