/*
 * Finds sibling classes, copies row values, compares shapes and runs spatial searches for coverage
 * features, keeping no state between calls. ShapesMatch joins several helpers: it takes its
 * tolerance from ShapeTolerance, measures each vertex pair with PointDistance, and falls back to
 * ContentsEqual when the baseline has no spatial reference. Failures take the form of the return
 * type: false from the comparisons, 0 from the tolerances, -1 from PointDistance and an error code
 * elsewhere, so a caller must know which results can also mean "could not tell".
 */
#include "rows/coverage_support.h"

#include "com/class_ids.h"
#include "geometry/proximity.h"
#include "geometry/relations.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "system/text.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace {

// The name of `member` as its name object gives it; false when the name object cannot be had.
bool MemberName(IGeometryClass* member, std::u16string* name) {
  InterfacePtr<IDataset> dataset;
  InterfacePtr<INameMoniker> moniker;
  InterfacePtr<IDatasetMoniker> datasetName;
  if (FAILED(dataset.QueryFrom(member)) || FAILED(dataset->FullName(moniker.Reset())) || !moniker ||
      FAILED(datasetName.QueryFrom(moniker.Get())))
    return false;
  BSTR text = nullptr;
  if (FAILED(datasetName->Name(&text))) return false;
  // A null BSTR is a valid empty string: SysStringLen answers 0 for it, so the name becomes empty
  // and the call still succeeds.
  name->assign(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return true;
}

// Whether `name` cut before its first "." is `kind`, ignoring case.
bool IsKind(std::u16string_view name, std::u16string_view kind) {
  // For "Node.roads" find answers 4 and "Node" is compared; without a "." it answers npos and
  // substr keeps the whole name.
  return CompareNoCase(name.substr(0, name.find(u'.')), kind) == 0;
}

// The XY units of `shape`'s spatial reference; 0 when they cannot be read.
double XYUnits(IImportedGeometry* shape) {
  InterfacePtr<ISpatialReference> reference;
  InterfacePtr<ISpatialReferencePrecision> precision;
  double falseX = 0, falseY = 0, units = 0;
  if (!shape || FAILED(shape->SpatialReference(reference.Reset())) || !reference ||
      FAILED(precision.QueryFrom(reference.Get())) || FAILED(precision->XYOriginAndUnits(&falseX, &falseY, &units)))
    return 0;
  return units;
}

double PerUnits(IImportedGeometry* shape, double amount) {
  const double units = XYUnits(shape);
  // With 1000 units, an amount of 10 gives 0.01. Units of 0, which also stand for a failed read,
  // give 0 instead of a division by zero.
  return units > 0 ? amount / units : 0;
}

}  // namespace

HRESULT FindSiblingClass(IGeometryClass* featureClass, const char16_t* kind, IGeometryClass** sibling) {
  if (!sibling) return E_POINTER;
  *sibling = nullptr;
  InterfacePtr<IUnknown> dataset;
  // A failing FeatureDataset call is treated like a class outside any dataset: S_OK with a null
  // sibling, so callers must test the pointer.
  if (!featureClass || FAILED(featureClass->FeatureDataset(dataset.Reset())) || !dataset) return S_OK;
  InterfacePtr<IClassContainer> container;
  InterfacePtr<IEnumDatasetClasses> members;
  if (FAILED(container.QueryFrom(dataset.Get())) || FAILED(container->Classes(members.Reset())) || !members)
    return E_FAIL;
  InterfacePtr<IGeometryClass> member;
  while (members->Next(member.Reset()) == S_OK && member) {
    std::u16string name;
    // One unreadable name ends the search with an error, even if a later member would have
    // matched.
    if (!MemberName(member.Get(), &name)) return E_FAIL;
    if (IsKind(name, kind)) {
      *sibling = member.Detach();
      return S_OK;
    }
  }
  return S_OK;
}

void CopyRowValues(IStoredRow* source, IUnknown* target, LONG fieldCount) {
  InterfacePtr<IRowDirectValues> direct;
  if (!source || FAILED(direct.QueryFrom(target))) return;
  // A fieldCount of 5 copies positions 2, 3 and 4; a count of 2 or less copies nothing.
  for (LONG position = 2; position < fieldCount; ++position) {
    Variant value;
    if (SUCCEEDED(source->GetValue(position, &value))) direct->SetValueDirect(position, value);
  }
}

double NodeSearchTolerance(IImportedGeometry* shape) { return PerUnits(shape, 1.75); }

double ShapeTolerance(IImportedGeometry* shape) { return PerUnits(shape, 10); }

bool ShapesMatch(IImportedGeometry* baseline, IImportedGeometry* current) {
  if (!baseline || !current) return false;
  InterfacePtr<ISpatialReference> reference;
  if (SUCCEEDED(baseline->SpatialReference(reference.Reset())) && reference) {
    const double tolerance = ShapeTolerance(baseline);
    return PointsPairwise(baseline, current, [tolerance](IPointCoords* a, IPointCoords* b) {
      const double distance = PointDistance(a, b);
      // PointDistance answers -1 on failure, which would pass the upper bound alone, so the lower
      // bound turns it into a mismatch. With a tolerance of 0 only points at distance 0 match.
      return distance >= 0 && distance <= tolerance;
    });
  }
  // Without a spatial reference there are no units to derive a tolerance from, so the contents
  // have to be equal.
  return ContentsEqual(baseline, current);
}

double PointDistance(IPointCoords* first, IPointCoords* second) {
  InterfacePtr<IShapeProximity> proximity;
  InterfacePtr<IImportedGeometry> other;
  double distance = 0;
  if (!first || !second || FAILED(proximity.QueryFrom(first)) || FAILED(other.QueryFrom(second)) ||
      FAILED(proximity->DistanceTo(other.Get(), &distance)))
    return -1;
  return distance;
}

bool ContentsEqual(IImportedGeometry* first, IImportedGeometry* second) {
  InterfacePtr<IDuplicable> duplicable;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return first && SUCCEEDED(duplicable.QueryFrom(first)) && SUCCEEDED(duplicable->ContentEquals(second, &equal)) &&
         equal == VARIANT_TRUE;
}

HRESULT ReadIdValue(IRowValues* row, LONG position, LONG* id) {
  if (!row || !id) return E_POINTER;
  Variant value;
  HRESULT hr = row->GetValue(position, &value);
  if (FAILED(hr)) return hr;
  // Handled before the conversion because VariantChangeType refuses to turn VT_NULL into a number.
  // The caller therefore cannot tell a missing value from a stored 0.
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
    *id = 0;
    return S_OK;
  }
  Variant converted;
  // The text "12" becomes 12; text that is no number, or a value beyond 32 bits, returns the
  // conversion's failure and leaves *id as it was.
  if (FAILED(hr = VariantChangeType(&converted, &value, 0, VT_I4))) return hr;
  *id = converted.lVal;
  return S_OK;
}

HRESULT ShapesApart(IImportedGeometry* shape, IImportedGeometry* other, bool* apart) {
  InterfacePtr<IShapeRelations> relations;
  VARIANT_BOOL disjoint = VARIANT_FALSE;
  // The test is asked of `other` with `shape` as its argument. *apart is written only on success,
  // so it means nothing after a failure.
  if (!other || FAILED(relations.QueryFrom(other)) || FAILED(relations->Disjoint(shape, &disjoint))) return E_FAIL;
  *apart = disjoint == VARIANT_TRUE;
  return S_OK;
}

HRESULT SearchByShape(IGeometryClass* featureClass, IImportedGeometry* geometry, LONG relation,
                      ISpatialReference* outputReference, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  InterfacePtr<ISpatialRowFilter> filter;
  BSTR shapeField = nullptr;
  HRESULT hr = featureClass->ShapeFieldName(&shapeField);
  // Each step runs only if the ones before it succeeded, so the first failure falls through to the
  // single cleanup below.
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(geometry);
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(relation);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeField);
  if (SUCCEEDED(hr) && outputReference) hr = filter->SetOutputSpatialReference(shapeField, outputReference);
  // Freed after the last setter that takes the name, and on the failure path too; SysFreeString
  // accepts null.
  SysFreeString(shapeField);
  if (FAILED(hr)) return E_FAIL;
  return featureClass->SearchFeatures(filter.Get(), recycling, cursor);
}
