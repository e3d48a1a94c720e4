// ErrorMessageTable: the library's failure codes, each with the string ID of its message. The error
// manager (error_manager.h) scans it from the first row to the last and loads the first matching row's
// message from the resource module (GetResourceModule). The message IDs are the contract with the
// localised resource module, which carries the same IDs. The library's own texts for them (IDs 8 to
// 429, one row per ID in ascending order) are defined beside the table and reach the module's
// compiled-in string table through ErrorMessageStrings (string_table.h). Constant data: read from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ole/types.h"

// One row: a failure code and the string ID of its message.
struct ErrorMessageEntry {
  HRESULT code;
  uint16_t messageId;
};

// The rows in the order they are scanned (356 rows; some codes share a message ID).
std::span<const ErrorMessageEntry> ErrorMessageTable() noexcept;

// The message ID of the first row holding `code`; nothing when no row holds it.
std::optional<uint16_t> FindErrorMessageId(HRESULT code) noexcept;
