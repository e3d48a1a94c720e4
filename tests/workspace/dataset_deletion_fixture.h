// The geodatabase the dataset-deletion tests delete from, on a real file through the SQLite
// provider: the feature dataset Town (1) holding the classes Parcels (7), Roads (8) and Owners (9),
// the relationship classes ParcelOwners (1, attributed, one to many) and RoadParcels (2, many to
// many), the geometric network Water (3) and the topology Topo (5, member Roads, one rule); the
// stand-alone class Lone (10) with LoneRoads (3, one to many, no table of its own, though a table of
// its name exists) relating it to Roads; and the empty feature dataset Other (2). Every class,
// relationship class with a table of its own, network and topology has its tables. Readers of what
// the file holds, of the object caches and of the transaction state. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "interfaces/workspace_services.h"
#include "workspace/system_table_fixture.h"
#include "workspace/workspace_doubles.h"

namespace sqlite_test {

using Rows = std::vector<std::string>;

class DatasetDeletionTest : public SystemTableTest {
 protected:
  void SetUp() override {
    SystemTableTest::SetUp();
    for (const char16_t* table : {u"Parcels", u"Roads", u"Owners", u"Lone", u"ParcelOwners", u"RoadParcels",
                                  u"LoneRoads", u"Water_BUILDERR", u"T_5_DirtyAreas", u"T_5_DirtyObjects",
                                  u"T_5_PolyErrors", u"T_5_LineErrors", u"T_5_PointErrors"})
      CreateTableWithoutRecords(table, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Value"}}));
    for (const char16_t* row : {
             u"INSERT INTO GDB_FeatureDataset (ID, Name) VALUES (1, 'Town'), (2, 'Other')",
             u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID, DatasetID) VALUES (7, 'Parcels', '{P}', 1), "
             u"(8, 'Roads', '{R}', 1), (9, 'Owners', '{O}', 1), (10, 'Lone', '{L}', NULL)",
             u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GraphID) VALUES (7, 1, NULL), (8, 1, 5)",
             u"INSERT INTO GDB_FieldInfo (ClassID, FieldName) VALUES (7, 'F'), (10, 'F')",
             u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID, Cardinality, Notification, "
             u"IsComposite, IsAttributed, DatasetID) VALUES (1, 'ParcelOwners', 7, 9, 2, 1, 0, 1, 1), "
             u"(2, 'RoadParcels', 8, 7, 3, 1, 0, 0, 1), (3, 'LoneRoads', 10, 8, 2, 1, 0, 0, NULL)",
             u"INSERT INTO GDB_GeomNetworks (ID, Name, DatasetID) VALUES (3, 'Water', 1)",
             u"INSERT INTO GDB_Topologies (ID, Name, DatasetID) VALUES (5, 'Topo', 1)",
             u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID) VALUES (8, 5)",
             u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (20, 6, 5)",
             u"INSERT INTO GDB_TopoRules (RuleID) VALUES (20)",
         })
      ASSERT_EQ(Execute(row), S_OK) << Utf16ToUtf8(row);
  }

  void TearDown() override { PendingError(); }

  // What the file holds: the records of each system table the deletions touch, then its user tables.
  Rows Contents() {
    PlainConnection plain(path_);
    Rows contents;
    for (const char* sql : {
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_FeatureDataset ORDER BY 1)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_ObjectClasses ORDER BY 1)",
             "SELECT group_concat(ObjectClassID || ':' || ifnull(GraphID, '-')) FROM "
             "(SELECT * FROM GDB_FeatureClasses ORDER BY 1)",
             "SELECT group_concat(ClassID) FROM (SELECT ClassID FROM GDB_FieldInfo ORDER BY 1)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_RelClasses ORDER BY 1)",
             "SELECT group_concat(ID) FROM GDB_GeomNetworks",
             "SELECT group_concat(ID) FROM GDB_Topologies",
             "SELECT group_concat(TopologyID) FROM GDB_TopoClasses",
             "SELECT group_concat(ID) FROM GDB_ValidRules",
             "SELECT group_concat(RuleID) FROM GDB_TopoRules",
             "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
             "LIKE 'GDB\\_%' ESCAPE '\\' AND name NOT LIKE 'KES\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite%' "
             "ORDER BY name)",
         }) {
      const Rows rows = plain.Rows(sql);
      contents.push_back(rows.size() == 1 ? rows[0] : "<error>");
    }
    return contents;
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  InterfacePtr<IWorkspaceObjectCache> Caches() { return As<IWorkspaceObjectCache>(workspace_); }

  // Puts a class double (it answers IClassSchemaChange) into the class cache, or the relationship-class
  // cache, under `name`; the test holds it.
  void CacheClass(const char16_t* name, bool relationshipClass = false) {
    workspace_test::ChangingClassDouble* made = nullptr;
    held_.push_back(workspace_test::New(&made));
    if (relationshipClass) EXPECT_EQ(Caches()->AddCachedRelationshipClass(BString(name), held_.back().Get()), S_FALSE);
    else EXPECT_EQ(Caches()->AddCachedClass(BString(name), held_.back().Get()), S_FALSE);
  }
  bool IsCached(const char16_t* name, bool relationshipClass = false) {
    InterfacePtr<IUnknown> found;
    return (relationshipClass ? Caches()->FindCachedRelationshipClass(BString(name), found.Reset())
                              : Caches()->FindCachedClass(BString(name), found.Reset())) == S_OK;
  }

  std::vector<InterfacePtr<IUnknown>> held_;
};

// The whole geodatabase before any deletion.
inline const Rows kTown = {"1,2",
                           "7,8,9,10",
                           "7:-,8:5",
                           "7,10",
                           "1,2,3",
                           "3",
                           "5",
                           "5",
                           "20",
                           "20",
                           "Lone,LoneRoads,Owners,ParcelOwners,Parcels,RoadParcels,Roads,T_5_DirtyAreas,"
                           "T_5_DirtyObjects,T_5_LineErrors,T_5_PointErrors,T_5_PolyErrors,Water_BUILDERR"};

}  // namespace sqlite_test
