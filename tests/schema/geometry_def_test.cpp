/*
 * Tests the geometry definition object through its COM interfaces: its empty state, its checks on
 * counts and grid indexes, and how it is duplicated, compared and copied into. Each test makes its
 * own definitions through the class table, so no state passes between tests. Spatial references
 * are shared by copies and compared by identity, while a field's duplicate gets a definition of
 * its own. The grid count has to be set before the sizes, since setting it drops them.
 */
#include "schema/geometry_def.h"

#include <gtest/gtest.h>

#include "schema/field_test_support.h"

namespace {

using namespace field_test;

// A spatial reference stand-in: only its identity matters to a geometry definition.
class TestSpatialReference final : public ComObject<ISpatialReference> {
 public:
  TestSpatialReference() : ComObjectOn(nullptr) {}
  // Every method answers E_NOTIMPL, so the equal and unequal results below can't come from
  // comparing what the references contain.
  HRESULT Definition(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetDefinition(BSTR) override { return E_NOTIMPL; }
  HRESULT IsDefined(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT IsSameSystem(ISpatialReference*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT XYTolerance(double*) override { return E_NOTIMPL; }
  HRESULT SetXYTolerance(double) override { return E_NOTIMPL; }
};

// Each call makes a distinct object, which gives the tests references that differ in identity
// alone.
InterfacePtr<ISpatialReference> NewReference() {
  InterfacePtr<ISpatialReference> reference;
  reference.Attach(new TestSpatialReference());
  return reference;
}

// No test expects -99, so a getter that answers S_OK without writing is noticed.
LONG Number(IGeometryDefinition* definition, HRESULT (IGeometryDefinition::*getter)(LONG*)) {
  LONG value = -99;
  EXPECT_EQ((definition->*getter)(&value), S_OK);
  return value;
}

// The index must be within the grid count, because S_OK is expected; tests of bad indexes call
// GridSize directly.
double Size(IGeometryDefinition* definition, LONG index) {
  double size = -1;
  EXPECT_EQ(definition->GridSize(index, &size), S_OK);
  return size;
}

TEST(GeometryDefTest, NewDefinitionIsEmpty) {
  auto definition = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::CountHint), 0);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::GridCount), 0);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::GeometryType), 0);
  // Starts at 5, so the 0 checked after HasZ must have been written by it.
  VARIANT_BOOL flag = 5;
  EXPECT_EQ(definition->HasZ(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(definition->HasM(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  // A marker address that is never dereferenced. It is held in a raw pointer because a smart
  // pointer would try to release it.
  ISpatialReference* reference = reinterpret_cast<ISpatialReference*>(8);
  EXPECT_EQ(definition->SpatialReference(&reference), E_POINTER) << "none set";
  EXPECT_EQ(reference, reinterpret_cast<ISpatialReference*>(8)) << "left untouched";
  double size = 0;
  // With a grid count of 0 even index 0 is out of range.
  EXPECT_EQ(definition->GridSize(0, &size), E_INVALIDARG);
}

// Negative counts are accepted and stored as 0, whereas bad indexes are refused: with a count of
// 3, indexes 0 to 2 are valid and 3 and -1 give E_INVALIDARG.
TEST(GeometryDefTest, CountsAndGridIndexesAreChecked) {
  auto definition = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  EXPECT_EQ(definition->SetCountHint(-5), S_OK);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::CountHint), 0);
  EXPECT_EQ(definition->SetCountHint(7), S_OK);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::CountHint), 7);
  EXPECT_EQ(definition->SetGridCount(-1), S_OK);
  EXPECT_EQ(Number(definition.Get(), &IGeometryDefinition::GridCount), 0);

  ASSERT_EQ(definition->SetGridCount(3), S_OK);
  EXPECT_EQ(definition->SetGridSize(3, 1.0), E_INVALIDARG);
  EXPECT_EQ(definition->SetGridSize(-1, 1.0), E_INVALIDARG);
  EXPECT_EQ(definition->SetGridSize(2, 250.0), S_OK);
  EXPECT_EQ(Size(definition.Get(), 2), 250.0);
  EXPECT_EQ(Size(definition.Get(), 0), 0.0) << "a size not yet given";
  // The count is the same 3 as before, yet size 2 goes from 250.0 back to 0.0.
  ASSERT_EQ(definition->SetGridCount(3), S_OK);
  EXPECT_EQ(Size(definition.Get(), 2), 0.0) << "setting the count again drops the sizes";
}

TEST(GeometryDefTest, CopiesShareTheSpatialReferenceAndKeepFlagsAsStored) {
  auto reference = NewReference();
  auto definition = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  // VARIANT_TRUE is -1, so storing 1 shows whether the flag is kept as given or normalised.
  ASSERT_EQ(definition->SetHasZ(1), S_OK);
  ASSERT_EQ(definition->SetGeometryType(4), S_OK);
  ASSERT_EQ(definition->SetSpatialReference(reference.Get()), S_OK);
  ASSERT_EQ(definition->SetGridCount(2), S_OK);
  ASSERT_EQ(definition->SetGridSize(0, 10.0), S_OK);
  ASSERT_EQ(definition->SetGridSize(1, 30.0), S_OK);

  auto copy = Duplicate<IGeometryDefinitionEdit>(definition);
  ASSERT_TRUE(copy);
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(copy->HasZ(&flag), S_OK);
  EXPECT_EQ(flag, 1) << "1 stays 1";
  EXPECT_EQ(Number(copy.Get(), &IGeometryDefinition::GeometryType), 4);
  EXPECT_EQ(Size(copy.Get(), 1), 30.0);
  InterfacePtr<ISpatialReference> shared;
  EXPECT_EQ(copy->SpatialReference(shared.Reset()), S_OK);
  EXPECT_EQ(shared.Get(), reference.Get());
  EXPECT_EQ(ContentEquals(definition, copy), 1);

  // Differing only in the spatial reference object: not equal.
  ASSERT_EQ(copy->SetSpatialReference(NewReference().Get()), S_OK);
  EXPECT_EQ(ContentEquals(definition, copy), 0);
  // A missing reference on one side only also makes the two unequal.
  ASSERT_EQ(copy->SetSpatialReference(nullptr), S_OK);
  EXPECT_EQ(ContentEquals(definition, copy), 0);
  // The shared reference is put back first, so that 10.5 against 10.0 is the only difference left.
  ASSERT_EQ(copy->SetSpatialReference(reference.Get()), S_OK);
  ASSERT_EQ(copy->SetGridSize(0, 10.5), S_OK);
  EXPECT_EQ(ContentEquals(definition, copy), 0);
}

// CopyFrom merges in part: an empty grid and a zero count hint in the source leave the target's
// values alone, but the geometry type and the spatial reference are overwritten, even by null.
TEST(GeometryDefTest, CopyFromWithoutAGridKeepsTheTargetGrid) {
  auto target = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  ASSERT_EQ(target->SetGridCount(1), S_OK);
  ASSERT_EQ(target->SetGridSize(0, 99.0), S_OK);
  ASSERT_EQ(target->SetCountHint(4), S_OK);
  ASSERT_EQ(target->SetSpatialReference(NewReference().Get()), S_OK);
  auto source = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  ASSERT_EQ(source->SetGeometryType(3), S_OK);

  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(target);
  EXPECT_EQ(duplicable->CopyFrom(source.Get()), S_OK);
  EXPECT_EQ(Size(target.Get(), 0), 99.0);
  EXPECT_EQ(Number(target.Get(), &IGeometryDefinition::CountHint), 4) << "a count hint of 0 is not copied";
  EXPECT_EQ(Number(target.Get(), &IGeometryDefinition::GeometryType), 3);
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(target->SpatialReference(reference.Reset()), E_POINTER) << "the source's missing reference is copied";

  // Copied onto itself nothing is lost (the grid would otherwise be dropped before it is read).
  EXPECT_EQ(duplicable->CopyFrom(target.Get()), S_OK);
  EXPECT_EQ(Size(target.Get(), 0), 99.0);
  // A field list is no geometry definition, so it is refused as a source.
  EXPECT_EQ(duplicable->CopyFrom(Create<IFieldList>(CLSID_Fields).Get()), E_FAIL);
}

TEST(GeometryDefTest, AGeometryFieldDuplicatesItsDefinition) {
  auto definition = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  ASSERT_EQ(definition->SetGeometryType(1), S_OK);
  auto field = NewField(u"SHAPE", kFieldTypeGeometry);
  ASSERT_EQ(field->SetGeometryDefinition(definition.Get()), S_OK);
  auto copy = Duplicate<IFieldDefinition>(field);
  InterfacePtr<IGeometryDefinition> copied;
  ASSERT_EQ(copy->GeometryDefinition(copied.Reset()), S_OK);
  ASSERT_TRUE(copied);
  // The cast brings both pointers to the same interface, so the comparison is between objects: the
  // duplicate must not share the original's definition.
  EXPECT_NE(copied.Get(), static_cast<IGeometryDefinition*>(definition.Get()));
  EXPECT_EQ(ContentEquals(definition, copied), 1);
  EXPECT_EQ(ContentEquals(copy, field), 1);
  // The field holds this very object, so the change from 1 to 2 shows through it, while the
  // duplicate's definition stays at 1.
  ASSERT_EQ(definition->SetGeometryType(2), S_OK);
  EXPECT_EQ(ContentEquals(copy, field), 0) << "the definitions are compared";
}

}  // namespace
