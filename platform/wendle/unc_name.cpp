/*
 * Resolves a path against the current folder, then normalises it as text without following links:
 * in /data, a/../b gives /data/b.
 */
#include "wendle/unc_name.h"

#include <filesystem>
#include <new>

#include "system/text.h"

HRESULT GetUNCName(std::u16string_view path, std::u16string* text) noexcept try {
  if (!text) return E_POINTER;
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return E_INVALIDARG;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(Utf16ToUtf8(path), error);
  if (error) return E_FAIL;
  *text = Utf8ToUtf16(absolute.lexically_normal().string());
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
