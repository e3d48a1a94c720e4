// The failure codes the logical-network component answers beyond the platform's E_* codes, with
// the library's message texts beside them (the library's error table holds the same values).
// Constant data.
#pragma once

#include "ole/hresult.h"

// "The operation is not supported by this implementation.": the operations whose role the
// component does not give (WorkspaceOperationB, FactoryOperationA to C, TargetOperationA and B).
inline constexpr HRESULT LOGICALNET_E_NOTSUPPORTED = ole_detail::Code(0x80040203);
// "The object has been deleted and is no longer valid.": a network whose records or tables are gone.
inline constexpr HRESULT LOGICALNET_E_DELETED = ole_detail::Code(0x8004020A);
// "Cannot register as versioned on this database.": a geodatabase file is never versioned.
inline constexpr HRESULT LOGICALNET_E_NOTVERSIONABLE = ole_detail::Code(0x80041971);
