// The engine's graph elements: the shared edges and nodes of the features over an extent.
#include "topoengine/engine_seams.h"

namespace topoengine {

GK_Status BuildTopoElements(TopoElementsRun&) { return kStatusOk; }

}  // namespace topoengine
