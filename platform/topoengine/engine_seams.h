// Where the engine's integration and rule checks plug into its calls, internal to
// platform/topoengine. GK_Graph_Validate and GK_Graph_Get_Topo_Elements read the features through the
// callbacks and then hand them to one of these functions, which does the call's geometric work and
// calls back with its results (Class_Update_Feature, Class_Delete_Feature, ErrorFid_Get,
// Class_Add_Feature, Fid_Get_New).
#pragma once

#include <functional>
#include <vector>

#include "topoengine/feature_reading.h"

namespace topoengine {

struct ValidationRun {
  GK_Graph* graph;
  const geometry::Shape& area;                  // the validated area, as decoded
  const std::vector<GK_RuleInstance*>& rules;   // the instances, in order
  FeatureStore& features;                       // member features, then errors (EngineFeature::is_error)
  // The progress step after each rule instance (Process_Steps_Completed); a failure ends the call.
  std::function<GK_Status()> instance_checked;
};

// Integrates the member features within the area and checks each rule instance against them,
// writing the outcome back through the callbacks (validation_pass.h). {0, 0}; {GK_KIND_OVERLAY, n};
// {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD or GK_ERROR_BAD_SHAPE}; {GK_KIND_BOUND, n}; a callback's
// status.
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
// {GK_KIND_BOUND, n}; a callback's status.
GK_Status BuildTopoElements(TopoElementsRun& run);

}  // namespace topoengine
