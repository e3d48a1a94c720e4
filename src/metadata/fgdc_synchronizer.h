// FGDCSynchronizer: the synchroniser that writes items into a metadata document as elements of the
// FGDC content standard for digital geospatial metadata (CSDGM). A member of the category "VORN
// Metadata Synchronizers", made by class ID (CLSID_FGDCSynchronizer) when the shared
// MetadataSynchronizer first hands it an item. It keeps nothing between items. Numbers are written
// with "." by the locale-free formatter; the process locale is never changed. One thread.
#pragma once

#include <string_view>

#include "com/object_base.h"
#include "interfaces/metadata.h"

namespace fgdc {
// The name and list index of an item: "Entity[3]" is "Entity" with index 3; a name without "[" has
// index 0; the text between the first "[" and the last character is read as a decimal number
// (white space and a sign allowed; no digits gives 0).
struct ItemName {
  std::u16string_view name;
  LONG index = 0;
};
ItemName SplitItemName(std::u16string_view item) noexcept;
}  // namespace fgdc

class FGDCSynchronizer final : public ComObject<IMetadataSyncAgent> {
 public:
  explicit FGDCSynchronizer(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.FGDCSynchronizer\""; }

  // String 303 of the module's strings. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT GetName(BSTR* name) override;
  // A UID holding CLSID_FGDCSynchronizer. S_OK; E_POINTER; E_FAIL.
  HRESULT GetClassIdentifier(IUID** identifier) override;
  // Runs the write or builder of the item's name (exact, case counts): its result; S_FALSE for a
  // name it does not know (nothing written); E_POINTER for a null document.
  HRESULT SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) override;
};
