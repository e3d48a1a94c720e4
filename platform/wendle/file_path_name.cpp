/*
 * Keeps a path as text, taking its length from the BSTR so that embedded NULs are not cut off.
 */
#include "wendle/file_path_name.h"

#include <new>

#include "ole/hand_out.h"

HRESULT FilePathName::SetPath(BSTR path) try {
  if (!path) return E_POINTER;
  path_.assign(path, SysStringLen(path));
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT FilePathName::Path(BSTR* path) { return HandOutText(std::u16string_view(path_), path); }
