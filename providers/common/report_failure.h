// The providers' one way of reporting a failure: the code (a named one of com/error_codes.h, whose
// message the error manager renders, or a platform one) with an optional detail text (a name, the
// database's own message), as error information against the failing interface. Stateless.
#pragma once

#include <string_view>

#include "ole/guid.h"
#include "ole/hresult.h"

// Reports `code` against `failingInterface` with `detail` (may be empty); answers `code`. Without
// memory for the detail, reports the code alone.
HRESULT ReportFailure(HRESULT code, const IID& failingInterface, std::u16string_view detail);
