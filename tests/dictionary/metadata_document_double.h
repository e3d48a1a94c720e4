// MetadataDocumentDouble: the metadata document the dictionary makes by XmlPropertySet's class ID,
// until that class exists. It keeps opaque bytes: Save writes them, Load reads a stream to its end
// into them, InitNew empties them and marks the document new. It answers IPersistStreamInit and
// IPropertyCollection (whose operations answer E_NOTIMPL: the dictionary only hands the document
// out through it). A test reads a document handed out as IPropertyCollection with Of().
// MetadataDocumentRegistration makes them the class table's XmlPropertySet for its lifetime (a test
// fixture's member). The test's thread.
#pragma once

#include <string>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "interfaces/properties.h"
#include "ole/stream.h"

namespace dictionary_test {

// Every operation of IPropertyCollection answering E_NOTIMPL, for the documents below: the dictionary
// and the metadata passes only hand a document on through it.
template <class Base>
class PropertyCollectionStubs : public Base {
 public:
  using Base::Base;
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

class MetadataDocumentDouble final
    : public PropertyCollectionStubs<ComObject<IPersistStreamInit, Via<IPersist, IPersistStreamInit>, IPropertyCollection>> {
 public:
  std::string bytes;
  bool createdNew = false;
  bool dirty = true;

  explicit MetadataDocumentDouble(std::string content = {}) : PropertyCollectionStubs(nullptr), bytes(std::move(content)) {}

  // The double behind a document handed out as IPropertyCollection.
  static MetadataDocumentDouble& Of(IPropertyCollection* document) {
    return *static_cast<MetadataDocumentDouble*>(document);
  }

  HRESULT GetClassID(CLSID* classId) override {
    *classId = CLSID_XmlPropertySet;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) override {
    bytes.clear();
    char chunk[64];
    ULONG read = 0;
    HRESULT hr;
    while (SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &read)) && read) bytes.append(chunk, read);
    return FAILED(hr) ? hr : S_OK;
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) override {
    if (clearDirty) dirty = false;
    return stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    size->QuadPart = bytes.size();
    return S_OK;
  }
  HRESULT InitNew() override {
    bytes.clear();
    createdNew = true;
    return S_OK;
  }
};

// The class table's factory of MetadataDocumentDoubles under CLSID_XmlPropertySet, for its lifetime.
class MetadataDocumentRegistration {
 public:
  MetadataDocumentRegistration() : registration_(CLSID_XmlPropertySet) {}

 private:
  ClassDoubleRegistration<MetadataDocumentDouble> registration_;
};

}  // namespace dictionary_test
