// IDispatch and DISPPARAMS. Nothing here calls an object through IDispatch: the interface is only
// carried (a VT_DISPATCH value, a picture handed over as one), so it declares no operations beyond
// IUnknown; late-bound calls (type information, names, Invoke) are left out. DISPPARAMS is the
// argument list of a call, used here by the error records to carry a record's parameters.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(IDispatch, "44ab820c-1073-40d7-a49a-359ab1633167");
struct IDispatch : IUnknown {};

// An argument list: `cArgs` values in `rgvarg`, of which the first `cNamedArgs` are named by the
// dispatch IDs in `rgdispidNamedArgs` (null when there are none). Whoever fills one says who owns
// the arrays and the values in them.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

inline constexpr DISPID DISPID_UNKNOWN = -1;
