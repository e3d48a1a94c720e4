// The dataset faces of enumerators: IEnumDataset Next over the enumerator's own Next. An enumerator
// of classes hands out each class as its IDataset (KesObjectClasses, ContainerItemEnumerator and
// FilteredDatasetEnumerator share NextAsDataset); an enumerator of names opens each name and hands
// out the dataset (DatasetNameArrayEnumerator and the name enumerators share NextOpenedDataset), or
// another interface of the opened object (NextOpenedAs: RelationshipClassEnumerator's classes).
// Stateless.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/names.h"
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

// E_POINTER for a null `element`; else *element is null, then `nextName(IDatasetMoniker**)` fetches
// names until one opens: its failure or S_FALSE is answered; a name without INameMoniker ends the
// call with E_FAIL; a name whose Open fails is passed over. The opened object's `Element` goes into
// *element, and the answer is that of asking for it (E_NOINTERFACE, *element null, when it has none).
template <class Element, class NextName>
HRESULT NextOpenedAs(NextName nextName, Element** element) noexcept {
  if (!element) return E_POINTER;
  *element = nullptr;
  for (;;) {
    InterfacePtr<IDatasetMoniker> name;
    const HRESULT hr = nextName(name.Reset());
    if (FAILED(hr) || hr == S_FALSE) return hr;
    auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
    if (!moniker) return E_FAIL;
    InterfacePtr<IUnknown> opened;
    if (SUCCEEDED(moniker->Open(opened.Reset())))
      return opened->QueryInterface(uuidof<Element>(), reinterpret_cast<void**>(element));
  }
}

// NextOpenedAs for IDataset: the dataset face of the name enumerators.
template <class NextName>
HRESULT NextOpenedDataset(NextName nextName, IDataset** dataset) noexcept {
  return NextOpenedAs(nextName, dataset);
}
