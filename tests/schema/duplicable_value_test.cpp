// The common rules of IDuplicable, run over every class built on DuplicableValue
// (wendle/duplicable_value.h): the library's value objects and the geometry library's alike.
#include "wendle/duplicable_value.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "wendle/persistence.h"

namespace {

// One row of the table that drives every test here. The rows differ in more than the class ID
// because the classes do not agree on the answer to a null source: the two filter classes answer
// E_INVALIDARG, the others E_POINTER.
struct DuplicableClass {
  const char* name;
  const CLSID* classId;
  HRESULT copyFromNull;  // the class's answer to CopyFrom(nullptr)
};

// The order matters: OtherClass() takes the following row, and the last row wraps to the first, so
// neighbouring rows must carry different class IDs. The names become test name suffixes, so they
// must be unique and made of letters, digits or underscores.
const DuplicableClass kClasses[] = {
    {"Field", &CLSID_Field, E_POINTER},
    {"Fields", &CLSID_Fields, E_POINTER},
    {"Index", &CLSID_Index, E_POINTER},
    {"Indexes", &CLSID_Indexes, E_POINTER},
    {"GeometryDef", &CLSID_GeometryDef, E_POINTER},
    {"QueryFilter", &CLSID_QueryFilter, E_INVALIDARG},
    {"SpatialFilter", &CLSID_SpatialFilter, E_INVALIDARG},
    {"PointGeometry", &CLSID_PointGeometry, E_POINTER},
    {"MultipointGeometry", &CLSID_MultipointGeometry, E_POINTER},
    {"LineGeometry", &CLSID_LineGeometry, E_POINTER},
    {"PolygonGeometry", &CLSID_PolygonGeometry, E_POINTER},
    {"EnvelopeGeometry", &CLSID_EnvelopeGeometry, E_POINTER},
    {"SpatialReference", &CLSID_SpatialReference, E_POINTER},
};

// EXPECT_EQ records a failure but does not leave the function, so the result may be null. Callers
// therefore assert on it before they use it.
InterfacePtr<IDuplicable> New(REFCLSID classId) {
  InterfacePtr<IDuplicable> object;
  EXPECT_EQ(object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return object;
}

// The class ID reported through IPersist; CLSID_NULL when there is none.
CLSID ClassIdOf(IUnknown* object) {
  CLSID classId = CLSID_NULL;
  auto persist = InterfacePtr<IPersist>::ConstructQuery(object);
  if (!persist || persist->GetClassID(&classId) != S_OK) return CLSID_NULL;
  return classId;
}

class DuplicableValueTest : public testing::TestWithParam<size_t> {
 protected:
  // The test parameter is an index into kClasses, not a row, so that the neighbour can be computed
  // from it. With 13 rows, index 12 gives (12 + 1) % 13 = 0, which pairs SpatialReference with
  // Field.
  const DuplicableClass& Class() const { return kClasses[GetParam()]; }
  // The next class of the table: another class ID, for the shapes the same implementation.
  const DuplicableClass& OtherClass() const { return kClasses[(GetParam() + 1) % std::size(kClasses)]; }
};

TEST_P(DuplicableValueTest, DuplicateIsANewEqualObjectOfTheSameClass) {
  auto original = New(*Class().classId);
  ASSERT_TRUE(original);
  EXPECT_EQ(ClassIdOf(original.Get()), *Class().classId);

  InterfacePtr<IUnknown> made;
  ASSERT_EQ(original->Duplicate(made.Reset()), S_OK);
  auto copy = InterfacePtr<IDuplicable>::ConstructQuery(made);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ClassIdOf(copy.Get()), *Class().classId);
  // Starts as the opposite of the expected answer, so a call that succeeds without writing the
  // flag is caught. The VARIANT_TRUE it holds afterwards serves the SameInstance check in the same
  // way.
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(copy->ContentEquals(original.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(original->SameInstance(copy.Get(), &flag), S_FALSE);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_P(DuplicableValueTest, CopyFromTakesOnlyItsOwnClass) {
  auto object = New(*Class().classId);
  auto sibling = New(*Class().classId);
  auto other = New(*OtherClass().classId);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());  // answers no IPersist
  ASSERT_TRUE(object && sibling && other && stream);

  // A sibling of the same class and the object itself are both accepted. A COM object of another
  // class and one without IPersist are refused alike with E_FAIL; only null has an answer that
  // varies by class.
  EXPECT_EQ(object->CopyFrom(sibling.Get()), S_OK);
  EXPECT_EQ(object->CopyFrom(object.Get()), S_OK);
  EXPECT_EQ(object->CopyFrom(other.Get()), E_FAIL);
  EXPECT_EQ(object->CopyFrom(stream.Get()), E_FAIL);
  EXPECT_EQ(object->CopyFrom(nullptr), Class().copyFromNull);
}

TEST_P(DuplicableValueTest, ContentEqualsAnotherClassIsFalse) {
  auto object = New(*Class().classId);
  auto other = New(*OtherClass().classId);
  ASSERT_TRUE(object && other);

  VARIANT_BOOL equal = VARIANT_TRUE;
  // A mismatch is not an error: the call answers S_FALSE and still writes the flag. Null counts as
  // just another unequal object here.
  EXPECT_EQ(object->ContentEquals(other.Get(), &equal), S_FALSE);
  EXPECT_EQ(equal, VARIANT_FALSE);
  equal = VARIANT_TRUE;
  EXPECT_EQ(object->ContentEquals(nullptr, &equal), S_FALSE);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_P(DuplicableValueTest, SameInstanceKnowsOnlyItsOwnIDuplicablePointer) {
  auto object = New(*Class().classId);
  auto sibling = New(*Class().classId);
  ASSERT_TRUE(object && sibling);

  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(object->SameInstance(object.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  // The IPersist pointer belongs to the same object but is a different pointer from its
  // IDuplicable one. SameInstance is expected to compare the pointer it is given and not COM
  // identity, so this answers false.
  auto persist = InterfacePtr<IPersist>::ConstructQuery(object);
  ASSERT_TRUE(persist);
  EXPECT_EQ(object->SameInstance(persist.Get(), &same), S_FALSE) << "another interface of the same object";
  EXPECT_EQ(same, VARIANT_FALSE);
  same = VARIANT_TRUE;
  EXPECT_EQ(object->SameInstance(sibling.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  same = VARIANT_TRUE;
  EXPECT_EQ(object->SameInstance(nullptr, &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
}

TEST_P(DuplicableValueTest, NullOutPointersAnswerEPointer) {
  auto object = New(*Class().classId);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Duplicate(nullptr), E_POINTER);
  EXPECT_EQ(object->ContentEquals(object.Get(), nullptr), E_POINTER);
  EXPECT_EQ(object->SameInstance(object.Get(), nullptr), E_POINTER);
  EXPECT_EQ(InterfacePtr<IPersist>::ConstructQuery(object)->GetClassID(nullptr), E_POINTER);
}

// Range yields the indexes 0 to 12, one for each row, and the lambda replaces the index in the
// test name by the row's name, as in
// EveryClass/DuplicableValueTest.NullOutPointersAnswerEPointer/Field.
INSTANTIATE_TEST_SUITE_P(EveryClass, DuplicableValueTest, testing::Range<size_t>(0, std::size(kClasses)),
                         [](const testing::TestParamInfo<size_t>& info) { return std::string(kClasses[info.param].name); });

}  // namespace
