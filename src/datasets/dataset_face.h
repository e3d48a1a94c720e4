// The dataset face of an enumerator of classes: IEnumDataset Next over the enumerator's own Next,
// handing out each class as its IDataset. KesObjectClasses, ContainerItemEnumerator and
// FilteredDatasetEnumerator share it. Stateless.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"

// E_POINTER for a null `dataset`; else *dataset is null, then `nextElement(InterfacePtr<Element>*)`
// fetches the next class: its failure is answered, S_FALSE or no class gives S_FALSE, otherwise the
// class's IDataset goes into *dataset and the answer is S_OK whether the class answers IDataset or
// not (a class without it is handed out as null).
template <class Element, class NextElement>
HRESULT NextAsDataset(NextElement nextElement, IDataset** dataset) noexcept {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  InterfacePtr<Element> element;
  const HRESULT hr = nextElement(&element);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !element) return S_FALSE;
  *dataset = InterfacePtr<IDataset>::ConstructQuery(element).Detach();
  return S_OK;
}
