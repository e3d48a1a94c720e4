/*
 * Keeps one dataset's metadata document open between Attach calls and passes item reads and writes
 * on to it. elements_ doubles as the session state: while it is null, reads and writes answer
 * E_FAIL, and while it is set, the next Attach or the final release runs CommitStamps. The commit
 * writes its stamps before the store, so the stored document carries them, and clears both members
 * only after the holder has accepted the document.
 */
#include "metadata/xml_property_set_edit.h"

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/properties.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/object_creation.h"
#include "system/time.h"
#include "wendle/bstring.h"

namespace {

HRESULT WriteModificationStamp(IMetadataElements* document, const char16_t* path, const std::u16string& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!value.bstrVal) return E_OUTOFMEMORY;
  // Kind 0 with mode 0 writes text and, in XmlPropertySet, creates the element when the path
  // selects none.
  const HRESULT hr = document->SetElement(BString(path), value, 0, 0, VARIANT_FALSE);
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT XmlPropertySetEdit::CommitStamps() {
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(dataset_);
  if (!holder) return E_FAIL;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Date and time come from the one clock reading above, so the two stamps cannot fall on
  // different sides of midnight.
  const std::u16string date = MetadataDateText(now);
  HRESULT hr = WriteModificationStamp(elements_.Get(), u"Vorn/ModDate", date);
  if (FAILED(hr) || FAILED(hr = WriteModificationStamp(elements_.Get(), u"Vorn/ModTime", MetadataTimeText(now))))
    return hr;
  // The shared synchroniser writes the date where its standards keep it; its answer is not used,
  // and without one the step is skipped.
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  if (SUCCEEDED(CoCreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_INPROC_SERVER, IID_IMetadataSyncAgent,
                                 reinterpret_cast<void**>(synchronizer.Reset()))) &&
      synchronizer) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(date.data(), UINT(date.size()));
    if (value.bstrVal) synchronizer->SynchronizeItem(elements_.Get(), BString(u"MetadataDate"), value);
    VariantClear(&value);
  }
  auto document = InterfacePtr<IPropertyCollection>::ConstructQuery(elements_);
  if (!document) return E_FAIL;
  if (FAILED(hr = holder->PutMetadata(document.Get()))) return hr;
  elements_ = nullptr;
  dataset_ = nullptr;
  return S_OK;
}

HRESULT XmlPropertySetEdit::Attach(IUnknown* dataset) {
  // The previous document is committed before elements_ is replaced, as this is the last point
  // where its edits can still reach its own dataset.
  if (elements_) CommitStamps();
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(dataset);
  if (!holder) return E_FAIL;
  InterfacePtr<IPropertyCollection> document;
  const HRESULT hr = holder->GetMetadata(document.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_FAIL;
  dataset_.Assign(dataset);
  elements_ = std::move(elements);
  return hr;
}

HRESULT XmlPropertySetEdit::ReadItem(BSTR name, VARIANT* value) {
  if (!elements_) return E_FAIL;
  auto document = InterfacePtr<IPropertyCollection>::ConstructQuery(elements_);
  if (!document) return E_FAIL;
  return document->GetProperty(name, value);
}

HRESULT XmlPropertySetEdit::WriteItem(BSTR path, VARIANT value, LONG kind, LONG mode) {
  if (!elements_) return E_FAIL;
  // VARIANT_FALSE makes this a user's write: XmlPropertySet::SetElement then takes the "Sync" mark
  // off the elements it writes.
  return elements_->SetElement(path, value, kind, mode, VARIANT_FALSE);
}

void XmlPropertySetEdit::FinalRelease() noexcept {
  if (elements_) CommitStamps();
  elements_ = nullptr;
  dataset_ = nullptr;
}

ComObjectBase* CreateXmlPropertySetEdit(IUnknown* outer) { return CreateComObject<XmlPropertySetEdit>(outer); }
