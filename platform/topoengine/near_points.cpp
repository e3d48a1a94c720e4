#include "topoengine/near_points.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace topoengine {

namespace {

// Cell numbers up to this are whole numbers held exactly, and the rounding of a division by the
// cell's width stays far below one cell.
constexpr double kLargestCell = 0x1p50;

}  // namespace

NearPoints::NearPoints(double reach) : reach_(reach), width_(2 * reach) {}

size_t NearPoints::CellHash::operator()(const Cell& cell) const noexcept {
  const size_t x = std::hash<double>{}(cell.first), y = std::hash<double>{}(cell.second);
  return x ^ (y + 0x9e3779b97f4a7c15ULL + (x << 6) + (x >> 2));
}

bool NearPoints::CellOf(double v, double& cell) const {
  if (reach_ == 0) {
    cell = v;  // -0 and 0 are one key: they compare equal and hash alike
    return std::isfinite(v);
  }
  cell = std::floor(v / width_);
  return std::isfinite(width_) && std::fabs(cell) < kLargestCell;
}

bool NearPoints::Within(const std::pair<double, double>& p, double x, double y) const {
  return std::hypot(p.first - x, p.second - y) <= reach_;
}

void NearPoints::Add(double x, double y) {
  Cell cell;
  if (CellOf(x, cell.first) && CellOf(y, cell.second))
    cells_[cell].emplace_back(x, y);
  else
    far_.emplace_back(x, y);
}

// A point within the reach differs from (x, y) by at most the reach in each coordinate, give or
// take a rounding, so its cell lies between those of x - reach and x + reach, give or take one.
bool NearPoints::AnyWithin(double x, double y) const {
  const auto within = [&](const std::pair<double, double>& p) { return Within(p, x, y); };
  const auto anyIn = [&](const Cell& cell) {
    const auto found = cells_.find(cell);
    return found != cells_.end() && std::any_of(found->second.begin(), found->second.end(), within);
  };
  if (std::any_of(far_.begin(), far_.end(), within)) return true;
  double x0, x1, y0, y1;
  if (!CellOf(x - reach_, x0) || !CellOf(x + reach_, x1) || !CellOf(y - reach_, y0) || !CellOf(y + reach_, y1)) {
    for (const auto& [cell, points] : cells_)
      if (std::any_of(points.begin(), points.end(), within)) return true;
    return false;
  }
  if (reach_ == 0) return anyIn({x0, y0});
  for (double cx = x0 - 1; cx <= x1 + 1; ++cx)
    for (double cy = y0 - 1; cy <= y1 + 1; ++cy)
      if (anyIn({cx, cy})) return true;
  return false;
}

}  // namespace topoengine
