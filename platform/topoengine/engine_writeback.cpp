// Features the engine makes and the callbacks that take them.
#include "topoengine/engine_writeback.h"

#include <cstring>

namespace engine_writeback_detail {

constexpr int32_t kValueType = 2;

}  // namespace engine_writeback_detail

namespace topoengine {

// Encodes the shape at once into the object's own byte buffer, so `shape` need not outlive the
// constructor.
MadeFeature::MadeFeature(int32_t object_id, int32_t class_number, const geometry::Shape& shape)
    : shape_(EncodeShapeBuffer(shape)) {
  feature_.object_id = feature_.object_id_again = object_id;
  feature_.class_number = class_number;
}

// Returns a pointer that stays good while the object lives, because a deque does not move its
// elements when it grows at the end. A name too long for the field is cut, and its last byte stays
// zero as the terminator.
GK_Attribute* MadeFeature::NewAttribute(const char* name, int32_t size, uintptr_t value) {
  GK_Attribute& attribute = attributes_.emplace_back();
  std::strncpy(attribute.name, name, sizeof(attribute.name) - 1);
  attribute.value_type = engine_writeback_detail::kValueType;
  attribute.value_size = size;
  attribute.value = value;
  return &attribute;
}

void MadeFeature::AddSet(std::vector<GK_Attribute*> attributes) {
  // Without this, a set added after record() would sit behind the null and a reader would stop
  // before it: {A, null} has to become {A, B}, not {A, null, B}.
  if (!set_pointers_.empty() && !set_pointers_.back()) set_pointers_.pop_back();  // the end mark of record()
  // Counted before the null is appended, so the terminator is not part of the count.
  const auto count = int16_t(attributes.size());
  attributes.push_back(nullptr);
  // The list goes into the deque before its data pointer is taken, as the set keeps that pointer.
  std::vector<GK_Attribute*>& list = attribute_lists_.emplace_back(std::move(attributes));
  set_pointers_.push_back(&sets_.emplace_back(GK_AttributeSet{count, list.data()}));
}

void MadeFeature::AddParent(uintptr_t class_identity, int32_t object_id) {
  // The ID passes through uint32_t so that a negative one is not sign-extended into a wider value:
  // -1 is stored as 4294967295 where uintptr_t has 64 bits.
  AddSet({NewAttribute("pFC", int32_t(sizeof(uintptr_t)), class_identity),
          NewAttribute("FID", 4, uintptr_t(uint32_t(object_id)))});
}

void MadeFeature::AddSide(int32_t side_code, uintptr_t class_identity, int32_t object_id) {
  AddSet({NewAttribute("$SideCode", 4, uintptr_t(uint32_t(side_code))),
          NewAttribute("pFC", int32_t(sizeof(uintptr_t)), class_identity),
          NewAttribute("FID", 4, uintptr_t(uint32_t(object_id)))});
}

void MadeFeature::SetCurveRuns(std::vector<GK_CurveRun> runs) { runs_ = std::move(runs); }

void MadeFeature::SetObjectId(int32_t object_id) { feature_.object_id = feature_.object_id_again = object_id; }

GK_Feature* MadeFeature::record() {
  // Pointers and sizes are taken afresh on each call, since adding sets or replacing runs may have
  // moved the vectors' storage.
  feature_.shape = shape_.data();
  feature_.shape_size = int32_t(shape_.size());
  // Appends the null only where the list does not already end in one, so repeated calls leave a
  // single terminator.
  if (set_pointers_.empty() || set_pointers_.back()) set_pointers_.push_back(nullptr);
  // The list always holds the null by now, so a size of 1 means no sets, and the record then
  // carries a null pointer instead of an empty list.
  feature_.attribute_sets = set_pointers_.size() > 1 ? set_pointers_.data() : nullptr;
  run_list_ = {int32_t(runs_.size()), runs_.data()};
  feature_.curve_runs = runs_.empty() ? nullptr : &run_list_;
  return &feature_;
}

GK_Status UpdateFeature(GK_Graph* graph, int32_t class_index, MadeFeature& feature) {
  return CallBack(Engine().callbacks.class_update_feature, graph->classes[class_index].handle, feature.record());
}

GK_Status DeleteFeature(GK_Graph* graph, int32_t class_index, int32_t object_id) {
  return CallBack(Engine().callbacks.class_delete_feature, graph->classes[class_index].handle, object_id);
}

GK_Status AddError(GK_Graph* graph, int32_t error_class_index, const ViolationKey& key, MadeFeature& feature,
                   int32_t* error_id) {
  GK_Class* error_class = &graph->classes[error_class_index];
  int32_t id = 0, id_again = 0;
  // This callback takes the class record itself, while the one that adds the feature takes the
  // class's handle.
  GK_Status status = CallBack(Engine().callbacks.error_fid_get, error_class, key.origin_class, key.origin_id,
                              key.destination_class, key.destination_id, key.rule_instance, &id, &id_again);
  if (Failed(status)) return status;
  feature.SetObjectId(id);
  status = CallBack(Engine().callbacks.class_add_feature, error_class->handle, feature.record());
  // The caller's ID is written only once both callbacks have succeeded; on a failure it keeps its
  // old value.
  if (!Failed(status)) *error_id = id;
  return status;
}

GK_Status HandOutElement(TopoElementsRun& run, bool is_node, MadeFeature& element) {
  const auto& callbacks = Engine().callbacks;
  int32_t id = 0;
  GK_Status status = CallBack(callbacks.fid_get_new, run.graph->session, int32_t(0), &id);
  if (Failed(status)) return status;
  element.SetObjectId(id);
  GK_Class* target = is_node ? run.nodes : run.edges;
  status = CallBack(callbacks.class_add_feature, target->handle, element.record());
  if (!Failed(status)) ++run.handed_out;
  return status;
}

}  // namespace topoengine
