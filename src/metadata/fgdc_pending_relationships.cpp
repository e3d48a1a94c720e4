// Placeholder of a section builder still to come: the dispatch answers S_FALSE (item not handled)
// until the builder's own file replaces this one.
#include "metadata/fgdc_builders.h"

namespace fgdc {
HRESULT SyncRelationship(IMetadataElements*, const VARIANT&, LONG) { return S_FALSE; }
HRESULT SyncRelationshipBrief(IMetadataElements*, const VARIANT&, LONG) { return S_FALSE; }
}  // namespace fgdc
