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
