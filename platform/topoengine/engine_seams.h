// Where the engine's integration and rule checks plug into its calls, internal to
// platform/topoengine. GK_Graph_Validate and GK_Graph_Get_Topo_Elements read the features through the
// callbacks and then hand them to one of these functions, which does the call's geometric work and
// calls back with its results (Class_Update_Feature, Class_Delete_Feature, ErrorFid_Get,
// Class_Add_Feature, Fid_Get_New). This slice of the engine reads only: both do nothing yet.
#pragma once

#include <vector>

#include "topoengine/feature_reading.h"

namespace topoengine {

struct ValidationRun {
  GK_Graph* graph;
  const geometry::Shape& area;                  // the validated area, as decoded
  const std::vector<GK_RuleInstance*>& rules;   // the instances, in order
  FeatureStore& features;                       // member features, then errors (EngineFeature::is_error)
};

// Integrates the member features within the area and checks each rule instance against them,
// writing the outcome back through the callbacks. {0, 0}; {GK_KIND_OVERLAY, n}; a callback's status.
GK_Status IntegrateAndCheck(ValidationRun& run);

struct TopoElementsRun {
  GK_Graph* graph;
  GK_Mbr extent;
  FeatureStore& features;  // the member features over the extent
  GK_Class* edges;         // "chains"
  GK_Class* nodes;         // "nodes"
  int32_t handed_out = 0;  // elements given to Class_Add_Feature
};

// Nodes the features into shared edges and nodes and hands each out. {0, 0}; {GK_KIND_OVERLAY, n};
// a callback's status.
GK_Status BuildTopoElements(TopoElementsRun& run);

}  // namespace topoengine
