// ElementlessDocumentRegistration: for its lifetime, the class table's XmlPropertySet makes a
// document lacking the element interface (IPersistStreamInit and IPropertyCollection only, every
// operation a plain answer), the one kind of document no real class makes: the synchronisation
// passes must refuse it. A test fixture's or a block's member. The test's thread.
#pragma once

#include "com/class_ids.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "interfaces/properties.h"
#include "ole/stream.h"

namespace dictionary_test {

class ElementlessDocument final
    : public ComObject<IPersistStreamInit, Via<IPersist, IPersistStreamInit>, IPropertyCollection> {
 public:
  ElementlessDocument() : ComObjectOn(nullptr) {}

  HRESULT GetClassID(CLSID* classId) override { return *classId = CLSID_XmlPropertySet, S_OK; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return S_OK; }
  HRESULT Save(IStream*, BOOL) override { return S_OK; }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override { return size->QuadPart = 0, S_OK; }
  HRESULT InitNew() override { return S_OK; }

  HRESULT PropertyCount(LONG*) override { return E_NOTIMPL; }
  HRESULT GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetProperties(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAllProperties(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT SetProperties(VARIANT, VARIANT) override { return E_NOTIMPL; }
  HRESULT PropertiesEqual(IPropertyCollection*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT RemoveProperty(BSTR) override { return E_NOTIMPL; }
  HRESULT PropertiesEqualNoCase(IPropertyCollection*, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class ElementlessDocumentRegistration {
 public:
  ElementlessDocumentRegistration() : registration_(CLSID_XmlPropertySet) {}

 private:
  ClassDoubleRegistration<ElementlessDocument> registration_;
};

}  // namespace dictionary_test
