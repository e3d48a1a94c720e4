/*
 * Gives the geometry classes their shared steps for projecting vertices, filling envelopes,
 * snapping to a grid and streaming a spatial reference. ProjectCopy asks ProjectionBetween whether
 * two references really differ, and that compares the texts read by DefinitionOf. The three stream
 * head functions share one layout, a version followed by an object element, and must change
 * together.
 */
#include "geometry/geometry_support.h"

#include <cmath>
#include <new>

#include "geometry/envelope.h"
#include "geometry/projection.h"
#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "wendle/create_instance.h"
#include "wendle/persistence.h"

namespace geometry {

namespace {

// The object element of SaveObject: class ID and marker.
constexpr uint64_t kElementHead = 20;

}  // namespace

// Identity comes first, so two null references count as the same without a value comparison.
bool SameReference(ISpatialReference* a, ISpatialReference* b) { return a == b || ValuesEqual(a, b); }

HRESULT DefinitionOf(ISpatialReference* reference, std::u16string* text) {
  BSTR definition = nullptr;
  HRESULT hr = reference->Definition(&definition);
  if (FAILED(hr)) return hr;
  // The exception is caught here so that the BSTR is still freed when the copy fails.
  try {
    *text = WideTextOf(definition);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  SysFreeString(definition);
  return hr;
}

// `reference` texts are filled only when both references are present and distinct, so use them
// only when *needed is true.
HRESULT ProjectionBetween(ISpatialReference* from, ISpatialReference* to, std::u16string* fromText,
                          std::u16string* toText, bool* needed) {
  *needed = false;
  // Checked before `from`, so a null target fails even for a geometry without a spatial reference.
  if (!to) return E_POINTER;
  if (!from || from == to) return S_OK;
  HRESULT hr = DefinitionOf(from, fromText);
  if (SUCCEEDED(hr)) hr = DefinitionOf(to, toText);
  // An empty definition means an unknown system: the result is S_OK with *needed false, and
  // coordinates stay as they are.
  if (FAILED(hr) || fromText->empty() || toText->empty()) return hr;
  bool same = false;
  hr = SameSystem(*fromText, *toText, &same);
  *needed = SUCCEEDED(hr) && !same;
  return hr;
}

HRESULT ProjectCopy(ISpatialReference* from, ISpatialReference* to, std::vector<Vertex>* vertices) {
  try {
    std::u16string fromText, toText;
    bool needed = false;
    HRESULT hr = ProjectionBetween(from, to, &fromText, &toText, &needed);
    // Success without need also leaves here, with the vertices untouched.
    if (FAILED(hr) || !needed) return hr;
    return ProjectVertices(fromText, toText, *vertices);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Empties the target first so no old extent survives, then sets only what is known: a NaN end of
// `z` or `m` is skipped, each end by itself. The first failure stops the sequence and can leave
// the target partly filled.
HRESULT FillEnvelope(IImportedShape* target, const WKSEnvelope& box, Range z, Range m, ISpatialReference* reference) {
  HRESULT hr = target->SetEmpty();
  if (SUCCEEDED(hr) && !box.IsEmpty()) hr = target->PutCoords(box.XMin, box.YMin, box.XMax, box.YMax);
  if (SUCCEEDED(hr) && !std::isnan(z.min)) hr = target->SetZMin(z.min);
  if (SUCCEEDED(hr) && !std::isnan(z.max)) hr = target->SetZMax(z.max);
  if (SUCCEEDED(hr) && !std::isnan(m.min)) hr = target->SetMMin(m.min);
  if (SUCCEEDED(hr) && !std::isnan(m.max)) hr = target->SetMMax(m.max);
  return SUCCEEDED(hr) ? target->SetSpatialReference(reference) : hr;
}

HRESULT NewEnvelopeOf(IImportedGeometry* geometry, IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  IImportedShape* made = nullptr;
  HRESULT hr = WendleCreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER, IID_IImportedShape,
                                    reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  ole::HeldRef<IImportedShape> held(made);
  hr = geometry->QueryEnvelope(made);
  // The caller receives the reference only on success; otherwise `held` releases the new envelope
  // and *envelope stays null.
  if (SUCCEEDED(hr)) *envelope = held.release();
  return hr;
}

// Rounds to whole grid steps from the origin. With falseX 10 and units 100, 9.996 is -0.4 steps,
// rounds to 0 and becomes 10, whereas 9.99 is -1 step and is refused.
bool XYGrid::Snap(double* x, double* y) const {
  double stepsX = std::round((*x - falseX) * units);
  double stepsY = std::round((*y - falseY) * units);
  auto inside = [](double steps) { return steps >= 0 && steps <= kSpatialReferenceGridSteps; };
  // Both axes are tested before either is written, so a refusal changes neither. NaN fails the
  // comparisons and is refused too.
  if (!inside(stepsX) || !inside(stepsY)) return false;
  *x = falseX + stepsX / units;
  *y = falseY + stepsY / units;
  return true;
}

HRESULT XYGridOf(ISpatialReference* reference, XYGrid* grid) {
  *grid = XYGrid{};
  ISpatialReferencePrecision* precision = nullptr;
  // No reference, or one without the precision interface, is not an error: the grid just stays
  // undefined.
  if (!reference || FAILED(QueryInterfaceOf(reference, &precision))) return S_OK;
  ole::HeldRef<ISpatialReferencePrecision> held(precision);
  VARIANT_BOOL has = VARIANT_FALSE;
  HRESULT hr = precision->HasXYPrecision(&has);
  if (FAILED(hr) || !has) return hr;
  hr = precision->XYOriginAndUnits(&grid->falseX, &grid->falseY, &grid->units);
  // Set only once origin and units have been read, so callers can tell a usable grid by this flag.
  grid->defined = SUCCEEDED(hr);
  return hr;
}

HRESULT SaveStreamHead(IStream* stream, ISpatialReference* reference) {
  HRESULT hr = WriteValue(stream, kStreamVersion);
  return SUCCEEDED(hr) ? SaveObject(reference, stream, FALSE) : hr;
}

HRESULT LoadStreamHead(IStream* stream, ole::HeldRef<ISpatialReference>* reference) {
  int16_t version = 0;
  HRESULT hr = ReadValue(stream, &version);
  if (FAILED(hr)) return hr;
  // An unexpected version stops the load before the object is read, with *reference unchanged.
  if (version != kStreamVersion) return E_FAIL;
  ISpatialReference* loaded = nullptr;
  const CLSID allowed[] = {CLSID_SpatialReference};
  hr = LoadObject(reinterpret_cast<void**>(&loaded), IID_ISpatialReference, stream, nullptr, allowed);
  // Runs whether or not LoadObject succeeded, so the reference held before is dropped even on
  // failure.
  reference->reset(loaded);
  return hr;
}

// A null reference still costs the version and the 20-byte element head; a present one adds its
// own GetSizeMax to that.
HRESULT StreamHeadSize(ISpatialReference* reference, uint64_t* bytes) {
  *bytes = sizeof kStreamVersion + kElementHead;
  if (!reference) return S_OK;
  IPersistStream* persist = nullptr;
  HRESULT hr = QueryInterfaceOf(reference, &persist);
  if (FAILED(hr)) return hr;
  ole::HeldRef<IPersistStream> held(persist);
  ULARGE_INTEGER size{};
  hr = persist->GetSizeMax(&size);
  if (SUCCEEDED(hr)) *bytes += size.QuadPart;
  return hr;
}

double OnLineTolerance(ISpatialReference* reference, double x, double y) {
  double tolerance = 0;
  if (reference) reference->XYTolerance(&tolerance);
  // Without a positive tolerance the fallback grows with the coordinates: x 500000 and y 4000000
  // give about 4.5e-6. The 1 keeps it above zero at the origin.
  return tolerance > 0 ? tolerance : 1e-12 * (1 + std::fabs(x) + std::fabs(y));
}

}  // namespace geometry
