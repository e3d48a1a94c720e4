// How rows are fetched back by ID from a table: the workspace that holds the table tells, through its
// numbered property (group 1, number 8), whether arrays of IDs go to the table's GetRows or an
// "IN" list goes into a search. The table sort and the walkers over stored selections read it
// before each fetch. Stateless; called on the thread that owns the table.
#pragma once

#include <optional>

#include "com/interface_ptr.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"

// The value (as a 32-bit integer) of the property (1, 8) of the workspace holding `table`, when the
// workspace supports it. A relationship query table is followed down to its innermost source table
// first. Empty when the table, its workspace or the property cannot be had, the property is not
// supported or its value is no number.
std::optional<LONG> WorkspaceFetchProperty(IRowTable* table) noexcept;

// The property's value, or 0x7FFFFFFF when it cannot be had. Below 400, stored selections are
// fetched by arrays of IDs.
LONG FetchByIdArrayLimit(IRowTable* table) noexcept;

// The value (as a 32-bit integer) of the numbered property (`group`, `code`) of `workspace`, when it
// answers IWorkspaceProperties and supports the property; empty otherwise (or for a value that is no
// number).
std::optional<LONG> SupportedWorkspaceProperty(IWorkspace* workspace, LONG group, LONG code) noexcept;

// The innermost source table of `table`: itself unless it is a relationship query table, else its
// source followed down (a cycle is cut after 64 steps). Empty when a source cannot be had.
InterfacePtr<IUnknown> InnermostJoinSource(IUnknown* table) noexcept;
