// The small steps the network features' files share: reading an EID list, opening a member feature
// and reading a feature's user IDs, the network's orphan junction class, storing a row as existing,
// finding a feature in a moved set, an edge's end points and vertices as geometries, and the
// spatial-reference test of a geometry. Stateless; each answers the failure of the call it makes.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"

struct IObjectSet;
struct IPointSequence;

namespace network_feature_helpers {

// Every EID `list` hands out, from its start (`eids` cleared first). The list's failure.
HRESULT ReadEids(IEnumNetworkEID* list, std::vector<LONG>* eids);

// The feature `oid` of member class `classId` of `network`. E_NOINTERFACE when the network holds no
// classes; the class look-up's or the fetch's failure.
HRESULT OpenMemberFeature(IGeometricNetworkAccess* network, LONG classId, LONG oid, InterfacePtr<IFeatureRow>* feature);

// The user IDs of `feature`: its class's object class ID and its object ID. E_NOINTERFACE when the
// class is no feature class.
HRESULT FeatureIds(IFeatureRow* feature, LONG* classId, LONG* oid);

// The object class ID of the network's orphan junction class.
HRESULT OrphanClassId(IGeometricNetworkAccess* network, LONG* classId);

// The store-as-existing step of `row` (IRowStorage); E_NOINTERFACE when it has none.
HRESULT StoreExisting(IUnknown* row);

// Whether a feature of class `classId` with object ID `oid` is in `moved` (members that are no rows
// are passed over).
HRESULT InMovedSet(IObjectSet* moved, LONG classId, LONG oid, bool* found);

// The end points of polyline `shape` as geometries. E_NOINTERFACE for a shape that is no curve.
HRESULT EndPoints(IImportedGeometry* shape, InterfacePtr<IImportedGeometry>* from, InterfacePtr<IImportedGeometry>* to);

// Vertex `index` of `sequence` as a geometry.
HRESULT Vertex(IPointSequence* sequence, int32_t index, InterfacePtr<IImportedGeometry>* vertex);

// Whether `support` finds `geometry` in its class's spatial reference: S_OK, else 0x80041203
// reported with `iid`.
HRESULT CheckSpatialReference(IFeatureSupport* support, IImportedGeometry* geometry, const IID& iid);

// The network's tolerance in a spatial reference of XY units `xyUnits`: two of its units.
inline double NetworkTolerance(double xyUnits) { return 2.0 / xyUnits; }

// Whether `first` and `second` are one place for the network: both coordinate differences strictly
// below NetworkTolerance of the XY units of `first`'s spatial reference. Every point comparison of
// the network and its features is this one. S_OK with *coincide; S_FALSE (*coincide false) when
// `first` carries no spatial reference with XY units above 0; the failure of reading a point.
HRESULT PointsCoincide(IPointCoords* first, IPointCoords* second, bool* coincide);

}  // namespace network_feature_helpers
