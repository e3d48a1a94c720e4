// The engine's process-wide state, internal to platform/topoengine: the registered callbacks, the
// start count, the open contexts, the one open graph, the coordinate grid and the test hooks; and
// CallBack, the one way the engine calls a callback. Single-threaded, as the conversation is.
#pragma once

#include <exception>
#include <new>
#include <set>

#include "topoengine/gk_engine.h"
#include "topoengine/xy_grid.h"

namespace topoengine {

struct CallbackTable {
  GK_CB_Graph_Open graph_open = nullptr;
  GK_CB_Graph_Get_Params graph_get_params = nullptr;
  GK_CB_Graph_Get_Classes graph_get_classes = nullptr;
  GK_CB_Graph_Free_Classes graph_free_classes = nullptr;
  GK_CB_Feature_Free feature_free = nullptr;
  GK_CB_Class_Open class_open = nullptr;
  GK_CB_Class_Close class_close = nullptr;
  GK_CB_Set_Get_Feature_Iterator set_get_feature_iterator = nullptr;
  GK_CB_Graph_Close graph_close = nullptr;
  GK_CB_Class_HasZM class_has_zm = nullptr;
  GK_CB_ErrorFid_Get error_fid_get = nullptr;
  GK_CB_Area_Get_Feature_Iterator area_get_feature_iterator = nullptr;
  GK_CB_Class_Add_Feature class_add_feature = nullptr;
  GK_CB_Class_Delete_Feature class_delete_feature = nullptr;
  GK_CB_Class_Update_Feature class_update_feature = nullptr;
  GK_CB_Process_Steps_Completed process_steps_completed = nullptr;
  GK_CB_Get_Next_Feature get_next_feature = nullptr;
  GK_CB_Distress_Report distress_report = nullptr;
  GK_CB_ErrorInfo_Get error_info_get = nullptr;
  GK_CB_Fid_Get_New fid_get_new = nullptr;
};

struct TestHooks {
  bool status_scripted = false;
  GK_Status scripted_status{0, 0};
  int32_t working_set_cap = 0;  // vertices; 0: none
  int32_t distress_at_feature = 0;
  int32_t distress_code = 0;
};

struct EngineState {
  CallbackTable callbacks;
  int32_t start_count = 0;
  std::set<GK_Context*> contexts;
  GK_Graph* open_graph = nullptr;
  GK_Context* open_graph_context = nullptr;
  XYGrid grid;  // of GK_X_Adapt and GK_Y_Adapt; units not above 0: no grid
  TestHooks hooks;
};

EngineState& Engine();

inline constexpr GK_Status kStatusOk{0, 0};
inline bool Failed(const GK_Status& status) { return status.kind != 0 || status.error != 0; }

// Calls `callback` with `args`: its status; {GK_KIND_STATE, GK_ERROR_NO_CALLBACK} when it is not
// registered; {GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW} when it throws (an exception never
// crosses the engine).
template <typename Callback, typename... Args>
GK_Status CallBack(Callback callback, Args... args) noexcept {
  if (!callback) return {GK_KIND_STATE, GK_ERROR_NO_CALLBACK};
  try {
    return callback(args...);
  } catch (...) {
    return {GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW};
  }
}

// The status of an exception the engine's own work raised.
inline GK_Status StatusOfCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY};
  } catch (...) {
    return {GK_KIND_INTERNAL, 1};
  }
}

}  // namespace topoengine
