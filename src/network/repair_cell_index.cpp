// RepairCellIndex answers which indexed points lie within the tolerance of a place. Build lays a
// quadtree over the extent down to 2^(levels + 1) cells per side (the repair passes 4 levels: 32 by
// 32), each cell a leaf bucket sorted on x; unbuilt, the first point starts a tree at the root. A
// full bucket splits at its median (PointBucketIndex::Median: on x a tie at the middle splits at
// the mean of the first and last keys, on y at the key itself, as written), alternating the axes; a
// point on a split value goes low, in insertion and search alike. When two splits leave a bucket
// full it is saturated and drops the points that reach it (Insert answers S_FALSE; a junction left
// out is then treated as missing by the passes). Nodes and buckets come from two pools of whole
// pages (Reset(10240) in the repair) that grow page by page and are freed only by the next Reset.
// Cell addresses are clamped into the grid (a coordinate that rounds up to the last edge or is NaN
// stays in a border cell), and a failed Build leaves the index unbuilt rather than with cells
// missing. tests/network/repair_cell_index_test.cpp.

#include "network/repair_cell_index.h"

#include <cmath>
#include <new>

// Entries handed out strictly in order from whole pages of one size, constructed when their page is
// made; none is returned before Reset, which frees every page.
template <class T>
class RepairCellIndex::PagedPool {
 public:
  // Frees every page and makes one of `pageSize` entries (none for 0). False when that page cannot
  // be had (the pool is empty then).
  bool Reset(int32_t pageSize) {
    pages_.clear();
    pageSize_ = pageSize;
    used_ = 0;
    return pageSize == 0 || AddPage();
  }
  // The next entry, adding a page when the pool is full; null when no page can be added.
  T* Take() {
    if (used_ == int64_t(pages_.size()) * pageSize_ && !AddPage()) return nullptr;
    T* entry = &pages_[size_t(used_ / pageSize_)][used_ % pageSize_];
    ++used_;
    return entry;
  }

 private:
  bool AddPage() {
    if (pageSize_ <= 0) return false;
    try {
      pages_.emplace_back(new T[size_t(pageSize_)]);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::vector<std::unique_ptr<T[]>> pages_;
  int32_t pageSize_ = 0;
  int64_t used_ = 0;
};

namespace repair_cell_index_detail {

constexpr size_t kFirstStackCapacity = 1024;

// Pushes `node`, doubling the stack's capacity when it is full.
void Push(std::vector<IndexNode*>& stack, IndexNode* node) {
  if (stack.size() == stack.capacity()) stack.reserve(stack.capacity() ? stack.capacity() * 2 : kFirstStackCapacity);
  stack.push_back(node);
}

// The cell of `v` along one axis of `cells` cells of `size` from `min` to `max`. A value that is not
// above the minimum (NaN included) is in the first cell; one rounding up to `cells` in the last.
int32_t CellOf(double v, double min, double max, double size, int32_t cells) {
  if (!(v > min)) return 0;
  if (v >= max) return cells - 1;
  const double cell = (v - min) / size;
  return cell < double(cells - 1) ? int32_t(cell) : cells - 1;
}

}  // namespace repair_cell_index_detail

namespace rcid = repair_cell_index_detail;

RepairCellIndex::RepairCellIndex()
    : nodePool_(std::make_unique<PagedPool<Node>>()), bucketPool_(std::make_unique<PagedPool<PointBucketIndex>>()) {
  yStack_.reserve(rcid::kFirstStackCapacity);
  xStack_.reserve(rcid::kFirstStackCapacity);
}

RepairCellIndex::~RepairCellIndex() = default;

HRESULT RepairCellIndex::SetTolerance(double t) {
  if (!(t > kToleranceFloor)) return E_FAIL;
  tolerance_ = t;
  return S_OK;
}

void RepairCellIndex::ClearLayout() {
  root_ = Node{};
  grid_.reset();
  cellsPerSide_ = 0;
  pointCount_ = 0;
}

HRESULT RepairCellIndex::Reset(int32_t capacity) {
  ClearLayout();
  if (capacity < 0 || !nodePool_->Reset(capacity) || !bucketPool_->Reset(capacity)) {
    nodePool_->Reset(0);
    bucketPool_->Reset(0);
    return E_FAIL;
  }
  return S_OK;
}

// Building

HRESULT RepairCellIndex::Build(double xmin, double ymin, double xmax, double ymax, int32_t levels) {
  if (levels < 1) return E_FAIL;
  if (!(xmin < xmax) || !(ymin < ymax)) return E_INVALIDARG;
  ClearLayout();
  if (levels > kMaxLevels) return E_OUTOFMEMORY;
  const int32_t n = int32_t(1) << (levels + 1);
  grid_.reset(new (std::nothrow) Node*[size_t(n) * size_t(n)]());
  if (!grid_) return E_OUTOFMEMORY;
  cellsPerSide_ = n;
  cellWidth_ = (xmax - xmin) / n;
  cellHeight_ = (ymax - ymin) / n;
  xmin_ = xmin;
  xmax_ = xmax;
  ymin_ = ymin;
  ymax_ = ymax;
  const HRESULT hr = LayOutQuadrant(root_, xmin, ymin, xmax, ymax, 0, 0, levels);
  // A grid with cells missing would send searches nowhere: a failed layout leaves the index unbuilt.
  if (FAILED(hr)) ClearLayout();
  return hr;
}

// `node` splits at the middle on x, its two children at the middle on y; their four children are
// the quadrants, laid out further until depth 0 makes them cells.
HRESULT RepairCellIndex::LayOutQuadrant(Node& node, double x0, double y0, double x1, double y1, int32_t column,
                                        int32_t row, int32_t depth) {
  const double mx = (x0 + x1) * 0.5, my = (y0 + y1) * 0.5;
  Node* quadrant[6];  // A lower left, B left y-split, C upper left, D lower right, E right y-split, F upper right
  for (Node*& taken : quadrant) {
    taken = nodePool_->Take();
    if (!taken) return E_FAIL;
  }
  auto [a, b, c, d, e, f] = quadrant;
  node.split = mx;
  node.high = e;
  node.low = b;
  b->split = my;
  b->high = c;
  b->low = a;
  e->split = my;
  e->high = f;
  e->low = d;
  if (depth > 0) {
    const int32_t s = int32_t(1) << depth;
    HRESULT hr = LayOutQuadrant(*a, x0, y0, mx, my, column, row, depth - 1);
    if (SUCCEEDED(hr)) hr = LayOutQuadrant(*c, x0, my, mx, y1, column, row + s, depth - 1);
    if (SUCCEEDED(hr)) hr = LayOutQuadrant(*d, mx, y0, x1, my, column + s, row, depth - 1);
    if (SUCCEEDED(hr)) hr = LayOutQuadrant(*f, mx, my, x1, y1, column + s, row + s, depth - 1);
    return hr;
  }
  const struct {
    Node* cell;
    int32_t column, row;
  } cells[] = {{a, column, row}, {c, column, row + 1}, {d, column + 1, row}, {f, column + 1, row + 1}};
  for (const auto& placed : cells) {
    placed.cell->bucket = bucketPool_->Take();
    if (!placed.cell->bucket) return E_FAIL;
    placed.cell->bucket->SetSortedOnX(true);
    grid_[size_t(placed.row) * size_t(cellsPerSide_) + size_t(placed.column)] = placed.cell;
  }
  return S_OK;
}

int32_t RepairCellIndex::ColumnOf(double x) const {
  return rcid::CellOf(x, xmin_, xmax_, cellWidth_, cellsPerSide_);
}

int32_t RepairCellIndex::RowOf(double y) const {
  return rcid::CellOf(y, ymin_, ymax_, cellHeight_, cellsPerSide_);
}

// Inserting

HRESULT RepairCellIndex::StartRootWith(const IndexedPoint& p) {
  Node* low = nodePool_->Take();
  PointBucketIndex* lowBucket = low ? bucketPool_->Take() : nullptr;
  Node* high = lowBucket ? nodePool_->Take() : nullptr;
  PointBucketIndex* highBucket = high ? bucketPool_->Take() : nullptr;
  if (!highBucket) return E_OUTOFMEMORY;
  low->bucket = lowBucket;
  high->bucket = highBucket;
  int32_t position = 0;
  lowBucket->Add(p, position);  // both buckets sort on y, the axis below the root's x
  root_.split = p.x;
  root_.low = low;
  root_.high = high;
  ++pointCount_;
  return S_OK;
}

HRESULT RepairCellIndex::SplitLeaf(Node& leaf, const IndexedPoint& p, Node*& next) {
  PointBucketIndex* moved = bucketPool_->Take();
  Node* keptNode = moved ? nodePool_->Take() : nullptr;
  Node* movedNode = keptNode ? nodePool_->Take() : nullptr;
  if (!movedNode) return E_OUTOFMEMORY;
  PointBucketIndex& kept = *leaf.bucket;
  const double c = kept.Median();
  kept.Split(c, *moved);
  keptNode->bucket = &kept;
  movedNode->bucket = moved;
  leaf.bucket = nullptr;
  leaf.split = c;
  leaf.low = keptNode;
  leaf.high = movedNode;
  // The buckets now sort on the axis after the one just split on.
  const double key = kept.SortedOnX() ? p.y : p.x;
  next = key > c ? movedNode : keptNode;
  return S_OK;
}

HRESULT RepairCellIndex::Insert(const IndexedPoint& p) {
  if (!grid_ && !root_.high && !root_.low) return StartRootWith(p);
  Node* leaf = FindLeaf(p.x, p.y);
  if (!leaf) return E_FAIL;
  if (leaf->bucket->Saturated()) return S_FALSE;
  for (int splits = 0; leaf->bucket->Count() == PointBucketIndex::kCapacity; ++splits) {
    if (splits == 2) {
      leaf->bucket->MarkSaturated();
      return S_FALSE;
    }
    const HRESULT hr = SplitLeaf(*leaf, p, leaf);
    if (FAILED(hr)) return hr;
  }
  int32_t position = 0;
  if (FAILED(leaf->bucket->Add(p, position))) return E_FAIL;
  ++pointCount_;
  return S_OK;
}

// Searching

RepairCellIndex::Node* RepairCellIndex::FindLeaf(double x, double y) {
  Node* node = grid_ ? grid_[size_t(CellIndexOf(x, y))] : &root_;
  for (bool onX = true; node && !node->IsLeaf(); onX = !onX) node = (onX ? x : y) > node->split ? node->high : node->low;
  return node;
}

void RepairCellIndex::CellsInBox(const Box& box) {
  cells_.clear();
  const int32_t lastRow = RowOf(box.ymax), lastColumn = ColumnOf(box.xmax);
  for (int32_t row = RowOf(box.ymin); row <= lastRow; ++row) {
    for (int32_t column = ColumnOf(box.xmin); column <= lastColumn; ++column)
      cells_.push_back(grid_[size_t(row) * size_t(cellsPerSide_) + size_t(column)]);
  }
}

// Walks the tree below `start` level by level, one stack per axis: a node popped from the x-stack
// passes its children that the box reaches on x to the y-stack, and the other way round. Leaves go
// to leaves_.
HRESULT RepairCellIndex::CollectLeaves(Node* start, const Box& box) {
  xStack_.clear();
  yStack_.clear();
  rcid::Push(xStack_, start);
  while (!xStack_.empty() || !yStack_.empty()) {
    for (const bool onX : {false, true}) {
      std::vector<Node*>& from = onX ? xStack_ : yStack_;
      std::vector<Node*>& to = onX ? yStack_ : xStack_;
      const double min = onX ? box.xmin : box.ymin, max = onX ? box.xmax : box.ymax;
      while (!from.empty()) {
        Node* node = from.back();
        from.pop_back();
        if (node->IsLeaf()) {
          leaves_.push_back(node);
          continue;
        }
        if (node->low && min <= node->split) rcid::Push(to, node->low);
        if (node->high && max > node->split) rcid::Push(to, node->high);
      }
    }
  }
  return S_OK;
}

HRESULT RepairCellIndex::CollectLeavesInBox(const Box& box) {
  leaves_.clear();
  try {
    if (!grid_) return CollectLeaves(&root_, box);
    CellsInBox(box);
    for (Node* cell : cells_) CollectLeaves(cell, box);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RepairCellIndex::RadiusQuery(double x, double y, IndexedPoint* out, int32_t& count) {
  const int32_t room = count;
  count = 0;
  if (!out && room > 0) return E_POINTER;
  const Box box{x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_};
  const HRESULT hr = CollectLeavesInBox(box);
  if (FAILED(hr)) return hr;
  IndexedPoint found[PointBucketIndex::kCapacity];
  for (const Node* leaf : leaves_) {
    if (count >= room) break;
    const int32_t n = leaf->bucket->RadiusSearch(x, y, tolerance_, found);
    for (int32_t i = 0; i < n && count < room; ++i) out[count++] = found[i];
  }
  return S_OK;
}
