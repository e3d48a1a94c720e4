/*
 * Serves spatial searches from features held in memory instead of running each one in the feature
 * class. A class must be bound and an extent set before Fill, which runs one search of that
 * extent, lists the features in grid cells and then indexes them by object ID. Later single
 * changes go through Add and Drop, which keep three structures in step: the features array, the
 * cells and the ID table. Search gathers candidates from the cells its box covers, optionally
 * thins them by the where clause, and gives them to a cursor that applies the exact spatial
 * relation only as rows are fetched. Listing, unlisting and searching all take their cells from
 * RangeOf, so they agree only while the extent and cell sizes stay the same.
 */
#include "schema/spatial_cache.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "geometry/envelope.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "wendle/hand_out.h"
#include "schema/where_clause_evaluator.h"
#include "system/debug.h"
#include "wendle/string.h"
#include "wendle/string_array.h"
#include "wendle/variant.h"

ComObjectBase* CreateSpatialCache(IUnknown* outer) { return NewComObject<SpatialCache>(outer); }

namespace {

// The spatial relation code of the fill's search: the envelopes meet.
constexpr LONG kEnvelopeIntersects = 2;

// The features a fill collects before it lists them in their cells. Listed one at a time between
// the class's row reads, each feature's cell would be out of the processor's caches again (the
// reads in between touch far more memory than the 900 cells); listed in a batch, the cells stay in
// them while the batch passes.
constexpr size_t kListBatch = 8192;

// E_FAIL reported against ISpatialCache with `detail`.
HRESULT CacheFailure(const OLECHAR* detail) { return ReportError(E_FAIL, &IID_ISpatialCache, detail); }

// The index of the cell boundary nearest to `offset` from the extent's lower edge, for cells of
// `size`, clamped into 0 .. count - 1 (a degenerate extent has one column or row: 0).
int32_t CellIndex(double offset, double size, int32_t count) {
  // Adding 0.5 before the truncation below rounds to the nearest boundary. With cells of size 10,
  // offset 14 gives 1.9 and so 1, while offset 15 gives 2.0 and so 2. The result never falls as
  // the offset grows, which is what makes overlapping envelopes share a cell.
  const double index = size > 0 ? offset / size + 0.5 : 0.0;
  if (!(index >= 0)) return 0;  // NaN too
  // Compared as doubles before the cast, so a huge quotient never reaches int32_t. The upper edge
  // needs this too: with 30 cells of size 10, offset 300 gives 30.5 and is held at 29, the last
  // cell.
  if (index >= count - 1) return count - 1;
  return int32_t(index);  // truncation toward zero
}

// Whether `box` lies inside `extent`, edges included; never for an empty box.
bool LiesInside(const WKSEnvelope& box, const WKSEnvelope& extent) {
  return !box.IsEmpty() && box.XMin >= extent.XMin && box.XMax <= extent.XMax && box.YMin >= extent.YMin &&
         box.YMax <= extent.YMax;
}

// The envelope of the feature's shape into *envelope; false when it has none.
bool ShapeEnvelope(IFeatureRow* feature, WKSEnvelope* envelope) {
  InterfacePtr<IImportedGeometry> shape;
  return SUCCEEDED(feature->Shape(shape.Reset())) && shape && SUCCEEDED(shape->QueryWKSEnvelope(envelope));
}

// The where clause of a search, evaluated in memory against the values of a feature class's fields.
class WhereClauseMatcher {
 public:
  // Parses the filter's where clause and binds the types of the class's fields that it names (each
  // name reduced to its column part by the SQL naming rules of the class's workspace). S_OK; E_FAIL
  // (reported) for a clause that does not parse or bind or names a field the class lacks; the
  // class's field lookup failure.
  HRESULT Bind(IRowFilter* filter, IGeometryClass& featureClass) {
    // Runs in two stages: the clause is parsed without field types, then the types of the fields
    // it names are looked up and bound. The order of the names is kept throughout, so entry i of
    // positions_, types, values_ and pointers_ concerns the same name.
    BString clause;
    if (FAILED(filter->WhereClause(&clause))) return CacheFailure(u"the filter's where clause cannot be read");
    evaluator_ = std::make_unique<WhereClauseEvaluator>(TextOf(clause));
    // An evaluator that only lacks field types is accepted here, because the names it found are
    // needed to look those types up. BindFieldTypes supplies them below, and the check after it
    // accepts no error at all.
    if (!evaluator_->IsValid() && evaluator_->GetErrorCode() != kWhereNeedsFieldTypes)
      return CacheFailure(u"the where clause is not valid");
    StringArray names;
    if (!evaluator_->GetFieldNames(names)) throw std::bad_alloc();
    InterfacePtr<ISqlNameRules> rules = NameRulesOf(featureClass);
    InterfacePtr<IFieldList> fields;
    HRESULT hr = featureClass.Fields(fields.Reset());
    if (FAILED(hr)) return hr;
    BaseArray<int32_t> types(names.Count());
    for (const String& name : names) {
      // The type starts at -1 and is filled by the field definition. The position must be checked
      // before FieldAt, since a lookup can succeed and still leave it negative for a name the
      // class lacks.
      LONG position = -1, type = -1;
      if (FAILED(hr = FieldPosition(featureClass, rules.Get(), name, &position))) return hr;
      if (position < 0) return CacheFailure(u"the where clause names a field the feature class does not have");
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(hr = fields->FieldAt(position, field.Reset())) || FAILED(hr = field->Type(&type))) return hr;
      positions_.push_back(position);
      types.Add(type);
    }
    if (!evaluator_->BindFieldTypes(types) || !evaluator_->IsValid())
      return CacheFailure(u"the where clause does not fit the types of the feature class's fields");
    // Sized once, before any address is taken: pointers_ refers to the elements of values_, and a
    // later resize could move them and leave the pointers dangling.
    values_.resize(positions_.size());
    for (Variant& value : values_) pointers_.Add(&value);
    return S_OK;
  }

  // *matches: whether the feature's values satisfy the clause (an evaluation error does not).
  // S_OK; the feature's failure to give a value.
  HRESULT Matches(IFeatureRow* feature, bool* matches) {
    for (size_t i = 0; i < positions_.size(); ++i) {
      // The variants are reused from feature to feature, so each is cleared to release the
      // previous feature's value before the next one is written.
      values_[i].Clear();
      const HRESULT hr = feature->GetValue(positions_[i], &values_[i]);
      if (FAILED(hr)) return hr;
    }
    *matches = evaluator_->Matches(pointers_);
    return S_OK;
  }

 private:
  // The naming rules of the workspace holding the class; null when they cannot be had.
  static InterfacePtr<ISqlNameRules> NameRulesOf(IGeometryClass& featureClass) {
    InterfacePtr<IWorkspace> workspace;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(&featureClass);
    if (dataset && FAILED(dataset->Workspace(workspace.Reset()))) workspace = nullptr;
    return InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  }

  // The class's position of the column part of `name` (the name itself without naming rules).
  static HRESULT FieldPosition(IGeometryClass& featureClass, ISqlNameRules* rules, const String& name,
                               LONG* position) {
    BString column(name);
    if (rules) {
      // The split column goes into its own string because `column` is still the input of the call.
      // It replaces the full name only once the split has succeeded.
      BString database, owner, table;
      BString split;
      const HRESULT hr = rules->SplitColumnName(column, &database, &owner, &table, &split);
      if (FAILED(hr)) return hr;
      column = std::move(split);
    }
    return featureClass.FindField(column, position);
  }

  std::unique_ptr<WhereClauseEvaluator> evaluator_;
  std::vector<LONG> positions_;  // the class field of each name of the clause
  std::vector<Variant> values_;  // the values of one feature, in the order of the names
  // The addresses of the elements of values_, in the same order. The evaluator is handed this
  // array, so refilling values_ is enough to test the next feature.
  BaseArray<Variant*> pointers_;
};

// Keeps of `candidates` those whose values satisfy the filter's where clause, in their order.
// S_OK; the failures of WhereClauseMatcher.
HRESULT KeepMatching(IRowFilter* filter, IGeometryClass* featureClass, std::vector<IFeatureRow*>& candidates) {
  // The clause is parsed and bound once for the whole list, then run against each candidate. The
  // survivors are gathered apart and swapped in at the end, so a failure midway leaves
  // `candidates` as it was. The pointers are borrowed from the cache, and no references are taken
  // here.
  if (!featureClass) return CacheFailure(u"the cache is bound to no feature class");
  WhereClauseMatcher matcher;
  HRESULT hr = matcher.Bind(filter, *featureClass);
  if (FAILED(hr)) return hr;
  std::vector<IFeatureRow*> kept;
  for (IFeatureRow* candidate : candidates) {
    bool matches = false;
    if (FAILED(hr = matcher.Matches(candidate, &matches))) return hr;
    if (matches) kept.push_back(candidate);
  }
  candidates.swap(kept);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SpatialCache

SpatialCache::SpatialCache(IUnknown* outer) : ComObjectOn(outer) { extent_.SetEmpty(); }

SpatialCache::~SpatialCache() { Empty(); }

// The shape field name is read here because the fill's filter must name the field it searches. If
// it cannot be read, the class stays bound with an empty name.
HRESULT SpatialCache::SetFeatureClass(IGeometryClass* featureClass) {
  featureClass_ = featureClass;
  shapeFieldName_ = BString();
  if (!featureClass) return S_OK;
  BString name;
  if (FAILED(featureClass->ShapeFieldName(&name)))
    return CacheFailure(u"the feature class's shape field name cannot be read");
  shapeFieldName_ = std::move(name);
  return S_OK;
}

HRESULT SpatialCache::IsFilled(VARIANT_BOOL* filled) { return HandOutFlag(filled_, filled); }

HRESULT SpatialCache::GetExtent(IImportedShape* extent) {
  if (!extent) return E_POINTER;
  // The caller's shape is emptied first, so a cache without an extent answers with an empty shape
  // rather than with whatever the shape held before.
  HRESULT hr = extent->SetEmpty();
  if (SUCCEEDED(hr) && !extent_.IsEmpty()) hr = extent->PutCoords(extent_.XMin, extent_.YMin, extent_.XMax, extent_.YMax);
  return hr;
}

HRESULT SpatialCache::SetExtent(IImportedShape* extent) {
  // The cached features are listed in cells measured from extent_, with sizes that Fill derived
  // from it. Moving the extent under them would make RangeOf point to other cells than the ones
  // they were listed in, so Empty has to come first.
  if (filled_) return CacheFailure(u"the extent of a filled cache cannot change");
  // The old extent goes before the new one is read. A null, unreadable or empty shape therefore
  // leaves the cache without an extent, and Fill refuses to run until one is set.
  extent_.SetEmpty();
  if (!extent) return S_OK;
  WKSEnvelope given;
  const HRESULT hr = extent->QueryWKSEnvelope(&given);
  if (FAILED(hr)) return hr;
  if (!given.IsEmpty()) extent_ = given;
  return S_OK;
}

HRESULT SpatialCache::SetExtentFromFilter(ISpatialRowFilter* filter) {
  if (filled_) return CacheFailure(u"the extent of a filled cache cannot change");
  extent_.SetEmpty();
  if (!filter) return S_OK;
  BString fieldName;
  if (FAILED(filter->GeometryField(&fieldName))) return CacheFailure(u"the filter's geometry field cannot be read");
  // Fill searches on this field. The name is taken over before the envelope is worked out, so it
  // stays changed even when the geometry then fails to project.
  if (fieldName.Length() > 0) shapeFieldName_ = std::move(fieldName);
  WKSEnvelope envelope;
  // FilterEnvelope does not write the envelope of a filter without geometry, so it must start out
  // empty. Here that leaves the cache with no extent.
  envelope.SetEmpty();
  const HRESULT hr = FilterEnvelope(filter, &envelope);
  if (SUCCEEDED(hr)) extent_ = envelope;
  return hr;
}

HRESULT SpatialCache::IsFilterInside(ISpatialRowFilter* filter, VARIANT_BOOL* inside) {
  if (!inside) return E_POINTER;
  *inside = VARIANT_FALSE;
  if (extent_.IsEmpty() || !filter) return S_OK;
  WKSEnvelope envelope;
  // Starting empty makes a filter without geometry come out as not inside, since LiesInside
  // refuses an empty box.
  envelope.SetEmpty();
  const HRESULT hr = FilterEnvelope(filter, &envelope);
  if (FAILED(hr)) return hr;
  return HandOutFlag(LiesInside(envelope, extent_), inside);
}

HRESULT SpatialCache::Empty() {
  filled_ = false;
  byId_.Clear();
  // Swapping with a temporary vector gives the cell's storage back; clear() would keep the
  // capacity of all 900 cells for as long as the cache lives.
  for (std::vector<int32_t>& cell : cells_) std::vector<int32_t>().swap(cell);
  std::vector<CachedFeature>().swap(features_);  // releases them, and the storage
  dropped_ = 0;
  return S_OK;
}

HRESULT SpatialCache::Fill() {
  if (extent_.IsEmpty()) return CacheFailure(u"the cache has no extent to fill");
  Empty();
  // Must be set before any feature is listed, because RangeOf divides by these sizes. An extent
  // 300 wide gives columns of 10; one of zero width gives 0, which CellIndex turns into column 0
  // for every feature.
  cellWidth_ = (extent_.XMax - extent_.XMin) / kColumns;
  cellHeight_ = (extent_.YMax - extent_.YMin) / kRows;
  LONG count = 0;
  const HRESULT hr = GuardOutOfMemory(IID_ISpatialCache, [&] { return AddExtentFeatures(&count); });
  // A fill that stops partway has features that are collected but perhaps not listed or indexed by
  // ID. Nothing partial is kept, and filled_ turns true only after the whole fill has succeeded.
  if (FAILED(hr)) {
    Empty();
    return hr;
  }
  filled_ = true;
  AnnounceFill(count);
  return S_OK;
}

HRESULT SpatialCache::AddFeature(IFeatureRow* feature) {
  if (!feature) return E_POINTER;
  return GuardOutOfMemory(IID_ISpatialCache, [&] { return Add(feature); });
}

// A feature that is not cached yet is treated as an addition. One whose new shape is missing or no
// longer meets the extent is dropped, and that counts as success.
HRESULT SpatialCache::UpdateFeature(IFeatureRow* feature) {
  if (!feature) return E_POINTER;
  LONG oid = -1;
  if (FAILED(feature->OID(&oid))) return CacheFailure(u"the feature's object ID cannot be read");
  return GuardOutOfMemory(IID_ISpatialCache, [&]() -> HRESULT {
    const int32_t* found = byId_.Find(oid);
    if (!found) return Add(feature);
    // Copied out because `found` points into the ID table, and Drop removes the entry it points
    // to.
    const int32_t index = *found;
    CachedFeature& cached = features_[size_t(index)];
    WKSEnvelope envelope;
    if (!ShapeEnvelope(feature, &envelope) || !envelope.Intersects(extent_)) {
      Drop(oid, index);
      return S_OK;
    }
    // Unlist works the cells out again from the envelope, so it needs the one the feature was
    // listed by. cached.envelope may be overwritten only after the feature has been listed under
    // the new one.
    Unlist(index, cached.envelope);
    try {
      List(index, envelope);
    } catch (...) {  // out of memory: the feature can no longer be found by its cells, so it goes
      Drop(oid, index);
      throw;
    }
    cached.envelope = envelope;
    cached.feature.Assign(feature);
    return S_OK;
  });
}

HRESULT SpatialCache::RemoveFeature(IFeatureRow* feature) {
  if (!feature) return E_POINTER;
  LONG oid = -1;
  if (FAILED(feature->OID(&oid))) return CacheFailure(u"the feature's object ID cannot be read");
  // An ID that is not cached is no error: there is nothing to remove and the answer is still S_OK.
  if (const int32_t* found = byId_.Find(oid)) Drop(oid, *found);
  return S_OK;
}

HRESULT SpatialCache::Search(IRowFilter* filter, VARIANT_BOOL evaluateWhereClause, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_ISpatialCache, [&]() -> HRESULT {
    SpatialCacheCursor* made = NewComObject<SpatialCacheCursor>(nullptr);
    if (!made) throw std::bad_alloc();
    InterfacePtr<IRowCursor> result;
    // Attach takes over the reference the new cursor was made with, so each early return below
    // releases the cursor. Detach passes that reference to the caller at the end.
    result.Attach(made);
    HRESULT hr = made->Prepare(filter, featureClass_);
    if (FAILED(hr)) return ReportError(hr, &IID_ISpatialCache, u"the filter cannot be applied to the feature class");
    const SpatialRelationFilter& relation = made->RelationFilter();
    if (!relation.HasSearchGeometry()) return CacheFailure(u"the filter has no query geometry");
    // The cache knows nothing of features beyond its extent. A box reaching outside would get an
    // incomplete answer that looks complete, so it is refused.
    if (!LiesInside(relation.SearchEnvelope(), extent_))
      return CacheFailure(u"the filter's envelope does not lie inside the cache's extent");
    // Plain pointers, kept alive by the cache's own references until TakeResults adds the
    // cursor's. Nothing may drop a cached feature in between.
    std::vector<IFeatureRow*> candidates;
    CollectCandidates(relation.SearchEnvelope(), candidates);
    if (evaluateWhereClause != VARIANT_FALSE && FAILED(hr = KeepMatching(filter, featureClass_, candidates)))
      return hr;
    made->TakeResults(candidates);
    *cursor = result.Detach();
    return S_OK;
  });
}

// Clips the envelope to the extent and rounds its edges to cell indexes. With an extent from 0 to
// 300 and columns of 10, a feature from 14 to 27 covers columns 1 to 3, and a search from 27 to 40
// covers 3 to 4, so they meet in column 3. The negated comparisons also catch NaN coordinates. The
// range answered for no cells ends before it begins, so ForEachCell visits nothing.
SpatialCache::CellRange SpatialCache::RangeOf(const WKSEnvelope& envelope) const {
  const WKSEnvelope clipped{std::max(envelope.XMin, extent_.XMin), std::max(envelope.YMin, extent_.YMin),
                            std::min(envelope.XMax, extent_.XMax), std::min(envelope.YMax, extent_.YMax)};
  if (envelope.IsEmpty() || extent_.IsEmpty() || !(clipped.XMin <= clipped.XMax) || !(clipped.YMin <= clipped.YMax))
    return {0, -1, 0, -1};
  return {CellIndex(clipped.XMin - extent_.XMin, cellWidth_, kColumns),
          CellIndex(clipped.XMax - extent_.XMin, cellWidth_, kColumns),
          CellIndex(clipped.YMin - extent_.YMin, cellHeight_, kRows),
          CellIndex(clipped.YMax - extent_.YMin, cellHeight_, kRows)};
}

HRESULT SpatialCache::Add(IFeatureRow* feature) {
  LONG oid = -1;
  if (FAILED(feature->OID(&oid))) return CacheFailure(u"the feature's object ID cannot be read");
  // An ID already cached keeps its present object and envelope; replacing them is left to
  // UpdateFeature.
  if (byId_.Find(oid)) return S_FALSE;
  WKSEnvelope envelope;
  if (!ShapeEnvelope(feature, &envelope) || !envelope.Intersects(extent_)) return S_FALSE;
  features_.push_back(CachedFeature{InterfacePtr<IFeatureRow>(feature), envelope});
  const int32_t index = int32_t(features_.size()) - 1;
  // List undoes its own work when it throws, so Unlist is needed only if the failure came later,
  // from the ID table. `listed` tells the two cases apart, and pop_back then releases the
  // reference.
  bool listed = false;
  try {
    List(index, envelope);
    listed = true;
    byId_.Set(oid, index);
  } catch (...) {  // out of memory: leave the cache as it was
    if (listed) Unlist(index, envelope);
    features_.pop_back();
    throw;
  }
  return S_OK;
}

HRESULT SpatialCache::Collect(IFeatureRow* feature, std::vector<LONG>& ids) {
  LONG oid = -1;
  if (FAILED(feature->OID(&oid))) return CacheFailure(u"the feature's object ID cannot be read");
  WKSEnvelope envelope;
  if (!ShapeEnvelope(feature, &envelope)) return S_FALSE;
  // Both arrays grow together, or neither does for a feature without a shape, so ids[i] is the ID
  // of features_[i]. IndexById relies on this because it takes the position in `ids` as the
  // feature's index.
  ids.push_back(oid);
  features_.push_back(CachedFeature{InterfacePtr<IFeatureRow>(feature), envelope});
  return S_OK;
}

// The size it answers is the `first` of the next call, so no feature is listed twice or skipped
// between batches.
size_t SpatialCache::ListFrom(size_t first) {
  for (size_t index = first; index < features_.size(); ++index) List(int32_t(index), features_[index].envelope);
  return features_.size();
}

void SpatialCache::IndexById(const std::vector<LONG>& ids) { byId_.SetPositions(ids); }

// The cells are stored row after row: row 2, column 5 is entry 2 * 30 + 5 = 65. The fixed visiting
// order matters to List, which undoes a partial listing by walking the same range again. `Cells`
// is a template parameter so that const and non-const arrays both fit.
template <class Cells, class Visit>
void SpatialCache::ForEachCell(Cells& cells, const CellRange& range, Visit&& visit) {
  for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
    for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
      visit(cells[size_t(row * kColumns + column)]);
}

void SpatialCache::List(int32_t index, const WKSEnvelope& envelope) {
  const CellRange range = RangeOf(envelope);
  int32_t listed = 0;
  try {
    ForEachCell(cells_, range, [&](std::vector<int32_t>& cell) {
      cell.push_back(index);
      ++listed;
    });
  } catch (...) {  // out of memory: take the index out of the cells listed so far, then give up
    // Each cell reached so far has the index as its last entry, so pop_back removes exactly that.
    // If the fourth push_back of six cells throws, `listed` is 3: the first three cells are popped
    // and the other three are left alone.
    ForEachCell(cells_, range, [&](std::vector<int32_t>& cell) {
      if (listed-- > 0) cell.pop_back();
    });
    throw;
  }
}

void SpatialCache::Unlist(int32_t index, const WKSEnvelope& envelope) {
  ForEachCell(cells_, RangeOf(envelope), [&](std::vector<int32_t>& cell) {
    // Runs from the back so that erasing an entry does not shift one still to be looked at. The
    // remaining entries keep their order, which is also the order in which searches meet them.
    for (size_t i = cell.size(); i-- > 0;)
      if (cell[i] == index) cell.erase(cell.begin() + ptrdiff_t(i));
  });
}

// The entry stays in features_ without its feature, because removing it would shift the indexes
// stored in the cells and in the ID table. dropped_ counts such entries: with 10 entries and 3
// drops, HeldFeatureCount gives 7.
void SpatialCache::Drop(LONG oid, int32_t index) {
  CachedFeature& cached = features_[size_t(index)];
  Unlist(index, cached.envelope);
  byId_.Remove(oid);
  cached.feature.Release();
  ++dropped_;
}

bool SpatialCache::HoldsFeature(IUnknown* row) {
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
  LONG oid = -1;
  if (!feature || FAILED(feature->OID(&oid))) return false;
  const int32_t* found = byId_.Find(oid);
  // The same ID is not enough: the class may have made another object for the same row, and only
  // the very object the cache references counts as held.
  return found && features_[size_t(*found)].feature.EqualIdentity(row);
}

// Finds features by cell only, so a candidate may lie near the box without touching it; the
// cursor's relation test settles that later. A large feature is listed in many cells, and the
// marks keep it from being handed out more than once.
void SpatialCache::CollectCandidates(const WKSEnvelope& box, std::vector<IFeatureRow*>& candidates) {
  StartMarks();
  ForEachCell(cells_, RangeOf(box), [&](const std::vector<int32_t>& cell) {
    for (const int32_t index : cell) {
      if (!Mark(index)) continue;  // met in an earlier cell
      if (IFeatureRow* feature = features_[size_t(index)].feature.Get()) candidates.push_back(feature);
    }
  });
}

// Raising search_ makes all earlier marks stale at once, so a search need not clear an entry per
// feature. Empty leaves metBy_ and search_ alone: old stamps carry earlier numbers and do not
// match the next search.
void SpatialCache::StartMarks() {
  metBy_.resize(features_.size());  // new entries hold 0, which no search has
  if (++search_ == 0) {  // the numbers went round: no entry may keep an old one
    std::fill(metBy_.begin(), metBy_.end(), 0u);
    search_ = 1;
  }
}

bool SpatialCache::Mark(int32_t index) {
  uint32_t& metBy = metBy_[size_t(index)];
  if (metBy == search_) return false;
  metBy = search_;
  return true;
}

HRESULT SpatialCache::FilterEnvelope(ISpatialRowFilter* filter, WKSEnvelope* envelope) const {
  InterfacePtr<IImportedGeometry> geometry;
  if (FAILED(filter->Geometry(geometry.Reset()))) return CacheFailure(u"the filter's geometry cannot be read");
  if (!geometry) return S_OK;
  InterfacePtr<ISpatialReference> classReference;
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(featureClass_);
  if (!source || FAILED(source->SpatialReference(classReference.Reset())))
    return CacheFailure(u"the feature class's spatial reference cannot be read");
  BString fieldName;
  InterfacePtr<ISpatialReference> output;
  // A filter that names no geometry field, or gives no output reference for it, falls back to the
  // class's own reference below.
  if (SUCCEEDED(filter->GeometryField(&fieldName)) && fieldName.Length() > 0 &&
      FAILED(filter->OutputSpatialReference(fieldName, output.Reset())))
    output = nullptr;
  if (!output) output = classReference;
  InterfacePtr<IImportedGeometry> inClass;
  HRESULT hr = GeometryInSpatialReference(geometry.Get(), output.Get(), classReference.Get(), false, &inClass);
  if (FAILED(hr)) return ReportError(hr, &IID_ISpatialCache, u"the filter's geometry cannot be projected");
  if (FAILED(hr = inClass->QueryWKSEnvelope(envelope))) return ReportError(hr, &IID_ISpatialCache, nullptr);
  return S_OK;
}

HRESULT SpatialCache::AddExtentFeatures(LONG* count) {
  *count = 0;
  if (!featureClass_) return CacheFailure(u"the cache is bound to no feature class");
  InterfacePtr<IImportedShape> extent;
  InterfacePtr<ISpatialRowFilter> filter;
  // Each step runs only if the one before it succeeded, so the first failure reaches the single
  // check after the chain.
  HRESULT hr = extent.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (SUCCEEDED(hr)) hr = extent->PutCoords(extent_.XMin, extent_.YMin, extent_.XMax, extent_.YMax);
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(extent.Get());
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(kEnvelopeIntersects);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeFieldName_);
  if (FAILED(hr)) return ReportError(hr, &IID_ISpatialCache, u"the filter of the fill cannot be made");
  InterfacePtr<IFeatureRowCursor> features;
  if (auto search = InterfacePtr<IClassSearchImpl>::ConstructQuery(featureClass_)) {
    InterfacePtr<IRowCursor> rows;
    hr = search->SearchStorage(filter.Get(), VARIANT_FALSE, rows.Reset());
    // SearchStorage hands out a general row cursor, while the loop below needs its feature
    // interface. A cursor without one is treated as a failed search.
    if (SUCCEEDED(hr)) hr = features.QueryFrom(rows);
  } else {
    hr = featureClass_->SearchFeatures(filter.Get(), VARIANT_FALSE, features.Reset());
  }
  if (FAILED(hr) || !features) return CacheFailure(u"the feature class's search failed");
  InterfacePtr<IFeatureRow> feature;
  std::vector<LONG> ids;
  size_t listed = 0;  // the features before this index are in their cells
  while ((hr = features->NextFeature(feature.Reset())) == S_OK) {
    ++*count;
    // hr may become S_FALSE here for a feature without a shape. That does not end the loop,
    // because the condition assigns hr afresh from NextFeature.
    if (feature && FAILED(hr = Collect(feature.Get(), ids))) return hr;
    // With 20000 features that have shapes, batches are listed when the array reaches 8192 and
    // 16384, and the call after the loop lists the last 3616.
    if (features_.size() - listed >= kListBatch) listed = ListFrom(listed);
  }
  if (FAILED(hr)) return CacheFailure(u"the feature class's search failed");
  ListFrom(listed);
  IndexById(ids);
  return S_OK;
}

void SpatialCache::AnnounceFill(LONG count) const {
  BString name;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass_);
  // The name only labels the message, so a class that cannot give one is announced with an empty
  // name and the fill still counts as done.
  if (!dataset || FAILED(dataset->Name(&name))) name = BString();
  String text;
  text.Format(u"\nCache %s ::Filled with %d features\n", TextOf(name), count);
  OutputDebugStringW(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// SpatialCacheCursor

SpatialCacheCursor::~SpatialCacheCursor() { ReleaseAll(results_); }

// The class is held because FindField and Fields answer from it for as long as the cursor lives.
// The relation filter must be bound to the class before it is prepared.
HRESULT SpatialCacheCursor::Prepare(IRowFilter* filter, IGeometryClass* featureClass) {
  featureClass_.Assign(featureClass);
  const HRESULT hr = relationFilter_.Bind(filter, featureClass);
  return FAILED(hr) ? hr : relationFilter_.Prepare(filter, false);
}

void SpatialCacheCursor::TakeResults(const std::vector<IFeatureRow*>& features) {
  results_.Assign(features.data(), int32_t(features.size()), false);
  // The array holds plain pointers, so the references are counted by hand: added here, released in
  // the destructor. They keep the results alive if the cache is emptied or refilled while the
  // cursor is still being read.
  for (IFeatureRow* feature : results_) feature->AddRef();
  position_ = 0;
}

HRESULT SpatialCacheCursor::FindField(BSTR name, LONG* position) {
  return featureClass_ ? featureClass_->FindField(name, position) : ReturnFailure(position);
}

HRESULT SpatialCacheCursor::Fields(IFieldList** fields) {
  return featureClass_ ? featureClass_->Fields(fields) : ReturnFailure(fields);
}

HRESULT SpatialCacheCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  // NextPassing writes an IFeatureRow pointer, which has to be converted to IStoredRow by
  // assignment. It stays null at the end of the results or on failure, so *row is null then too.
  IFeatureRow* feature = nullptr;
  const HRESULT hr = NextPassing(&feature);
  *row = feature;
  return hr;
}

HRESULT SpatialCacheCursor::NextFeature(IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  return NextPassing(feature);
}

HRESULT SpatialCacheCursor::NextPassing(IFeatureRow** feature) {
  ISpatialReference* output = relationFilter_.OutputSpatialReference();
  const bool test = relationFilter_.NeedsTest();
  while (position_ < results_.count) {
    // The position moves on before the candidate is examined, so after a failed projection the
    // next call continues with the feature behind it.
    IFeatureRow* candidate = results_[position_++];
    InterfacePtr<IImportedGeometry> shape;
    // The shape is fetched only when it has to be projected or tested; otherwise the candidate is
    // handed out without touching it. A shape that cannot be read counts as null and skips the
    // projection.
    if ((output || test) && (FAILED(candidate->Shape(shape.Reset())) || !shape)) shape = nullptr;
    if (output && shape) {
      const HRESULT hr = shape->Project(output);
      if (FAILED(hr)) return ReportError(hr, &IID_IFeatureRowCursor, u"a cached shape cannot be projected");
    }
    // Tested after the projection, so the relation is judged in the output spatial reference when
    // there is one.
    if (!test || relationFilter_.TestGeometry(shape.Get())) {
      candidate->AddRef();
      *feature = candidate;
      return S_OK;
    }
  }
  return S_FALSE;
}

// The results are a fixed list collected by the search, so the writing calls are refused, and
// Flush has nothing pending to write.
HRESULT SpatialCacheCursor::UpdateRow(IStoredRow* row) { return ReturnFailure(row); }
HRESULT SpatialCacheCursor::DeleteRow() { return ReturnFailureNoArguments(); }
HRESULT SpatialCacheCursor::InsertRow(IRowValues* buffer, VARIANT*) { return ReturnFailure(buffer); }
HRESULT SpatialCacheCursor::Flush() { return ReturnOne(); }
