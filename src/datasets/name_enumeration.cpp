/*
 * Makes a name object by class ID and fills it before handing it over, so a failed put releases it
 * and leaves *made null.
 */
#include "datasets/name_enumeration.h"

HRESULT NewDatasetName(REFCLSID classId, const String& name, const String& category, IDatasetMoniker** made) {
  *made = nullptr;
  InterfacePtr<IDatasetMoniker> created;
  HRESULT hr = created.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = created->SetName(BString(name));
  if (SUCCEEDED(hr)) hr = created->SetCategory(BString(category));
  if (SUCCEEDED(hr)) *made = created.Detach();
  return hr;
}
