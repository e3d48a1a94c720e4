// The section builders of the FGDC synchronizer: each writes one kind of item into a metadata
// document as elements of the FGDC content standard, the list builders at position `index` of
// their list ("Entity[3]" gives index 3). The synchronizer's dispatch calls them by item name.
// Every write goes through WriteSyncText: plain text, a synchronizer write (elements created carry
// "Sync" = "TRUE"; an element a user edited keeps its text).
#pragma once

#include <cstddef>

#include "interfaces/metadata.h"
#include "ole/types.h"
#include "ole/variant.h"

namespace fgdc {

// The item's value as text written at `path` (mode 0: overwrite the selected elements or create
// the path) as a synchronizer write. The write's result.
HRESULT WriteSyncText(IMetadataElements* document, const OLECHAR* path, const VARIANT& value);
// A number written with WriteSyncText as text: "%d" of `value`, or "%f" (six decimals, ".").
HRESULT WriteSyncInteger(IMetadataElements* document, const OLECHAR* path, LONG value);
HRESULT WriteSyncReal(IMetadataElements* document, const OLECHAR* path, double value);
// WriteSyncText of a text.
HRESULT WriteSyncString(IMetadataElements* document, const OLECHAR* path, const OLECHAR* text);

// The object an item's value carries: an object reference as it is, any other non-empty value
// converted to one. S_OK with a new reference; E_FAIL (*object null) for an empty value, a null
// reference or a value that converts to no object.
HRESULT ObjectOfValue(const VARIANT& value, IUnknown** object);
// The same object as `iid`: E_FAIL (*object null) also when it does not answer `iid`.
HRESULT ObjectOfItem(const VARIANT& value, REFIID iid, void** object);

// The text of `code` in `texts`, which hold the texts of the codes first, first + 1, ...; the empty
// text outside them.
template <size_t N>
const OLECHAR* CodeText(LONG code, LONG first, const OLECHAR* const (&texts)[N]) {
  return code >= first && code - first < LONG(N) ? texts[code - first] : u"";
}

HRESULT SyncSpatialReference(IMetadataElements* document, const VARIANT& value);
HRESULT SyncFeatureClass(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntity(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntityBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationship(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationshipBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncDatasetSize(IMetadataElements* document, const VARIANT& value);

}  // namespace fgdc
