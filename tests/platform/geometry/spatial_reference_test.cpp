// SpatialReference: coordinate-system texts and their equality, the precision grid and its domain,
// the tolerance, copies, comparison and persistence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// The length is taken from the BSTR's prefix, and the text is freed here because the caller of
// Definition owns it.
std::u16string DefinitionOf(ISpatialReference* reference) {
  BSTR text = nullptr;
  EXPECT_EQ(reference->Definition(&text), S_OK);
  std::u16string result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

// The BSTR is freed as soon as the call returns, so a definition read back later shows that the
// reference holds a text of its own. The result is handed on unasserted, since some callers expect
// a refusal.
HRESULT SetDefinition(ISpatialReference* reference, const char16_t* definition) {
  BSTR text = SysAllocString(definition);
  HRESULT hr = reference->SetDefinition(text);
  SysFreeString(text);
  return hr;
}

// Both references are made new for each call, so no grid or tolerance set elsewhere can play a
// part. If the call fails, a test failure is recorded and the answer stays false.
bool SameSystem(const char16_t* a, const char16_t* b) {
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(MakeReference(a)->IsSameSystem(MakeReference(b).get(), &same), S_OK);
  return same == VARIANT_TRUE;
}

TEST(SpatialReference, DefinitionTexts) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  // The flag starts at the opposite of the expected answer, so a call that wrote nothing would be
  // caught.
  VARIANT_BOOL defined = VARIANT_TRUE;
  EXPECT_EQ(reference->IsDefined(&defined), S_OK);
  EXPECT_EQ(defined, VARIANT_FALSE);
  EXPECT_EQ(DefinitionOf(reference.get()), u"");

  EXPECT_EQ(SetDefinition(reference.get(), u"EPSG:4326"), S_OK);
  EXPECT_EQ(reference->IsDefined(&defined), S_OK);
  EXPECT_EQ(defined, VARIANT_TRUE);
  EXPECT_EQ(DefinitionOf(reference.get()), u"EPSG:4326");
  // Texts PROJ reads as no coordinate system are refused and change nothing.
  EXPECT_EQ(SetDefinition(reference.get(), u"no such system"), E_INVALIDARG);
  EXPECT_EQ(SetDefinition(reference.get(), u"+proj=merc"), E_INVALIDARG);  // an operation, not a system
  EXPECT_EQ(DefinitionOf(reference.get()), u"EPSG:4326");
  // A null text is not refused: it clears the definition, which then reads back as empty.
  EXPECT_EQ(reference->SetDefinition(nullptr), S_OK);
  EXPECT_EQ(DefinitionOf(reference.get()), u"");
}

TEST(SpatialReference, SameSystem) {
  EXPECT_TRUE(SameSystem(u"EPSG:4326", u"EPSG:4326"));
  EXPECT_TRUE(SameSystem(u"EPSG:4326", u"urn:ogc:def:crs:EPSG::4326"));
  EXPECT_TRUE(SameSystem(u"EPSG:4326", u"+proj=longlat +datum=WGS84 +no_defs +type=crs"));  // axis order aside
  EXPECT_FALSE(SameSystem(u"EPSG:4326", u"EPSG:3857"));
  // Two references without a definition count as the same system, while one without and one with
  // do not.
  EXPECT_TRUE(SameSystem(u"", u""));
  EXPECT_FALSE(SameSystem(u"", u"EPSG:4326"));
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(MakeReference(u"")->IsSameSystem(nullptr, &same), E_POINTER);
}

TEST(SpatialReference, PrecisionGridAndDomain) {
  auto reference = MakeReference(u"EPSG:3857");
  auto precision = As<ISpatialReferencePrecision>(reference.get());
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(precision->HasXYPrecision(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  // The nines are none of the expected defaults, so each output has to be written to pass.
  double x = 9, y = 9, units = 9;
  EXPECT_EQ(precision->XYOriginAndUnits(&x, &y, &units), S_OK);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(units, 1);  // the defaults until a grid is set

  ASSERT_EQ(precision->SetXYOriginAndUnits(-10000, -10000, 100000), S_OK);
  EXPECT_EQ(precision->HasXYPrecision(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(precision->PrecisionSetting(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  // The domain follows from the grid: it begins at the origin and its width is the number of grid
  // steps divided by the units per coordinate unit. With 100000 units a step is 0.00001 wide, and
  // x and y share the same width.
  ASSERT_EQ(precision->XYDomain(&xMin, &xMax, &yMin, &yMax), S_OK);
  EXPECT_EQ(xMin, -10000);
  EXPECT_DOUBLE_EQ(xMax, -10000 + kSpatialReferenceGridSteps / 100000);
  EXPECT_EQ(yMin, -10000);
  EXPECT_DOUBLE_EQ(yMax, xMax);

  // A domain from an extent starts at its lower left corner and covers its longer side.
  ASSERT_EQ(precision->SetXYDomainFromExtent(WKSEnvelope{100, 200, 300, 250}), S_OK);
  // The extent is 200 wide and 50 high. The longer side sets the width of both axes, so y runs
  // from 200 to 400 and not to 250.
  ASSERT_EQ(precision->XYDomain(&xMin, &xMax, &yMin, &yMax), S_OK);
  EXPECT_EQ(xMin, 100);
  EXPECT_DOUBLE_EQ(xMax, 300);
  EXPECT_EQ(yMin, 200);
  EXPECT_DOUBLE_EQ(yMax, 400);

  // Z keeps a grid apart from x and y, and setting it leaves M without one.
  ASSERT_EQ(precision->SetZOriginAndUnits(-100, 1000), S_OK);
  EXPECT_EQ(precision->ZOriginAndUnits(&x, &units), S_OK);
  EXPECT_EQ(x, -100);
  EXPECT_EQ(units, 1000);
  EXPECT_EQ(precision->HasMPrecision(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);

  // Refused values leave the grid as it was.
  EXPECT_EQ(precision->SetXYOriginAndUnits(0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(precision->SetMOriginAndUnits(std::nan(""), 1), E_INVALIDARG);
  // An extent whose maximum lies below its minimum is refused, and so is the next one, a single
  // point with no side to spread the grid over.
  EXPECT_EQ(precision->SetXYDomainFromExtent(WKSEnvelope{1, 1, 0, 0}), E_INVALIDARG);
  EXPECT_EQ(precision->SetXYDomainFromExtent(WKSEnvelope{1, 1, 1, 1}), E_INVALIDARG);
  EXPECT_EQ(precision->XYOriginAndUnits(&x, &y, nullptr), E_POINTER);
  EXPECT_EQ(precision->XYOriginAndUnits(&x, &y, &units), S_OK);
  // x last held -100 from the Z grid, so 100 shows that the origin taken from the extent outlived
  // the refusals.
  EXPECT_EQ(x, 100);

  double tolerance = 9;
  EXPECT_EQ(reference->XYTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0);
  EXPECT_EQ(reference->SetXYTolerance(0.001), S_OK);
  EXPECT_EQ(reference->SetXYTolerance(-1), E_INVALIDARG);
  // The refused -1 leaves the earlier 0.001 in force.
  EXPECT_EQ(reference->XYTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.001);
}

TEST(SpatialReference, CopiesComparesAndPersists) {
  auto reference = MakeReference(u"EPSG:4326");
  // XY and M get grids while Z is left unset, so that a Z grid can later be the one difference
  // between original and copy.
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference.get())->SetXYOriginAndUnits(-400, -400, 1e9), S_OK);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference.get())->SetMOriginAndUnits(0, 1000), S_OK);
  ASSERT_EQ(reference->SetXYTolerance(1e-8), S_OK);

  IUnknown* raw = nullptr;
  ASSERT_EQ(As<IDuplicable>(reference.get())->Duplicate(&raw), S_OK);
  ole::HeldRef<IUnknown> copy(raw);
  // COM gives an object one IUnknown pointer for its whole life, so comparing these pointers tells
  // whether there are two objects.
  EXPECT_NE(copy.get(), As<IUnknown>(reference.get()).get());
  EXPECT_TRUE(ContentEqual(reference.get(), copy.get()));

  // An equivalent definition compares equal; any precision value or the tolerance tells them apart.
  auto copyReference = As<ISpatialReference>(copy.get());
  BSTR urn = SysAllocString(u"urn:ogc:def:crs:EPSG::4326");
  ASSERT_EQ(copyReference->SetDefinition(urn), S_OK);
  SysFreeString(urn);
  EXPECT_TRUE(ContentEqual(reference.get(), copy.get()));
  ASSERT_EQ(copyReference->SetXYTolerance(2e-8), S_OK);
  EXPECT_FALSE(ContentEqual(reference.get(), copy.get()));
  // CopyFrom brings back the whole state, including the tolerance that had just been changed to
  // 2e-8.
  ASSERT_EQ(As<IDuplicable>(copy.get())->CopyFrom(reference.get()), S_OK);
  EXPECT_TRUE(ContentEqual(reference.get(), copy.get()));
  ASSERT_EQ(As<ISpatialReferencePrecision>(copy.get())->SetZOriginAndUnits(0, 1), S_OK);
  EXPECT_FALSE(ContentEqual(reference.get(), copy.get()));
  // A point is a valid object of another kind, and copying from it fails with E_FAIL, not
  // E_INVALIDARG.
  EXPECT_EQ(As<IDuplicable>(copy.get())->CopyFrom(MakePoint(0, 0).get()), E_FAIL);

  ole::HeldRef<IUnknown> loaded = RoundTrip(reference.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(ContentEqual(reference.get(), loaded.get()));
  // The text comes back as it was set, not merely as an equivalent definition.
  EXPECT_EQ(DefinitionOf(As<ISpatialReference>(loaded.get()).get()), u"EPSG:4326");
  ULARGE_INTEGER size{};
  EXPECT_EQ(As<IPersistStream>(reference.get())->GetSizeMax(&size), S_OK);
  // GetSizeMax has to be exact here, not just an upper bound: the bytes saved must be 20 more than
  // it reports.
  EXPECT_EQ(size.QuadPart + 20, SavedBytes(reference.get()).size());
}

}  // namespace
