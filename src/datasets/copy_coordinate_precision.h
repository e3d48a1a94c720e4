// CopyCoordinatePrecision: hands the precision grid of one spatial reference to another, so that a
// new coordinate system can be taken without changing what stored coordinates mean. A feature
// dataset and an object class call it when their spatial reference changes, with a copy of the new
// reference as the destination and the held one as the source. Stateless; the thread that may use
// both references.
#pragma once

#include "geometry/spatial_reference.h"

// Copies into `destination` the XY false origin and units of `source` when the source has XY
// precision, then its M origin and units when it has M precision, then its Z origin and units when
// it has Z precision (ISpatialReferencePrecision of both). S_OK; E_POINTER for a null argument;
// E_NOINTERFACE when either lacks ISpatialReferencePrecision (nothing copied); the first failing
// read or write is answered at once (the groups before it copied).
HRESULT CopyCoordinatePrecision(ISpatialReference* destination, ISpatialReference* source) noexcept;
