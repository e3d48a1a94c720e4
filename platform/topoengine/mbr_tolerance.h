// The topology engine's tolerance queries: the smallest and the largest cluster tolerance the engine
// accepts for topologies over a rectangle (a feature dataset passes its spatial reference's XY
// domain; a topology the extent of its classes). Both answers depend on the rectangle alone, so the
// same rectangle always gives the same pair, and the minimum never exceeds the maximum:
//   grid step = larger side / 2^30 (the resolution of a precision grid spanning the rectangle);
//   minimum   = the largest of 2 grid steps, 1e-9 × the largest coordinate magnitude (below that,
//               doubles cannot tell coordinates apart) and 1e-9;
//   maximum   = the larger of the minimum and 0.1 % of the larger side.
// Thread-safe (the test hook is process-wide).
#pragma once

#include "topoengine/gk_types.h"

extern "C" {

// The minimum (maximum) cluster tolerance for `mbr` into *tolerance. {0, 0}; else, with *tolerance
// unwritten: {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER} for a null pointer,
// {GK_KIND_ARGUMENT, GK_ERROR_UNKNOWN_OPTION} for an option other than GK_OPTION_CLUSTER_TOLERANCE,
// {GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR} for a rectangle with a coordinate or side that is not
// finite or a minimum above its maximum; the forced status while the test hook sets one.
[[nodiscard]] GK_Status GK_Mbr_Get_Minimum_Tolerance(const GK_Mbr* mbr, GK_OPTION option, double* tolerance);
[[nodiscard]] GK_Status GK_Mbr_Get_Maximum_Tolerance(const GK_Mbr* mbr, GK_OPTION option, double* tolerance);

}  // extern "C"

// Test hook: every later tolerance query answers the failure `status` (nothing written) until
// ClearForcedToleranceStatus; forcing {0, 0} clears it. Lets callers' tests reach their handling of
// an engine failure.
void ForceToleranceStatus(GK_Status status);
void ClearForcedToleranceStatus();
