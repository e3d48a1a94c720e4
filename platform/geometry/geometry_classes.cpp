/*
 * Connects each class ID of the geometry library to the function that makes its objects. The
 * creation functions are declared here by hand and defined beside their classes, so one that is
 * missing there, or takes parameters, shows up as a link error. A new class needs both a
 * declaration and an entry in the factory array, whose construction does the registering.
 */
#include "geometry/geometry_classes.h"

#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/edit_feedback.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/geometry_settings.h"
#include "geometry/segments.h"
#include "geometry/shape_collection.h"
#include "geometry/spatial_reference.h"
#include "ole/platform_factory.h"
#include "wendle/wendle_classes.h"

namespace geometry {

// Creation functions, defined beside their classes: a new object with one reference, null when
// memory runs out.
IUnknown* MakePointGeometry();
IUnknown* MakeMultipointGeometry();
IUnknown* MakeLineGeometry();
IUnknown* MakePolygonGeometry();
IUnknown* MakeExternalSingletonClass();
IUnknown* MakeImportedShapeClass();
IUnknown* MakeRingGeometry();
IUnknown* MakeImportedGeometryHelper();
IUnknown* MakeGeometrySettings();
IUnknown* MakeEnvelopeGeometry();
IUnknown* MakeSpatialReference();
IUnknown* MakeShapeCollection();
IUnknown* MakeFeatureGeometryPair();
IUnknown* MakeGeometryEditHelper();
IUnknown* MakeShapeMoveItem();
IUnknown* MakeEditedFeatureSet();

}  // namespace geometry

// The work lies in constructing the static array, which is not read afterwards. The language runs
// that initialisation once, and threads that call meanwhile wait for it to finish.
void RegisterGeometryClasses() {
  // Stands outside the static's once-only guard, so it runs on every call and must bear
  // repetition. Coming first, it puts the core classes in the table before the geometry ones.
  RegisterWendleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factories[] = {
      {CLSID_PointGeometry, geometry::MakePointGeometry},
      {CLSID_MultipointGeometry, geometry::MakeMultipointGeometry},
      {CLSID_LineGeometry, geometry::MakeLineGeometry},
      {CLSID_PolygonGeometry, geometry::MakePolygonGeometry},
      {CLSID_EnvelopeGeometry, geometry::MakeEnvelopeGeometry},
      {CLSID_ExternalSingletonClass, geometry::MakeExternalSingletonClass},
      {CLSID_SpatialReference, geometry::MakeSpatialReference},
      {CLSID_ImportedShapeClass, geometry::MakeImportedShapeClass},
      {CLSID_RingGeometry, geometry::MakeRingGeometry},
      {CLSID_ImportedGeometryHelper, geometry::MakeImportedGeometryHelper},
      {CLSID_GeometrySettings, geometry::MakeGeometrySettings},
      {CLSID_ShapeCollection, geometry::MakeShapeCollection},
      {CLSID_FeatureGeometryPair, geometry::MakeFeatureGeometryPair},
      {CLSID_GeometryEditHelper, geometry::MakeGeometryEditHelper},
      {CLSID_ShapeMoveItem, geometry::MakeShapeMoveItem},
      {CLSID_EditedFeatureSet, geometry::MakeEditedFeatureSet},
  };
}
