// RelQueryCursor::Prepare: the caller's filter, combined with the join's source filter, split over
// the source search, the related-objects search and the in-memory test of the joined rows.
#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/idsets.h"
#include "ole/object_creation.h"
#include "querytables/rel_query_cursor.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// A copy of `filter` with an empty where clause and sub-fields.
HRESULT BareCopy(IRowFilter* filter, InterfacePtr<IRowFilter>* copy) {
  // Works on a clone so that the given filter keeps its clause; Prepare uses such copies to carry
  // a filter's other restrictions to the source search.
  HRESULT hr = CloneRowFilter(filter, copy);
  if (SUCCEEDED(hr)) hr = (*copy)->SetWhereClause(BString(u""));
  if (SUCCEEDED(hr)) hr = (*copy)->SetSubFields(BString(u""));
  return hr;
}

HRESULT NewQueryFilter(InterfacePtr<IRowFilter>* filter) {
  return filter->CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
}

// Whether `filter` carries an ID set.
bool CarriesIdSet(IRowFilter* filter) {
  auto idFilter = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  InterfacePtr<IObjectIdSet> ids;
  // A filter that supports the interface but holds a null set counts as having none.
  return idFilter && SUCCEEDED(idFilter->IdSet(ids.Reset())) && ids;
}

// The shape field name of `table` (empty when it is no geometry class).
BString ShapeFieldOf(IUnknown* table) {
  BString name;
  if (auto geometry = InterfacePtr<IGeometryClass>::ConstructQuery(table)) geometry->ShapeFieldName(&name);
  return name;
}

}  // namespace

// Analyses the combined clause first, then gives the filter to whichever member the clause names,
// splits off any spatial part, and finally sets the sub-fields of each search. A clause that names
// both members goes to neither search.
HRESULT RelQueryCursor::Prepare(IRowFilter* filter) {
  try {
    InterfacePtr<IRowFilter> combined;
    HRESULT hr = CombineFilters(filter, joinSourceFilter_.Get(), combined.Reset());
    if (FAILED(hr)) return hr;
    if (!where_) return E_UNEXPECTED;  // Init did not build the joined fields
    if (FAILED(hr = where_->AnalyzeWhereClause(combined.Get()))) return hr;
    const MemberKeys keys = ReadMemberKeys();
    // Read before the filters are set up: `combined` itself may become the source or related
    // filter, and its sub-fields are overwritten at the end.
    const String requested = SubFieldsOf(combined.Get());
    // Drops what an earlier Prepare left, since the steps below test these filters for null to see
    // what is still to be made.
    sourceFilter_ = relatedFilter_ = nullptr;
    spatial_.reset();
    relatedWhere_.reset();
    if (where_->Scope() == kScopeSource) {
      if (FAILED(hr = where_->RewriteWhereForMember(source_.Get(), combined.Get()))) return hr;
      sourceFilter_ = combined;
    } else if (where_->Scope() == kScopeDestination) {
      if (FAILED(hr = where_->RewriteWhereForMember(destination_.Get(), combined.Get()))) return hr;
      relatedFilter_ = combined;
      // A source row without a related row cannot meet a condition on the destination, so
      // unmatched rows are no longer handed out.
      keepUnmatched_ = false;
    }
    if (InterfacePtr<ISpatialRowFilter>::ConstructQuery(combined) && FAILED(hr = PrepareSpatial(combined.Get(), keys)))
      return hr;
    // The ID set has to reach the source search even when the clause went elsewhere, so a copy
    // without the clause carries it there.
    if (!sourceFilter_ && CarriesIdSet(combined.Get()) && FAILED(hr = BareCopy(combined.Get(), &sourceFilter_)))
      return hr;
    // Tests the caller's own filter, not the combined one.
    destinationNeeded_ = where_->FilterReferencesTable(destination_.Get(), filter);
    // No clause restricts the destination here, but its fields are needed; an empty filter gives
    // the sub-field list a place to go.
    if (!relatedFilter_ && destinationNeeded_ && where_->Scope() != kScopeBoth &&
        FAILED(hr = NewQueryFilter(&relatedFilter_)))
      return hr;
    // Each member's key field is passed along with the requested fields, because the join matches
    // rows by it even if the caller did not ask for it.
    if (relatedFilter_ &&
        FAILED(hr = relatedFilter_->SetSubFields(
                   BString(BuildMemberSubFields(destination_.Get(), requested, keys.destination).c_str()))))
      return hr;
    if (sourceFilter_ &&
        FAILED(hr = sourceFilter_->SetSubFields(
                   BString(BuildMemberSubFields(source_.Get(), requested, keys.source).c_str()))))
      return hr;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

RelQueryCursor::MemberKeys RelQueryCursor::ReadMemberKeys() const {
  MemberKeys keys;
  // Without a relationship class both key names stay empty.
  if (!relationshipClass_) return keys;
  InterfacePtr<IObjectClassSchema> origin;
  relationshipClass_->OpenOriginClass(origin.Reset());
  // The source table may be either side of the class. With primary key "PARCEL_ID" and foreign key
  // "PID", a source that is the origin class gets "PARCEL_ID" and the destination "PID"; otherwise
  // the two are swapped.
  const bool forward = source_.EqualIdentity(origin);
  BString primary, foreign;
  relationshipClass_->OriginPrimaryKey(&primary);
  relationshipClass_->OriginForeignKey(&foreign);
  keys.source = TextOf(forward ? primary : foreign);
  keys.destination = TextOf(forward ? foreign : primary);
  return keys;
}

HRESULT RelQueryCursor::PrepareSpatial(IRowFilter* combined, const MemberKeys& keys) {
  HRESULT hr = S_OK;
  const WhereScope scope = where_->Scope();
  // The shape belongs to the source but the clause to the destination, so the filter is split: the
  // source gets a copy without the clause, and the destination a plain query filter holding only
  // the clause and sub-fields.
  if (scope == kScopeDestination) {
    InterfacePtr<IRowFilter> related;
    BString where, subFields;
    if (FAILED(hr = BareCopy(combined, &sourceFilter_)) || FAILED(hr = NewQueryFilter(&related)) ||
        FAILED(hr = relatedFilter_->WhereClause(&where)) || FAILED(hr = relatedFilter_->SubFields(&subFields)) ||
        FAILED(hr = related->SetWhereClause(where)) ||
        FAILED(hr = related->SetSubFields(
                   BString(BuildMemberSubFields(destination_.Get(), TextOf(subFields), keys.destination).c_str()))))
      return hr;
    // Replaced only after every step has succeeded, as the old filter supplied the clause and
    // sub-fields.
    relatedFilter_ = related;
  } else if (scope == kScopeNone) {
    sourceFilter_.Assign(combined);
  }
  // A source that itself offers IRelQueryTableSources keeps the shape field name the filter
  // already has.
  if (!InterfacePtr<IRelQueryTableSources>::ConstructQuery(source_) && sourceFilter_ &&
      FAILED(hr = MoveShapeFieldToSource()))
    return hr;
  // In the other scopes the source filter carries the spatial condition; with a clause over both
  // members the relation is tested in memory on each joined row.
  if (scope != kScopeBoth) return S_OK;
  auto spatial = std::make_unique<SpatialRelationFilter>();
  auto geometry = InterfacePtr<IGeometryClass>::ConstructQuery(source_);
  if (FAILED(hr = spatial->Bind(combined, geometry.Get())) || FAILED(hr = spatial->Prepare(combined, true))) return hr;
  // Stored only once bound and prepared, so a failure leaves `spatial_` null.
  spatial_ = std::move(spatial);
  return S_OK;
}

HRESULT RelQueryCursor::MoveShapeFieldToSource() {
  const BString joinedShape = ShapeFieldOf(joined_.Get()), sourceShape = ShapeFieldOf(source_.Get());
  // A source without a shape field has nothing to rename.
  if (sourceShape.Length() == 0) return S_OK;
  HRESULT hr = S_OK;
  // The output spatial reference is kept under a field name, so one set for "Roads.Shape" has to
  // be set again for the source's "Shape". When none can be read, nothing is carried over.
  if (joinedShape.Length() > 0) {
    InterfacePtr<ISpatialReference> reference;
    if (SUCCEEDED(sourceFilter_->OutputSpatialReference(joinedShape, reference.Reset())) && reference &&
        FAILED(hr = sourceFilter_->SetOutputSpatialReference(sourceShape, reference.Get())))
      return hr;
  }
  if (auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(sourceFilter_))
    hr = spatial->SetGeometryField(sourceShape);
  return hr;
}
