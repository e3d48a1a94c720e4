// Small pieces every part of the library uses without further thought: the shared bodies of interface
// operations a class does not fill, a holder that turns narrow text into wide text for one call, two
// double constants, the built-in defaults of the geodatabase settings and the field-type to
// VARIANT-type mapping. Stateless apart from the module object count that LockServer changes;
// everything here may be called from any thread.
#pragma once

#include <bit>
#include <string>

#include "ole/hresult.h"
#include "ole/variant.h"

// Shared bodies of operations a class leaves unfilled. An override that has nothing to do answers
// through one of these, so that every unfilled operation of the library answers the same way:
//   HRESULT Flush() override { return ReturnNotImplemented(); }
//   HRESULT put_Name(BSTR name) override { return ReturnNotImplemented(name); }
// The arguments are ignored.
inline void EmptyMethod() noexcept {}
inline LONG ReturnZero() noexcept { return 0; }
// S_FALSE.
inline HRESULT ReturnOne() noexcept { return S_FALSE; }
// E_FAIL. Exported, so that the provider modules answer their unfilled operations the same way.
HRESULT ReturnFailure(const void* argument);
// E_FAIL.
inline HRESULT ReturnFailureNoArguments() noexcept { return E_FAIL; }
// E_NOTIMPL, whatever the arguments.
template <class... Ignored>
constexpr HRESULT ReturnNotImplemented(const Ignored&...) noexcept {
  return E_NOTIMPL;
}
// The one body of IClassFactory::LockServer: nonzero adds one to ModuleObjectCount, zero takes one
// off. Always S_OK.
HRESULT LockServer(BOOL lock) noexcept;

// WideStringArg: text handed to a wide-text call, given either wide (used as it is) or narrow UTF-8
// (converted on first use and kept until the holder goes). Made and dropped by the caller around one
// call; it neither copies nor frees the caller's text.
class WideStringArg {
 public:
  explicit WideStringArg(const OLECHAR* wide) noexcept : wide_(wide), wideGiven_(true) {}
  explicit WideStringArg(const char* narrow) noexcept : narrow_(narrow) {}
  WideStringArg(const WideStringArg&) = delete;
  WideStringArg& operator=(const WideStringArg&) = delete;

  // The wide text: the caller's when given wide, else the converted copy (the same buffer on every
  // call). Null for null text, or when memory for the copy runs out.
  const OLECHAR* Wide() noexcept;

 private:
  const char* narrow_ = nullptr;
  const OLECHAR* wide_ = nullptr;
  std::u16string converted_;  // the copy made from narrow text
  bool wideGiven_ = false;
};

// A buffer that is freed (std::free) only when it is owned.
struct OwnedBuffer {
  void* buffer = nullptr;
  bool owned = false;

  // Frees the buffer when owned; the pair is empty afterwards.
  void Destroy() noexcept;
};

// The mark of a double member that has no value yet (a quiet NaN with a payload of 1).
inline constexpr double NotANumber = std::bit_cast<double>(0x7FF8000000000001ull);
inline constexpr double PositiveInfinity = std::bit_cast<double>(0x7FF0000000000000ull);

// The per-user geodatabase settings and their built-in defaults: value name, default, registry value
// type (4, a 32-bit number). Read and written under the geodatabase settings key by the dictionary.
struct GeodatabaseSettingDefault {
  const OLECHAR* name;
  DWORD value;
  DWORD type;
};
inline constexpr GeodatabaseSettingDefault GeodatabaseSettingsDefaults[] = {
    {u"EnumSystemTables", 0, 4},
    {u"SelectionThreshold", 100, 4},
    {u"UndoRedoSize", 30, 4},
};

// The VARIANT type of a field type code: 0 VT_I2, 1 and 6 VT_I4, 2 VT_R4, 3 VT_R8, 4 VT_BSTR, 5 VT_DATE,
// 7 and 8 VT_UNKNOWN, any other VT_NULL. S_OK; E_POINTER for a null out-pointer.
HRESULT FieldTypeToVariantType(LONG fieldType, VARTYPE* out) noexcept;
