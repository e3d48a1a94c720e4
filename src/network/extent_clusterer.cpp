// ExtentClusterer: split passes down to the threshold, then pairwise merges under it.
#include "network/extent_clusterer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace extent_clusterer {

using ItemList = std::vector<WKSEnvelope*>;

double HalfPerimeter(const WKSEnvelope& e) { return e.IsEmpty() ? 0 : (e.XMax - e.XMin) + (e.YMax - e.YMin); }

WKSEnvelope UnionOf(WKSEnvelope* const* items, int32_t count) {
  WKSEnvelope extent;
  extent.SetEmpty();
  for (int32_t i = 0; i < count; ++i) extent.Union(*items[i]);
  return extent;
}

WKSEnvelope UnionOf(const WKSEnvelope& a, const WKSEnvelope& b) {
  WKSEnvelope extent = a;
  extent.Union(b);
  return extent;
}

// A new group holding `count` items from `items`; throws std::bad_alloc (nothing left behind).
ExtentCluster* NewCluster(WKSEnvelope* const* items, int32_t count) {
  auto cluster = std::make_unique<ExtentCluster>();
  cluster->items = new WKSEnvelope*[size_t(std::max(count, 1))];
  std::copy(items, items + count, cluster->items);
  cluster->itemCount = count;
  cluster->extent = UnionOf(items, count);
  return cluster.release();
}

void FreeCluster(ExtentCluster* cluster) {
  delete[] cluster->items;
  delete cluster;
}

void FreeList(ExtentCluster*& head) {
  while (head) {
    ExtentCluster* next = head->next;
    FreeCluster(head);
    head = next;
  }
}

void PushFront(ExtentCluster*& head, ExtentCluster* cluster) {
  cluster->next = head;
  head = cluster;
}

// The extents of the first parts (prefix[i]: items 0 .. i) and of the second parts (suffix[i]:
// items i .. count - 1) of every distribution.
struct PartExtents {
  std::vector<WKSEnvelope> prefix, suffix;
  PartExtents(WKSEnvelope* const* sorted, int32_t count) : prefix(size_t(count)), suffix(size_t(count)) {
    for (int32_t i = 0; i < count; ++i) {
      prefix[size_t(i)] = i ? UnionOf(prefix[size_t(i) - 1], *sorted[i]) : *sorted[i];
      const int32_t j = count - 1 - i;
      suffix[size_t(j)] = i ? UnionOf(suffix[size_t(j) + 1], *sorted[j]) : *sorted[j];
    }
  }
};

// The four ascending orders of a split: by maximum x, minimum x, maximum y, minimum y.
ItemList Sorted(const ExtentCluster& cluster, double WKSEnvelope::*key) {
  ItemList items(cluster.items, cluster.items + cluster.itemCount);
  std::sort(items.begin(), items.end(), [key](const WKSEnvelope* a, const WKSEnvelope* b) { return a->*key < b->*key; });
  return items;
}

// Splits `cluster` into two new groups and answers them through the outs; throws std::bad_alloc.
// The last item of the first part is the one ChooseSplitIndex answers for the chosen order.
void SplitInto(const ExtentCluster& cluster, ExtentCluster** first, ExtentCluster** second) {
  const int32_t n = cluster.itemCount, m = n / 10 + 1;
  const ItemList byMaxX = Sorted(cluster, &WKSEnvelope::XMax), byMinX = Sorted(cluster, &WKSEnvelope::XMin);
  const ItemList byMaxY = Sorted(cluster, &WKSEnvelope::YMax), byMinY = Sorted(cluster, &WKSEnvelope::YMin);
  const double xSums = ExtentClusterer::MarginSum(byMinX.data(), n, m) + ExtentClusterer::MarginSum(byMaxX.data(), n, m);
  const double ySums = ExtentClusterer::MarginSum(byMinY.data(), n, m) + ExtentClusterer::MarginSum(byMaxY.data(), n, m);
  const bool onX = ySums > xSums;
  const ItemList& byMax = onX ? byMaxX : byMaxY;
  const ItemList& byMin = onX ? byMinX : byMinY;
  const ExtentSplitChoice r1 = ExtentClusterer::ChooseSplitIndex(byMax.data(), n, m);
  const ExtentSplitChoice r2 = ExtentClusterer::ChooseSplitIndex(byMin.data(), n, m);
  const bool useMin = (r1.overlap == 0 && r2.gap > r1.gap) || (r1.overlap != 0 && r2.overlap < r1.overlap);
  const ItemList& chosen = useMin ? byMin : byMax;
  const int32_t cut = (useMin ? r2 : r1).index + 1;
  std::unique_ptr<ExtentCluster, void (*)(ExtentCluster*)> head(NewCluster(chosen.data(), cut), FreeCluster);
  *second = NewCluster(chosen.data() + cut, n - cut);
  *first = head.release();
}

// Split passes: every pending group is split until it fits, has one item, or splits uselessly (both
// parts keep its area). Groups enter `finals` at its front.
void SplitPasses(ExtentCluster*& pending, ExtentCluster*& finals, double threshold) {
  while (pending) {
    ExtentCluster* pass = pending;
    pending = nullptr;
    while (pass) {
      ExtentCluster* group = pass;
      pass = pass->next;
      group->next = nullptr;
      if (group->itemCount == 1) {
        PushFront(finals, group);
        continue;
      }
      const double a0 = ExtentClusterer::EnvelopeArea(group->extent);
      ExtentCluster *first = nullptr, *second = nullptr;
      try {
        SplitInto(*group, &first, &second);
      } catch (...) {
        PushFront(finals, group);  // kept reachable so the caller frees it
        FreeList(pass);
        throw;
      }
      if (ExtentClusterer::EnvelopeArea(first->extent) == a0 || ExtentClusterer::EnvelopeArea(second->extent) == a0) {
        FreeCluster(first);
        FreeCluster(second);
        PushFront(finals, group);
        continue;
      }
      FreeCluster(group);
      for (ExtentCluster* part : {first, second})
        PushFront(ExtentClusterer::EnvelopeArea(part->extent) <= threshold ? finals : pending, part);
    }
  }
}

// G takes H in: the union of the extents, G's items followed by H's. Throws std::bad_alloc (G as it was).
void Absorb(ExtentCluster& g, const ExtentCluster& h) {
  auto* items = new WKSEnvelope*[size_t(g.itemCount + h.itemCount)];
  std::copy(g.items, g.items + g.itemCount, items);
  std::copy(h.items, h.items + h.itemCount, items + g.itemCount);
  delete[] g.items;
  g.items = items;
  g.itemCount += h.itemCount;
  g.extent.Union(h.extent);
}

// Merge steps: each group in turn takes in the later group of least added area whose union still
// fits, until none fits.
void MergeSteps(ExtentCluster* finals, double threshold) {
  for (ExtentCluster* g = finals; g;) {
    ExtentCluster *best = nullptr, *bestBefore = nullptr;
    double bestCost = 0;
    const double gArea = ExtentClusterer::EnvelopeArea(g->extent);
    for (ExtentCluster *before = g, *h = g->next; h; before = h, h = h->next) {
      const double merged = ExtentClusterer::EnvelopeArea(UnionOf(g->extent, h->extent));
      if (merged > threshold) continue;
      const double cost = merged - gArea - ExtentClusterer::EnvelopeArea(h->extent);
      if (!best || cost < bestCost) {
        best = h;
        bestBefore = before;
        bestCost = cost;
      }
    }
    if (!best) {
      g = g->next;
      continue;
    }
    Absorb(*g, *best);
    bestBefore->next = best->next;
    FreeCluster(best);
  }
}

}  // namespace extent_clusterer

double ExtentClusterer::EnvelopeArea(const WKSEnvelope& e) {
  return e.IsEmpty() ? 0 : (e.XMax - e.XMin) * (e.YMax - e.YMin);
}

double ExtentClusterer::EnvelopeGap(const WKSEnvelope& a, const WKSEnvelope& b) {
  const double dx = std::max(0.0, std::max(a.XMin, b.XMin) - std::min(a.XMax, b.XMax));
  const double dy = std::max(0.0, std::max(a.YMin, b.YMin) - std::min(a.YMax, b.YMax));
  return dx + dy;
}

double ExtentClusterer::MarginSum(WKSEnvelope* const* sorted, int32_t count, int32_t m) {
  using namespace extent_clusterer;
  const PartExtents parts(sorted, count);
  double sum = 0;
  for (int32_t k = 0; k <= count - 2 * m; ++k)
    sum += HalfPerimeter(parts.prefix[size_t(m + k - 1)]) + HalfPerimeter(parts.suffix[size_t(m + k)]);
  return sum;
}

ExtentSplitChoice ExtentClusterer::ChooseSplitIndex(WKSEnvelope* const* sorted, int32_t count, int32_t m) {
  using namespace extent_clusterer;
  const PartExtents parts(sorted, count);
  double bestOverlap = std::numeric_limits<double>::max(), bestArea = std::numeric_limits<double>::max();
  double bestGap = 0;
  int32_t bestK = 0;
  for (int32_t k = 0; k <= count - 2 * m; ++k) {
    const WKSEnvelope& a = parts.prefix[size_t(m + k - 1)];
    const WKSEnvelope& b = parts.suffix[size_t(m + k)];
    double overlap = 0;
    if (a.Intersects(b)) {
      const WKSEnvelope common{std::max(a.XMin, b.XMin), std::max(a.YMin, b.YMin), std::min(a.XMax, b.XMax),
                               std::min(a.YMax, b.YMax)};
      overlap = EnvelopeArea(common);
      if (overlap == 0) continue;  // the parts touch: this distribution is passed over
    }
    const double area = EnvelopeArea(a) + EnvelopeArea(b);
    if (overlap < bestOverlap) {
      bestOverlap = overlap;
      bestK = k;
      bestArea = area;
      if (overlap == 0) bestGap = EnvelopeGap(a, b);
    } else if (overlap == bestOverlap && overlap == 0) {
      const double gap = EnvelopeGap(a, b);
      if (gap > bestGap) {
        bestGap = gap;
        bestK = k;
      } else if (gap == bestGap && area < bestArea) {
        bestArea = area;
        bestK = k;
      }
    } else if (overlap == bestOverlap && area < bestArea) {
      bestArea = area;
      bestK = k;
    }
  }
  return {bestK + m - 1, bestOverlap, bestGap, bestArea};
}

void ExtentClusterer::SplitCluster(const ExtentCluster& cluster, ExtentCluster** first, ExtentCluster** second) {
  extent_clusterer::SplitInto(cluster, first, second);
}

HRESULT ExtentClusterer::Cluster(const BaseArray<WKSEnvelope*>& items, double threshold,
                                 BaseArray<ExtentCluster*>& clusters) {
  using namespace extent_clusterer;
  if (items.count == 0) return S_OK;
  ExtentCluster *pending = nullptr, *finals = nullptr;
  const int32_t before = clusters.count;
  try {
    ExtentCluster* whole = NewCluster(items.data, items.count);
    PushFront(EnvelopeArea(whole->extent) <= threshold ? finals : pending, whole);
    SplitPasses(pending, finals, threshold);
    MergeSteps(finals, threshold);
    for (ExtentCluster* group = finals; group; group = group->next) clusters.Add(group);
  } catch (...) {
    // Out of memory (from new or the array's growth): nothing is handed out.
    clusters.count = before;
    FreeList(pending);
    FreeList(finals);
    return E_OUTOFMEMORY;
  }
  for (int32_t i = before; i < clusters.count; ++i) clusters[i]->next = nullptr;
  return S_OK;
}

HRESULT ExtentClusterer::FreeClusters(BaseArray<ExtentCluster*>& clusters) {
  for (int32_t i = 0; i < clusters.count; ++i) extent_clusterer::FreeCluster(clusters[i]);
  clusters.Reset();
  return S_OK;
}
