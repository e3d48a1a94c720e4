// The dictionary's ownership and identifier checks: whether the connected user owns a dataset,
// whether a text may serve as a name, which geometry class a stored geometry type needs, a fresh
// GUID text, whether two workspaces reach one database, and an identifier put between or taken out
// of the SQL dialect's identifier delimiters.
// Stateless free functions that raise no error information; any thread that may use the objects
// passed in.
#pragma once

#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

// Whether the owner part of `qualifiedName` (split by the workspace's ISqlNameRules) is the
// connected user: asked of ISystemTableNaming::IsConnectedUser when the workspace answers it (its
// failure counts as "not"); otherwise compared, ignoring case, with the text of the connection's
// "USER" property, and without that property an absent owner counts as owned. S_OK owned; S_FALSE
// not; E_POINTER for a null workspace or one without ISqlNameRules; the failure of the split or of
// ConnectionProperties.
HRESULT IsOwnedByConnectedUser(IWorkspace* workspace, const String& qualifiedName);

// Whether `text` (NUL-terminated; null reads as empty) may serve as a name: not empty, and without
// a space, tab, backspace or line feed. No other character is refused.
bool IsValidNameText(const OLECHAR* text) noexcept;

// The class ID of the geometry class that a GDB_FeatureClasses.GeometryType needs: 1 point, 2
// multipoint, 3 polyline, 4 polygon. S_OK; E_POINTER; kGeometryTypeNotSupported (not reported) for
// any other type, with *classId unchanged.
HRESULT GeometryTypeToCLSID(LONG geometryType, CLSID* classId) noexcept;

// A new GUID as 36 upper-case hexadecimal digits and hyphens, without braces. S_OK; E_POINTER; the
// failure of the GUID's creation or E_OUTOFMEMORY, with *text unchanged.
HRESULT NewGuidText(String* text) noexcept;

// Whether the workspaces `first` and `second` reach the same database: S_OK for one object (the
// same COM identity) without asking anything; else the two must hold equal contents
// (IDuplicable::ContentEquals of the first with the second) and the first must say that the second
// is in its database (IWorkspaceIdentity::IsSameDatabase). S_OK same; S_FALSE not; E_POINTER for a
// null object; E_NOINTERFACE when either lacks IDuplicable or the first lacks IWorkspaceIdentity;
// E_FAIL when a comparison fails.
HRESULT IsSameDatabase(IUnknown* first, IUnknown* second) noexcept;

// Surrounds *identifier with the dialect's opening and closing identifier delimiters
// (SpecialCharacter 3 and 4) unless it already starts with the first and ends with the second. S_OK
// (also when it was left as it was); S_FALSE, unchanged, for null rules or a null identifier or a
// dialect without both delimiters; E_OUTOFMEMORY (unchanged).
HRESULT DelimitIdentifier(ISqlNameRules* rules, String* identifier) noexcept;
// Removes the first and last unit of *identifier when it starts and ends with the delimiters, as
// DelimitIdentifier tells them. S_OK whether or not anything was removed; S_FALSE as
// DelimitIdentifier; E_OUTOFMEMORY (unchanged).
HRESULT UndelimitIdentifier(ISqlNameRules* rules, String* identifier) noexcept;
