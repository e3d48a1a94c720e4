// Streams that lie: truncated, announcing more than they hold, naming classes that may not stand in
// a slot. Loading them must fail with a code, allocate nothing large, and leave the object as it was.
#include <gtest/gtest.h>

#include <functional>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/filters.h"
#include "interfaces/properties.h"
#include "schema/create_support.h"
#include "schema/persisted_stream_support.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using namespace schema_test;
using wendle_test::RecordingStream;

// A class ID no module registers.
constexpr CLSID kUnknownClass = MakeGuid("5d1e0c36-0c5f-4b64-9d3c-8e2f0c1a7b11");

// Loads `bytes` into `object` and checks that its saved form did not change.
void ExpectRefused(IUnknown* object, const Bytes& bytes, HRESULT expected) {
  // The saved form stands for the object's whole state here, so a load that kept part of what it
  // had read before failing would show up as changed bytes.
  const Bytes before = SavedBytes(object);
  EXPECT_EQ(LoadBytes(object, bytes), expected);
  EXPECT_EQ(SavedBytes(object), before);
}

// Every proper prefix of `whole` is refused and leaves `object` unchanged.
void ExpectEveryTruncationRefused(IUnknown* object, const Bytes& whole) {
  const Bytes before = SavedBytes(object);
  // Starts at 0, the empty stream, and stops one byte short of the whole, which is a valid stream
  // and would load. The same object takes one attempt after another, so the single comparison
  // after the loop covers them all.
  for (size_t length = 0; length < whole.size(); ++length) {
    // Any failure code passes here, unlike in ExpectRefused, and the length is printed so that the
    // cut which was accepted can be found.
    EXPECT_TRUE(FAILED(LoadBytes(object, Bytes(whole.begin(), whole.begin() + long(length))))) << length;
  }
  EXPECT_EQ(SavedBytes(object), before);
}

// Writes a 16-bit 1, the 32-bit count and then the properties as given. The count is not derived
// from the properties, so a case can announce 0x7FFFFFFF of them and supply one.
Bytes PropertyStream(int32_t count, const Bytes& properties) {
  return LittleEndian<int16_t>(1) + LittleEndian<int32_t>(count) + properties;
}
// One property as it lies in the stream: the name P, the 16-bit type, then raw data. For an array
// type the data starts with the element count, which a case may again choose freely.
Bytes OneValue(VARTYPE vt, const Bytes& data) { return TextBytes(u"P") + LittleEndian<uint16_t>(vt) + data; }

class HostilePropertySetTest : public ::testing::Test {
 protected:
  // Gives the set something to lose: with an empty set, a refused load that cleared its target
  // would go unnoticed.
  void SetUp() override { set->SetProperty(BString(u"Keep"), Variant(u"me")); }
  InterfacePtr<IPropertyCollection> set = Create<IPropertyCollection>(CLSID_PropertySet);
};

TEST_F(HostilePropertySetTest, TruncatedStreamsAreRefused) {
  auto source = Create<IPropertyCollection>(CLSID_PropertySet);
  source->SetProperty(BString(u"A"), Variant(int32_t(1)));
  source->SetProperty(BString(u"B"), Variant(u"text"));
  auto nested = Create<IPropertyCollection>(CLSID_PropertySet);
  // With a number, a text and a nested object in the source, the cuts fall inside each of these
  // kinds of value as well as between them.
  source->SetProperty(BString(u"C"), Variant(static_cast<IUnknown*>(nested.Get())));
  ExpectEveryTruncationRefused(set.Get(), SavedBytes(source.Get()));
}

TEST_F(HostilePropertySetTest, CountsAreCheckedAgainstTheStream) {
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"property count", PropertyStream(0x7FFFFFFF, OneValue(VT_I4, LittleEndian<int32_t>(1)))},
      {"negative property count", PropertyStream(-1, {})},
      {"name length", PropertyStream(1, LittleEndian<int32_t>(0x40000000) + Bytes(8, 0))},
      {"fixed array count", PropertyStream(1, OneValue(VT_ARRAY | VT_R8, LittleEndian<int32_t>(0x10000000)))},
      {"negative array count", PropertyStream(1, OneValue(VT_ARRAY | VT_I4, LittleEndian<int32_t>(-5)))},
      {"text array count", PropertyStream(1, OneValue(VT_ARRAY | VT_BSTR, LittleEndian<int32_t>(0x20000000)))},
      {"text in an array", PropertyStream(1, OneValue(VT_ARRAY | VT_BSTR, LittleEndian<int32_t>(1) +
                                                                           LittleEndian<int32_t>(0x30000000)))},
  };
  // Each case is loaded twice: first for the exact code and the unchanged state, then through a
  // stream that records how much is asked of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(set.Get(), c.stream, STG_E_READFAULT);
    auto recording = new RecordingStream(c.stream);
    InterfacePtr<IStream> stream;
    // Attach takes over the reference that came with new, so the smart pointer frees the stream at
    // the end of the pass; the raw pointer is kept only to read largestRead while it lives.
    stream.Attach(recording);
    EXPECT_TRUE(FAILED(InterfacePtr<IPersistStream>::ConstructQuery(set)->Load(stream.Get())));
    // Bounds each single read, so an announced size must not be passed straight on to the stream.
    // In the fixed array case 0x10000000 doubles of 8 bytes would be 2147483648 bytes, one more
    // than a signed 32-bit size can hold.
    EXPECT_LE(recording->largestRead, 64u);
  }
}

TEST_F(HostilePropertySetTest, OnlyKnownTypesAndAllowedClassesAreRead) {
  auto filter = Create<IRowFilter>(CLSID_QueryFilter);
  // A complete, well-formed element, so the refusal below can only come from its class and not
  // from damaged data.
  const Bytes filterElement = ObjectHeadBytes(CLSID_QueryFilter) + SavedBytes(filter.Get());
  ExpectRefused(set.Get(), PropertyStream(1, OneValue(VT_UNKNOWN, filterElement)), E_ACCESSDENIED);
  // Only the head is supplied, with no object data after it. The expected code is still that of a
  // forbidden class, so the class ID has to be judged before anything further is read.
  ExpectRefused(set.Get(), PropertyStream(1, OneValue(VT_UNKNOWN, ObjectHeadBytes(kUnknownClass))),
                E_ACCESSDENIED);
  // All 8 bytes of the value are present, so it is the type that is refused and not a short read.
  // An array of variants gets a code of its own, even with a count of 0.
  ExpectRefused(set.Get(), PropertyStream(1, OneValue(VT_I8, LittleEndian<int64_t>(1))), E_FAIL);
  ExpectRefused(set.Get(), PropertyStream(1, OneValue(VT_ARRAY | VT_VARIANT, LittleEndian<int32_t>(0))),
                E_INVALIDARG);

  // An allowed class loads.
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  const Bytes referenceElement = ObjectHeadBytes(CLSID_SpatialReference) + SavedBytes(reference.Get());
  EXPECT_EQ(LoadBytes(set.Get(), PropertyStream(1, OneValue(VT_UNKNOWN, referenceElement))), S_OK);
}

class HostileFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { filter->SetWhereClause(BString(u"KEEP = 1")); }

  // A spatial filter stream whose output spatial reference, ID set and geometry elements are given.
  static Bytes SpatialStream(const Bytes& reference, const Bytes& ids, const Bytes& geometry) {
    // The two 16-bit values take bytes 0 to 3, so the length of the text "*" lies in bytes 4 to 7.
    // TruncatedAndLyingStreamsAreRefused overwrites exactly these bytes and must follow any change
    // to this layout.
    return LittleEndian<int16_t>(1) + LittleEndian<int16_t>(1) + TextBytes(u"*") + TextBytes(u"") +
           TextBytes(u"SHAPE") + reference + LittleEndian<double>(0) + ids + LittleEndian<int32_t>(0) +
           LittleEndian<int32_t>(1) + TextBytes(u"") + geometry + TextBytes(u"SHAPE") + LittleEndian<int16_t>(0);
  }

  InterfacePtr<ISpatialRowFilter> filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
};

TEST_F(HostileFilterTest, EachSlotTakesOnlyItsOwnClasses) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(1, 2);
  auto set = Create<IPropertyCollection>(CLSID_PropertySet);
  const Bytes referenceElement = ObjectHeadBytes(CLSID_SpatialReference) + SavedBytes(reference.Get());
  const Bytes pointElement = ObjectHeadBytes(CLSID_PointGeometry) + SavedBytes(point.Get());
  const Bytes setElement = ObjectHeadBytes(CLSID_PropertySet) + SavedBytes(set.Get());
  const Bytes none = NullObjectBytes();

  ExpectRefused(filter.Get(), SpatialStream(setElement, none, none), E_ACCESSDENIED);
  ExpectRefused(filter.Get(), SpatialStream(pointElement, none, none), E_ACCESSDENIED);
  ExpectRefused(filter.Get(), SpatialStream(none, referenceElement, none), E_ACCESSDENIED);
  ExpectRefused(filter.Get(), SpatialStream(none, none, referenceElement), E_ACCESSDENIED);
  ExpectRefused(filter.Get(), SpatialStream(none, none, ObjectHeadBytes(kUnknownClass)), E_ACCESSDENIED);
  // The same reference and point elements that were refused above load in their own slots, which
  // shows that the slot decided and not the bytes.
  EXPECT_EQ(LoadBytes(filter.Get(), SpatialStream(referenceElement, none, pointElement)), S_OK);
}

TEST_F(HostileFilterTest, TruncatedAndLyingStreamsAreRefused) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(1, 2);
  const Bytes whole = SpatialStream(ObjectHeadBytes(CLSID_SpatialReference) + SavedBytes(reference.Get()),
                                    NullObjectBytes(), ObjectHeadBytes(CLSID_PointGeometry) + SavedBytes(point.Get()));
  ExpectEveryTruncationRefused(filter.Get(), whole);

  Bytes lying = whole;
  // Read as little-endian these bytes give 0x7FFFFFFF, the largest positive 32-bit length, so a
  // check against negative lengths alone would let it through.
  lying[4] = 0xFF, lying[5] = 0xFF, lying[6] = 0xFF, lying[7] = 0x7F;  // the sub-fields' length
  ExpectRefused(filter.Get(), lying, STG_E_READFAULT);
}

}  // namespace
