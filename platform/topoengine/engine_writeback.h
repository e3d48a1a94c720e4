// How the engine's steps hand their results to the caller, internal to platform/topoengine: the
// features the engine makes (MadeFeature: its own record, shape buffer, attribute sets and curve
// runs, freed with it after the callback returns) and the callbacks that take them. The integration,
// the rule checks and the graph's edges and nodes (engine_seams.h) write through these only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "topoengine/engine_seams.h"

namespace topoengine {

class MadeFeature {
 public:
  MadeFeature(int32_t object_id, int32_t class_number, const geometry::Shape& shape);
  MadeFeature(const MadeFeature&) = delete;
  MadeFeature& operator=(const MadeFeature&) = delete;

  // An attribute set naming a parent feature: {class, ID}.
  void AddParent(uintptr_t class_identity, int32_t object_id);
  // An attribute set naming a feature on one side: {"$SideCode", class, ID}; 1 for the left side.
  void AddSide(int32_t side_code, uintptr_t class_identity, int32_t object_id);
  void SetCurveRuns(std::vector<GK_CurveRun> runs);
  void SetObjectId(int32_t object_id);

  // The record, valid while this object lives and is not changed.
  GK_Feature* record();

 private:
  GK_Attribute* NewAttribute(const char* name, int32_t size, uintptr_t value);
  void AddSet(std::vector<GK_Attribute*> attributes);

  GK_Feature feature_{};
  std::vector<uint8_t> shape_;
  std::deque<GK_Attribute> attributes_;                  // stable addresses
  std::deque<std::vector<GK_Attribute*>> attribute_lists_;  // null-terminated
  std::deque<GK_AttributeSet> sets_;
  std::vector<GK_AttributeSet*> set_pointers_;             // null-terminated when handed out
  std::vector<GK_CurveRun> runs_;
  GK_CurveRunList run_list_{};
};

// Class_Update_Feature of a member feature changed by the integration.
GK_Status UpdateFeature(GK_Graph* graph, int32_t class_index, MadeFeature& feature);
// Class_Delete_Feature of a feature (a collapsed member, an error no longer found).
GK_Status DeleteFeature(GK_Graph* graph, int32_t class_index, int32_t object_id);

// What identifies a violation: its rule instance and its origin and destination.
struct ViolationKey {
  int32_t rule_instance;
  int32_t origin_class, origin_id;
  int32_t destination_class, destination_id;
};
// A new error: ErrorFid_Get on the error class, then Class_Add_Feature of the feature under the ID
// it answered (*error_id). A failure of either answers its status.
GK_Status AddError(GK_Graph* graph, int32_t error_class_index, const ViolationKey& key, MadeFeature& feature,
                   int32_t* error_id);
// An edge or node of a graph cache: Fid_Get_New, then Class_Add_Feature on the run's edge or node
// class; counts it in run.handed_out.
GK_Status HandOutElement(TopoElementsRun& run, bool is_node, MadeFeature& element);

}  // namespace topoengine
