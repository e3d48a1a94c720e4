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
// WriteSyncText of a text, and of a number formatted with "%f" (six decimals, "." whatever the locale).
HRESULT WriteSyncString(IMetadataElements* document, const OLECHAR* path, const OLECHAR* text);
HRESULT WriteSyncNumber(IMetadataElements* document, const OLECHAR* path, double number);

HRESULT SyncSpatialReference(IMetadataElements* document, const VARIANT& value);
HRESULT SyncFeatureClass(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntity(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncEntityBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationship(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncRelationshipBrief(IMetadataElements* document, const VARIANT& value, LONG index);
HRESULT SyncDatasetSize(IMetadataElements* document, const VARIANT& value);

}  // namespace fgdc
