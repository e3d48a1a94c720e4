// An in-memory caller of the topology engine for tests and benchmarks: classes of features held as
// shape buffers, a parameter block, and every callback of gk_callbacks.h registered over them.
// The harness records each callback by name in call order, the iterator requests (class, retrieval
// type, area bounds), progress, distress reports and whatever the engine writes back (added,
// updated and deleted features, error IDs asked for, new IDs). A script makes the n-th call of a
// callback answer a status or throw. One harness at a time (the engine's callbacks are
// process-wide); it registers its callbacks when made and forgets them when it goes. Header-only;
// link kes_topoengine.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/shape_codec.h"
#include "test_support/shape_buffers.h"
#include "topoengine/gk_engine.h"

namespace test_support {

// Shape buffers of the geometry library's layout.
inline std::vector<uint8_t> RectangleBuffer(double xmin, double ymin, double xmax, double ymax) {
  return ShapeBufferOf(geometry::RectangleShape({xmin, ymin, xmax, ymax}));
}
// The points become one line, with vertices in the order given.
inline std::vector<uint8_t> LineBuffer(const std::vector<std::pair<double, double>>& points) {
  geometry::Shape shape(kGeometryPolyline);
  for (const auto& [x, y] : points) shape.points.push_back(geometry::MakeVertex(x, y));
  // The single part starts at point 0; a second part would need the index of its own first point
  // here.
  shape.parts.push_back(0);
  return ShapeBufferOf(shape);
}
inline std::vector<uint8_t> PointBuffer(double x, double y) {
  geometry::Shape shape(kGeometryPoint);
  // A shape made as a point already has its one vertex, so the vertex is assigned where LineBuffer
  // appends.
  shape.points[0] = geometry::MakeVertex(x, y);
  return ShapeBufferOf(shape);
}

// Every rule type the engine checks, with the kinds of class its origin and destination read
// (destination 0: a rule of the origin class alone): a topology of point, line and polygon classes
// under all of them at once. A rule reading two classes of one kind reads two distinct classes.
struct RuleClassKinds {
  int32_t type, origin, destination;
};
inline constexpr RuleClassKinds kEveryRuleType[] = {
    {1, GK_CLASS_POLYGON, 0},                   {3, GK_CLASS_POLYGON, 0},
    {4, GK_CLASS_POLYGON, GK_CLASS_POLYGON},    {5, GK_CLASS_POLYGON, GK_CLASS_POLYGON},
    {7, GK_CLASS_POLYGON, GK_CLASS_POLYGON},    {8, GK_CLASS_POLYGON, GK_CLASS_POLYGON},
    {10, GK_CLASS_POLYLINE, GK_CLASS_POLYGON},  {13, GK_CLASS_POINT, GK_CLASS_POLYGON},
    {15, GK_CLASS_POINT, GK_CLASS_POLYGON},     {19, GK_CLASS_POLYLINE, 0},
    {20, GK_CLASS_POLYLINE, 0},                 {21, GK_CLASS_POLYLINE, 0},
    {22, GK_CLASS_POLYLINE, 0},                 {26, GK_CLASS_POLYLINE, GK_CLASS_POLYLINE},
    {28, GK_CLASS_POLYLINE, GK_CLASS_POLYLINE}, {29, GK_CLASS_POINT, GK_CLASS_POLYLINE},
    {31, GK_CLASS_POINT, GK_CLASS_POLYLINE},    {37, GK_CLASS_POLYGON, GK_CLASS_POLYLINE},
    {38, GK_CLASS_POLYGON, GK_CLASS_POLYGON},   {39, GK_CLASS_POLYLINE, 0},
    {40, GK_CLASS_POLYLINE, 0},                 {41, GK_CLASS_POLYLINE, 0},
    {42, GK_CLASS_POLYLINE, GK_CLASS_POINT},    {43, GK_CLASS_POLYGON, GK_CLASS_POINT},
    {44, GK_CLASS_POLYLINE, 0},
};

// A feature as the test supplies it. The shape stays as encoded bytes until an iterator reaches
// it, so a test can also put in a buffer that does not decode.
struct HarnessFeature {
  HarnessFeature(int32_t object_id, std::vector<uint8_t> shape, int32_t class_number = 0,
                 std::vector<GK_CurveRun> curve_runs = {})
      : object_id(object_id), shape(std::move(shape)), class_number(class_number), curve_runs(std::move(curve_runs)) {}
  // Goes out three times per feature: as object_id, as object_id_again and as the FID attribute.
  int32_t object_id;
  std::vector<uint8_t> shape;
  int32_t class_number;
  std::vector<GK_CurveRun> curve_runs;  // none: no curve-run list
};

// What ErrorInfo_Get answers for an error feature.
struct HarnessErrorInfo {
  // The zeros are also the answer for an error ID that the test entered nothing for.
  int32_t rule_position = 0, origin_class = 0, origin_id = 0, destination_class = 0, destination_id = 0,
          exception = 0;
};

// The address of this object is the class handle the engine gets from Class_Open, and also the
// value of the pFC attribute of its features, so the object must stay where it is while a graph is
// open.
struct HarnessClass {
  std::string name;
  int32_t kind = GK_CLASS_POLYGON;
  std::vector<HarnessFeature> features;
  int32_t has_z = 0;
  int32_t has_m = 0;
  std::map<int32_t, HarnessErrorInfo> error_info;  // error classes: by error ID
  int32_t xy_rank_weight = 63;
  double weight = 1.0;
};

// What ErrorFid_Get was asked: the error class, the violation's classes and IDs, its rule instance.
struct ErrorFidRequest {
  std::string class_name;
  int32_t origin_class, origin_id, destination_class, destination_id, rule_instance;
};

// The area is kept as the bounds of the polygon the engine passed, not as the polygon itself.
struct IteratorRequest {
  std::string class_name;
  GK_RETRIEVAL_TYPE retrieval;
  WKSEnvelope area;
};

// An attribute as the engine wrote it: name and value.
using WrittenAttribute = std::pair<std::string, uintptr_t>;

// A copy made during the callback, so the test can read it after the engine has released its own
// feature. Attribute values are copied as plain numbers: for one that holds a pointer, what it
// points to is not copied.
struct WrittenFeature {
  std::string class_name;
  int32_t object_id;
  std::vector<uint8_t> shape;
  std::vector<std::vector<WrittenAttribute>> attribute_sets;
  std::vector<GK_CurveRun> curve_runs;
};

// The callbacks are static functions that reach the harness through current(). A test makes the
// harness, adds classes and scripts, calls Open, runs the engine and calls Close before the
// harness goes. The engine's handles are plain addresses: the harness for the session, a
// HarnessClass for a class, an Iterator for an iterator.
class EngineHarness {
 public:
  // A status a callback answers (or an exception it throws) at its n-th call (from 1; 0: every call).
  struct Script {
    // Counted per callback name since the harness was made or ClearLog was last called. With 3,
    // the first two calls work, the third is scripted and the fourth works again.
    int32_t at_call = 1;
    // The callback returns this before doing its work. Left at {0, 0}, it reports success with its
    // out parameters unfilled and nothing freed or written.
    GK_Status status{0, 0};
    // Takes precedence over the status.
    bool throws = false;
  };

  EngineHarness() {
    // Set before the callbacks are registered, since each of them goes through this pointer.
    current() = this;
    // Clears the fields not set below, and the tails of the two names, which are later copied at
    // full length.
    std::memset(&params, 0, sizeof(params));
    std::strcpy(params.first_name, "TopologyClean");
    std::strcpy(params.second_name, "1");
    params.domain_xmin = -1e6;
    params.domain_ymin = -1e6;
    params.domain_xmax = 1e6;
    params.domain_ymax = 1e6;
    params.cluster_tolerance = 0.001;
    params.minus_one = -1.0;
    params.xy_units = 1000.0;
    RegisterCallbacks();
  }
  // Not copyable: current() holds this object's address, and the open iterators are owned through
  // raw pointers.
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;
  ~EngineHarness() {
    // The callbacks are withdrawn first, so the engine cannot reach a harness that is being taken
    // apart.
    GK_Engine_UnRegister_Callbacks();
    // An iterator that was read to its end has already left this list; these are the ones the
    // engine gave up early or met a scripted failure on. Features not yet freed go with blocks_.
    for (Iterator* iterator : open_iterators_) delete iterator;
    current() = nullptr;
  }

  // Registers every callback of the harness (after forgetting all).
  void RegisterCallbacks() {
    GK_Engine_UnRegister_Callbacks();
    GK_Engine_Register_CB_Graph_Open(&GraphOpen);
    GK_Engine_Register_CB_Graph_Get_Params(&GraphGetParams);
    GK_Engine_Register_CB_Graph_Get_Classes(&GraphGetClasses);
    GK_Engine_Register_CB_Graph_Free_Classes(&GraphFreeClasses);
    GK_Engine_Register_CB_Feature_Free(&FeatureFree);
    GK_Engine_Register_CB_Class_Open(&ClassOpen);
    GK_Engine_Register_CB_Class_Close(&ClassClose);
    GK_Engine_Register_CB_Set_Get_Feature_Iterator(&SetGetFeatureIterator);
    GK_Engine_Register_CB_Graph_Close(&GraphClose);
    GK_Engine_Register_CB_Class_HasZM(&ClassHasZM);
    GK_Engine_Register_CB_ErrorFid_Get(&ErrorFidGet);
    GK_Engine_Register_CB_Area_Get_Feature_Iterator(&AreaGetFeatureIterator);
    GK_Engine_Register_CB_Class_Add_Feature(&ClassAddFeature);
    GK_Engine_Register_CB_Class_Delete_Feature(&ClassDeleteFeature);
    GK_Engine_Register_CB_Class_Update_Feature(&ClassUpdateFeature);
    GK_Engine_Register_CB_Process_Steps_Completed(&ProcessStepsCompleted);
    GK_Engine_Register_CB_Get_Next_Feature(&GetNextFeature);
    GK_Engine_Register_CB_Distress_Report(&DistressReport);
    GK_Engine_Register_CB_ErrorInfo_Get(&ErrorInfoGet);
    GK_Engine_Register_CB_Fid_Get_New(&FidGetNew);
  }

  // The reference holds until the next AddClass, which may move the vector's elements. Fill in one
  // class before adding another, or go through `classes` by index.
  HarnessClass& AddClass(const std::string& name, int32_t kind) {
    // The two weights are not listed and so keep their defaults, 63 and 1.0.
    classes.push_back(HarnessClass{name, kind, {}, 0, 0, {}});
    return classes.back();
  }

  // Engine start, a context and the graph on `params`; the engine's status of the open.
  GK_Status Open() {
    (void)GK_Engine_Start();
    (void)GK_Context_Open(&context);
    GK_GraphName name;
    // The graph's name is taken from the leading bytes of params, so the two structs must begin
    // with the same layout. Names changed in params before Open take effect here.
    std::memcpy(&name, &params, sizeof(name));
    return GK_Graph_Open(context, &name, &graph);
  }
  // Closes what Open opened.
  void Close() {
    // The graph goes before the context it was opened in, and the engine stops last. The null
    // checks let Close follow an Open that failed part way; clearing the pointers keeps a second
    // Close from closing them again.
    if (graph) (void)GK_Graph_Close(graph);
    graph = nullptr;
    if (context) (void)GK_Context_Close(context);
    context = nullptr;
    (void)GK_Engine_Stop();
  }

  // Forgets the calls logged and the per-callback counts the scripts go by.
  void ClearLog() {
    calls.clear();
    // The scripts themselves stay, so one set for call 1 fires again on the next call after
    // clearing. The other records, such as iterator_requests, added and progress, are kept too.
    call_counts_.clear();
  }

  // The callbacks called, in order, by name ("Class_Open:parcels" for the class callbacks).
  std::vector<std::string> Calls(const std::string& prefix = "") const {
    std::vector<std::string> found;
    for (const auto& call : calls) {
      // A plain prefix match: "Class_Open" finds the openings of every class, "Graph_Get" finds
      // both Graph_Get_Params and Graph_Get_Classes, and the empty default finds everything.
      if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    }
    return found;
  }

  // Read afresh at each Graph_Get_Params, so a change made after construction reaches the engine
  // the next time it asks.
  GK_GraphParams params;
  std::vector<HarnessClass> classes;  // do not add classes while a graph is open
  // The key is the bare name without the detail that the log adds: "Class_Open", not
  // "Class_Open:parcels".
  std::map<std::string, Script> scripts;  // by callback name
  // Returned from each distress report that no script intercepts.
  GK_Status distress_answer{0, 0};
  GK_Context* context = nullptr;
  GK_Graph* graph = nullptr;

  std::vector<std::string> calls;
  std::vector<IteratorRequest> iterator_requests;
  std::vector<std::pair<int32_t, int32_t>> progress;  // (done, total)
  std::vector<int32_t> distress_codes;
  // Records only: the features in `classes` do not change, so a later iterator still gives out
  // what the test put in.
  std::vector<WrittenFeature> added, updated;
  std::vector<std::pair<std::string, int32_t>> deleted;
  std::vector<ErrorFidRequest> error_fid_requests;
  // Counts up from 0, while error IDs count down from -1000, so the two kinds of new ID do not
  // meet.
  int32_t next_fid = 0;
  int32_t next_error_id = -1000;
  // Features handed out less features freed; zero once the engine has returned all it was given.
  int32_t live_features = 0;
  int32_t live_class_arrays = 0;

 private:
  // A position in one class's feature list, with the box that features must meet. GetNextFeature
  // deletes it on reaching the end.
  struct Iterator {
    HarnessClass* owner;
    size_t next;
    WKSEnvelope area;
  };
  // The GK structures point at one another and at the storage within the same block, so a block
  // must not be copied or moved once filled. It has its own copies of shape and curve runs, which
  // keeps the test's features apart from what the engine does to them.
  struct FeatureBlock {  // one heap block per feature handed out, freed by Feature_Free
    GK_Feature feature;
    GK_Attribute pfc, fid;
    // Two attributes and a closing null.
    GK_Attribute* attributes[3];
    GK_AttributeSet set;
    GK_AttributeSet* sets[2];
    GK_CurveRunList runs;
    std::vector<GK_CurveRun> run_storage;
    std::vector<uint8_t> shape;
  };

  // A function-local static gives the header one shared pointer without a definition in a source
  // file. It is returned by reference so that the constructor and destructor can set it.
  static EngineHarness*& current() {
    static EngineHarness* harness = nullptr;
    return harness;
  }
  // Needs a live harness: the pointer is null before one is made and after it goes.
  static EngineHarness& H() { return *current(); }

  // Logs the call; true (with *status set) when the script says this call fails; throws when
  // scripted to.
  bool Enter(const std::string& name, const std::string& detail, GK_Status* status) {
    // Logged before the script is looked up, so calls that fail or throw appear in the log as
    // well.
    calls.push_back(detail.empty() ? name : name + ":" + detail);
    // The count goes by name without the detail, so all classes share it. With classes a and b
    // opened in turn, a Class_Open script at call 2 hits b.
    const int32_t n = ++call_counts_[name];
    const auto script = scripts.find(name);
    if (script == scripts.end() || (script->second.at_call != 0 && script->second.at_call != n)) return false;
    if (script->second.throws) throw std::runtime_error(name + " failed");
    *status = script->second.status;
    return true;
  }

  // The length is bounded because a name that fills its whole field has no terminating zero.
  static std::string NameOf(const char* text) { return std::string(text, strnlen(text, GK_NAME_SIZE)); }
  static std::string ClassNameOf(void* handle) { return static_cast<HarnessClass*>(handle)->name; }

  static GK_Status GraphOpen(GK_GraphName name, void** session) {
    GK_Status status;
    if (H().Enter("Graph_Open", NameOf(name.first_name), &status)) return status;
    *session = &H();
    return {0, 0};
  }
  static GK_Status GraphGetParams(void*, GK_GraphParams* params) {
    GK_Status status;
    if (H().Enter("Graph_Get_Params", "", &status)) return status;
    *params = H().params;
    return {0, 0};
  }
  static GK_Status GraphGetClasses(void*, GK_ClassName*** out) {
    GK_Status status;
    if (H().Enter("Graph_Get_Classes", "", &status)) return status;
    auto& classes = H().classes;
    // One slot more than there are classes, for the null that ends the list; GraphFreeClasses
    // finds the end by it.
    auto** names = new GK_ClassName*[classes.size() + 1];
    for (size_t i = 0; i < classes.size(); ++i) {
      auto* name = new GK_ClassName{};
      std::memcpy(name->first_name, H().params.first_name, GK_NAME_SIZE);
      std::memcpy(name->second_name, H().params.second_name, GK_NAME_SIZE);
      name->kind = classes[i].kind;
      // The name was zeroed when made, so copying at most GK_NAME_SIZE - 1 characters leaves it
      // terminated. Class names must fit in that length: ClassOpen compares against the full name
      // and would not find a cut one.
      std::strncpy(name->class_name, classes[i].name.c_str(), GK_NAME_SIZE - 1);
      name->weight = classes[i].weight;
      name->xy_rank_weight = classes[i].xy_rank_weight;
      name->z_rank_weight = 63;
      names[i] = name;
    }
    names[classes.size()] = nullptr;
    ++H().live_class_arrays;
    *out = names;
    return {0, 0};
  }
  static GK_Status GraphFreeClasses(GK_ClassName** names) {
    GK_Status status;
    if (H().Enter("Graph_Free_Classes", "", &status)) return status;
    // Undoes GraphGetClasses: each name, then the array. A scripted failure returns before this,
    // leaving the array allocated and counted in live_class_arrays.
    for (size_t i = 0; names[i]; ++i) delete names[i];
    delete[] names;
    --H().live_class_arrays;
    return {0, 0};
  }
  static GK_Status FeatureFree(GK_Feature* feature) {
    GK_Status status;
    if (H().Enter("Feature_Free", "", &status)) return status;
    // A null feature is accepted, though the call still counts and is logged.
    if (!feature) return {0, 0};
    // The feature's address is the key of its block, so erasing the entry frees the shape,
    // attributes and curve runs together. An address with no entry gets E_INVALIDARG and leaves
    // live_features as it was.
    if (!H().blocks_.erase(feature)) return {0, int32_t(0x80070057)};  // not one of ours, or freed twice
    --H().live_features;
    return {0, 0};
  }
  static GK_Status ClassOpen(void*, GK_ClassName name, void** handle) {
    const std::string class_name = NameOf(name.class_name);
    GK_Status status;
    if (H().Enter("Class_Open", class_name, &status)) return status;
    // By reference, since the element's own address becomes the handle. Of two classes with the
    // same name, the first is found.
    for (auto& harness_class : H().classes) {
      if (harness_class.name == class_name) {
        *handle = &harness_class;
        return {0, 0};
      }
    }
    // An unknown name leaves by exception instead of a status, the same route as a script that
    // throws.
    throw std::runtime_error("GK class not found in current topology operation");
  }
  static GK_Status ClassClose(void* handle) {
    GK_Status status;
    if (H().Enter("Class_Close", ClassNameOf(handle), &status)) return status;
    return {0, 0};
  }
  // Succeeds with a null iterator: the harness has no feature sets to go through.
  static GK_Status SetGetFeatureIterator(void*, void*, void** iterator) {
    GK_Status status;
    if (H().Enter("Set_Get_Feature_Iterator", "", &status)) return status;
    *iterator = nullptr;
    return {0, 0};
  }
  static GK_Status GraphClose(void*) {
    GK_Status status;
    if (H().Enter("Graph_Close", "", &status)) return status;
    return {0, 0};
  }
  static GK_Status ClassHasZM(void* handle, int32_t* has_z, int32_t* has_m) {
    GK_Status status;
    if (H().Enter("Class_HasZM", ClassNameOf(handle), &status)) return status;
    *has_z = static_cast<HarnessClass*>(handle)->has_z;
    *has_m = static_cast<HarnessClass*>(handle)->has_m;
    return {0, 0};
  }
  static GK_Status ErrorFidGet(GK_Class* error_class, int32_t origin_class, int32_t origin_id,
                               int32_t destination_class, int32_t destination_id, int32_t rule_instance, int32_t* id,
                               int32_t* id_again) {
    GK_Status status;
    // This callback gets the engine's GK_Class, not the bare handle, so the harness class is
    // reached through its handle field.
    if (H().Enter("ErrorFid_Get", ClassNameOf(error_class->handle), &status)) return status;
    H().error_fid_requests.push_back({ClassNameOf(error_class->handle), origin_class, origin_id, destination_class,
                                      destination_id, rule_instance});
    *id = *id_again = H().next_error_id--;
    return {0, 0};
  }
  static GK_Status AreaGetFeatureIterator(const uint8_t* area, int32_t area_size, void* handle,
                                          GK_RETRIEVAL_TYPE retrieval, void** iterator) {
    GK_Status status;
    if (H().Enter("Area_Get_Feature_Iterator", ClassNameOf(handle), &status)) return status;
    geometry::Shape shape(kGeometryPolygon);
    // An area that does not decode answers E_INVALIDARG; the call is in the log by then, but no
    // iterator request is recorded.
    if (FAILED(geometry::DecodeShape(area, size_t(area_size), &shape))) return {0, int32_t(0x80070057)};
    auto* owner = static_cast<HarnessClass*>(handle);
    H().iterator_requests.push_back({owner->name, retrieval, shape.Bounds()});
    auto* made = new Iterator{owner, 0, shape.Bounds()};
    // Remembered so that the destructor can free an iterator the engine does not read to its end.
    H().open_iterators_.push_back(made);
    *iterator = made;
    return {0, 0};
  }
  // True unless one box lies wholly to one side of the other. Touching counts: with a.XMax = 10
  // and b.XMin = 10, 10 < 10 is false and the boxes meet. A NaN bound compares false and so
  // separates nothing.
  static bool Meets(const WKSEnvelope& a, const WKSEnvelope& b) {
    return !(a.XMax < b.XMin || b.XMax < a.XMin || a.YMax < b.YMin || b.YMax < a.YMin);
  }
  // Builds the engine's view of one feature, with one attribute set holding pFC (the address of
  // the class) and FID (the object ID), and enters it in blocks_ until Feature_Free.
  static GK_Feature* MakeFeature(const HarnessClass& owner, const HarnessFeature& source) {
    // Value-initialised, so fields not set below are zero; curve_runs in particular stays null for
    // a feature without runs.
    auto made = std::make_unique<FeatureBlock>();
    FeatureBlock* block = made.get();
    block->shape = source.shape;
    block->run_storage = source.curve_runs;
    GK_Feature& feature = block->feature;
    feature.object_id = feature.object_id_again = source.object_id;
    feature.class_number = source.class_number;
    feature.shape = block->shape.data();
    feature.shape_size = int32_t(block->shape.size());
    std::strcpy(block->pfc.name, "pFC");
    block->pfc.value_type = 2;
    block->pfc.value_size = int32_t(sizeof(uintptr_t));
    block->pfc.value = reinterpret_cast<uintptr_t>(&owner);
    std::strcpy(block->fid.name, "FID");
    block->fid.value_type = 2;
    block->fid.value_size = 4;
    // Passing through uint32_t keeps the value to the four bytes stated: -1 becomes 0xFFFFFFFF and
    // is not sign-extended to the full width of a 64-bit uintptr_t.
    block->fid.value = uintptr_t(uint32_t(source.object_id));
    block->attributes[0] = &block->pfc;
    block->attributes[1] = &block->fid;
    block->attributes[2] = nullptr;
    block->set = {2, block->attributes};
    block->sets[0] = &block->set;
    block->sets[1] = nullptr;
    feature.attribute_sets = block->sets;
    if (!block->run_storage.empty()) {
      block->runs = {int32_t(block->run_storage.size()), block->run_storage.data()};
      feature.curve_runs = &block->runs;
    }
    // Moving the owner leaves the block at its heap address, so `block` and the pointers inside it
    // remain valid.
    H().blocks_[&block->feature] = std::move(made);
    ++H().live_features;
    return &block->feature;
  }
  static GK_Status GetNextFeature(void* handle, GK_Feature** out) {
    GK_Status status;
    // A scripted failure returns before the iterator is touched, so the next call goes on from the
    // same feature.
    if (H().Enter("Get_Next_Feature", "", &status)) return status;
    auto* iterator = static_cast<Iterator*>(handle);
    auto& features = iterator->owner->features;
    while (iterator->next < features.size()) {
      // The position advances before the area test, so a feature that is passed over is not looked
      // at again.
      const HarnessFeature& source = features[iterator->next++];
      geometry::Shape shape(kGeometryPolygon);
      const bool decoded = SUCCEEDED(geometry::DecodeShape(source.shape.data(), source.shape.size(), &shape));
      // Only the bounds are compared: a feature whose box meets the area's box goes out even if
      // the shapes themselves lie apart.
      if (decoded && !Meets(shape.Bounds(), iterator->area)) continue;
      *out = MakeFeature(*iterator->owner, source);  // undecodable shapes go out as they are
      return {0, 0};
    }
    // At the end, the iterator leaves the open list before it is deleted, or the destructor would
    // delete it again. The engine sees success with a null feature and must not use the handle
    // after that.
    auto& open = H().open_iterators_;
    for (size_t i = 0; i < open.size(); ++i) {
      if (open[i] != iterator) continue;
      open.erase(open.begin() + ptrdiff_t(i));
      break;
    }
    delete iterator;
    *out = nullptr;
    return {0, 0};
  }
  static WrittenFeature Written(void* handle, const GK_Feature* feature) {
    WrittenFeature written{ClassNameOf(handle), feature->object_id,
                           std::vector<uint8_t>(feature->shape, feature->shape + feature->shape_size), {}, {}};
    // Both the list and its entries are pointers: a null list means no attributes, and a null
    // entry ends the list. Within a set, the count gives the length.
    for (size_t s = 0; feature->attribute_sets && feature->attribute_sets[s]; ++s) {
      const GK_AttributeSet& set = *feature->attribute_sets[s];
      auto& attributes = written.attribute_sets.emplace_back();
      for (int16_t a = 0; a < set.count; ++a) attributes.emplace_back(set.attributes[a]->name, set.attributes[a]->value);
    }
    if (feature->curve_runs)
      written.curve_runs.assign(feature->curve_runs->runs, feature->curve_runs->runs + feature->curve_runs->count);
    return written;
  }
  static GK_Status ClassAddFeature(void* handle, GK_Feature* feature) {
    GK_Status status;
    if (H().Enter("Class_Add_Feature", ClassNameOf(handle), &status)) return status;
    // Recorded only when no script intercepts the call, so a failed write leaves no entry; updates
    // and deletions work alike.
    H().added.push_back(Written(handle, feature));
    return {0, 0};
  }
  static GK_Status ClassUpdateFeature(void* handle, GK_Feature* feature) {
    GK_Status status;
    if (H().Enter("Class_Update_Feature", ClassNameOf(handle), &status)) return status;
    H().updated.push_back(Written(handle, feature));
    return {0, 0};
  }
  static GK_Status ClassDeleteFeature(void* handle, int32_t object_id) {
    GK_Status status;
    if (H().Enter("Class_Delete_Feature", ClassNameOf(handle), &status)) return status;
    H().deleted.emplace_back(ClassNameOf(handle), object_id);
    return {0, 0};
  }
  static GK_Status ProcessStepsCompleted(void*, int32_t done, int32_t total) {
    // Recorded ahead of the script, so the step at which a test makes the engine stop is in the
    // list too.
    H().progress.emplace_back(done, total);
    GK_Status status;
    if (H().Enter("Process_Steps_Completed", "", &status)) return status;
    return {0, 0};
  }
  static GK_Status DistressReport(GK_Status distress, void*, int32_t, int32_t) {
    // Kept even when a script then answers or throws; of the status, just the error part is
    // stored.
    H().distress_codes.push_back(distress.error);
    GK_Status status;
    if (H().Enter("Distress_Report", "", &status)) return status;
    return H().distress_answer;
  }
  static GK_Status ErrorInfoGet(GK_Class* error_class, int32_t error_id, int32_t, int32_t* rule_position,
                                int32_t* origin_class, int32_t* origin_id, int32_t* destination_class,
                                int32_t* destination_id, int32_t* exception) {
    auto* owner = static_cast<HarnessClass*>(error_class->handle);
    GK_Status status;
    // The log entry carries the error ID as well: asking for error 7 of class "errors" gives
    // "ErrorInfo_Get:errors:7".
    if (H().Enter("ErrorInfo_Get", owner->name + ":" + std::to_string(error_id), &status)) return status;
    // Indexing the map adds a zeroed entry for an unknown ID, so the call succeeds with zeros and
    // error_info grows by one.
    const HarnessErrorInfo info = owner->error_info[error_id];
    *rule_position = info.rule_position;
    *origin_class = info.origin_class;
    *origin_id = info.origin_id;
    *destination_class = info.destination_class;
    *destination_id = info.destination_id;
    *exception = info.exception;
    return {0, 0};
  }
  static GK_Status FidGetNew(void*, int32_t, int32_t* object_id) {
    GK_Status status;
    if (H().Enter("Fid_Get_New", "", &status)) return status;
    *object_id = H().next_fid++;
    return {0, 0};
  }

  std::map<std::string, int32_t> call_counts_;
  std::vector<Iterator*> open_iterators_;
  std::map<GK_Feature*, std::unique_ptr<FeatureBlock>> blocks_;  // features handed out, not yet freed
};

}  // namespace test_support
