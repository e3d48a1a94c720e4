/*
 * Both exported queries share one path: Query settles the status, then computes both limits and
 * writes the one its member pointer selects. A forced status, held in one process-wide atomic, is
 * answered before any argument is looked at.
 */
#include "topoengine/mbr_tolerance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kGridSteps = 1073741824.0;  // 2^30
constexpr double kRelativePrecision = 1e-9;
constexpr double kMaximumShare = 1e-3;

constexpr GK_Status kOk{0, 0};

// The forced status packed into one word (kind high, error low); 0 while none is forced.
std::atomic<uint64_t> g_forced{0};

struct Bounds {
  double minimum;
  double maximum;
};

// Sides are tested too, since finite corners can overflow: -1e308 to 1e308 gives an infinite side.
// A rectangle of zero size passes.
bool IsValid(const GK_Mbr& mbr) {
  const double values[] = {mbr.xmin, mbr.ymin, mbr.xmax, mbr.ymax, mbr.xmax - mbr.xmin, mbr.ymax - mbr.ymin};
  return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }) &&
         mbr.xmin <= mbr.xmax && mbr.ymin <= mbr.ymax;
}

Bounds BoundsOf(const GK_Mbr& mbr) {
  const double side = std::max(mbr.xmax - mbr.xmin, mbr.ymax - mbr.ymin);
  const double magnitude = std::max({std::fabs(mbr.xmin), std::fabs(mbr.ymin), std::fabs(mbr.xmax), std::fabs(mbr.ymax)});
  const double minimum = std::max({2.0 * side / kGridSteps, magnitude * kRelativePrecision, kRelativePrecision});
  // A small rectangle far out needs the outer max: side 1 at coordinate 1e7 gives minimum 0.01 but
  // share 0.001, so both limits become 0.01.
  return {minimum, std::max(minimum, side * kMaximumShare)};
}

GK_Status Query(const GK_Mbr* mbr, GK_OPTION option, double* tolerance, double Bounds::*bound) {
  // Loaded once, so kind and error come from the same store.
  if (const uint64_t forced = g_forced) return {int32_t(forced >> 32), int32_t(uint32_t(forced))};
  if (!mbr || !tolerance) return {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER};
  if (option != GK_OPTION_CLUSTER_TOLERANCE) return {GK_KIND_ARGUMENT, GK_ERROR_UNKNOWN_OPTION};
  if (!IsValid(*mbr)) return {GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR};
  *tolerance = BoundsOf(*mbr).*bound;
  return kOk;
}

}  // namespace

GK_Status GK_Mbr_Get_Minimum_Tolerance(const GK_Mbr* mbr, GK_OPTION option, double* tolerance) {
  return Query(mbr, option, tolerance, &Bounds::minimum);
}

GK_Status GK_Mbr_Get_Maximum_Tolerance(const GK_Mbr* mbr, GK_OPTION option, double* tolerance) {
  return Query(mbr, option, tolerance, &Bounds::maximum);
}

void ForceToleranceStatus(GK_Status status) {
  // The cast to uint32_t keeps a negative error from sign-extending over the kind's bits.
  g_forced = (uint64_t(uint32_t(status.kind)) << 32) | uint32_t(status.error);
}

void ClearForcedToleranceStatus() { g_forced = 0; }
