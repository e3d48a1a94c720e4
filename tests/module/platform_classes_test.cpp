// The classes of the platform stand-ins that the library builds on are creatable by class ID in a
// program that links libkestrum alone and references no symbol of the stand-ins itself: libkestrum's
// module entry registers them, whatever the build type.
#include <gtest/gtest.h>

#include "com/module.h"
#include "geometry/envelope.h"
#include "geometry/affine_transformation.h"
#include "geometry/geometry.h"
#include "geometry/geometry_settings.h"
#include "geometry/segments.h"
#include "geometry/shape_collection.h"
#include "geometry/spatial_reference.h"
#include "logicalnet/logical_network.h"
#include "ole/categories.h"
#include "ole/error_records.h"
#include "ole/global_interface_table.h"
#include "ole/object_creation.h"
#include "statistics/statistics.h"
#include "wendle/file_byte_stream.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"

namespace {

TEST(PlatformClassesTest, EveryClassOfTheStandInsIsCreatableByClassId) {
  const struct {
    const char* name;
    const CLSID& clsid;
  } classes[] = {
      {"PointGeometry", CLSID_PointGeometry},
      {"MultipointGeometry", CLSID_MultipointGeometry},
      {"LineGeometry", CLSID_LineGeometry},
      {"PolygonGeometry", CLSID_PolygonGeometry},
      {"EnvelopeGeometry", CLSID_EnvelopeGeometry},
      {"SpatialReference", CLSID_SpatialReference},
      {"ImportedShapeClass", CLSID_ImportedShapeClass},
      {"RingGeometry", CLSID_RingGeometry},
      {"ImportedGeometryHelper", CLSID_ImportedGeometryHelper},
      {"GeometrySettings", CLSID_GeometrySettings},
      {"ShapeCollection", CLSID_ShapeCollection},
      {"StatisticsResults", CLSID_StatisticsResults},
      {"LogicalNetworkWorkspace", CLSID_LogicalNetworkWorkspace},
      {"FileByteStream", CLSID_FileByteStream},
      {"MemoryBlobStream", CLSID_MemoryBlobStream},
      {"ObjectSet", CLSID_ObjectSet},
      {"UID", CLSID_UID},
      {"ObjectCopierClass", CLSID_ObjectCopierClass},
      {"ClassIdentifierObject", CLSID_ClassIdentifierObject},
      {"EXTENDEDERRORINFO", CLSID_EXTENDEDERRORINFO},
      {"GeoDatabaseErrorLookup", CLSID_GeoDatabaseErrorLookup},
      {"StdComponentCategoriesMgr", CLSID_StdComponentCategoriesMgr},
      {"StdGlobalInterfaceTable", CLSID_StdGlobalInterfaceTable},
  };
  // The program's one reference to libkestrum, as any user of the library has one.
  ASSERT_NE(ModuleInstance(), nullptr) << "libkestrum is loaded and attached";
  for (const auto& c : classes) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK)
        << c.name;
    if (object) object->Release();
  }
}

}  // namespace
