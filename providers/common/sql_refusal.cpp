/*
 * Turns a refused statement into a reported error, and still reports the code, without detail,
 * when memory runs out while the message is built.
 */
#include "common/sql_refusal.h"

#include <new>
#include <string>

#include "com/error_codes.h"
#include "com/error_manager.h"

HRESULT RefuseSql(const IID& failingInterface, std::u16string_view reason, std::u16string_view text) {
  try {
    const std::u16string detail = std::u16string(reason) + u": " + std::u16string(text);
    return ReportError(kInvalidSql, &failingInterface, detail.c_str());
  } catch (const std::bad_alloc&) {
    return ReportError(kInvalidSql, &failingInterface, nullptr);
  }
}
