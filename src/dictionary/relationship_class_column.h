// SetRelationshipClassColumn: one column of one GDB_RelClasses row changed through the table's own
// row (fetched by its object ID, the value put, the row stored) rather than an SQL statement, so
// that the value goes in as the caller's VARIANT and the provider converts it to the column's type.
// The relationship-class base calls it when a class's labels or composite flag change. A stateless
// free function that raises no error information; the caller's thread.
#pragma once

#include "interfaces/workspace.h"
#include "ole/variant.h"

// Puts `value` into the column `column` (a bare name, found ignoring case) of the GDB_RelClasses
// row whose object ID is `relationshipClassId` and stores the row. S_OK; E_NOINTERFACE for a null
// workspace or one lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; E_INVALIDARG
// for a column the table lacks (nothing fetched); the failure of opening the table, fetching the
// row (a missing row included), putting the value or storing the row (the row unchanged then).
HRESULT SetRelationshipClassColumn(IWorkspace* workspace, LONG relationshipClassId, BSTR column,
                                   VARIANT value) noexcept;
