// The FGDC spatial-reference section written from real spatial references: geographic systems with
// and without precision, spheres, UTM zones north and south, State Plane zones with and without a
// zone number, map projections from the projection table and outside it, elevations, the removal of
// the other kind of horizontal system, marks that protect user edits, and the values that hold no
// geographic or projected system.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "geometry/spatial_reference.h"
#include "metadata/fgdc_builders.h"
#include "metadata_fixture.h"
#include "wendle/variant.h"

namespace fgdc_spatial_reference_test {

struct ReferenceSpec {
  const char* definition;
  double xyUnits = 0;  // 0: no XY precision
  double zUnits = 0;   // 0: no Z precision
};

InterfacePtr<ISpatialReference> MakeSpatialReference(const ReferenceSpec& spec) {
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(S_OK, reference.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER));
  EXPECT_EQ(S_OK, reference->SetDefinition(MetaText(spec.definition)));
  InterfacePtr<ISpatialReferencePrecision> precision;
  precision.QueryFrom(reference);
  if (spec.xyUnits > 0) {
    EXPECT_EQ(S_OK, precision->SetXYOriginAndUnits(-180, -90, spec.xyUnits));
  }
  if (spec.zUnits > 0) {
    EXPECT_EQ(S_OK, precision->SetZOriginAndUnits(0, spec.zUnits));
  }
  return reference;
}

class FgdcSpatialReferenceTest : public MetadataDocumentTest {
 protected:
  void SetUp() override {
    MetadataDocumentTest::SetUp();
    ASSERT_EQ(S_OK, Load("<metadata/>"));
  }

  HRESULT Sync(const ReferenceSpec& spec) {
    Variant value(static_cast<IUnknown*>(MakeSpatialReference(spec).Get()));
    return fgdc::SyncSpatialReference(elements_.Get(), value);
  }
};

using Texts = std::vector<std::pair<std::string, std::string>>;

struct SpatialReferenceCase {
  ReferenceSpec spec;
  Texts written;                // path after "spref/" and its text
  std::vector<std::string> absent;  // paths after "spref/" that select nothing
};

const std::string kUtm = "horizsys/planar/gridsys/utm/transmer/";
const std::string kSpcs = "horizsys/planar/gridsys/spcs/transmer/";
const std::string kMapproj = "horizsys/planar/mapproj/";

const SpatialReferenceCase kCases[] = {
    {{"EPSG:4326", 1e6},
     {{"horizsys/cordsysn/geogcsn", "WGS 84"},
      {"horizsys/geograph/geogunit", "Decimal degrees"},
      {"horizsys/geograph/latres", "0.000001"},
      {"horizsys/geograph/longres", "0.000001"},
      {"horizsys/geodetic/horizdn", "D_WGS_1984"},
      {"horizsys/geodetic/ellips", "WGS_1984"},
      {"horizsys/geodetic/semiaxis", "6378137.000000"},
      {"horizsys/geodetic/denflat", "298.257224"}},
     {"horizsys/cordsysn/projcsn", "horizsys/planar", "vertdef"}},
    {{"EPSG:4269", 1e9},
     {{"horizsys/geograph/latres", "0.000000"},
      {"horizsys/geodetic/horizdn", "North American Datum of 1983"},
      {"horizsys/geodetic/ellips", "Geodetic Reference System 80"},
      {"horizsys/geodetic/denflat", "298.257222"}},
     {}},
    {{"+proj=longlat +R=6371000 +type=crs"},
     {{"horizsys/geodetic/denflat", "infinity"}, {"horizsys/geodetic/semiaxis", "6371000.000000"}},
     {"horizsys/geograph/latres", "horizsys/geograph/longres"}},
    {{"EPSG:32717", 1000},
     {{"horizsys/cordsysn/geogcsn", "WGS 84"},
      {"horizsys/cordsysn/projcsn", "WGS 84 / UTM zone 17S"},
      {"horizsys/planar/gridsys/gridsysn", "Universal Transverse Mercator"},
      {"horizsys/planar/gridsys/utm/utmzone", "-17"},
      {kUtm + "sfctrmer", "0.999600"},
      {kUtm + "longcm", "-81.000000"},
      {kUtm + "latprjo", "0.000000"},
      {kUtm + "feast", "500000.000000"},
      {kUtm + "fnorth", "10000000.000000"},
      {"horizsys/planar/planci/plance", "coordinate pair"},
      {"horizsys/planar/planci/plandu", "meters"},
      {"horizsys/planar/planci/coordrep/absres", "0.001000"},
      {"horizsys/planar/planci/coordrep/ordres", "0.001000"}},
     {"horizsys/planar/mapproj", "horizsys/geograph", "horizsys/planar/gridsys/spcs"}},
    {{"EPSG:32617"}, {{"horizsys/planar/gridsys/utm/utmzone", "17"}, {kUtm + "fnorth", "0.000000"}}, {}},
    {{"EPSG:26729"},
     {{"horizsys/planar/gridsys/gridsysn", "State Plane Coordinate System 1927"},
      {"horizsys/planar/gridsys/spcs/spcszone", "101"},
      {kSpcs + "sfctrmer", "0.999960"},
      {kSpcs + "feast", "500000.000000"},
      {"horizsys/planar/planci/plandu", "survey feet"},
      {"horizsys/geodetic/horizdn", "North American Datum of 1927"},
      {"horizsys/geodetic/ellips", "Clarke 1866"}},
     {"horizsys/planar/gridsys/utm", "horizsys/planar/mapproj", "horizsys/planar/planci/coordrep"}},
    // A State Plane 1983 code without a zone: the grid-system name and no zone element. The unit
    // "meter" is not in the name table and is written as it is.
    {{"PROJCRS[\"x\",BASEGEOGCRS[\"y\",DATUM[\"z\",ELLIPSOID[\"GRS 1980\",6378137,298.257222101]],"
      "UNIT[\"degree\",0.0174532925199433]],CONVERSION[\"c\",METHOD[\"Transverse Mercator\"],"
      "PARAMETER[\"Scale factor at natural origin\",0.9996]],CS[Cartesian,2],AXIS[\"e\",east],"
      "AXIS[\"n\",north],UNIT[\"meter\",1],ID[\"EPSG\",32160]]"},
     {{"horizsys/planar/gridsys/gridsysn", "State Plane Coordinate System 1983"},
      {kSpcs + "sfctrmer", "0.999600"},
      {"horizsys/planar/planci/plandu", "meter"}},
     {"horizsys/planar/gridsys/spcs/spcszone", kSpcs + "feast", "horizsys/planar/mapproj"}},
    // A conic projection with two standard parallels, whose code is no grid system.
    {{"EPSG:2263"},
     {{"horizsys/planar/mapproj/mapprojn", "Lambert Conformal Conic"},
      {kMapproj + "lambertc/stdparll[0]", "41.033333"},
      {kMapproj + "lambertc/stdparll[1]", "40.666667"},
      {kMapproj + "lambertc/longcm", "-74.000000"},
      {kMapproj + "lambertc/latprjo", "40.166667"},
      {kMapproj + "lambertc/feast", "984250.000000"}},
     {"horizsys/planar/gridsys"}},
    {{"+proj=eqc +type=crs"},
     {{"horizsys/planar/mapproj/mapprojn", "Equirectangular"},
      {kMapproj + "equirect/stdparll[0]", "0.000000"},
      {kMapproj + "equirect/longcm", "0.000000"}},
     {}},
    // A projection outside the table: its own name, "mapprojp", stdparll[0] as 0 without a value.
    {{"+proj=natearth +type=crs"},
     {{"horizsys/planar/mapproj/mapprojn", "Natural_Earth"},
      {kMapproj + "mapprojp/stdparll[0]", "0.000000"},
      {kMapproj + "mapprojp/longcm", "0.000000"},
      {kMapproj + "mapprojp/fnorth", "0.000000"}},
     {kMapproj + "mapprojp/stdparll[1]", kMapproj + "mapprojp/latprjo"}},
    {{"+proj=tpeqd +lat_1=1 +lon_1=2 +lat_2=3 +lon_2=4 +type=crs"},
     {{"horizsys/planar/mapproj/mapprojn", "Two Point Equidistant"},
      {kMapproj + "mapprojp/obqlpt/obqllat[0]", "1.000000"},
      {kMapproj + "mapprojp/obqlpt/obqllong[0]", "2.000000"},
      {kMapproj + "mapprojp/obqlpt/obqllat[1]", "3.000000"},
      {kMapproj + "mapprojp/obqlpt/obqllong[1]", "4.000000"}},
     {}},
    {{"+proj=omerc +lat_0=4 +lonc=115 +alpha=53 +k=0.99 +type=crs"},
     {{"horizsys/planar/mapproj/mapprojn", "Oblique Mercator"},
      {kMapproj + "obqmerc/sfctrlin", "0.990000"},
      {kMapproj + "obqmerc/obqlazim/azimangl", "53.000000"},
      {kMapproj + "obqmerc/obqlazim/azimptl", "115.000000"},
      {kMapproj + "obqmerc/latprjo", "4.000000"}},
     {}},
    {{"EPSG:4326", 0, 1000},
     {{"vertdef/altsys/altenc", "Explicit elevation coordinate included with horizontal coordinates"},
      {"vertdef/altsys/altres", "0.001000"}},
     {}},
};

TEST_F(FgdcSpatialReferenceTest, WritesEachKindOfSystem) {
  for (const SpatialReferenceCase& c : kCases) {
    SCOPED_TRACE(c.spec.definition);
    ASSERT_EQ(S_OK, Load("<metadata/>"));
    ASSERT_EQ(S_OK, Sync(c.spec));
    for (const auto& [path, text] : c.written) EXPECT_EQ(Get("spref/" + path), text) << path;
    for (const std::string& path : c.absent) EXPECT_EQ(Count("spref/" + path), 0) << path;
  }
}

TEST_F(FgdcSpatialReferenceTest, AGeographicSystemReplacesAProjectedOneAndKeepsWhatItDoesNotWrite) {
  ASSERT_EQ(S_OK, Sync({"EPSG:32717", 1000, 1000}));
  ASSERT_EQ(S_OK, Set("spref/horizsys/planar/planci/plandu", "edited by hand"));
  ASSERT_EQ(S_OK, Set("spref/horizsys/local/localdes", "a local system"));
  ASSERT_EQ(S_OK, Sync({"EPSG:4326", 1e6}));
  EXPECT_EQ(Count("spref/horizsys/cordsysn/projcsn"), 0);
  EXPECT_EQ(Count("spref/horizsys/planar"), 0);  // the edited element too
  EXPECT_EQ(Count("spref/horizsys/local"), 0);
  EXPECT_EQ(Get("spref/horizsys/geograph/latres"), "0.000001");
  // The vertical system is never removed.
  EXPECT_EQ(Get("spref/vertdef/altsys/altres"), "0.001000");

  // Without XY precision the resolutions already written stay.
  ASSERT_EQ(S_OK, Sync({"EPSG:4269"}));
  EXPECT_EQ(Get("spref/horizsys/geograph/latres"), "0.000001");
  EXPECT_EQ(Get("spref/horizsys/geodetic/horizdn"), "North American Datum of 1983");

  // And back: the geographic elements go, the planar ones return.
  ASSERT_EQ(S_OK, Sync({"EPSG:26729"}));
  EXPECT_EQ(Count("spref/horizsys/geograph"), 0);
  EXPECT_EQ(Get("spref/horizsys/planar/gridsys/spcs/spcszone"), "101");
}

TEST_F(FgdcSpatialReferenceTest, ElementsAUserEditedKeepTheirText) {
  ASSERT_EQ(S_OK, Set("spref/horizsys/cordsysn/geogcsn", "My own name"));  // no "Sync" mark
  ASSERT_EQ(S_OK, Sync({"EPSG:4326", 1e6}));
  EXPECT_EQ(Get("spref/horizsys/cordsysn/geogcsn"), "My own name");
  EXPECT_EQ(Get("spref/horizsys/geograph/geogunit"), "Decimal degrees");
  // A marked element is overwritten by the next pass.
  ASSERT_EQ(S_OK, Sync({"EPSG:4326", 1e3}));
  EXPECT_EQ(Get("spref/horizsys/geograph/latres"), "0.001000");
}

TEST_F(FgdcSpatialReferenceTest, ValuesWithoutAGeographicOrProjectedSystemWriteNothing) {
  ASSERT_EQ(S_OK, Set("spref/horizsys/cordsysn/geogcsn", "kept"));
  const std::string before = Xml();
  EXPECT_EQ(E_FAIL, Sync({"EPSG:4978", 1000}));  // geocentric
  EXPECT_EQ(E_FAIL, Sync({""}));                 // the unknown system
  Variant empty;
  EXPECT_EQ(E_FAIL, fgdc::SyncSpatialReference(elements_.Get(), empty));
  Variant notAReference(static_cast<IUnknown*>(elements_.Get()));
  EXPECT_EQ(E_FAIL, fgdc::SyncSpatialReference(elements_.Get(), notAReference));
  Variant text(u"EPSG:4326");  // text converts to no object
  EXPECT_EQ(E_FAIL, fgdc::SyncSpatialReference(elements_.Get(), text));
  EXPECT_EQ(Xml(), before);
}

}  // namespace fgdc_spatial_reference_test
