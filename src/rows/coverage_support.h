// The helpers the coverage features share (rows/topo_feature.h and the kinds built on it): finding a
// sibling class of the coverage-topology dataset by its kind word, copying values between a label
// and its polygon, the tolerances taken from a shape's spatial reference, and comparing shapes vertex
// by vertex. Stateless; they use only the interfaces they are handed.
#pragma once

#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"

// The first member class of `featureClass`'s feature dataset whose name (IDataset::FullName, then
// IDatasetMoniker::Name) cut before its first "." equals `kind` ignoring case ("node", "polygon",
// "label", "route"), with a reference, in the order of the dataset's class enumerator. S_OK with
// null for a class outside a dataset and when no member matches; E_POINTER without `sibling`;
// E_FAIL when the dataset has no class enumerator or a member's name object cannot be had. *sibling
// is null on failure.
HRESULT FindSiblingClass(IGeometryClass* featureClass, const char16_t* kind, IGeometryClass** sibling);

// Copies the values of fields 2 to fieldCount - 1 of `source` into `target` through its
// SetValueDirect (a value the source cannot read is skipped; the target's answers are ignored). The
// first two fields are never copied: label and polygon classes share their attribute fields from
// index 2. Nothing is copied when `target` lacks IRowDirectValues.
void CopyRowValues(IStoredRow* source, IUnknown* target, LONG fieldCount);

// The tolerances of a shape, from its spatial reference's XY units: the node search tolerance
// 1.75 / units and the shape comparison tolerance 10 / units; 0 when the shape has no spatial
// reference, the units cannot be read or are not above 0.
double NodeSearchTolerance(IImportedGeometry* shape);
double ShapeTolerance(IImportedGeometry* shape);

// Whether `first` and `second` both answer IPointSequence with the same point count and
// `match(point i of first, point i of second)` holds for every i from 0 (the first miss ends the
// walk). A point that cannot be read is a miss.
template <class Match>
bool PointsPairwise(IUnknown* first, IUnknown* second, Match match);

// Whether an arc's current shape still matches its baseline: with a baseline spatial reference,
// vertex by vertex within ShapeTolerance(baseline) (PointsPairwise with IShapeProximity; a distance
// equal to the tolerance matches); without one, IDuplicable::ContentEquals of the baseline with the
// current shape. False for a null shape and whenever a comparison fails.
bool ShapesMatch(IImportedGeometry* baseline, IImportedGeometry* current);

// ---- Template bodies.

template <class Match>
bool PointsPairwise(IUnknown* first, IUnknown* second, Match match) {
  InterfacePtr<IPointSequence> one, other;
  if (!first || !second || FAILED(one.QueryFrom(first)) || FAILED(other.QueryFrom(second))) return false;
  int32_t count = 0, otherCount = 0;
  if (FAILED(one->PointCount(&count)) || FAILED(other->PointCount(&otherCount)) || count != otherCount) return false;
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> a, b;
    if (FAILED(one->Point(i, a.Reset())) || FAILED(other->Point(i, b.Reset())) || !a || !b) return false;
    if (!match(a.Get(), b.Get())) return false;
  }
  return true;
}

// ---- Labels and polygons.

// The distance between two points (IShapeProximity); -1 when it cannot be had.
double PointDistance(IPointCoords* first, IPointCoords* second);

// IDuplicable::ContentEquals of `first` with `second`; false when it cannot be had.
bool ContentsEqual(IImportedGeometry* first, IImportedGeometry* second);

// The 32-bit integer held at `position` of `row`: the value converted to a 32-bit integer, 0 for
// NULL or EMPTY. S_OK; the read's or conversion's failure.
HRESULT ReadIdValue(IRowValues* row, LONG position, LONG* id);

// Whether `shape` and `other` are apart (IShapeRelations::Disjoint of `other`). S_OK; E_FAIL when
// `other` is null or does not answer IShapeRelations, or the test fails.
HRESULT ShapesApart(IImportedGeometry* shape, IImportedGeometry* other, bool* apart);

// Searches `featureClass` with a spatial filter of `geometry`, relation `relation`, the class's
// shape field and, when given, `outputReference` for it. The search's answer; E_FAIL when the
// filter cannot be made.
HRESULT SearchByShape(IGeometryClass* featureClass, IImportedGeometry* geometry, LONG relation,
                      ISpatialReference* outputReference, VARIANT_BOOL recycling, IFeatureRowCursor** cursor);
