#include "geometry/geometry_classes.h"

#include <gtest/gtest.h>

#include "geometry_fixture.h"
#include "ole/categories.h"
#include "wendle/memory_blob_stream.h"

// The tests of this program create the geometry classes by class ID: the class table receives them
// before any test runs, as in every module that creates them.
[[maybe_unused]] static const bool registered = (RegisterGeometryClasses(), true);

namespace {

// Registering again, as every module that builds on the geometry library does, keeps the factories
// already in the class table, down to those of the stand-ins it builds on.
TEST(GeometryClassesTest, RegisteringAgainKeepsEveryFactory) {
  const CLSID* classes[] = {&CLSID_PointGeometry, &CLSID_MultipointGeometry, &CLSID_LineGeometry,
                            &CLSID_PolygonGeometry, &CLSID_EnvelopeGeometry, &CLSID_SpatialReference,
                            &CLSID_MemoryBlobStream, &CLSID_StdComponentCategoriesMgr};
  auto factoryOf = [](REFCLSID clsid) {
    IClassFactory* raw = nullptr;
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&raw)),
              S_OK);
    return ole::HeldRef<IClassFactory>(raw);
  };
  std::vector<ole::HeldRef<IClassFactory>> before;
  for (const CLSID* clsid : classes) before.push_back(factoryOf(*clsid));
  RegisterGeometryClasses();
  for (size_t i = 0; i < std::size(classes); ++i) {
    EXPECT_EQ(factoryOf(*classes[i]).get(), before[i].get()) << i;
  }
}

}  // namespace
