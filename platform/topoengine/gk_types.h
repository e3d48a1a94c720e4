// The records every GK_ call of the topology engine passes: the status it answers, the rectangle it
// works on and the option codes. Plain C layouts (natural 64-bit layout), shared by the engine and
// its callers; no state. The engine's other records come with the calls that use them.
#pragma once

#include <cstdint>

extern "C" {

// What a GK_ call answers. {0, 0} is success; any other value is a failure the caller must handle
// (the call then wrote none of its out values).
struct GK_Status {
  int32_t kind;
  int32_t error;
};

// Kinds and errors of the failures the engine reports itself.
inline constexpr int32_t GK_KIND_ARGUMENT = 1;   // a call was given arguments it cannot use
inline constexpr int32_t GK_ERROR_NULL_POINTER = 1;
inline constexpr int32_t GK_ERROR_UNKNOWN_OPTION = 2;
inline constexpr int32_t GK_ERROR_INVALID_MBR = 3;  // a coordinate not finite, or minimum above maximum
inline constexpr int32_t GK_ERROR_BAD_SHAPE = 4;    // a shape buffer whose counts do not fit its size
inline constexpr int32_t GK_ERROR_BAD_RECORD = 5;   // a feature, attribute or curve-run record that does not hold
inline constexpr int32_t GK_KIND_STATE = 2;      // a call out of the conversation's order
inline constexpr int32_t GK_ERROR_NOT_STARTED = 1;
inline constexpr int32_t GK_ERROR_GRAPH_OPEN = 2;      // another graph is open in the process
inline constexpr int32_t GK_ERROR_NO_CALLBACK = 3;     // a callback the call needs is not registered
inline constexpr int32_t GK_ERROR_UNKNOWN_HANDLE = 4;  // not the open graph, or not an open context
inline constexpr int32_t GK_KIND_OVERLAY = 3;    // a geometry operation failed (error: the operation's code)
inline constexpr int32_t GK_KIND_CALLBACK = 4;   // a callback broke its contract
inline constexpr int32_t GK_ERROR_CALLBACK_THREW = 1;
inline constexpr int32_t GK_KIND_UNSUPPORTED = 5;  // a call this engine does not offer
inline constexpr int32_t GK_KIND_MEMORY = 6;     // the engine's own memory ran out
inline constexpr int32_t GK_ERROR_OUT_OF_MEMORY = 1;
inline constexpr int32_t GK_KIND_INTERNAL = 7;   // the engine's own work failed unexpectedly (error 1)
inline constexpr int32_t GK_KIND_BOUND = 8;      // the work would pass a bound the engine keeps (error: which)
inline constexpr int32_t GK_ERROR_INTEGRATION_UNSETTLED = 1;  // the integration grew past its bounds
// Errors of kind 0 the engine answers or reports.
inline constexpr int32_t GK_ERROR_OUTSIDE_DOMAIN = 173;  // success; features wholly outside the domain left out
inline constexpr int32_t GK_DISTRESS_WORKING_SET = 206;  // Distress_Report: the working set is full
inline constexpr int32_t GK_DISTRESS_MEMORY = 207;       // Distress_Report: memory is exhausted

// A rectangle: minimum X, minimum Y, maximum X, maximum Y.
struct GK_Mbr {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
};

// An option code of a GK_ call.
using GK_OPTION = int32_t;
// The one option of the tolerance queries (mbr_tolerance.h): tolerances of topology clusters.
inline constexpr GK_OPTION GK_OPTION_CLUSTER_TOLERANCE = 40;

}  // extern "C"

inline bool operator==(const GK_Status& a, const GK_Status& b) { return a.kind == b.kind && a.error == b.error; }
