// The section builders of the FGDC synchronizer: each writes one kind of item into a metadata
// document as elements of the FGDC content standard, the list builders at position `index` of
// their list ("Entity[3]" gives index 3). The synchronizer's dispatch calls them by item name.
// Every write goes through WriteSyncText: plain text, a synchronizer write (elements created carry
// "Sync" = "TRUE"; an element a user edited keeps its text).
#pragma once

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

// The object an item's value holds, as `iid`: an object reference is used directly, another
// non-empty value is converted to one; VT_EMPTY holds none. S_OK; E_FAIL (*object null) when
// there is no object or it does not answer `iid`.
HRESULT ObjectOfItem(const VARIANT& value, REFIID iid, void** object);

HRESULT SyncSpatialReference(IMetadataElements* document, const VARIANT& value);
HRESULT SyncFeatureClass(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntity(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntityBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationship(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationshipBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncDatasetSize(IMetadataElements* document, const VARIANT& value);

}  // namespace fgdc
