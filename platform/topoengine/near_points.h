// NearPoints: points gathered one by one, asked whether any lies within a reach of a place (the
// distance as std::hypot of the differences gives it). Points sit in square cells twice the reach
// wide, so a question looks at the few cells around its place, not at every point: the
// integration's new crossings, each taken only beyond the reach of those taken before, are asked
// of by the ten thousand on a dense scene. The cells looked at hold every point a question can
// find, whatever the rounding; a place too far out for its cell number to be exact (beyond 2^50
// cells) asks every point.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace topoengine {

class NearPoints {
 public:
  explicit NearPoints(double reach);

  void Add(double x, double y);
  // Whether a point added lies within the reach of (x, y).
  bool AnyWithin(double x, double y) const;

 private:
  using Cell = std::pair<double, double>;  // whole numbers; for a reach of 0, the point itself
  struct CellHash {
    size_t operator()(const Cell& cell) const noexcept;
  };

  // The cell of coordinate `v` along one axis; false when it is not exact (the far points).
  bool CellOf(double v, double& cell) const;
  bool Within(const std::pair<double, double>& p, double x, double y) const;

  double reach_, width_;
  std::unordered_map<Cell, std::vector<std::pair<double, double>>, CellHash> cells_;
  std::vector<std::pair<double, double>> far_;  // points without an exact cell
};

}  // namespace topoengine
