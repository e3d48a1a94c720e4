// Placeholder of a section builder still to come: the dispatch answers S_FALSE (item not handled)
// until the builder's own file replaces this one.
#include "metadata/fgdc_builders.h"

namespace fgdc {
HRESULT SyncEntity(IMetadataElements*, const VARIANT&, LONG) { return S_FALSE; }
HRESULT SyncEntityBrief(IMetadataElements*, const VARIANT&, LONG) { return S_FALSE; }
}  // namespace fgdc
