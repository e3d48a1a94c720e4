// The FGDC synchronizer's own section builders (the others are in fgdc_builders.h): the dataset's
// name, the language, the metadata standard with the profile extension, the one-time "REQUIRED"
// sentences and the bounding coordinates. Each writes through the document's IMetadataElements,
// returns the first failing call's code (what it wrote before stays) and raises no error
// information.
#pragma once

#include "interfaces/metadata.h"
#include "ole/variant.h"

namespace fgdc {

// The address written as the profile extension's "onlink": the profile's documentation page.
inline constexpr OLECHAR kProfileAddress[] = u"https://kestrum.example/metadata/vorn-profile.html";

// The value at the citation's title and at "ftname".
HRESULT SyncDatasetName(IMetadataElements* document, const VARIANT& value);
// The value at "idinfo/descript/langdata" and at "metainfo/langmeta".
HRESULT SyncLanguage(IMetadataElements* document, const VARIANT& value);
// The standard's name, version and time convention, then the profile extension: the marked one of an
// earlier pass is removed, a new one appended. E_NOINTERFACE without IMetadataElementsEx.
HRESULT SyncMetadataStandard(IMetadataElements* document, const VARIANT& value);
// A sentence asking for each required element that does not exist yet; the title's and the bounding
// coordinates' are marked, so that synchronised values replace them.
HRESULT SyncBoilerplate(IMetadataElements* document, const VARIANT& value);
// The envelope in the value (VT_UNKNOWN, or converted to it) as local bounding coordinates (with the
// z range when it has one), or as geographic bounding coordinates. E_FAIL without an envelope.
HRESULT SyncNativeExtent(IMetadataElements* document, const VARIANT& value);
HRESULT SyncDDExtent(IMetadataElements* document, const VARIANT& value);

}  // namespace fgdc
