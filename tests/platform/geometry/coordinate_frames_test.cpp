// The coordinate frames of a spatial reference: which frame each kind of system answers, the names
// in their underscored form, EPSG codes, units, datum and spheroid, and the projection parameters
// (present or failing) for a table of projections.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "geometry/coordinate_frames.h"
#include "geometry_fixture.h"

namespace coordinate_frames_test {

using namespace geometry_test;

// Makes spatial references from EPSG codes and PROJ strings, asks them for their projected,
// geographic or undefined frame, and compares the names, codes and numbers answered with known
// values. From a projected frame the path leads through its geographic base to the datum and then
// the spheroid, each handed out as a counted reference. NameOf turns an object's name into a
// string, and PartName fetches a part through a member pointer and passes it to NameOf. A
// projection parameter that does not apply is answered by a failure code, not by zero.
template <class Object>
std::u16string NameOf(Object* object) {
  BSTR text = nullptr;
  EXPECT_EQ(object->Name(&text), S_OK);
  // SysStringLen answers 0 for a null BSTR, so a null name becomes an empty string and the
  // constructor is never given a null pointer.
  std::u16string name(text ? text : u"", SysStringLen(text));
  // The caller owns a BSTR it receives as an output, so it is freed here, after the text has been
  // copied.
  SysFreeString(text);
  return name;
}

// The name of a part object an operation hands out.
template <class Frame, class Part>
std::u16string PartName(Frame* frame, HRESULT (Frame::*get)(Part**)) {
  Part* part = nullptr;
  EXPECT_EQ((frame->*get)(&part), S_OK);
  // Keeps the part alive until NameOf has copied its name, then gives the reference back on
  // return. If the part stays null, the name comes back empty and the failed status above tells
  // why.
  ole::HeldRef<Part> held(part);
  return part ? NameOf(part) : u"";
}

TEST(CoordinateFrames, EachKindAnswersItsOwnFrame) {
  struct Case {
    const char16_t* definition;
    // At most one flag is set in a row and the geocentric row sets none, so each interface is
    // asked for by itself instead of being inferred from the others.
    bool projected, geographic, undefined;
  } cases[] = {
      {u"EPSG:32617", true, false, false},
      {u"EPSG:4326", false, true, false},
      {u"EPSG:4979", false, true, false},  // geographic 3D
      {u"", false, false, true},
      {u"EPSG:4978", false, false, false},  // geocentric: neither
      {u"EPSG:5498", false, true, false},   // compound: its horizontal part
  };
  for (const Case& c : cases) {
    // Narrows each UTF-16 unit to a char for the trace text, which works because the definitions
    // are plain ASCII.
    SCOPED_TRACE(std::string(c.definition, c.definition + std::char_traits<char16_t>::length(c.definition)));
    auto reference = MakeReference(c.definition);
    EXPECT_EQ(As<IProjectedFrame>(reference.get()) != nullptr, c.projected);
    EXPECT_EQ(As<IGeographicFrame>(reference.get()) != nullptr, c.geographic);
    EXPECT_EQ(As<IUndefinedFrame>(reference.get()) != nullptr, c.undefined);
  }
  // A new definition changes the answer.
  auto reference = MakeReference(u"EPSG:4326");
  BSTR text = SysAllocString(u"EPSG:32717");
  EXPECT_EQ(reference->SetDefinition(text), S_OK);
  SysFreeString(text);
  // The same object has now lost one frame and gained another, so code that holds a reference must
  // ask again after SetDefinition.
  EXPECT_EQ(As<IGeographicFrame>(reference.get()), nullptr);
  EXPECT_NE(As<IProjectedFrame>(reference.get()), nullptr);
  // The temporary reference and frame both live until the end of the full expression, which covers
  // the NameOf call.
  EXPECT_EQ(NameOf(As<IUndefinedFrame>(MakeReference(u"").get()).get()), u"Unknown");
}

TEST(CoordinateFrames, ProjectedSystemNamesUnitsAndGeodeticModel) {
  // The reference itself is dropped at the end of this statement; only the frame is kept for the
  // rest of the test.
  auto frame = As<IProjectedFrame>(MakeReference(u"EPSG:26729").get());  // NAD27 / Alabama East, US feet
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(NameOf(frame.get()), u"NAD27 / Alabama East");
  LONG code = 0;
  EXPECT_EQ(frame->FactoryCode(&code), S_OK);
  EXPECT_EQ(code, 26729);
  EXPECT_EQ(PartName(frame.get(), &IProjectedFrame::Projection), u"Transverse_Mercator");
  EXPECT_EQ(PartName(frame.get(), &IProjectedFrame::LinearUnit), u"Foot_US");

  IGeographicFrame* raw = nullptr;
  ASSERT_EQ(frame->GeographicBase(&raw), S_OK);
  // ASSERT returns from the test on failure, so each pointer is wrapped as soon as it is filled;
  // otherwise a later failure would leak it.
  ole::HeldRef<IGeographicFrame> base(raw);
  EXPECT_EQ(NameOf(base.get()), u"NAD27");
  EXPECT_EQ(base->FactoryCode(&code), S_OK);
  // The variable still held 26729 before this call, so a base that wrote nothing would show up
  // here.
  EXPECT_EQ(code, 4267);
  EXPECT_EQ(PartName(base.get(), &IGeographicFrame::AngularUnit), u"Degree");
  IFrameDatum* datum = nullptr;
  ASSERT_EQ(base->Datum(&datum), S_OK);
  ole::HeldRef<IFrameDatum> heldDatum(datum);
  EXPECT_EQ(NameOf(datum), u"D_North_American_1927");
  IFrameSpheroid* spheroid = nullptr;
  ASSERT_EQ(datum->Spheroid(&spheroid), S_OK);
  ole::HeldRef<IFrameSpheroid> heldSpheroid(spheroid);
  EXPECT_EQ(NameOf(spheroid), u"Clarke_1866");
  double axis = 0, flattening = 0;
  EXPECT_EQ(spheroid->SemiMajorAxis(&axis), S_OK);
  // The axis is in metres although the projected system itself measures in US feet.
  EXPECT_DOUBLE_EQ(axis, 6378206.4);
  EXPECT_EQ(spheroid->Flattening(&flattening), S_OK);
  // Flattening is a small ratio, about 0.00339; its inverse is the form in which spheroids are
  // usually given.
  EXPECT_NEAR(1 / flattening, 294.9786982, 1e-6);

  // False easting in the system's own unit (US survey feet), angles in degrees.
  double value = 0;
  EXPECT_EQ(frame->FalseEasting(&value), S_OK);
  // An answer converted to metres would be about 152400.3 and fail here.
  EXPECT_NEAR(value, 500000, 1e-6);
  EXPECT_EQ(frame->CentralMeridian(VARIANT_FALSE, &value), S_OK);
  // 85 degrees 50 minutes west, written to seven decimals, hence the 1e-6 tolerance.
  EXPECT_NEAR(value, -85.8333333, 1e-6);
}

TEST(CoordinateFrames, GeographicSystemsAndTheirNames) {
  struct Case {
    const char16_t* definition;
    // A null datum or spheroid name means that the name is not checked for that row.
    const char16_t* datum;
    const char16_t* spheroid;
    LONG code;
    double inverseFlattening;  // 0 for a sphere
  } cases[] = {
      {u"EPSG:4269", u"D_North_American_1983", u"GRS_1980", 4269, 298.257222101},
      {u"EPSG:4326", u"D_WGS_1984", u"WGS_1984", 4326, 298.257223563},
      {u"+proj=longlat +R=6371000 +type=crs", nullptr, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    auto frame = As<IGeographicFrame>(MakeReference(c.definition).get());
    ASSERT_NE(frame, nullptr);
    // Starts at a value no row expects, so the 0 of the definition without a code has to be
    // written by the call.
    LONG code = -1;
    EXPECT_EQ(frame->FactoryCode(&code), S_OK);
    EXPECT_EQ(code, c.code);
    IFrameDatum* datum = nullptr;
    ASSERT_EQ(frame->Datum(&datum), S_OK);
    ole::HeldRef<IFrameDatum> heldDatum(datum);
    if (c.datum) {
      EXPECT_EQ(NameOf(datum), c.datum);
    }
    IFrameSpheroid* spheroid = nullptr;
    ASSERT_EQ(datum->Spheroid(&spheroid), S_OK);
    ole::HeldRef<IFrameSpheroid> heldSpheroid(spheroid);
    if (c.spheroid) {
      EXPECT_EQ(NameOf(spheroid), c.spheroid);
    }
    double flattening = -1;
    EXPECT_EQ(spheroid->Flattening(&flattening), S_OK);
    // A sphere has flattening exactly 0, which cannot be inverted, so it is compared directly.
    if (c.inverseFlattening == 0) {
      EXPECT_EQ(flattening, 0.0);
    } else {
      // The tolerance has to stay this tight to tell GRS 1980 from WGS 1984, whose inverse
      // flattenings differ by only about 1.5e-6.
      EXPECT_NEAR(1 / flattening, c.inverseFlattening, 1e-9);
    }
  }
}

using Getter = HRESULT (IProjectedFrame::*)(double*);

// One projection and what each parameter getter must answer. An empty optional means that the
// getter must fail, which differs from 0.0: Cassini has an origin latitude of 0, while Eckert IV
// has none.
struct ParameterCase {
  const char16_t* definition;
  const char16_t* projection;
  std::optional<double> standardParallel1, scaleFactor, originLatitude1, longitudeOfCenter, azimuth, point1Latitude;
};

TEST(CoordinateFrames, ProjectionNamesAndParametersByProjection) {
  const ParameterCase cases[] = {
      {u"EPSG:32717", u"Transverse_Mercator", {}, 0.9996, 0.0, {}, {}, {}},
      {u"EPSG:2263", u"Lambert_Conformal_Conic", 41.0333333, {}, 40.1666667, {}, {}, {}},
      {u"+proj=aea +lat_1=29.5 +lat_2=45.5 +type=crs", u"Albers", 29.5, {}, 0.0, {}, {}, {}},
      {u"+proj=eqc +lat_ts=30 +type=crs", u"Equidistant_Cylindrical", 30.0, {}, 0.0, {}, {}, {}},
      {u"+proj=merc +type=crs", u"Mercator", {}, 1.0, 0.0, {}, {}, {}},
      {u"+proj=eck4 +type=crs", u"Eckert_IV", {}, {}, {}, {}, {}, {}},
      {u"+proj=vandg +type=crs", u"Van_der_Grinten_I", {}, {}, {}, {}, {}, {}},
      {u"+proj=cass +type=crs", u"Cassini", {}, {}, 0.0, {}, {}, {}},
      {u"+proj=sterea +lat_0=40 +type=crs", u"Double_Stereographic", {}, 1.0, 40.0, {}, {}, {}},
      {u"+proj=omerc +lat_0=4 +lonc=115 +alpha=53 +k=0.99 +type=crs", u"Hotine_Oblique_Mercator_Azimuth_Center", {},
       0.99, {}, 115.0, 53.0, {}},
      {u"+proj=tpeqd +lat_1=1 +lon_1=2 +lat_2=3 +lon_2=4 +type=crs", u"Two_Point_Equidistant", {}, {}, {}, {}, {},
       1.0},
      {u"+proj=poly +type=crs", u"Polyconic", {}, {}, 0.0, {}, {}, {}},
  };
  // Pairs each getter with the field holding its expected answer, so every row is checked against
  // all six. A new parameter needs both a field in ParameterCase and an entry here, or it goes
  // unchecked.
  const std::pair<Getter, std::optional<double> ParameterCase::*> getters[] = {
      {&IProjectedFrame::StandardParallel1, &ParameterCase::standardParallel1},
      {&IProjectedFrame::ScaleFactor, &ParameterCase::scaleFactor},
      {&IProjectedFrame::OriginLatitude1, &ParameterCase::originLatitude1},
      {&IProjectedFrame::LongitudeOfCenter, &ParameterCase::longitudeOfCenter},
      {&IProjectedFrame::Azimuth, &ParameterCase::azimuth},
      {&IProjectedFrame::Point1Latitude, &ParameterCase::point1Latitude},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(std::string(c.definition, c.definition + std::char_traits<char16_t>::length(c.definition)));
    auto frame = As<IProjectedFrame>(MakeReference(c.definition).get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PartName(frame.get(), &IProjectedFrame::Projection), c.projection);
    for (const auto& [getter, expected] : getters) {
      // A marker no row expects: it exposes a getter that succeeds without writing as well as one
      // that writes and then fails.
      double value = -12345;
      HRESULT hr = (frame.get()->*getter)(&value);
      if ((c.*expected).has_value()) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_NEAR(value, *(c.*expected), 1e-6);
      } else {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(value, -12345);  // untouched
      }
    }
  }
}

TEST(CoordinateFrames, CentralMeridianFlagSelectsTheNaturalOriginOnly) {
  auto conic = As<IProjectedFrame>(MakeReference(u"EPSG:2263").get());  // longitude of the false origin
  double value = 0;
  EXPECT_EQ(conic->CentralMeridian(VARIANT_FALSE, &value), S_OK);
  EXPECT_NEAR(value, -74, 1e-9);
  // With the flag set, only a natural origin counts. This conic is defined by a false origin, so
  // the longitude of -74 answered above is withheld and the call fails.
  EXPECT_EQ(conic->CentralMeridian(VARIANT_TRUE, &value), E_FAIL);
  EXPECT_EQ(conic->CentralMeridian(VARIANT_FALSE, nullptr), E_POINTER);
}

}  // namespace coordinate_frames_test
