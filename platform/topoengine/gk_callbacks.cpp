// Registration of the engine's callbacks: one slot per service in the process-wide table.
#include "topoengine/gk_callbacks.h"

#include "topoengine/engine_state.h"

using topoengine::Engine;

// Fills and clears the table through which the engine reaches its caller. Each registration
// function stores the pointer it is given in one slot of Engine().callbacks, unchecked, so
// registering a service again replaces the earlier function. Clearing assigns a fresh table, which
// returns all slots to their defaults at once, a slot added later included. The engine reads a
// slot at the moment it calls, so a change takes effect from the next call through it.
void GK_Engine_UnRegister_Callbacks() { Engine().callbacks = topoengine::CallbackTable{}; }

void GK_Engine_Register_CB_Graph_Open(GK_CB_Graph_Open callback) { Engine().callbacks.graph_open = callback; }
void GK_Engine_Register_CB_Graph_Get_Params(GK_CB_Graph_Get_Params callback) { Engine().callbacks.graph_get_params = callback; }
void GK_Engine_Register_CB_Graph_Get_Classes(GK_CB_Graph_Get_Classes callback) { Engine().callbacks.graph_get_classes = callback; }
void GK_Engine_Register_CB_Graph_Free_Classes(GK_CB_Graph_Free_Classes callback) { Engine().callbacks.graph_free_classes = callback; }
// FeatureStore gives records back through this slot, in its destructor as well, so it has to stay
// registered as long as a store holds records.
void GK_Engine_Register_CB_Feature_Free(GK_CB_Feature_Free callback) { Engine().callbacks.feature_free = callback; }
void GK_Engine_Register_CB_Class_Open(GK_CB_Class_Open callback) { Engine().callbacks.class_open = callback; }
void GK_Engine_Register_CB_Class_Close(GK_CB_Class_Close callback) { Engine().callbacks.class_close = callback; }
void GK_Engine_Register_CB_Set_Get_Feature_Iterator(GK_CB_Set_Get_Feature_Iterator callback) { Engine().callbacks.set_get_feature_iterator = callback; }
void GK_Engine_Register_CB_Graph_Close(GK_CB_Graph_Close callback) { Engine().callbacks.graph_close = callback; }
void GK_Engine_Register_CB_Class_HasZM(GK_CB_Class_HasZM callback) { Engine().callbacks.class_has_zm = callback; }
void GK_Engine_Register_CB_ErrorFid_Get(GK_CB_ErrorFid_Get callback) { Engine().callbacks.error_fid_get = callback; }
// ReadClass opens its iterator through this slot and then draws from it through get_next_feature,
// so the two functions must agree on what the iterator is.
void GK_Engine_Register_CB_Area_Get_Feature_Iterator(GK_CB_Area_Get_Feature_Iterator callback) { Engine().callbacks.area_get_feature_iterator = callback; }
void GK_Engine_Register_CB_Class_Add_Feature(GK_CB_Class_Add_Feature callback) { Engine().callbacks.class_add_feature = callback; }
void GK_Engine_Register_CB_Class_Delete_Feature(GK_CB_Class_Delete_Feature callback) { Engine().callbacks.class_delete_feature = callback; }
void GK_Engine_Register_CB_Class_Update_Feature(GK_CB_Class_Update_Feature callback) { Engine().callbacks.class_update_feature = callback; }
void GK_Engine_Register_CB_Process_Steps_Completed(GK_CB_Process_Steps_Completed callback) { Engine().callbacks.process_steps_completed = callback; }
void GK_Engine_Register_CB_Get_Next_Feature(GK_CB_Get_Next_Feature callback) { Engine().callbacks.get_next_feature = callback; }
// This slot may stay empty: ReportDistress tests it and carries on without a report.
void GK_Engine_Register_CB_Distress_Report(GK_CB_Distress_Report callback) { Engine().callbacks.distress_report = callback; }
// ReadClass calls this only when asked for error information, once for each feature it is about to
// keep.
void GK_Engine_Register_CB_ErrorInfo_Get(GK_CB_ErrorInfo_Get callback) { Engine().callbacks.error_info_get = callback; }
void GK_Engine_Register_CB_Fid_Get_New(GK_CB_Fid_Get_New callback) { Engine().callbacks.fid_get_new = callback; }
