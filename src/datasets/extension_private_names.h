// The names of the datasets workspace extensions keep private, which the name enumerators leave
// out of what they list. Stateless; the caller's thread.
#pragma once

#include "ole/unknown.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// Appends to *names every private dataset name of dataset type `datasetType` that the extensions of
// `workspace` report (IWorkspaceExtensionsHost, then each extension's
// IWorkspaceExtensionInfo::PrivateDatasetNames), in the host's order. A workspace without the host
// appends nothing; an extension without IWorkspaceExtensionInfo, or whose list fails or is null,
// is passed over. S_OK; the failure of the host's count (nothing appended). Throws std::bad_alloc.
HRESULT AppendExtensionPrivateNames(IUnknown* workspace, LONG datasetType, StringArray* names);

// Whether `names` holds `name` ignoring case (String::CompareNoCase, whole texts). Throws
// std::bad_alloc.
bool HoldsNameIgnoringCase(const StringArray& names, const String& name);
