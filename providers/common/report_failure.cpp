/*
 * Passes a failure to the error manager, copying the detail first because a string view need not
 * end in a null.
 */
#include "common/report_failure.h"

#include <new>
#include <string>

#include "com/error_manager.h"

HRESULT ReportFailure(HRESULT code, const IID& failingInterface, std::u16string_view detail) {
  try {
    const std::u16string text(detail);
    return ReportError(code, &failingInterface, text.empty() ? nullptr : text.c_str());
  } catch (const std::bad_alloc&) {
    return ReportError(code, &failingInterface, nullptr);
  }
}
