// RowObject: the feature's shape, its extent, the checks and derived fields of a shape change, the
// spatial-reference conformity of shapes, drawing and the class's shape observer.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/display.h"
#include "geometry/envelope.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/tables.h"
#include "rows/ask.h"
#include "rows/row_object.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// The geometry type code the Z checks leave alone.
constexpr int32_t kGeometryMultiPatch = 9;

// The value of a VARIANT_BOOL getter of `object`, false when it fails.
template <class I>
bool Flag(I* object, HRESULT (I::*getter)(VARIANT_BOOL*)) noexcept {
  // The result stays false when the call fails, and a null object answers false too, so callers
  // pass an interface query's result straight in without testing it first.
  VARIANT_BOOL value = VARIANT_FALSE;
  return object && SUCCEEDED((object->*getter)(&value)) && value;
}

// The spatial reference held by `geometry` (null when none).
InterfacePtr<ISpatialReference> ReferenceOf(IImportedGeometry* geometry) noexcept {
  InterfacePtr<ISpatialReference> reference;
  geometry->SpatialReference(reference.Reset());
  return reference;
}

// Projects `geometry` into `reference` unless it holds that very object.
HRESULT ProjectUnlessSame(IImportedGeometry* geometry, ISpatialReference* reference) noexcept {
  // The test is on object identity, not content: a second reference object describing the same
  // system still goes through Project.
  if (ReferenceOf(geometry).EqualIdentity(reference)) return S_OK;
  return geometry->Project(reference);
}

// Whether geometries in `reference` are snapped to its grid.
bool SnapsTo(ISpatialReference* reference) noexcept {
  return Flag(Ask<ISpatialReferencePrecision>(reference).Get(), &ISpatialReferencePrecision::PrecisionSetting);
}

// Hands `shape` to `observer` when it is a shape observer; the answer is not looked at.
void Notify(IUnknown* observer, IImportedGeometry* shape) noexcept {
  if (auto listener = Ask<IShapeObserver>(observer)) listener->ObserveShape(shape);
}

// Runs `step` on every object of `objects` answering IFeatureSupport, the set reset before and after;
// the first failure ends the walk. `step` answers false to end it early.
template <class Step>
HRESULT ForEachFeature(IObjectSet* objects, Step step) noexcept {
  objects->Reset();
  HRESULT hr = S_OK;
  InterfacePtr<IUnknown> object;
  while (objects->Next(object.Reset()) == S_OK && object) {
    auto support = Ask<IFeatureSupport>(object);
    // The loop itself does not look at hr, so a step has to answer false on its own failure; both
    // callers do so through SUCCEEDED. It leaves by break rather than return so that the closing
    // Reset still runs. Members without the interface are passed over, and an empty set gives
    // S_OK.
    if (support && !step(support.Get(), hr)) break;
  }
  objects->Reset();
  return hr;
}

}  // namespace

// The shape cell.

HRESULT RowObject::BindShapeField(LONG position, LONG /*ignored*/) {
  // Index and pointer move together: both are set, or -1 and null for a position without a cell.
  // The pointer aims into the cell itself, so it holds only while that cell stays at its address.
  // An unusable position is still S_OK; the other methods then find no shape cell.
  ValueCell* cell = IsFieldPosition(position) ? CellOf(position) : nullptr;
  shapeFieldIndex_ = cell ? position : -1;
  shapeValue_ = cell ? &cell->value : nullptr;
  return S_OK;
}

// Callers that must tell a failed read from an empty shape call this before CurrentShape, which
// answers null for both.
HRESULT RowObject::ReadShapeCell() noexcept {
  return shapeValue_ ? ReadUnreadCell(shapeFieldIndex_) : S_OK;
}

// Null covers four cases: no shape cell, a failed read, a value that is not an object, and an
// object that is not a geometry. The result is the cell's own object with a reference added, not a
// copy.
InterfacePtr<IImportedGeometry> RowObject::CurrentShape() noexcept {
  if (!shapeValue_ || FAILED(ReadUnreadCell(shapeFieldIndex_)) || shapeValue_->vt != VT_UNKNOWN) return nullptr;
  return Ask<IImportedGeometry>(shapeValue_->punkVal);
}

// Only an empty extent is filled, so the first shape with an extent fixes it and later shapes
// leave it alone. GetBaselineExtent depends on this.
void RowObject::FillExtentFrom(IImportedGeometry* shape) noexcept {
  if (shape && extent_.IsEmpty()) shape->QueryWKSEnvelope(&extent_);
}

// The row method table, feature part.

HRESULT RowObject::Shape(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  // A row without a shape cell is an error, while a cell holding no shape ends as S_OK with a null
  // result.
  if (!shapeValue_) return E_FAIL;
  if (HRESULT hr = ReadUnreadCell(shapeFieldIndex_); FAILED(hr)) return hr;
  auto current = CurrentShape();
  if (!current) return S_OK;
  FillExtentFrom(current.Get());
  // The caller gets the live geometry and may edit it in place. Clearing the flag at each handout
  // makes ShapeChangedInPlace report edits made after it.
  if (auto flag = Ask<IGeometryChangeFlag>(current)) flag->SetChanged(VARIANT_FALSE);
  *shape = current.Detach();
  return S_OK;
}

// Going through Shape also fills the extent and clears the original's change flag. A missing shape
// comes back as S_OK with null, so callers that need a geometry, such as the two split methods,
// test the pointer as well as the result.
HRESULT RowObject::ShapeCopy(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  InterfacePtr<IImportedGeometry> current;
  HRESULT hr = Shape(current.Reset());
  if (FAILED(hr) || !current) return hr;
  auto duplicable = Ask<IDuplicable>(current);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> copy;
  if (FAILED(hr = duplicable->Duplicate(copy.Reset()))) return hr;
  InterfacePtr<IImportedGeometry> geometry;
  if (FAILED(hr = geometry.QueryFrom(copy))) return hr;
  // The copy's flag is cleared as well, so it starts out as unchanged whatever state the duplicate
  // came with.
  if (auto flag = Ask<IGeometryChangeFlag>(geometry)) flag->SetChanged(VARIANT_FALSE);
  *shape = geometry.Detach();
  return S_OK;
}

HRESULT RowObject::SetShape(IImportedGeometry* shape) {
  InterfacePtr<IFieldDefinition> field;
  if (!IsFieldPosition(shapeFieldIndex_) || FAILED(FieldAt(shapeFieldIndex_, field.Reset())))
    return ReportError(kFieldNotFound, &IID_IFeatureRow, nullptr);
  if (!Flag(field.Get(), &IFieldDefinition::IsEditable)) return ReportError(kFieldNotEditable, &IID_IFeatureRow, nullptr);
  // A null shape skips the type and Z checks and clears the cell. These checks are made here and
  // not in UpdateShape, so a direct call of UpdateShape goes without them.
  if (shape) {
    const HRESULT hr = CheckShapeTypeAndZ(shape, field.Get());
    if (FAILED(hr)) return ReportError(hr, &IID_IFeatureRow, nullptr);
  }
  // This has to come before UpdateShape, which drops the old shape from the cell; afterwards the
  // extent would be taken from the new shape instead of the one being replaced.
  FillExtentFrom(CurrentShape().Get());
  return UpdateShape(shape);
}

HRESULT RowObject::Extent(IImportedShape** extent) {
  if (!extent) return E_POINTER;
  *extent = nullptr;
  InterfacePtr<IImportedShape> envelope;
  // For a row without a shape this new envelope is handed out with nothing queried into it, so
  // success always comes with an object.
  if (FAILED(envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  if (HRESULT hr = ReadShapeCell(); FAILED(hr)) return hr;  // an unreadable shape is no empty one
  if (auto current = CurrentShape(); current && FAILED(current->QueryEnvelope(envelope.Get()))) return E_FAIL;
  *extent = envelope.Detach();
  return S_OK;
}

HRESULT RowObject::FeatureType(LONG* type) {
  if (!type) return E_POINTER;
  *type = 1;
  auto geometryClass = Ask<IGeometryClass>(table_);
  // The default is written again because a failing getter may have changed it.
  if (geometryClass && FAILED(geometryClass->FeatureType(type))) *type = 1;
  return S_OK;
}

// The checks of a new shape against the class.

HRESULT RowObject::CheckShapeTypeAndZ(IImportedGeometry* shape, IFieldDefinition* field) noexcept {
  int32_t type = kGeometryNull;
  LONG classType = kGeometryNull;
  auto geometryClass = Ask<IGeometryClass>(table_);
  if (FAILED(shape->GeometryType(&type)) || !geometryClass || FAILED(geometryClass->ShapeType(&classType)))
    return E_FAIL;
  // The types must be equal, with one exception: in a polygon class a polyline is refused, but a
  // point passes when the class extension accepts points.
  if (type != classType && (type != kGeometryPoint || !ClassAcceptsPoints())) return kGeometryTypeNotSupported;
  if (type == kGeometryMultiPatch) return S_OK;
  InterfacePtr<IGeometryDefinition> definition;
  if (FAILED(field->GeometryDefinition(definition.Reset())) || !definition) return E_FAIL;
  const bool fieldHasZ = Flag(definition.Get(), &IGeometryDefinition::HasZ);
  // A geometry that does not offer this interface counts as having no Z, and is therefore refused
  // by a field that has Z.
  auto zAware = Ask<IZAwareGeometry>(shape);
  const bool shapeHasZ = Flag(zAware.Get(), &IZAwareGeometry::ZAware);
  if (shapeHasZ && !fieldHasZ) return kGeometryCannotHaveZ;
  // Shape and field must agree on Z, and where both have it the Z values must also pass ZSimple.
  // With neither having Z, all three tests fall through to S_OK.
  if (shapeHasZ && !Flag(zAware.Get(), &IZAwareGeometry::ZSimple)) return kGeometryHasNullZ;
  if (!shapeHasZ && fieldHasZ) return kGeometryHasNoZ;
  return S_OK;
}

bool RowObject::ClassAcceptsPoints() const noexcept {
  InterfacePtr<IUnknown> extension;
  if (!table_ || FAILED(table_->Extension(extension.Reset()))) return false;
  return Flag(Ask<IPointShapeAcceptance>(extension).Get(), &IPointShapeAcceptance::AcceptsPointShapes);
}

// IShapeMeasureUpdate: the shape replacement proper.

HRESULT RowObject::UpdateShape(IImportedGeometry* shape) {
  if (deleted_ || !shapeValue_) return E_FAIL;
  HRESULT hr = S_OK;
  // Both steps work on the caller's geometry in place, not on a copy. They run before the cell is
  // touched, so a failure here leaves the row's value as it was. Conforming comes first because
  // CompleteMeasures reads the geometry's spatial reference.
  if (shape && (FAILED(hr = ConformGeometry(shape)) || FAILED(hr = CompleteMeasures(shape)))) return hr;
  // The baseline must be kept while the cell still holds the old value; the VariantClear below
  // releases it.
  if (FAILED(hr = KeepBaselineOf(shapeFieldIndex_))) return hr;
  ValueCell* cell = CellOf(shapeFieldIndex_);
  VariantClear(&cell->value);
  cell->value.vt = shape ? VT_UNKNOWN : VT_NULL;
  cell->value.punkVal = shape;
  // Assigning punkVal copies just the pointer. This reference is the cell's own, and a later
  // VariantClear gives it back.
  if (shape) shape->AddRef();
  cell->changeMark = 1;
  InterfacePtr<IFeatureSupport> support;
  // The S_FALSE of a class without maintained fields passes, as FAILED looks for real errors only.
  if (FAILED(support.QueryFrom(this)) || FAILED(support->UpdateAreaLength(shape)))
    return ReportError(kAreaLengthNotUpdated, &IID_IRowEditState, nullptr);
  InterfacePtr<IUnknown> observer;
  // The observer is told last, when the cell and the derived fields already hold the new state.
  // Clearing the shape notifies nobody.
  if (shape && SUCCEEDED(GetShapeObserver(observer.Reset())) && observer) Notify(observer.Get(), shape);
  return S_OK;
}

HRESULT RowObject::CompleteMeasures(IImportedGeometry* shape) noexcept {
  InterfacePtr<IFieldDefinition> field;
  InterfacePtr<IGeometryDefinition> definition;
  if (FAILED(FieldAt(shapeFieldIndex_, field.Reset())) || FAILED(field->GeometryDefinition(definition.Reset())) ||
      !definition)
    return E_FAIL;
  const bool fieldHasM = Flag(definition.Get(), &IGeometryDefinition::HasM);
  auto mAware = Ask<IMAwareGeometry>(shape);
  if (!mAware) return S_OK;
  // The field decides, not the shape: measure awareness is switched on for a field with M and off
  // for one without.
  mAware->SetMAware(fieldHasM ? VARIANT_TRUE : VARIANT_FALSE);
  // Completed only when the reference was given a measure setting and it asks for completion.
  auto measures = Ask<IMSpatialReference>(ReferenceOf(shape));
  if (!fieldHasM || !Flag(measures.Get(), &IMSpatialReference::HasMeasureSetting) ||
      !Flag(measures.Get(), &IMSpatialReference::MeasureSetting))
    return S_OK;
  auto completion = Ask<IMeasureCompletion>(shape);
  return completion ? completion->CompleteMs() : S_OK;
}

// IFeatureSupport: the area and length fields.

HRESULT RowObject::UpdateAreaLength(IImportedGeometry* geometry) {
  auto maintenance = Ask<IClassMaintenance>(table_);
  // S_FALSE means the class maintains no such fields. Further down, an index of -1 means the class
  // lacks that one field, and area and length are handled independently.
  if (!maintenance) return S_FALSE;
  LONG area = -1;
  HRESULT hr = maintenance->AreaFieldIndex(&area);
  if (FAILED(hr)) return hr;
  if (area != -1) {
    double value = 0.0;
    // A null geometry, or one that is no surface, leaves the value at 0.0, so clearing a shape
    // writes zero into the area field rather than keeping the old area. Length below works the
    // same way for geometries that are no curves.
    auto surface = geometry ? Ask<ISurfaceGeometry>(geometry) : nullptr;
    if (surface && FAILED(hr = surface->Area(&value))) return hr;
    if (FAILED(hr = WriteDerivedValue(area, value))) return hr;
  }
  LONG length = -1;
  if (FAILED(hr = maintenance->LengthFieldIndex(&length))) return hr;
  if (length == -1) return S_OK;
  double value = 0.0;
  auto curve = geometry ? Ask<ICurveShape>(geometry) : nullptr;
  if (curve && FAILED(hr = curve->Length(&value))) return hr;
  return WriteDerivedValue(length, value);
}

HRESULT RowObject::WriteDerivedValue(LONG position, double value) noexcept {
  if (!IsFieldPosition(position) || !CellOf(position)) return E_FAIL;
  return SetValueDirect(position, Variant(value));
}

// IFeatureSupport: spatial-reference conformity.

HRESULT RowObject::ClassSpatialReference(InterfacePtr<ISpatialReference>& reference) const noexcept {
  // Cleared first so that a reused pointer cannot keep an earlier reference. Success with a null
  // reference is possible, so callers test both.
  reference = nullptr;
  auto source = Ask<ISpatialExtentSource>(table_);
  if (!source) return E_NOINTERFACE;
  return source->SpatialReference(reference.Reset());
}

HRESULT RowObject::ConformGeometry(IImportedGeometry* geometry) {
  if (!geometry) return S_OK;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = ClassSpatialReference(reference);
  // A class without a spatial reference has nothing to conform shapes to.
  if (FAILED(hr) || !reference) return hr;
  if (FAILED(hr = ProjectUnlessSame(geometry, reference.Get()))) return hr;
  // Snapping follows projection because the grid belongs to the class's reference; coordinates
  // snapped before being projected would not end up on it.
  return SnapsTo(reference.Get()) ? geometry->SnapToSpatialReference() : S_OK;
}

HRESULT RowObject::ConformShape() {
  // Without this read, a failure would reach ConformGeometry as a null shape and count as success.
  // The cell's geometry is then changed in place, without passing through UpdateShape.
  const HRESULT hr = ReadShapeCell();
  return FAILED(hr) ? hr : ConformGeometry(CurrentShape().Get());
}

HRESULT RowObject::ConformGeometryTo(IImportedGeometry* geometry, ISpatialReference* spatialReference) {
  // Unlike ConformGeometry, a missing geometry is an error here, while a missing reference means
  // there is nothing to do.
  if (!geometry) return E_INVALIDARG;
  if (!spatialReference) return S_OK;
  const HRESULT hr = ProjectUnlessSame(geometry, spatialReference);
  if (FAILED(hr)) return hr;
  if (SnapsTo(spatialReference) && FAILED(geometry->SnapToSpatialReference()))
    return ReportError(kShapeNotSnapped, &IID_IFeatureSupport, nullptr);
  return S_OK;
}

HRESULT RowObject::ConformShapes(IObjectSet* objects) {
  if (!objects) return E_POINTER;
  // Features conformed before a failure stay conformed; nothing is rolled back here.
  return ForEachFeature(objects, [](IFeatureSupport* feature, HRESULT& hr) { return SUCCEEDED(hr = feature->ConformShape()); });
}

HRESULT RowObject::SpatialReferenceMatches(IImportedGeometry* geometry, VARIANT_BOOL* matches) {
  if (!matches) return E_POINTER;
  *matches = geometry ? VARIANT_FALSE : VARIANT_TRUE;
  if (!geometry) return S_OK;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = ClassSpatialReference(reference);
  if (FAILED(hr)) return hr;
  auto own = ReferenceOf(geometry);
  if (!own) {
    *matches = VARIANT_TRUE;
    // A geometry without a reference counts as matching and is conformed on the spot, so this
    // question can change the geometry it is asked about. The answer is already set when
    // conforming fails.
    return ConformGeometry(geometry);
  }
  if (own.EqualIdentity(reference)) {
    *matches = VARIANT_TRUE;
    return S_OK;
  }
  auto duplicable = Ask<IDuplicable>(own);
  // With no class reference, or no way to compare contents, the answer stays at the VARIANT_FALSE
  // set on entry. Otherwise two distinct reference objects match when their contents are equal.
  if (!reference || !duplicable) return S_OK;
  hr = duplicable->ContentEquals(reference.Get(), matches);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RowObject::ShapeSpatialReferenceMatches(VARIANT_BOOL* matches) {
  if (!matches) return E_POINTER;
  const HRESULT hr = ReadShapeCell();
  return FAILED(hr) ? hr : SpatialReferenceMatches(CurrentShape().Get(), matches);
}

HRESULT RowObject::AllShapesMatch(IObjectSet* objects, VARIANT_BOOL* match) {
  if (!objects || !match) return E_POINTER;
  *match = VARIANT_TRUE;
  // The first mismatch ends the walk with a success code and a false answer; an empty set keeps
  // the initial true.
  return ForEachFeature(objects, [match](IFeatureSupport* feature, HRESULT& hr) {
    return SUCCEEDED(hr = feature->ShapeSpatialReferenceMatches(match)) && *match;
  });
}

// IShapeTypeCheck.

HRESULT RowObject::PrepareShape(IImportedGeometry* shape) {
  if (!shape) return S_OK;
  InterfacePtr<ISpatialReference> reference;
  // The result of projecting is not looked at, so simplification goes ahead even when it fails.
  // There is no identity test and no snapping, unlike in ConformGeometry.
  if (table_ && SUCCEEDED(ClassSpatialReference(reference)) && reference) shape->Project(reference.Get());
  if (auto polygon = Ask<IPolygonShape>(shape)) return polygon->Simplify();
  if (auto polyline = Ask<IPolylineShape>(shape)) return polyline->Simplify();
  if (auto other = Ask<IGeometryOverlay>(shape)) return other->Simplify();
  return S_OK;
}

// IShapeChangeInfo and IBaselineShapeControl.

HRESULT RowObject::ShapeChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  // A shape can change in two ways: the cell's value is replaced, or the geometry handed out by
  // Shape is edited in place. The second is looked at only when the first says no.
  HRESULT hr = ValueChanged(shapeFieldIndex_, changed);
  if (FAILED(hr) || *changed) return hr;
  bool inPlace = false;
  hr = ShapeChangedInPlace(&inPlace);
  *changed = inPlace ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT RowObject::ShapeChangedInPlace(bool* changed) {
  // A shape not read yet is as fetched: it is not read only to be asked.
  if (IsFieldPosition(shapeFieldIndex_) && CellUnread(shapeFieldIndex_)) {
    *changed = false;
    return S_OK;
  }
  *changed = Flag(Ask<IGeometryChangeFlag>(CurrentShape()).Get(), &IGeometryChangeFlag::Changed);
  return S_OK;
}

HRESULT RowObject::GetBaselineShape(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  Variant baseline;
  const HRESULT hr = GetBaselineValue(shapeFieldIndex_, &baseline);
  if (FAILED(hr)) return hr;
  // A baseline without an object gives S_OK and null. Detach passes the new reference to the
  // caller, while the local variant gives up its own.
  if (baseline.vt == VT_UNKNOWN) *shape = Ask<IImportedGeometry>(baseline.punkVal).Detach();
  return S_OK;
}

HRESULT RowObject::KeepBaselineShape(VARIANT_BOOL keep) { return KeepBaselineValue(shapeFieldIndex_, keep); }

HRESULT RowObject::GetBaselineExtent(WKSEnvelope* extent) {
  if (!extent) return E_POINTER;
  *extent = extent_;
  return S_OK;
}

// IRowAuxiliary: the shape observer.

HRESULT RowObject::SetShapeObserver(IUnknown* observer) {
  // The observer is kept by the table's holder, not by this row, so it is reached through any row
  // object sharing that table.
  auto holder = Ask<IClassShapeObserverHolder>(table_);
  if (!holder) return E_FAIL;
  const HRESULT hr = holder->SetShapeObserver(observer);
  if (FAILED(hr)) return hr;
  // A new observer hears of the current shape at once instead of waiting for the next UpdateShape.
  if (auto current = CurrentShape(); observer && current) Notify(observer, current.Get());
  return S_OK;
}

HRESULT RowObject::GetShapeObserver(IUnknown** observer) {
  if (!observer) return E_POINTER;
  *observer = nullptr;
  auto holder = Ask<IClassShapeObserverHolder>(table_);
  // A holder without an observer answers a failure: the feature answers null.
  if (holder && FAILED(holder->GetShapeObserver(observer))) *observer = nullptr;
  return S_OK;
}

// IRowAuxiliary: drawing.

HRESULT RowObject::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                             IImportedGeometry* geometry, LONG style) {
  if (!target) return E_UNEXPECTED;
  auto drawing = Ask<IDrawingTarget>(target);
  // The symbol is set before the phase is examined, so this happens even for a phase answered with
  // E_NOTIMPL.
  if (!symbolInstalled && symbol && drawing) drawing->SetSymbol(symbol);
  if (phase != 1 && phase != 2 && phase != 4) return E_NOTIMPL;
  if (!shapeValue_) return S_OK;
  // A geometry passed in takes the place of the row's own shape. An unreadable shape counts as
  // nothing to draw, and the style is checked only once there is something to draw.
  InterfacePtr<IImportedGeometry> drawn(geometry);
  if (!drawn) drawn = CurrentShape();
  if (!drawn) return S_OK;
  if (style != 1) return E_NOTIMPL;
  return DrawGeometryOn(target, drawn.Get(), Ask<IMarkerSymbol>(symbol) ? true : false);
}

HRESULT RowObject::DrawGeometryOn(IUnknown* target, IImportedGeometry* geometry, bool marker) noexcept {
  int32_t type = kGeometryNull;
  geometry->GeometryType(&type);
  auto drawing = Ask<IDrawingTarget>(target);
  // This guard lets the polygon and polyline branches use the target without testing it again.
  // Other types take the general interface at the end, as does a geometry whose type could not be
  // read.
  if ((type == kGeometryPolygon || type == kGeometryPolyline) && !drawing) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> point;
  if (type == kGeometryPolygon) {
    auto surface = Ask<ISurfaceGeometry>(geometry);
    // With a marker symbol the label point is drawn instead of the polygon; if no label point is
    // found, nothing is drawn and the result is still S_OK.
    if (!marker || !surface)
      drawing->DrawPolygon(geometry);
    else if (SUCCEEDED(surface->LabelPoint(point.Reset())) && point)
      drawing->DrawPoint(Ask<IImportedGeometry>(point).Get());
    return S_OK;
  }
  if (type == kGeometryPolyline) {
    auto curve = Ask<ICurveShape>(geometry);
    // Unlike for a polygon, the marker's point is an addition: the line itself is drawn in either
    // case.
    if (marker && curve && SUCCEEDED(curve->QueryPointAlong(kExtendNone, 0.5, VARIANT_TRUE, point.Reset())) && point)
      drawing->DrawPoint(Ask<IImportedGeometry>(point).Get());
    drawing->DrawPolyline(geometry);
    return S_OK;
  }
  auto general = Ask<IGeometryDrawing>(target);
  if (!general) return E_NOINTERFACE;
  general->DrawGeometry(geometry);
  return S_OK;
}
