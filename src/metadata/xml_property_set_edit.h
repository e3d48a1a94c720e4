// XmlPropertySetEdit: an editing session on one dataset's metadata document at a time. Created by
// class ID (CLSID_XmlPropertySetEdit, object map). Attach takes the document from the dataset's
// IMetadataHolder; reads and writes go to the document in memory; the next Attach, or the object's
// end while attached, stamps Vorn/ModDate and Vorn/ModTime, hands the date to the metadata
// synchroniser (when one is registered) and stores the document back through the holder. A failing
// commit at the object's end is not reported. One thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/metadata.h"

class XmlPropertySetEdit final : public ComObject<IMetadataStamping> {
 public:
  explicit XmlPropertySetEdit(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  HRESULT Attach(IUnknown* dataset) override;
  HRESULT ReadItem(BSTR name, VARIANT* value) override;
  HRESULT WriteItem(BSTR path, VARIANT value, LONG kind, LONG mode) override;

 protected:
  void FinalRelease() noexcept override;

 private:
  // Stamps, synchronises and stores the attached document, then detaches. E_FAIL for a dataset
  // without IMetadataHolder; a stamp's or the store's failure (the document stays attached).
  HRESULT CommitStamps();

  InterfacePtr<IUnknown> dataset_;
  InterfacePtr<IMetadataElements> elements_;
};
