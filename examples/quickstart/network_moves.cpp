// The quickstart's move of a network feature: a manhole of DrainNet moved through the network's
// MoveFeatures, which re-places its junction element and reshapes the sewers that end at it, and
// the sewers' new ends printed.
#include <cstdio>

#include "com/class_ids.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "quickstart.h"
#include "wendle/object_set.h"

namespace quickstart {
namespace {

// "(x, y)" of `point`.
void PrintPoint(IPointCoords* point) {
  double x = 0, y = 0;
  // Without a point the zeros stay in place, so a missing end prints as (0, 0).
  if (point) point->QueryCoords(&x, &y);
  std::printf("(%g, %g)", x, y);
}

}  // namespace

// Stops and returns false at the first step that fails. Everything after MoveFeatures only reads
// and prints, so a false from there on does not mean that the manhole stayed where it was.
bool MoveManhole(IGeometricNetworkAccess* network, IGeometryClass* manholes, LONG oid, double dx, double dy) {
  InterfacePtr<IFeatureRow> manhole;
  InterfacePtr<IObjectSet> moved;
  InterfacePtr<IAffineTransformation> shift;
  // The order matters: each call uses an object that an earlier one fetched or created, and ||
  // stops the chain before an empty pointer would be used.
  if (!Check(manholes->GetFeature(oid, manhole.Reset()), "Fetching the manhole to move") ||
      !Check(moved.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating an object set") ||
      !Check(moved->Add(manhole.Get()), "Adding the manhole to the set") ||
      !Check(shift.CreateInstance(CLSID_ImportedGeometryHelper, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating a transformation") ||
      !Check(shift->Translate(dx, dy), "Describing the move") ||
      !Check(network->MoveFeatures(moved.Get(), 1, shift.Get()), "Moving a manhole with its sewers"))
    return false;
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(manhole);
  LONG count = 0;
  if (!junction || !Check(junction->ConnectedEdgeCount(&count), "Counting the moved manhole's sewers")) return false;
  std::printf("Moved manhole %d by (%g, %g) with DrainNet; its sewers now run\n", oid, dx, dy);
  // The pointers are declared inside the loop, so each sewer starts with empty ones. With a count
  // of 0 only the heading above is printed and the result is still true.
  for (LONG index = 0; index < count; ++index) {
    InterfacePtr<IEdgeFeatureAccess> edge;
    InterfacePtr<IImportedGeometry> shape;
    InterfacePtr<IPointCoords> from, to;
    LONG sewer = -1;
    // A failed ConnectedEdge gives an empty row, so the test below ends the function without a
    // message of its own.
    auto row = SUCCEEDED(junction->ConnectedEdge(index, edge.Reset())) ? InterfacePtr<IFeatureRow>::ConstructQuery(edge)
                                                                        : InterfacePtr<IFeatureRow>();
    if (!row || !Check(row->OID(&sewer), "Reading a sewer's object ID") ||
        !Check(row->Shape(shape.Reset()), "Reading a sewer's shape"))
      return false;
    auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
    if (!curve || !Check(curve->FromPoint(from.Reset()), "Reading a sewer's from point") ||
        !Check(curve->ToPoint(to.Reset()), "Reading a sewer's to point"))
      return false;
    // Printing starts only once both ends have been read, so a sewer that fails leaves no
    // half-written line.
    std::printf("  sewer %d from ", sewer);
    PrintPoint(from.Get());
    std::printf(" to ");
    PrintPoint(to.Get());
    std::printf("\n");
  }
  return true;
}

}  // namespace quickstart
