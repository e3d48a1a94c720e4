// SpatialCache: the features of one feature class that lie in a rectangular extent, held in memory
// and indexed by a fixed grid of 30 x 30 cells, so that spatial searches inside the extent are
// answered without the database. A feature class creates one (class SpatialCache, through the
// object map), binds it with SetFeatureClass, and while it is filled calls UpdateFeature,
// AddFeature and RemoveFeature after features are stored or deleted; clients set the extent, Fill,
// ask IsFilterInside and Search. The cache holds one reference to each cached feature and none to
// the class, which owns the cache and outlives it; since each feature holds the class, the class
// asks ISpatialCacheHoldings how many it holds, to empty the cache when nobody else holds it. After each fill it writes
// "\nCache <class name> ::Filled with <n> features\n" to the debugger output.
//
// Each cached feature keeps a stable index in the features array, with the envelope it was indexed
// by (a dropped feature leaves a null entry, so cells are never renumbered), is listed in every cell
// that envelope covers, and is found by object ID through its index. Cell indexes of a coordinate
// round to the nearest cell boundary, the same for indexing and searching, so overlapping envelopes
// always share a cell. Empty drops the features and clears the cells; Fill empties first. The
// features array grows by doubling and the indexes by object ID are a flat hash table
// (FlatIdMap) that doubles with them: nothing is allocated per feature. Fill lists the features it
// reads in their cells in batches of thousands and indexes them all by ID at the end, the table
// sized once for their count and written stretch by stretch (FlatIdMap::SetPositions): the cells
// and the table are worked on in tight passes, not once between each two of the class's row reads,
// which would find them out of the processor's caches at every step. A search marks the features it has met by stamping their index with its own
// number. So a fill costs the same per feature, and a search the same per listed entry, at any
// size.
//
// SpatialCacheCursor: the forward cursor Search hands out (IRowCursor, IFeatureRowCursor) over the
// features it collected when it was made, tested against the filter's spatial relation as they
// are handed out. It holds its own references and is not affected by later changes of the cache.
//
// Objects live in the apartment of the feature class that made them; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/spatial_cache.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"
#include "schema/flat_id_map.h"
#include "schema/spatial_relation_filter.h"
#include "wendle/bstring.h"
#include "wendle/wks.h"

class SpatialCache final : public ComObject<ISpatialCache, ISpatialCacheHoldings> {
 public:
  static constexpr int32_t kColumns = 30;
  static constexpr int32_t kRows = 30;
  static constexpr int32_t kCellCount = kColumns * kRows;

  // No class, no extent, no features.
  explicit SpatialCache(IUnknown* outer);
  // Releases every cached feature.
  ~SpatialCache() override;

  // ISpatialCache (interfaces/spatial_cache.h). Failures the cache finds itself (E_FAIL) are
  // reported with a detail text; those of the class and the geometry library come back as they are.
  // A null class unbinds the cache (S_OK).
  HRESULT SetFeatureClass(IGeometryClass* featureClass) override;
  HRESULT IsFilled(VARIANT_BOOL* filled) override;
  HRESULT GetExtent(IImportedShape* extent) override;
  HRESULT SetExtent(IImportedShape* extent) override;
  // A filter without a geometry field keeps the class's shape field name.
  HRESULT SetExtentFromFilter(ISpatialRowFilter* filter) override;
  // A null filter, or one without geometry, is not inside (S_OK).
  HRESULT IsFilterInside(ISpatialRowFilter* filter, VARIANT_BOOL* inside) override;
  HRESULT Empty() override;
  // The class's search through IClassSearchImpl when the class answers it, else SearchFeatures;
  // the filter asks for the features whose envelope meets the extent. Features without a shape are
  // counted, not cached.
  HRESULT Fill() override;
  // AddFeature, UpdateFeature and RemoveFeature answer E_POINTER for a null feature.
  HRESULT AddFeature(IFeatureRow* feature) override;
  // A cached feature is re-indexed by the given feature's shape, and the given object becomes the
  // one the cache holds, so that searches hand out what was stored.
  HRESULT UpdateFeature(IFeatureRow* feature) override;
  HRESULT RemoveFeature(IFeatureRow* feature) override;
  // A filter without a query geometry has no search envelope: E_FAIL.
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL evaluateWhereClause, IRowCursor** cursor) override;

  // ISpatialCacheHoldings.
  LONG HeldFeatureCount() override { return LONG(features_.size() - dropped_); }
  bool HoldsFeature(IUnknown* row) override;

 private:
  // What the cache keeps of each feature: the feature (held; null once dropped) and the envelope
  // it is listed by.
  struct CachedFeature {
    InterfacePtr<IFeatureRow> feature;
    WKSEnvelope envelope;
  };
  // The cells an envelope covers, clipped to the extent: rows and columns, inclusive. Empty when
  // the clipped envelope is.
  struct CellRange {
    int32_t firstColumn, lastColumn, firstRow, lastRow;
    bool IsEmpty() const { return firstColumn > lastColumn || firstRow > lastRow; }
  };

  CellRange RangeOf(const WKSEnvelope& envelope) const;
  // Calls `visit` with each cell of `range` of `cells`, row by row from the lowest row and within a
  // row column by column from the lowest column.
  template <class Cells, class Visit>
  static void ForEachCell(Cells& cells, const CellRange& range, Visit&& visit);
  // Caches `feature` as AddFeature does: S_FALSE when its ID is cached, it has no shape or its
  // envelope misses the extent. Nothing changes on failure.
  HRESULT Add(IFeatureRow* feature);
  // Appends `feature` to features_ as Fill does, unchecked, and its ID to `ids`, neither listed in
  // its cells nor indexed by ID yet: S_FALSE when it has no shape; E_FAIL (reported) when its ID
  // cannot be read. On failure the fill empties the cache.
  HRESULT Collect(IFeatureRow* feature, std::vector<LONG>& ids);
  // Lists the features of features_ from index `first` on in their cells; answers features_'s size.
  size_t ListFrom(size_t first);
  // Indexes by ID every feature of features_, `ids` holding their IDs in the same order: a later
  // feature of an ID takes its entry, as one Set after each Collect would. REQUIRES: byId_ empty.
  void IndexById(const std::vector<LONG>& ids);
  // Lists `index` in the cells of `envelope`; takes it out of them again.
  void List(int32_t index, const WKSEnvelope& envelope);
  void Unlist(int32_t index, const WKSEnvelope& envelope);
  // Drops the cached feature of `oid` at `index` (its cells, reference and entry by ID).
  void Drop(LONG oid, int32_t index);
  // The envelope of the filter's geometry in the class's spatial reference into *envelope, left as
  // it is when the filter has no geometry. S_OK; E_FAIL (reported); the projection's failure.
  HRESULT FilterEnvelope(ISpatialRowFilter* filter, WKSEnvelope* envelope) const;
  // The features the class's search of the extent hands out, collected and then indexed by ID;
  // *count of them.
  HRESULT AddExtentFeatures(LONG* count);
  // Writes the fill message for `count` features.
  void AnnounceFill(LONG count) const;
  // The cached features listed in the cells of `box`, each once, in cell order.
  void CollectCandidates(const WKSEnvelope& box, std::vector<IFeatureRow*>& candidates);
  // Starts a search's marks: after it no feature index is marked. REQUIRES: features_ is final
  // for the search.
  void StartMarks();
  // Marks the feature at `index` as met by the current search: false when it was already.
  bool Mark(int32_t index);

  IGeometryClass* featureClass_ = nullptr;  // not held: the class owns the cache
  bool filled_ = false;
  WKSEnvelope extent_;
  BString shapeFieldName_;
  std::vector<CachedFeature> features_;
  size_t dropped_ = 0;  // the entries of features_ whose feature was dropped
  // The indexes listed in each cell, in the order listed. Vectors, which double as they grow, so
  // that a cell listing thousands of features is copied a few times, not once per 16 entries.
  std::array<std::vector<int32_t>, kCellCount> cells_;
  double cellWidth_ = 0;
  double cellHeight_ = 0;
  FlatIdMap<int32_t> byId_;  // the index in features_ of each cached feature
  // By feature index, the number of the last search that met the feature (0: none). search_ is
  // the current search's, never 0 once StartMarks ran, so a new or reused entry starts unmarked.
  std::vector<uint32_t> metBy_;
  uint32_t search_ = 0;
};

class SpatialCacheCursor final
    : public FeatureCursorOps<SpatialCacheCursor, ComObject<IRowCursor, IFeatureRowCursor>> {
 public:
  explicit SpatialCacheCursor(IUnknown* outer) noexcept : FeatureCursorOps(outer) {}
  ~SpatialCacheCursor() override;

  // Binds and prepares the relation filter for `filter` over `featureClass` (held). S_OK; the
  // relation filter's failure.
  HRESULT Prepare(IRowFilter* filter, IGeometryClass* featureClass);
  // The relation filter the cursor tests with.
  const SpatialRelationFilter& RelationFilter() const { return relationFilter_; }
  // Makes `features` the cursor's results, one reference each, from the first on.
  void TakeResults(const std::vector<IFeatureRow*>& features);

  // IRowCursor, and IFeatureRowCursor through FeatureCursorOps. FindField and Fields are the
  // class's. NextRow hands out the next collected feature that passes the relation test, its shape
  // first projected in place into the output spatial reference: S_OK; S_FALSE at the end;
  // E_POINTER; the projection's failure (reported against IFeatureRowCursor). Writing answers
  // E_FAIL; Flush S_FALSE.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT NextRow(IStoredRow** row) override;
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  HRESULT Flush() override;
  // IFeatureRowCursor: NextRow's feature, handed out as the feature it was collected as (no look-up
  // of IFeatureRow), with NextRow's answers.
  HRESULT NextFeature(IFeatureRow** feature) override;

 private:
  friend FeatureCursorOps;
  // NextRow and NextFeature: the next collected feature that passes, into *feature (written only
  // on S_OK).
  HRESULT NextPassing(IFeatureRow** feature);
  // Always: the cursor walks the features of a feature class.
  bool HasShapeField() const noexcept { return true; }

  SpatialRelationFilter relationFilter_;
  InterfacePtr<IGeometryClass> featureClass_;
  BaseArray<IFeatureRow*> results_;  // held
  int32_t position_ = 0;
};

// The object map's creation function of SpatialCache.
ComObjectBase* CreateSpatialCache(IUnknown* outer);
