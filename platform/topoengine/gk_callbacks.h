// The callbacks through which the topology engine asks its caller for a graph's session, parameters,
// classes and features, and hands back what it made. The caller registers one function per service
// (GK_Engine_Register_CB_<name>) before it opens a graph; GK_Engine_UnRegister_Callbacks forgets them
// all. Registration is process-wide, as the one open graph is; the engine calls back on the thread
// that called it. Every callback answers a GK_Status: {0, 0}, or {0, code} on a failure of its own,
// which ends the engine call with that status. An exception leaving a callback is caught by the
// engine and answered as {GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW}.
#pragma once

#include "topoengine/gk_records.h"

extern "C" {

// Base set.
using GK_CB_Graph_Open = GK_Status (*)(GK_GraphName name, void** session);
using GK_CB_Graph_Get_Params = GK_Status (*)(void* session, GK_GraphParams* params);
// A null-terminated array of class names; the engine returns it through Graph_Free_Classes.
using GK_CB_Graph_Get_Classes = GK_Status (*)(void* session, GK_ClassName*** classes);
using GK_CB_Graph_Free_Classes = GK_Status (*)(GK_ClassName** classes);
using GK_CB_Feature_Free = GK_Status (*)(GK_Feature* feature);
using GK_CB_Class_Open = GK_Status (*)(void* session, GK_ClassName name, void** handle);
using GK_CB_Class_Close = GK_Status (*)(void* handle);
using GK_CB_Set_Get_Feature_Iterator = GK_Status (*)(void* set, void* handle, void** iterator);
using GK_CB_Graph_Close = GK_Status (*)(void* session);
using GK_CB_Class_HasZM = GK_Status (*)(void* handle, int32_t* has_z, int32_t* has_m);

// Validation set (the graph cache uses Area_Get_Feature_Iterator, Get_Next_Feature,
// Class_Add_Feature and Fid_Get_New of it).
using GK_CB_ErrorFid_Get = GK_Status (*)(GK_Class* error_class, int32_t origin_class, int32_t origin_id,
                                         int32_t destination_class, int32_t destination_id, int32_t rule_instance,
                                         int32_t* error_id, int32_t* error_id_again);
// The area crosses with its byte size. The iterator ends when Get_Next_Feature answers a null feature.
using GK_CB_Area_Get_Feature_Iterator = GK_Status (*)(const uint8_t* area, int32_t area_size, void* handle,
                                                      GK_RETRIEVAL_TYPE retrieval, void** iterator);
using GK_CB_Class_Add_Feature = GK_Status (*)(void* handle, GK_Feature* feature);
using GK_CB_Class_Delete_Feature = GK_Status (*)(void* handle, int32_t object_id);
using GK_CB_Class_Update_Feature = GK_Status (*)(void* handle, GK_Feature* feature);
using GK_CB_Process_Steps_Completed = GK_Status (*)(void* session, int32_t done, int32_t total);
// After the last feature the out feature is null (the caller has then freed the iterator).
using GK_CB_Get_Next_Feature = GK_Status (*)(void* iterator, GK_Feature** feature);
// `distress` is {0, 206} (the working set is full) or {0, 207} (memory is exhausted); {0, 0} lets the
// engine go on, anything else ends the call with it. The integers: features read so far, the cap.
using GK_CB_Distress_Report = GK_Status (*)(GK_Status distress, void* session, int32_t features, int32_t cap);
using GK_CB_ErrorInfo_Get = GK_Status (*)(GK_Class* error_class, int32_t error_id, int32_t unused,
                                          int32_t* rule_position, int32_t* origin_class, int32_t* origin_id,
                                          int32_t* destination_class, int32_t* destination_id, int32_t* exception);
using GK_CB_Fid_Get_New = GK_Status (*)(void* session, int32_t unused, int32_t* object_id);

void GK_Engine_UnRegister_Callbacks();
void GK_Engine_Register_CB_Graph_Open(GK_CB_Graph_Open callback);
void GK_Engine_Register_CB_Graph_Get_Params(GK_CB_Graph_Get_Params callback);
void GK_Engine_Register_CB_Graph_Get_Classes(GK_CB_Graph_Get_Classes callback);
void GK_Engine_Register_CB_Graph_Free_Classes(GK_CB_Graph_Free_Classes callback);
void GK_Engine_Register_CB_Feature_Free(GK_CB_Feature_Free callback);
void GK_Engine_Register_CB_Class_Open(GK_CB_Class_Open callback);
void GK_Engine_Register_CB_Class_Close(GK_CB_Class_Close callback);
void GK_Engine_Register_CB_Set_Get_Feature_Iterator(GK_CB_Set_Get_Feature_Iterator callback);
void GK_Engine_Register_CB_Graph_Close(GK_CB_Graph_Close callback);
void GK_Engine_Register_CB_Class_HasZM(GK_CB_Class_HasZM callback);
void GK_Engine_Register_CB_ErrorFid_Get(GK_CB_ErrorFid_Get callback);
void GK_Engine_Register_CB_Area_Get_Feature_Iterator(GK_CB_Area_Get_Feature_Iterator callback);
void GK_Engine_Register_CB_Class_Add_Feature(GK_CB_Class_Add_Feature callback);
void GK_Engine_Register_CB_Class_Delete_Feature(GK_CB_Class_Delete_Feature callback);
void GK_Engine_Register_CB_Class_Update_Feature(GK_CB_Class_Update_Feature callback);
void GK_Engine_Register_CB_Process_Steps_Completed(GK_CB_Process_Steps_Completed callback);
void GK_Engine_Register_CB_Get_Next_Feature(GK_CB_Get_Next_Feature callback);
void GK_Engine_Register_CB_Distress_Report(GK_CB_Distress_Report callback);
void GK_Engine_Register_CB_ErrorInfo_Get(GK_CB_ErrorInfo_Get callback);
void GK_Engine_Register_CB_Fid_Get_New(GK_CB_Fid_Get_New callback);

}  // extern "C"
