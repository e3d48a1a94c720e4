// A feature dataset's subsets through the SQLite provider: every member as a dataset, the feature
// classes first (in list order), then the relationship classes, the geometric networks and the
// topologies; an empty dataset ends at once; a provider whose name object fails answers that failure
// before any list is made. Relationship classes and networks are doubles of their later subsystems,
// found through their system-table rows; the topology is the real one of its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/relationship_class_records.h"
#include "network_double.h"
#include "rel_class_double.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/stood_in_datasets.h"
#include "topology_double.h"

namespace sqlite_test {
namespace {

using datasets_test::NetworkDouble;
using datasets_test::RelClassDouble;

class FeatureDatasetSubsetsTest : public SqliteTest {
 protected:
  // The names of the datasets `subsets` hands out, then "<end>" for its S_FALSE.
  static std::vector<std::u16string> Walk(IEnumDataset* subsets) {
    std::vector<std::u16string> names;
    InterfacePtr<IDataset> dataset;
    HRESULT hr;
    while ((hr = subsets->Next(dataset.Reset())) == S_OK) {
      BSTR name = nullptr;
      EXPECT_EQ(dataset->Name(&name), S_OK);
      names.push_back(Take(name));
    }
    EXPECT_EQ(hr, S_FALSE);
    names.push_back(u"<end>");
    return names;
  }

  void RecordNetwork(const char16_t* name, LONG datasetId) {
    const std::u16string sql = u"INSERT INTO GDB_GeomNetworks (Name, NetworkType, DatasetID) VALUES (" +
                               std::u16string(SqlTextLiteral(name).View()) + u", 1, " +
                               Wide(std::to_string(datasetId)) + u")";
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // A relationship class between classes the file does not hold (a class it relates would open it).
  void RecordRelationshipClass(const char16_t* name, LONG datasetId) {
    LONG id = -1;
    ASSERT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(name), 901, 902, BString(u"to"), BString(u"from"), 2,
                                            1, VARIANT_FALSE, VARIANT_FALSE, BString(u"OID"), nullptr, BString(u"FK"),
                                            nullptr, datasetId, &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  dictionary_test::ClassDoubleRegistration<NetworkDouble> networkClass_{CLSID_GeometricNetwork};
};

TEST_F(FeatureDatasetSubsetsTest, MembersComeByKindClassesRelationshipClassesNetworksTopologies) {
  const LONG town = CreateFeatureDataset(u"Town");
  // Made in an order that mixes the kinds; rows of another dataset must stay out.
  datasets_test::AddTopologyRow(workspace_.Get(), u"Town_Topo", town);
  RecordNetwork(u"Lines", town);
  CreateClassInDataset(town, u"Roads", ShapeFields(kGeometryPolyline));
  RecordRelationshipClass(u"RoadOwners", town);
  CreateClassInDataset(town, u"Wells", ShapeFields(kGeometryPoint));
  const LONG other = CreateFeatureDataset(u"Other");
  RecordNetwork(u"Pipes", other);
  RecordRelationshipClass(u"PipeOwners", other);
  test_support::StoodInDatasets stood(workspace_.Get());
  for (const char16_t* name : {u"RoadOwners", u"PipeOwners"}) {
    InterfacePtr<RelClassDouble> relationshipClass;
    relationshipClass.Attach(NewComObject<RelClassDouble>());
    relationshipClass->name = name;
    stood.Add(kDatasetTypeRelationshipClass, static_cast<IDataset*>(relationshipClass.Get()));
  }

  InterfacePtr<IEnumDataset> subsets;
  ASSERT_EQ(As<IDataset>(OpenDataset(u"Town"))->Subsets(subsets.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::u16string> all = {u"Roads", u"Wells", u"RoadOwners", u"Lines", u"Town_Topo", u"<end>"};
  EXPECT_EQ(Walk(subsets.Get()), all);
  ASSERT_EQ(subsets->Reset(), S_OK);
  EXPECT_EQ(Walk(subsets.Get()), all);
}

TEST_F(FeatureDatasetSubsetsTest, AnEmptyDatasetEndsAtOnceAndANullOutPointerIsRefused) {
  CreateFeatureDataset(u"Empty");
  auto dataset = As<IDataset>(OpenDataset(u"Empty"));
  InterfacePtr<IEnumDataset> subsets;
  ASSERT_EQ(dataset->Subsets(subsets.Reset()), S_OK);
  EXPECT_EQ(Walk(subsets.Get()), std::vector<std::u16string>{u"<end>"});
  EXPECT_EQ(dataset->Subsets(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
