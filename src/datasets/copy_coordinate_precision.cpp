/*
 * Copies precision in three independent groups, XY, then M, then Z, each written only if the
 * source reports having it. A group the source lacks counts as success and leaves the
 * destination's own values: with XY and Z but no M, the destination's M grid stays as it was. A
 * failure stops the sequence without undoing the groups already written.
 */
#include "datasets/copy_coordinate_precision.h"

#include "com/interface_ptr.h"

namespace {

using Precision = ISpatialReferencePrecision;

// S_OK with *present telling whether `has` says the reference has that precision; the read's failure.
HRESULT HasPrecision(Precision* reference, HRESULT (Precision::*has)(VARIANT_BOOL*), bool* present) noexcept {
  VARIANT_BOOL flag = VARIANT_FALSE;
  // The flag is trusted only when the call succeeds; on failure *present is false and the caller
  // gets the HRESULT.
  const HRESULT hr = (reference->*has)(&flag);
  *present = SUCCEEDED(hr) && flag != VARIANT_FALSE;
  return hr;
}

HRESULT CopyXY(Precision* from, Precision* to) noexcept {
  bool present;
  HRESULT hr = HasPrecision(from, &Precision::HasXYPrecision, &present);
  // One exit serves two cases: a failure is passed on, while an absent precision returns the
  // success code, letting the next group run.
  if (FAILED(hr) || !present) return hr;
  double falseX, falseY, units;
  hr = from->XYOriginAndUnits(&falseX, &falseY, &units);
  return FAILED(hr) ? hr : to->SetXYOriginAndUnits(falseX, falseY, units);
}

// The Z or M group: `has`, `read` and `write` name its three operations.
HRESULT CopyOneDimension(Precision* from, Precision* to, HRESULT (Precision::*has)(VARIANT_BOOL*),
                         HRESULT (Precision::*read)(double*, double*),
                         HRESULT (Precision::*write)(double, double)) noexcept {
  bool present;
  HRESULT hr = HasPrecision(from, has, &present);
  if (FAILED(hr) || !present) return hr;
  double origin, units;
  hr = (from->*read)(&origin, &units);
  // The write is skipped after a failed read, since origin and units may then be uninitialised.
  return FAILED(hr) ? hr : (to->*write)(origin, units);
}

}  // namespace

HRESULT CopyCoordinatePrecision(ISpatialReference* destination, ISpatialReference* source) noexcept {
  if (!destination || !source) return E_POINTER;
  auto to = InterfacePtr<Precision>::ConstructQuery(destination);
  auto from = InterfacePtr<Precision>::ConstructQuery(source);
  if (!to || !from) return E_NOINTERFACE;
  HRESULT hr = CopyXY(from.Get(), to.Get());
  if (SUCCEEDED(hr))
    hr = CopyOneDimension(from.Get(), to.Get(), &Precision::HasMPrecision, &Precision::MOriginAndUnits,
                          &Precision::SetMOriginAndUnits);
  if (SUCCEEDED(hr))
    hr = CopyOneDimension(from.Get(), to.Get(), &Precision::HasZPrecision, &Precision::ZOriginAndUnits,
                          &Precision::SetZOriginAndUnits);
  // Folds any other success code from the last step, such as S_FALSE, into S_OK.
  return SUCCEEDED(hr) ? S_OK : hr;
}
