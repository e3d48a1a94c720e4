// A topology's Properties blob written, stored in a GDB_Topologies row of a real file, read back and
// read: with and without trusted area and keyword; blobs lacking a required entry or holding one of
// another type; a trusted area that is no polygon; and a blob naming a class that no property may
// hold, which is refused before anything of that class is made.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/topology_properties.h"
#include "ole/safearray.h"
#include "wendle/memory_blob_stream.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

// A VT_NULL value.
Variant NullValue() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}

// The polygon of the triangle (0 0) (10 0) (0 10).
InterfacePtr<IImportedGeometry> Triangle() {
  auto polygon = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {0.0, 10.0}, {0.0, 0.0}}) {
    EXPECT_EQ(polygon->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  }
  return As<IImportedGeometry>(polygon);
}

// The vertices of a geometry as "x y, x y, ...".
std::string Vertices(IUnknown* geometry) {
  auto points = As<IPointSequence>(geometry);
  int32_t count = 0;
  EXPECT_EQ(points->PointCount(&count), S_OK);
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> point;
    double x = 0, y = 0;
    EXPECT_EQ(points->Point(i, point.Reset()), S_OK);
    EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
    text += (i ? ", " : "") + std::to_string(int(x)) + " " + std::to_string(int(y));
  }
  return text;
}

// What ReadTopologyProperties hands out, with the outputs' starting values marking what it left.
struct ReadBack {
  HRESULT hr = E_UNEXPECTED;
  InterfacePtr<IPolygonShape> trustedArea;
  VARIANT_BOOL nothingTrusted = 7;
  double tolerance = -1;
  LONG maxErrors = -1;
  std::u16string keyword = u"<untouched>";
};

ReadBack Read(const VARIANT* properties) {
  ReadBack read;
  BSTR keyword = nullptr;
  read.hr = ReadTopologyProperties(properties, read.trustedArea.Reset(), &read.nothingTrusted, &read.tolerance,
                                   &read.maxErrors, &keyword);
  if (keyword) read.keyword = Take(keyword);
  return read;
}

class TopologyPropertiesTest : public SystemTableTest {
 protected:
  // Stores `blob` as the Properties of a new GDB_Topologies row and answers the value read back.
  Variant StoreAndReadBack(IMemoryBlobStream* blob) {
    const std::u16string topology = u"Topology" + Wide(std::to_string(++stored_));
    InsertTopology(topology, Variant(), Variant(static_cast<IUnknown*>(blob)));
    auto table = OpenTable(GDB_Topologies::kTable);
    LONG properties = -1;
    EXPECT_EQ(table->FindField(GDB_Topologies::Properties, &properties), S_OK);
    const auto read = Column(table.Get(), Filter((u"Name = '" + topology + u"'").c_str()).Get(), properties);
    EXPECT_EQ(read.size(), 1u);
    return read.empty() ? Variant() : read[0];
  }

  int stored_ = 0;
};

TEST_F(TopologyPropertiesTest, RoundTripThroughAStoredRow) {
  auto triangle = Triangle();
  const struct {
    bool trustedArea;
    const char16_t* keyword;
    std::vector<std::u16string> entries;  // the blob's entry names, in order
  } cases[] = {
      {false, nullptr, {u"Cluster tolerance", u"Max error count", u"Nothing trusted", u"Configuration keyword"}},
      {true, nullptr,
       {u"Cluster tolerance", u"Max error count", u"Nothing trusted", u"Trusted area", u"Configuration keyword"}},
      {false, u"TOPO_LARGE", {u"Cluster tolerance", u"Max error count", u"Nothing trusted", u"Configuration keyword"}},
      {true, u"TOPO_LARGE",
       {u"Cluster tolerance", u"Max error count", u"Nothing trusted", u"Trusted area", u"Configuration keyword"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.trustedArea ? "area" : "no area") + (c.keyword ? ", keyword" : ", no keyword"));
    for (VARIANT_BOOL nothingTrusted : {VARIANT_FALSE, VARIANT_BOOL(1)}) {
      InterfacePtr<IMemoryBlobStream> blob;
      ASSERT_EQ(WriteTopologyProperties(c.trustedArea ? triangle.Get() : nullptr, 0.001, 250, nothingTrusted,
                                        c.keyword, blob.Reset()),
                S_OK);
      // The blob is the property set's own stream, at its start, entries in the writer's order.
      auto set = Create<IPropertyCollection>(CLSID_PropertySet);
      ASSERT_EQ(As<IPersistStream>(set)->Load(As<IStream>(blob).Get()), S_OK);
      Variant names, values;
      ASSERT_EQ(set->GetAllProperties(&names, &values), S_OK);
      BSTR* texts = nullptr;
      ASSERT_EQ(SafeArrayAccessData(names.parray, reinterpret_cast<void**>(&texts)), S_OK);
      std::vector<std::u16string> entries(texts, texts + names.parray->rgsabound[0].cElements);
      SafeArrayUnaccessData(names.parray);
      EXPECT_EQ(entries, c.entries);

      const Variant stored = StoreAndReadBack(blob.Get());
      for (int twice = 0; twice < 2; ++twice) {  // the reader starts at the blob's start
        const ReadBack read = Read(&stored);
        EXPECT_EQ(read.hr, S_OK);
        EXPECT_EQ(read.tolerance, 0.001);
        EXPECT_EQ(read.maxErrors, 250);
        EXPECT_EQ(read.nothingTrusted, nothingTrusted ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(read.keyword, c.keyword ? c.keyword : u"<untouched>");
        ASSERT_EQ(bool(read.trustedArea), c.trustedArea);
        if (c.trustedArea) {
          EXPECT_EQ(Vertices(read.trustedArea.Get()), Vertices(triangle.Get()));
        }
      }
    }
  }
  // Only the trusted area is required of the caller.
  InterfacePtr<IMemoryBlobStream> blob;
  ASSERT_EQ(WriteTopologyProperties(triangle.Get(), 1, 2, VARIANT_TRUE, u"K", blob.Reset()), S_OK);
  const Variant value(static_cast<IUnknown*>(blob.Get()));
  InterfacePtr<IPolygonShape> area;
  EXPECT_EQ(ReadTopologyProperties(&value, area.Reset(), nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(area);
  EXPECT_EQ(ReadTopologyProperties(&value, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(WriteTopologyProperties(nullptr, 1, 2, VARIANT_TRUE, nullptr, nullptr), E_POINTER);
}

TEST_F(TopologyPropertiesTest, RequiredEntriesMissingOrOfAnotherType) {
  const Variant tolerance(0.5), count(int32_t(9)), flag(true);
  const struct {
    const char* name;
    Variant blob;
    HRESULT expected;
    const char* handedOut;  // "tolerance maxErrors nothingTrusted" as read; -1/7 left alone
  } cases[] = {
      {"complete", BlobOf({{u"Cluster tolerance", tolerance}, {u"Max error count", count}, {u"Nothing trusted", flag}}),
       S_OK, "0.5 9 -1"},
      {"names in another case and order",
       BlobOf({{u"NOTHING TRUSTED", flag}, {u"max error count", count}, {u"Cluster Tolerance", tolerance}}), S_OK,
       "0.5 9 -1"},
      {"no Nothing trusted", BlobOf({{u"Cluster tolerance", tolerance}, {u"Max error count", count}}), E_FAIL,
       "0.5 9 7"},
      {"no Cluster tolerance", BlobOf({{u"Max error count", count}, {u"Nothing trusted", flag}}), E_FAIL, "-1 -1 7"},
      {"numbers of other types convert",
       BlobOf({{u"Cluster tolerance", Variant(int32_t(2))}, {u"Max error count", Variant(u"12")},
               {u"Nothing trusted", Variant(int32_t(0))}}),
       S_OK, "2 12 0"},
      {"a tolerance that is no number",
       BlobOf({{u"Cluster tolerance", Variant(u"abc")}, {u"Max error count", count}, {u"Nothing trusted", flag}}),
       DISP_E_TYPEMISMATCH, "-1 -1 7"},
      {"a NULL count", BlobOf({{u"Cluster tolerance", tolerance}, {u"Max error count", NullValue()},
                               {u"Nothing trusted", flag}}),
       DISP_E_TYPEMISMATCH, "0.5 -1 7"},
      {"a flag that is an object",
       BlobOf({{u"Cluster tolerance", tolerance}, {u"Max error count", count},
               {u"Nothing trusted", Variant(static_cast<IUnknown*>(Triangle().Get()))}}),
       DISP_E_TYPEMISMATCH, "0.5 9 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadBack read = Read(&c.blob);
    EXPECT_EQ(read.hr, c.expected);
    std::string handedOut = std::to_string(read.tolerance);
    handedOut = handedOut.substr(0, handedOut.find_last_not_of("0.") + 1);
    handedOut += " " + std::to_string(read.maxErrors) + " " + std::to_string(read.nothingTrusted);
    EXPECT_EQ(handedOut, c.handedOut);
    EXPECT_FALSE(read.trustedArea);
    EXPECT_EQ(read.keyword, u"<untouched>");
  }
}

TEST_F(TopologyPropertiesTest, WhatIsNoTrustedAreaOrNoBlob) {
  const Variant tolerance(0.5), count(int32_t(9)), flag(false);
  auto blob = [&](const Variant& area, const Variant& keyword) {
    return BlobOf({{u"Cluster tolerance", tolerance}, {u"Max error count", count}, {u"Nothing trusted", flag},
                   {u"Trusted area", area}, {u"Configuration keyword", keyword}});
  };
  // A trusted area that is empty or no polygon is none; a keyword that is not text is none.
  const Variant point(static_cast<IUnknown*>(Point(1, 2).Get()));
  for (const Variant& area : {Variant(), point, Variant(int32_t(4)), Variant(u"area")}) {
    const Variant value = blob(area, Variant(int32_t(17)));
    const ReadBack read = Read(&value);
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_FALSE(read.trustedArea);
    EXPECT_EQ(read.keyword, u"<untouched>");
    EXPECT_EQ(read.maxErrors, 9);
  }
  // A value that holds no blob holds no settings: nothing is written but the null trusted area.
  const Variant notBlobs[] = {Variant(), NullValue(), Variant(static_cast<IUnknown*>(Triangle().Get())),
                              Variant(u"blob")};
  for (const Variant& value : notBlobs) {
    const ReadBack read = Read(&value);
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.maxErrors, -1);
    EXPECT_EQ(read.nothingTrusted, 7);
  }
  EXPECT_EQ(Read(nullptr).hr, S_OK);
}

TEST_F(TopologyPropertiesTest, ABlobNamingAClassOutsideTheAllowListIsRefused) {
  // A query filter persists itself, but no property value may be one.
  auto filter = Filter(u"OBJECTID > 0");
  const Variant value = BlobOf({{u"Cluster tolerance", Variant(0.5)},
                                {u"Max error count", Variant(int32_t(9))},
                                {u"Nothing trusted", Variant(false)},
                                {u"Trusted area", Variant(static_cast<IUnknown*>(filter.Get()))}});
  const ReadBack read = Read(&value);
  EXPECT_EQ(read.hr, E_ACCESSDENIED);
  EXPECT_FALSE(read.trustedArea);
  EXPECT_EQ(read.tolerance, -1);
}

}  // namespace
}  // namespace sqlite_test
