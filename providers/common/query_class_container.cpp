/*
 * Presents a single query class as a class container. Create wraps a table that is already open,
 * and Open first has the workspace open the query and then goes through Create. The lookups by
 * index and by name both end in HandOutClass, which queries the one class held in class_.
 */
#include "common/query_class_container.h"

#include "datasets/container_item_enumerator.h"
#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "wendle/bstring.h"

HRESULT QueryClassContainer::Create(IRowTable* queryClass, IUnknown** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  if (!queryClass) return E_POINTER;
  QueryClassContainer* made = NewComObject<QueryClassContainer>(nullptr);
  if (!made) return E_OUTOFMEMORY;
  // Holds the object while it is queried, so that a failed QueryInterface does not leave it
  // behind.
  const ObjectRef guard(made);
  made->class_.Assign(queryClass);
  return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(container));
}

HRESULT QueryClassContainer::Open(IWorkspaceQueryTables* queries, BSTR name, IQueryDefinition* query,
                                  IUnknown** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  InterfacePtr<IRowTable> queryClass;
  const HRESULT hr = queries->OpenQuery(name, query, queryClass.Reset());
  if (FAILED(hr)) return hr;
  return Create(queryClass.Get(), container);
}

HRESULT QueryClassContainer::HandOutClass(IGeometryClass** featureClass) const {
  if (SUCCEEDED(class_->QueryInterface(IID_IGeometryClass, reinterpret_cast<void**>(featureClass)))) return S_OK;
  // The container's operations are typed for feature classes; a class without a shape goes out
  // through its IUnknown, which is all a caller may use before querying it.
  IUnknown* unknown = nullptr;
  const HRESULT hr = class_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  *featureClass = reinterpret_cast<IGeometryClass*>(unknown);
  return hr;
}

HRESULT QueryClassContainer::ClassAt(LONG index, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  // Index 0 is the one valid position and must stay in step with the count of 1 that ClassCount
  // gives.
  return index == 0 ? HandOutClass(featureClass) : E_INVALIDARG;
}

HRESULT QueryClassContainer::ClassByID(LONG, IGeometryClass** featureClass) {
  // No ID is ever matched, so a caller has to look the class up by index or name.
  return HandOutNull(featureClass, E_INVALIDARG);
}

HRESULT QueryClassContainer::ClassByName(BSTR name, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  InterfacePtr<IDataset> dataset;
  BString own;
  // A class that is no dataset or cannot give its name is answered like a name that does not
  // match. The comparison ignores case.
  if (FAILED(dataset.QueryFrom(class_)) || FAILED(dataset->Name(&own))) return E_INVALIDARG;
  return CompareNoCase(WideTextOf(own), WideTextOf(name)) == 0 ? HandOutClass(featureClass) : E_INVALIDARG;
}

HRESULT QueryClassContainer::ClassCount(LONG* count) { return HandOutValue(LONG(1), count); }

HRESULT QueryClassContainer::Classes(IEnumDatasetClasses** classes) {
  return ContainerItemEnumerator::Create(static_cast<IClassContainer*>(this), classes);
}
