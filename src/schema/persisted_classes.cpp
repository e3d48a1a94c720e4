/*
 * Fixes at compile time the class IDs that each kind of stored object slot accepts, and hands each
 * list out as a span. The spans point at constants with static storage, so callers may keep them
 * and nothing is copied or freed. The lists are written out by hand except the one for property
 * values, which is joined from others.
 */
#include "schema/persisted_classes.h"

#include <algorithm>
#include <array>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"

namespace {

constexpr std::array kSpatialReferences = {CLSID_SpatialReference};

constexpr std::array kGeometries = {CLSID_PointGeometry, CLSID_MultipointGeometry, CLSID_LineGeometry,
                                    CLSID_PolygonGeometry, CLSID_EnvelopeGeometry};

constexpr std::array kIdSets = {CLSID_FIDSet, CLSID_RecordNumberSet};

constexpr std::array kWorkspaceNames = {CLSID_WorkspaceName};
constexpr std::array kFeatureDatasetNames = {CLSID_FeatureDatasetName};
constexpr std::array kPropertySets = {CLSID_PropertySet};
constexpr std::array kTopologyNames = {CLSID_TopologyName};
constexpr std::array kObjectClassNames = {CLSID_TableName,      CLSID_ObjectClassName,    CLSID_FeatureClassName,
                                          CLSID_TableQueryName, CLSID_FeatureQueryName,   CLSID_RelQueryTableName};

constexpr std::array kRelationshipClassNames = {CLSID_RelationshipClassName, CLSID_MemoryRelationshipClassName};
constexpr std::array kFilters = {CLSID_QueryFilter, CLSID_SpatialFilter};
constexpr std::array kSelections = {CLSID_Selection, CLSID_FileSelection};

// Repeats the classes of the narrower name lists above and adds CLSID_GeometricNetworkName. A name
// class added to one of those lists becomes a valid property value only when it is added here too.
constexpr std::array kNameObjects = {
    CLSID_WorkspaceName,         CLSID_FeatureDatasetName,    CLSID_FeatureClassName,
    CLSID_TableName,             CLSID_ObjectClassName,       CLSID_TableQueryName,
    CLSID_FeatureQueryName,      CLSID_RelationshipClassName, CLSID_RelQueryTableName,
    CLSID_GeometricNetworkName,  CLSID_TopologyName,          CLSID_MemoryRelationshipClassName,
};

template <size_t... N>
constexpr auto Join(const std::array<CLSID, N>&... lists) {
  // The length is the sum of the lists' lengths, and `at` moves past each list as it is copied,
  // left to right. For kPropertyValues the lists hold 1, 5, 2, 1 and 12 IDs, so they start at 0,
  // 1, 6, 8 and 9 and fill 21 places.
  std::array<CLSID, (N + ...)> joined{};
  size_t at = 0;
  ((std::copy(lists.begin(), lists.end(), joined.begin() + at), at += N), ...);
  return joined;
}

// Filters and selections are not joined in, so a stored property value cannot name their classes.
constexpr auto kPropertyValues =
    Join(kSpatialReferences, kGeometries, kIdSets, std::array{CLSID_PropertySet}, kNameObjects);

}  // namespace

std::span<const CLSID> SpatialReferenceClasses() noexcept { return kSpatialReferences; }
std::span<const CLSID> GeometryClasses() noexcept { return kGeometries; }
std::span<const CLSID> IdSetClasses() noexcept { return kIdSets; }
std::span<const CLSID> PropertyValueClasses() noexcept { return kPropertyValues; }
std::span<const CLSID> WorkspaceNameClasses() noexcept { return kWorkspaceNames; }
std::span<const CLSID> FeatureDatasetNameClasses() noexcept { return kFeatureDatasetNames; }
std::span<const CLSID> PropertySetClasses() noexcept { return kPropertySets; }
std::span<const CLSID> TopologyNameClasses() noexcept { return kTopologyNames; }
std::span<const CLSID> ObjectClassNameClasses() noexcept { return kObjectClassNames; }
std::span<const CLSID> NameObjectClasses() noexcept { return kNameObjects; }
std::span<const CLSID> RelationshipClassNameClasses() noexcept { return kRelationshipClassNames; }
std::span<const CLSID> FilterClasses() noexcept { return kFilters; }
std::span<const CLSID> SelectionClasses() noexcept { return kSelections; }
