// TopologyTest: the fixture of the topology dataset's tests. Its SetUp makes, in a fresh SQLite
// geodatabase of a temporary folder, the feature dataset "Land" on a spatial reference with XY units
// 1000 and two polygon classes "Parcels" and "Blocks" in it, and keeps the dataset open (dataset_).
// CreateTopology makes a topology through the dataset (IDatasetTopologies); ReopenTopology releases
// everything, opens the file anew and the topology through the new workspace's dataset, so that a
// test reads what was stored. OpenStoredTopologyWithMembers makes a topology whose GDB_TopoClasses
// rows (written by SQL until classes can be added) name both classes, and initialises a
// LinkedTopology with it in a fresh workspace, as the dataset opens it (its tables left to the test). TopologyOf reaches the
// Topology object behind an interface. The test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "test_support/shape_buffers.h"
#include "test_support/sqlite_fixture.h"
#include "topology/topology.h"
#include "wendle/variant.h"

namespace topology_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Wide;

// A polygon covering the rectangle given.
inline InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
  auto polygon = Create<IPolygonShape>(CLSID_PolygonGeometry);
  EXPECT_EQ(polygon->SetRectangle(As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax)).Get()), S_OK);
  return As<IImportedGeometry>(polygon);
}

// A shape of `type` (polygon or polyline) of `parts`, imported from its shape buffer as it is, with
// nothing simplified.
inline InterfacePtr<IImportedGeometry> ShapeOf(int32_t type, const std::vector<std::vector<std::pair<double, double>>>& parts) {
  geometry::Shape shape(type);
  for (const auto& part : parts) {
    shape.parts.push_back(int32_t(shape.points.size()));
    for (const auto& [x, y] : part) shape.points.push_back(geometry::MakeVertex(x, y));
  }
  const std::vector<uint8_t> buffer = test_support::ShapeBufferOf(shape);
  auto made = Create<IImportedGeometry>(type == kGeometryPolygon ? CLSID_PolygonGeometry : CLSID_LineGeometry);
  As<IShapeBuffer>(made)->Import(buffer.data(), int32_t(buffer.size()));
  return made;
}

// A simple feature class `name` of `dataset`: OBJECTID, SHAPE of `geometryType` and, with
// `subtypeField`, the integer field KIND.
inline InterfacePtr<IGeometryClass> MakeFeatureClass(IFeatureDataset* dataset, const char16_t* name, LONG geometryType,
                                                    bool subtypeField = false) {
  auto fields = subtypeField ? MakeFields({{u"OBJECTID", kFieldTypeOID},
                                           {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType},
                                           {u"KIND", kFieldTypeInteger}})
                             : MakeFields({{u"OBJECTID", kFieldTypeOID},
                                           {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType}});
  InterfacePtr<IGeometryClass> made;
  EXPECT_EQ(dataset->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), nullptr, nullptr, 1,
                                                 BString(u"SHAPE"), nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  return made;
}

// One error row of the error table `table` inserted through the class's storage insert cursor (the
// topology's own way in): rule `ruleId` of `ruleType`, origin and destination, and `shape`.
inline void InsertErrorRow(IRowTable* table, LONG ruleId, LONG ruleType, LONG originClass, LONG originId,
                           LONG destinationClass, LONG destinationId, IImportedGeometry* shape, LONG* newId = nullptr) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(As<IClassRowIO>(table)->StorageInsert(VARIANT_FALSE, cursor.Reset()), S_OK);
  const std::pair<const char16_t*, Variant> values[] = {
      {u"OriginClassID", Variant(originClass)},    {u"OriginID", Variant(originId)},
      {u"DestClassID", Variant(destinationClass)}, {u"DestID", Variant(destinationId)},
      {u"TopoRuleType", Variant(ruleType)},        {u"TopoRuleID", Variant(ruleId)},
      {u"IsException", Variant(LONG(0))},          {u"Shape", Variant(static_cast<IUnknown*>(shape))}};
  for (const auto& [column, value] : values) {
    LONG position = -1;
    ASSERT_EQ(table->FindField(BString(column), &position), S_OK);
    ASSERT_EQ(buffer->PutValue(position, value), S_OK) << Utf16ToUtf8(column) << Utf16ToUtf8(PendingError());
  }
  Variant id;
  ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  if (newId) *newId = id.vt == VT_I4 ? id.lVal : -1;
}

// A Topology made by class ID and initialised with a dataset, unlinked and released when it goes,
// as its feature dataset does.
class LinkedTopology {
 public:
  LinkedTopology() {
    InterfacePtr<ITopologyDataset> made;
    EXPECT_EQ(made.CreateInstance(CLSID_Topology, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    object_ = dynamic_cast<Topology*>(made.Detach());
  }
  ~LinkedTopology() {
    if (!object_) return;
    object_->SetOwnerDataset(nullptr);
    object_->InnerUnknown()->Release();
  }
  LinkedTopology(const LinkedTopology&) = delete;
  LinkedTopology& operator=(const LinkedTopology&) = delete;
  Topology* operator->() const { return object_; }
  Topology* Get() const { return object_; }

 private:
  Topology* object_ = nullptr;  // the creation reference, on the topology's own count
};

class TopologyTest : public sqlite_test::SqliteTest {
 protected:
  static constexpr const char16_t* kDatasetName = u"Land";

  void SetUp() override {
    SqliteTest::SetUp();
    if (HasFatalFailure()) return;
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
    if (datasetDefinition_) {
      ASSERT_EQ(reference->SetDefinition(BString(datasetDefinition_)), S_OK);
    }
    CreateFeatureDataset(kDatasetName, reference.Get());
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    parcelsId_ = ClassIdOf(MakePolygonClass(u"Parcels").Get());
    blocksId_ = ClassIdOf(MakePolygonClass(u"Blocks").Get());
  }

  void TearDown() override {
    topology_ = nullptr;
    dataset_ = nullptr;
  }

  // A new topology `name` of the dataset (tolerance 0.01, at most 100 errors, keyword `keyword`).
  InterfacePtr<ITopologyDataset> CreateTopology(const char16_t* name, const char16_t* keyword = nullptr) {
    InterfacePtr<ITopologyDataset> made;
    EXPECT_EQ(As<IDatasetTopologies>(dataset_)->CreateTopologyInDataset(BString(name), 0.01, 100, BString(keyword),
                                                                         made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // Releases the topology, the dataset and the workspace, opens the file anew and the topology
  // `name` through the dataset of the new workspace.
  void ReopenTopology(const char16_t* name) {
    topology_ = nullptr;
    dataset_ = nullptr;
    Reopen();
    ASSERT_TRUE(workspace_);
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(name), topology_.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // GDB_TopoClasses rows that make the two classes members of topology `topologyId`.
  void StoreMembers(LONG topologyId) {
    for (const LONG classId : {parcelsId_, blocksId_}) {
      const std::u16string sql = u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID, Weight, XYRank, ZRank, "
                                 u"EventsOnAnalyze) VALUES (" +
                                 Wide(std::to_string(classId)) + u", " + Wide(std::to_string(topologyId)) +
                                 u", 5, 1, 1, 0)";
      ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }

  // A stored topology with both classes as members, made and initialised the way its dataset opens
  // it, in a fresh workspace.
  void OpenStoredTopologyWithMembers(LinkedTopology& topology, const char16_t* keyword = nullptr) {
    auto made = CreateTopology(u"Land_Topology", keyword);
    ASSERT_TRUE(made);
    LONG id = 0;
    ASSERT_EQ(made->TopologyID(&id), S_OK);
    topologyId_ = id;
    made = nullptr;
    StoreMembers(id);
    dataset_ = nullptr;
    Reopen();
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    // Members without their tables: the initialisation loads the member IDs, then stops at the
    // missing error tables before it links the dataset; the link is made here instead, so that the
    // test can make the tables itself.
    const HRESULT hr = topology->InitTopology(dataset_.Get(), id, BString(u"Land_Topology"), 0.01, 100, nullptr,
                                              VARIANT_FALSE, VARIANT_FALSE, BString(keyword));
    if (FAILED(hr)) {
      SetErrorInfo(0, nullptr);
      ASSERT_EQ(topology->SetOwnerDataset(dataset_.Get()), S_OK);
    }
    LONG members = 0;
    ASSERT_EQ(topology->ClassCount(&members), S_OK);
    ASSERT_EQ(members, 2);
  }

  // The Topology object behind `topology`.
  static Topology& TopologyOf(IUnknown* topology) { return *dynamic_cast<Topology*>(As<ITopologyDataset>(topology).Get()); }

  static LONG ClassIdOf(IGeometryClass* featureClass) {
    LONG id = -1;
    EXPECT_EQ(featureClass->ObjectClassID(&id), S_OK);
    return id;
  }

  InterfacePtr<IGeometryClass> MakePolygonClass(const char16_t* name) { return MakeClass(name, kGeometryPolygon); }

  // A simple feature class `name` of the dataset (MakeFeatureClass).
  InterfacePtr<IGeometryClass> MakeClass(const char16_t* name, LONG geometryType, bool subtypeField = false) {
    return MakeFeatureClass(dataset_.Get(), name, geometryType, subtypeField);
  }

  // The feature class `name` of the dataset; empty (and a failure noted) when it cannot be opened.
  InterfacePtr<IGeometryClass> MemberClass(const char16_t* name) {
    InterfacePtr<IGeometryClass> opened;
    EXPECT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(name), opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return opened;
  }

  // A new feature of `featureClass` with `shape`, stored.
  static void StoreFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(feature->SetShape(shape), S_OK);
    ASSERT_EQ(As<IStoredRow>(feature)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The rows of `sql` read from the file by a plain connection (sqlite_test::PlainConnection).
  std::vector<std::string> FileRows(const std::string& sql) {
    sqlite_test::PlainConnection plain(path_);
    return plain.Rows(sql);
  }

  // The coordinate system of the dataset's spatial reference (none: the unknown system), set by a
  // derived fixture before SetUp.
  const char16_t* datasetDefinition_ = nullptr;
  LONG topologyId_ = -1;
  LONG parcelsId_ = -1;
  LONG blocksId_ = -1;
  InterfacePtr<IFeatureDataset> dataset_;
  InterfacePtr<ITopologyDataset> topology_;
};

}  // namespace topology_test
