// RepairCellIndex: the spatial index of points that a connectivity repair run keeps while it works
// (junction points and edge vertices with their element, object and class IDs), answering one
// question: which indexed points lie within the tolerance of a place. The repair tool owns exactly
// one; its passes set it up (SetTolerance, Reset, Build), insert points and query it.
//
// Built over an extent it is a uniform grid of cells, each the root of an adaptive two-dimensional
// tree whose leaves are PointBucketIndex blocks of 32 points; the grid's cells hang below a fixed
// quadtree. Unbuilt, the first point starts one such tree at the root. A full bucket splits,
// alternating x and y with the depth below its cell (x first); a point on a split value belongs to
// the low side. A bucket that two splits cannot make room in becomes saturated and drops the points
// that reach it. Nodes and buckets come from two pools of whole pages that only grow until the next
// Reset. A plain object (no COM), not copyable; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "network/point_bucket.h"

// A node of the index: a leaf holds a bucket; an inner node splits on x or y (by its depth below its
// cell or the root) with `high` for keys greater than `split` and `low` for the others. The root of
// an unbuilt index that has no point yet has neither.
struct IndexNode {
  double split = 0.0;
  IndexNode* high = nullptr;
  IndexNode* low = nullptr;
  PointBucketIndex* bucket = nullptr;
  bool IsLeaf() const { return bucket != nullptr; }
};

class RepairCellIndex {
 public:
  RepairCellIndex();
  ~RepairCellIndex();
  RepairCellIndex(const RepairCellIndex&) = delete;
  RepairCellIndex& operator=(const RepairCellIndex&) = delete;

  // The tolerance takes `t` only above kToleranceFloor, 10 minimum units (1e-10). S_OK; E_FAIL (the
  // old value stays).
  HRESULT SetTolerance(double t);
  double Tolerance() const { return tolerance_; }
  // Empties the index and gives each pool one page of `capacity` entries (none for 0: nothing can be
  // built or inserted until the next Reset with a positive capacity). The index is unbuilt after.
  // S_OK; E_FAIL for a negative capacity or when a page cannot be had: the pools are empty then.
  HRESULT Reset(int32_t capacity);
  // Lays out 2^(levels + 1) cells per side over the extent, every cell an empty leaf sorted on x,
  // and drops what the index held. E_FAIL for levels below 1 or when the pools cannot supply the
  // nodes and buckets; E_INVALIDARG unless xmin < xmax and ymin < ymax; E_OUTOFMEMORY when the grid
  // cannot be had (levels above kMaxLevels included). After a failure the index is unbuilt and empty.
  HRESULT Build(double xmin, double ymin, double xmax, double ymax, int32_t levels);
  // S_OK when stored; S_FALSE when the bucket that should take it is saturated (not stored);
  // E_OUTOFMEMORY when a pool cannot supply a node or bucket; E_FAIL when the bucket refuses it.
  HRESULT Insert(const IndexedPoint& p);
  // Writes to `out` the points within the tolerance of (x, y), in leaf order and each leaf's key
  // order; on entry `count` is the room in `out`, on return the points written (further matches are
  // dropped). S_OK; E_OUTOFMEMORY when the leaf search cannot grow its stacks (count 0); E_POINTER
  // for a null `out` with room.
  HRESULT RadiusQuery(double x, double y, IndexedPoint* out, int32_t& count);

  // Points stored since the last Reset.
  int32_t PointCount() const { return pointCount_; }
  bool IsBuilt() const { return grid_ != nullptr; }
  int32_t CellsPerSide() const { return cellsPerSide_; }
  // The column (row) of x (y): 0 at or below the extent's minimum, the last at or above its maximum,
  // else the cell it falls in. Places outside the extent fall to the border cells. Built index only.
  int32_t ColumnOf(double x) const;
  int32_t RowOf(double y) const;
  int32_t CellIndexOf(double x, double y) const { return RowOf(y) * cellsPerSide_ + ColumnOf(x); }

  static constexpr double kMinimumToleranceUnit = 1e-11;
  static constexpr double kToleranceFloor = 1e-10;  // 10 minimum units, as written (not computed)
  static constexpr int32_t kMaxLevels = 7;  // 256 cells per side

 private:
  using Node = IndexNode;
  template <class T>
  class PagedPool;
  struct Box {
    double xmin, ymin, xmax, ymax;
  };

  HRESULT LayOutQuadrant(Node& node, double x0, double y0, double x1, double y1, int32_t column, int32_t row,
                         int32_t depth);
  // Starts the tree at the root with its first point.
  HRESULT StartRootWith(const IndexedPoint& p);
  // Splits the full bucket of `leaf`, which becomes an inner node; the child that takes `p` in *next.
  HRESULT SplitLeaf(Node& leaf, const IndexedPoint& p, Node*& next);
  void ClearLayout();
  Node* FindLeaf(double x, double y);
  void CellsInBox(const Box& box);
  HRESULT CollectLeaves(Node* start, const Box& box);
  HRESULT CollectLeavesInBox(const Box& box);

  double tolerance_ = 0.0;
  int32_t pointCount_ = 0;
  Node root_;
  std::unique_ptr<PagedPool<Node>> nodePool_;
  std::unique_ptr<PagedPool<PointBucketIndex>> bucketPool_;
  std::unique_ptr<Node*[]> grid_;  // row-major, cellsPerSide_ squared; null when unbuilt
  double xmin_ = 0.0, xmax_ = 0.0, ymin_ = 0.0, ymax_ = 0.0;
  int32_t cellsPerSide_ = 0;
  double cellWidth_ = 0.0, cellHeight_ = 0.0;
  // Scratch of the leaf search: the two stacks (each doubles its capacity when full), the cells
  // under a box and the leaves found.
  std::vector<Node*> yStack_, xStack_, cells_, leaves_;
};
