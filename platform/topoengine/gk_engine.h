// The topology engine's conversation: start the engine, open a context, open one graph on the
// caller's session (through the callbacks of gk_callbacks.h), validate an area or hand out the
// shared edges and nodes of a rectangle, close the graph and the context, stop. One graph is open
// per process at a time. Calls run on the caller's thread and call back on it; they are not
// thread-safe. Every call answers a GK_Status ({0, 0} success); a failing call leaves the engine
// as it was before it (a failed open leaves no graph and has closed what it opened).
#pragma once

#include "topoengine/gk_callbacks.h"

extern "C" {

struct GK_Context;

// Counted: the engine runs while more starts than stops were made; a stop without a start is ignored.
GK_Status GK_Engine_Start();
GK_Status GK_Engine_Stop();

// A context for one run. {GK_KIND_STATE, GK_ERROR_NOT_STARTED} before GK_Engine_Start;
// {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER}. Closing an unknown context answers
// {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE}; closing a context closes the graph still open on it.
GK_Status GK_Context_Open(GK_Context** context);
GK_Status GK_Context_Close(GK_Context* context);

// Opens the graph named by the first 258 bytes of the caller's parameter block: Graph_Open,
// Graph_Get_Params, Graph_Get_Classes, then Class_Open and Class_HasZM per class. A failing callback
// ends it with that callback's status, after Class_Close of the classes opened, Graph_Free_Classes
// and Graph_Close of what was obtained; *graph is then null.
// {GK_KIND_STATE, GK_ERROR_GRAPH_OPEN} while another graph is open.
GK_Status GK_Graph_Open(GK_Context* context, const GK_GraphName* name, GK_Graph** graph);
// Class_Close per class, Graph_Free_Classes, Graph_Close; frees the graph. The callbacks' statuses
// are not examined.
GK_Status GK_Graph_Close(GK_Graph* graph);

// Makes GK_X_Adapt and GK_Y_Adapt round onto the graph's XY grid (false origin and XY units of its
// parameter block; units not above 0 leave coordinates as they are).
GK_Status GK_Initialize_Coordinate_Adaptation(GK_Graph* graph);
// A coordinate as the engine stores it: the nearest grid line of the adapted graph. The identity
// before adaptation, after the graph closed, and for a graph without a grid.
double GK_X_Adapt(double x);
double GK_Y_Adapt(double y);

// Validates the area (a polygon shape buffer of `area_size` bytes) for the null-terminated rule
// instances: reads the member classes and the error classes through the callbacks, integrates the
// features, checks the rules, writes back through Class_Update_Feature, Class_Delete_Feature,
// ErrorFid_Get, Class_Add_Feature, and reports Process_Steps_Completed per class and instance.
// {0, 0}; {0, GK_ERROR_OUTSIDE_DOMAIN} when features wholly outside the block's domain were left out;
// {GK_KIND_OVERLAY, n} when a geometry operation fails; a callback's failure; the engine's own.
[[nodiscard]] GK_Status GK_Graph_Validate(const uint8_t* area, int32_t area_size, GK_Graph* graph,
                                          GK_RuleInstance** rules);
// Reads the member features over `extent` and hands each shared edge and node to Class_Add_Feature
// on `edges` or `nodes` (classes the caller made), with an ID from Fid_Get_New; *count receives the
// elements handed out. The statuses as GK_Graph_Validate.
GK_Status GK_Graph_Get_Topo_Elements(const GK_Mbr* extent, GK_Graph* graph, GK_Class* edges, GK_Class* nodes,
                                     int32_t* count);
// Arc retrieval is not offered: {GK_KIND_UNSUPPORTED, 0}, *count 0.
GK_Status GK_Graph_Get_Arcs(const GK_Mbr* extent, GK_Graph* graph, GK_Class* arcs, int32_t* count);

}  // extern "C"

// Test hooks, so that callers' tests reach their handling of the engine's statuses and distress.
// Process-wide; ClearEngineTestHooks undoes them all.
// The next GK_Graph_Validate or GK_Graph_Get_Topo_Elements answers `status` at once, calling nothing back.
void ScriptNextEngineStatus(GK_Status status);
// A working set of at most `vertices` vertices per call (0: no cap): reading beyond it reports
// {0, GK_DISTRESS_WORKING_SET} through Distress_Report once per call.
void SetEngineWorkingSetCap(int32_t vertices);
// Reading the n-th feature (from 1) of each later call reports {0, code} (206 or 207) through
// Distress_Report; 0 switches it off.
void ScriptEngineDistressAtFeature(int32_t n, int32_t code);
void ClearEngineTestHooks();
