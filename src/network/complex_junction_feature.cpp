/*
 * Answers the connection-point, value, rotation and hook calls of a complex junction by passing
 * them to the controlling object that aggregates it, and decides which shapes and edits the
 * junction accepts. Each forwarder asks CustomInterface for the controlling object's own
 * implementation and reports an error when there is none. The geometry calls build on those
 * forwarders, so they fail with the same error. Topology and element count are plain fields kept
 * here, while shape reads and writes go to the inner row.
 */
#include "network/complex_junction_feature.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"

namespace complex_junction_feature_local {

HRESULT NoCustomObject(REFIID forwarded) noexcept {
  // The forwarded interface's ID goes into the report, so the error names the interface that found
  // no implementation.
  return ReportError(kCustomComplexJunctionMissing, &forwarded, nullptr);
}

}  // namespace complex_junction_feature_local

using complex_junction_feature_local::NoCustomObject;

// ---- Forwarding to the custom object.

template <class I>
InterfacePtr<I> ComplexJunctionFeature::CustomInterface() {
  InterfacePtr<I> custom;
  IUnknown* outer = OuterUnknown();
  // An aggregate may answer a query with the interface of the object it contains, so a successful
  // query alone does not prove that a custom implementation exists.
  if (!outer || FAILED(custom.QueryFrom(outer))) return {};
  // The controlling object that hands the request back to this object has no implementation.
  if (custom.Get() == static_cast<I*>(this)) return {};
  return custom;
}

HRESULT ComplexJunctionFeature::ConnectionPointCount(LONG* count) {
  if (!count) return E_POINTER;
  auto custom = CustomInterface<ICustomConnectionPoints>();
  // On the error path the count is left unwritten, so callers set it beforehand and test the
  // result before reading it.
  return custom ? custom->ConnectionPointCount(count) : NoCustomObject(IID_ICustomConnectionPoints);
}

HRESULT ComplexJunctionFeature::ConnectionPoint(LONG index, IUnknown** point) {
  if (!point) return E_POINTER;
  auto custom = CustomInterface<ICustomConnectionPoints>();
  return custom ? custom->ConnectionPoint(index, point) : NoCustomObject(IID_ICustomConnectionPoints);
}

HRESULT ComplexJunctionFeature::CustomValue(VARIANT value, VARIANT* result) {
  if (!result) return E_POINTER;
  auto custom = CustomInterface<ICustomConnectionPoints>();
  return custom ? custom->CustomValue(value, result) : NoCustomObject(IID_ICustomConnectionPoints);
}

HRESULT ComplexJunctionFeature::CustomValue2(VARIANT value, VARIANT* result) {
  if (!result) return E_POINTER;
  auto custom = CustomInterface<ICustomConnectionPoints>();
  return custom ? custom->CustomValue2(value, result) : NoCustomObject(IID_ICustomConnectionPoints);
}

HRESULT ComplexJunctionFeature::ApplyRotation(double angle) {
  auto custom = CustomInterface<IComplexJunctionAccess>();
  return custom ? custom->ApplyRotation(angle) : NoCustomObject(IID_IComplexJunctionAccess);
}

HRESULT ComplexJunctionFeature::CustomLookup(VARIANT value, VARIANT* result) {
  if (!result) return E_POINTER;
  auto custom = CustomInterface<IComplexJunctionAccess>();
  return custom ? custom->CustomLookup(value, result) : NoCustomObject(IID_IComplexJunctionAccess);
}

// Without the absent-object test the hook would reach itself again through the controlling object.
HRESULT ComplexJunctionFeature::CustomHook(IUnknown* first, IUnknown* second, VARIANT value, VARIANT* result) {
  auto custom = CustomInterface<ICustomJunctionHook>();
  return custom ? custom->CustomHook(first, second, value, result) : NoCustomObject(IID_ICustomJunctionHook);
}

HRESULT ComplexJunctionFeature::ConnectionPointShape(LONG index, InterfacePtr<IImportedGeometry>* geometry) {
  InterfacePtr<IUnknown> point;
  // Goes through the forwarder rather than the custom object directly, so a missing implementation
  // comes back as its reported error. The index is not checked here.
  HRESULT hr = ConnectionPoint(index, point.Reset());
  if (FAILED(hr)) return hr;
  auto connection = InterfacePtr<IJunctionConnectionPoint>::ConstructQuery(point.Get());
  if (!connection) return E_NOINTERFACE;
  return connection->ConnectionPointGeometry(geometry->Reset());
}

// ---- IJunctionFeatureAccess: geometry and role.

HRESULT ComplexJunctionFeature::JunctionGeometry(LONG index, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  LONG count = 0;
  HRESULT hr = ConnectionPointCount(&count);
  if (FAILED(hr)) return hr;
  // With a count of 3, indexes 0 to 2 pass, and -1 and 3 are refused before the custom object is
  // asked for a point. A count of 0 refuses every index.
  if (index < 0 || index >= count) return E_INVALIDARG;
  // The geometry is collected in a local pointer and detached only after success, so the caller's
  // pointer stays null on failure and otherwise receives the one reference.
  InterfacePtr<IImportedGeometry> shape;
  hr = ConnectionPointShape(index, &shape);
  if (FAILED(hr)) return hr;
  *geometry = shape.Detach();
  return S_OK;
}

HRESULT ComplexJunctionFeature::BaselineJunctionGeometry(LONG index, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  LONG count = 0;
  // The count is fetched although no geometry follows, so a missing custom object or a bad index
  // is reported ahead of E_NOTIMPL.
  const HRESULT hr = ConnectionPointCount(&count);
  if (FAILED(hr)) return hr;
  if (index < 0 || index >= count) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT ComplexJunctionFeature::AncillaryRole(LONG* role) { return ReadAncillaryRole(role); }

HRESULT ComplexJunctionFeature::SetAncillaryRole(LONG role) { return WriteAncillaryRole(role, true); }

// ---- IComplexJunctionAccess: the fields.

HRESULT ComplexJunctionFeature::AuxiliaryObject(VARIANT, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return E_FAIL;
}

HRESULT ComplexJunctionFeature::InternalTopology(LONG* topology) {
  if (!topology) return E_POINTER;
  *topology = internalTopology_;
  return S_OK;
}

HRESULT ComplexJunctionFeature::SetInternalTopology(LONG topology) {
  // Any number is accepted: 7 is stored, returns S_OK and reads back as 7 from InternalTopology.
  internalTopology_ = topology;
  return S_OK;
}

HRESULT ComplexJunctionFeature::SetJunctionElementCount(LONG count) {
  junctionElementCount_ = count;
  return S_OK;
}

// ---- The shape and the split.

HRESULT ComplexJunctionFeature::SetShape(IImportedGeometry* shape) {
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->SpatialReferenceMatches(shape, &matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureRow, nullptr);
  InterfacePtr<IImportedGeometry> current;
  hr = InnerRow()->Shape(current.Reset());
  // The point check needs a readable stored shape that is a different object. If the read fails,
  // or either shape is null, the new shape goes straight to the inner row.
  if (SUCCEEDED(hr) && current && shape && current.Get() != shape) {
    VARIANT_BOOL empty = VARIANT_TRUE;
    const bool newIsPoint = static_cast<bool>(InterfacePtr<IPointShape>::ConstructQuery(shape));
    const bool currentIsPoint = static_cast<bool>(InterfacePtr<IPointShape>::ConstructQuery(current.Get()));
    // Only a point replacing a non-empty non-point is refused. A point over a stored point passes,
    // as does a point over an empty multipoint or a multipoint over a point.
    if (SUCCEEDED(current->IsEmpty(&empty)) && !empty && newIsPoint && !currentIsPoint) {
      return ReportError(kComplexJunctionGeometryInvalid, &IID_IFeatureRow, nullptr);
    }
  }
  return InnerRow()->SetShape(shape);
}

HRESULT ComplexJunctionFeature::Split(IImportedGeometry*, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  return ReportError(kJunctionSplitNotAllowed, &IID_IFeatureShapeEdits, nullptr);
}

// A junction is never split, so it gives no values to a split's piece either.
HRESULT ComplexJunctionFeature::CopyValuesInto(IUnknown*) {
  return ReportError(kJunctionSplitNotAllowed, &IID_IFeatureShapeEdits, nullptr);
}

// The controlling object is fixed at construction. With a null one, CustomInterface finds nothing
// and every forwarded call reports the missing custom object.
ComObjectBase* CreateComplexJunctionFeature(IUnknown* outer) { return NewComObject<ComplexJunctionFeature>(outer); }
