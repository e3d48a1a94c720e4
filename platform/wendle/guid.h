// Guid: a GUID value with its braced text form, built from a GUID or read from a UID object (IUID,
// uid.h). Class, interface and category IDs pass through it wherever the library formats, parses or
// compares them. A plain value: copy it freely, from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ole/guid.h"

struct IUID;

class Guid {
 public:
  // GUID_NULL.
  constexpr Guid() noexcept : guid_{} {}
  constexpr Guid(const GUID& guid) noexcept : guid_(guid) {}  // NOLINT: implicit, as GUIDs are passed
  // The GUID held by `uid`; GUID_NULL when `uid` is null or cannot answer (use Assign to learn why).
  explicit Guid(IUID* uid) noexcept;

  // Reads the GUID held by `uid`. S_OK; E_POINTER for null; the object's failure code. This value is
  // unchanged on failure.
  HRESULT Assign(IUID* uid) noexcept;
  // Parses the braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case). S_OK;
  // CO_E_CLASSSTRING for anything else, and this value is unchanged.
  HRESULT Parse(std::u16string_view text) noexcept;

  // The GUID, by value (a reference into a temporary Guid would dangle).
  constexpr GUID Get() const noexcept { return guid_; }
  constexpr operator GUID() const noexcept { return guid_; }  // NOLINT: read where a GUID is taken
  constexpr bool IsNull() const noexcept { return guid_ == GUID_NULL; }

  // The braced, upper-case text form (38 units).
  std::u16string Text() const;
  // The same as a new BSTR owned by the caller; null when memory runs out.
  BSTR MakeBSTR() const noexcept;

  friend constexpr bool operator==(const Guid& a, const Guid& b) noexcept { return a.guid_ == b.guid_; }
  friend bool operator<(const Guid& a, const Guid& b) noexcept { return a.guid_ < b.guid_; }

 private:
  GUID guid_;
};
