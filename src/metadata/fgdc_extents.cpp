// The FGDC synchronizer's bounding coordinates: local ("lboundng", with the z range) and geographic
// ("bounding").
#include <cmath>

#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_core_builders.h"
#include "wendle/variant.h"

namespace fgdc {

namespace {

// The envelope an extent item carries: its object when VT_UNKNOWN, none for VT_EMPTY, else the value
// converted to VT_UNKNOWN. Null when there is none.
InterfacePtr<IImportedShape> EnvelopeOf(const VARIANT& value) {
  if (value.vt == VT_EMPTY) return {};
  Variant copy(value);
  // A value of another type, such as a number, that cannot be converted gives a null envelope,
  // which both builders below answer with E_FAIL before they write anything.
  if (copy.vt != VT_UNKNOWN) {
    Variant converted;
    if (FAILED(VariantChangeType(&converted, &copy, 0, VT_UNKNOWN))) return {};
    return InterfacePtr<IImportedShape>::ConstructQuery(converted.punkVal);
  }
  return InterfacePtr<IImportedShape>::ConstructQuery(copy.punkVal);
}

// One envelope read, then its write with "%f"; the first failure.
template <class Read>
HRESULT WriteRead(IMetadataElements* document, const OLECHAR* path, Read read, bool skipNaN = false) {
  double number = 0;
  HRESULT hr = read(&number);
  if (FAILED(hr)) return hr;
  // A NaN counts as success without a write: the element keeps what it had, and the caller's chain
  // goes on to the next coordinate.
  if (skipNaN && std::isnan(number)) return S_OK;
  return WriteSyncReal(document, path, number);
}

}  // namespace

HRESULT SyncNativeExtent(IMetadataElements* document, const VARIANT& value) try {
  const auto envelope = EnvelopeOf(value);
  if (!envelope) return E_FAIL;
  IImportedShape* shape = envelope.Get();
  HRESULT hr;
  // The || chain stops at the first failing read or write, and the elements written before it
  // stay. Only the two z values pass skipNaN, so an envelope whose z range is NaN still succeeds
  // with its four x and y bounds written.
  if (FAILED(hr = WriteRead(document, u"idinfo/spdom/lboundng/leftbc", [&](double* v) { return shape->XMin(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/lboundng/rightbc", [&](double* v) { return shape->XMax(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/lboundng/bottombc", [&](double* v) { return shape->YMin(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/lboundng/topbc", [&](double* v) { return shape->YMax(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/minalti", [&](double* v) { return shape->ZMin(v); }, true)) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/maxalti", [&](double* v) { return shape->ZMax(v); }, true)))
    return hr;
  return S_OK;
} catch (const std::bad_alloc&) {
  // Building a path or text may throw; the exception ends here, so callers see only an HRESULT.
  return E_OUTOFMEMORY;
}

HRESULT SyncDDExtent(IMetadataElements* document, const VARIANT& value) try {
  const auto envelope = EnvelopeOf(value);
  if (!envelope) return E_FAIL;
  InterfacePtr<IPointCoords> lowerLeft, upperRight;
  HRESULT hr;
  // Two corners carry all four bounds: the lower left gives west and south, the upper right east
  // and north. Corners (-10, 40) and (5, 50) write westbc -10, eastbc 5, northbc 50 and southbc
  // 40.
  if (FAILED(hr = envelope->LowerLeft(lowerLeft.Reset())) || FAILED(hr = envelope->UpperRight(upperRight.Reset())))
    return hr;
  // Borrowed pointers for the lambdas; lowerLeft and upperRight keep the points alive until the
  // function returns.
  IPointCoords* west = lowerLeft.Get();
  IPointCoords* east = upperRight.Get();
  if (FAILED(hr = WriteRead(document, u"idinfo/spdom/bounding/westbc", [&](double* v) { return west->X(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/bounding/eastbc", [&](double* v) { return east->X(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/bounding/northbc", [&](double* v) { return east->Y(v); })) ||
      FAILED(hr = WriteRead(document, u"idinfo/spdom/bounding/southbc", [&](double* v) { return west->Y(v); })))
    return hr;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
