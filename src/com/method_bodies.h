// The shared method bodies: what an interface operation answers when its class leaves it unfilled,
// so that every unfilled operation of the library answers the same way, and the one body of
// IClassFactory::LockServer. Stateless apart from the module object count that LockServer changes;
// any thread.
#pragma once

#include "ole/hresult.h"

// An override that has nothing to do answers through one of these:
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
