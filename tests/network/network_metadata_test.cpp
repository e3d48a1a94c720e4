// The metadata of a geometric network (IMetadataHolder::SynchronizeMetadata) with the library's own
// FGDC helper and synchroniser, read back from the document the workspace stored: the network type,
// the logical network's element classes and weights, every connectivity rule under one running
// number (edge rules first); the helper declining; and a pass failing part-way storing nothing. The
// items and the helper's steps in order, and a failing last step, run with the shadowing doubles of
// the helper and the synchroniser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/metadata_sync_doubles.h"
#include "interfaces/metadata.h"
#include "interfaces/rules.h"
#include "logicalnet/logical_network.h"
#include "network/network_fixture.h"

namespace network_test {
namespace {

class NetworkMetadataTest : public NetworkTest {
 protected:
  // Valves take ancillary role 1 in field "AncillaryRole", their enabled field "Enabled", Mains'
  // "IsOn"; the weights "Diameter" (single, two fields) and "Gates" (a bit gate of 4 bits, one field).
  void DescribeSchema() {
    auto batch = Logical<ILogicalNetworkSchemaBatch>();
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    ASSERT_EQ(batch->Begin(), S_OK);
    EXPECT_EQ(schema->SetAncillaryRole(valvesId_, 1, BString(u"AncillaryRole")), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(schema->SetEnabledField(valvesId_, BString(u"Enabled")), S_OK);
    EXPECT_EQ(schema->SetEnabledField(mainsId_, BString(u"IsOn")), S_OK);
    LONG diameter = -1, gates = -1;
    EXPECT_EQ(schema->AddWeight(BString(u"Diameter"), 3, 0, &diameter), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(schema->AddWeight(BString(u"Gates"), 1, 4, &gates), S_OK);
    EXPECT_EQ(schema->AddWeightAssociation(diameter, BString(u"Pipes"), BString(u"DIAM")), S_OK);
    EXPECT_EQ(schema->AddWeightAssociation(diameter, BString(u"Ducts"), BString(u"WIDTH")), S_OK);
    EXPECT_EQ(schema->AddWeightAssociation(gates, BString(u"Pipes"), BString(u"GATES")), S_OK);
    ASSERT_EQ(batch->End(), S_OK);
  }

  // A junction rule (Mains 1, Valves 0, edge cardinality 2..4), then two edge rules: Mains 1 to 2
  // through Valves 0, and Mains 3 to 3 through Valves 4, 5 and 6 with Valves 4 the default. Each
  // edge rule adds the junction rules it implies: five junction rules in all.
  void AddRules() {
    auto junction = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    junction->SetEdgeClassID(mainsId_);
    junction->SetEdgeSubtype(1);
    junction->SetJunctionClassID(valvesId_);
    junction->SetJunctionSubtype(0);
    junction->SetEdgeMinCard(2);
    junction->SetEdgeMaxCard(4);
    ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(junction).Get()), S_OK) << Utf16ToUtf8(PendingError());
    for (bool second : {false, true}) {
      auto edge = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
      edge->SetFromEdgeClassID(mainsId_);
      edge->SetFromEdgeSubtype(second ? 3 : 1);
      edge->SetToEdgeClassID(mainsId_);
      edge->SetToEdgeSubtype(second ? 3 : 2);
      edge->SetCategory(second ? 8 : 7);
      edge->SetHelpString(BString(second ? u"three valves" : u"one valve"));
      for (LONG subtype : second ? std::vector<LONG>{4, 5, 6} : std::vector<LONG>{0})
        EXPECT_EQ(edge->AddJunction(valvesId_, subtype), S_OK);
      edge->SetDefaultJunctionClassID(second ? valvesId_ : -1);
      edge->SetDefaultJunctionSubtype(second ? 4 : -1);
      ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(edge).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }

  // The network's stored document as the workspace hands it out.
  InterfacePtr<IMetadataElements> Stored() {
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(As<IMetadataHolder>(network_)->GetMetadata(document.Reset()), S_OK);
    return As<IMetadataElements>(document);
  }

  // The text of `path` under "spdoinfo/netinfo/" in `document`; "<none>" when there is no such element.
  static std::string Text(IMetadataElements* document, const std::string& path) {
    BSTR text = nullptr;
    const std::u16string full = u"spdoinfo/netinfo/" + Wide(path);
    if (!document || document->GetElementText(BString(full.c_str()), &text) != S_OK) return "<none>";
    return Utf16ToUtf8(sqlite_test::Take(text));
  }

  static LONG Count(IMetadataElements* document, const std::string& path) {
    LONG count = -1;
    const std::u16string full = u"spdoinfo/netinfo/" + Wide(path);
    EXPECT_EQ(document->CountElements(BString(full.c_str()), &count), S_OK);
    return count;
  }
};

// Every element a pass writes, by path, and those it must not write.
TEST_F(NetworkMetadataTest, APassDescribesTypeClassesWeightsAndRulesNumberedEdgeRulesFirst) {
  DescribeSchema();
  AddRules();
  ReopenNetwork();
  ASSERT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  ReopenNetwork();
  auto stored = Stored();
  ASSERT_TRUE(stored);
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"nettype", "Utility Network"},
      {"elemcls[0]/roletype", "Source Sink"},
      {"elemcls[0]/rolefld", "AncillaryRole"},
      {"elemcls[0]/enabfld", "Enabled"},
      {"elemcls[1]/roletype", "None"},
      {"elemcls[1]/rolefld", "<none>"},
      {"elemcls[1]/enabfld", "IsOn"},
      {"elemcls[2]/roletype", "<none>"},
      {"weight[0]/weightnm", "Diameter"},
      {"weight[0]/weighttp", "Single"},
      {"weight[0]/weightbg", "<none>"},
      {"weight[0]/wghtfld[0]/tabname", "Pipes"},
      {"weight[0]/wghtfld[0]/fldname", "DIAM"},
      {"weight[0]/wghtfld[1]/tabname", "Ducts"},
      {"weight[0]/wghtfld[1]/fldname", "WIDTH"},
      {"weight[1]/weightnm", "Gates"},
      {"weight[1]/weighttp", "Bit Gate"},
      {"weight[1]/weightbg", "4"},
      {"weight[1]/wghtfld[0]/tabname", "Pipes"},
      {"weight[1]/wghtfld[0]/fldname", "GATES"},
      {"weight[1]/wghtfld[1]/tabname", "<none>"},
      {"connrule[0]/rulecat", "7"},
      {"connrule[0]/rulehelp", "one valve"},
      {"connrule[0]/ruletype", "Edge connectivity"},
      {"connrule[0]/ruledjid", ""},
      {"connrule[0]/rulefeid", "Mains"},
      {"connrule[0]/rulefest", "1"},
      {"connrule[0]/ruleteid", "Mains"},
      {"connrule[0]/ruletest", "2"},
      {"connrule[0]/rulejunc[0]/junctid", "Valves"},
      {"connrule[0]/rulejunc[0]/junctst", "0"},
      {"connrule[0]/rulejunc[1]/junctid", "<none>"},
      {"connrule[0]/ruleeid", "<none>"},
      {"connrule[1]/rulecat", "8"},
      {"connrule[1]/ruledjid", "Valves"},
      {"connrule[1]/ruledjst", "4"},
      {"connrule[1]/rulejunc[2]/junctst", "6"},
      {"connrule[1]/rulejunc[3]/junctst", "<none>"},
      {"connrule[2]/ruletype", "Junction connectivity"},
      {"connrule[2]/ruleeid", "Mains"},
      {"connrule[2]/ruleest", "1"},
      {"connrule[2]/ruleemnc", "2"},
      {"connrule[2]/ruleemxc", "4"},
      {"connrule[2]/rulejid", "Valves"},
      {"connrule[2]/rulejst", "0"},
      {"connrule[2]/ruledjid", "<none>"},
      {"connrule[6]/ruleest", "3"},
      {"connrule[6]/rulejst", "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(stored.Get(), c.path), c.text) << c.path;
  EXPECT_EQ(Count(stored.Get(), "connrule"), 7);
  EXPECT_EQ(Count(stored.Get(), "elemcls"), 2);
  EXPECT_EQ(Count(stored.Get(), "weight"), 2);
}

// A pass younger than the interval is declined: S_FALSE and the stored document as it was. The
// network made a street network, a pass failing after the network type was written (its rules
// cannot be read) stores nothing; once the rules read again the next pass stores the new type.
TEST_F(NetworkMetadataTest, ADeclinedOrFailedPassLeavesTheStoredDocument) {
  ASSERT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  DescribeSchema();
  EXPECT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(0, 3600), S_FALSE);
  EXPECT_EQ(Text(Stored().Get(), "weight[0]/weightnm"), "<none>");
  EXPECT_EQ(Text(Stored().Get(), "nettype"), "Utility Network");

  network_ = nullptr;
  dataset_ = nullptr;
  workspace_ = nullptr;
  {
    sqlite_test::PlainConnection file(path_);
    for (const char* table : {"GDB_GeomNetworks", "GDB_Networks"})
      ASSERT_EQ(file.Rows(std::string("UPDATE ") + table + " SET NetworkType = 0"), std::vector<std::string>{});
    ASSERT_EQ(file.Rows("ALTER TABLE GDB_EdgeConnRules RENAME COLUMN ToSubtype TO Other"), std::vector<std::string>{});
  }
  ReopenNetwork();
  EXPECT_TRUE(FAILED(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0)));
  EXPECT_EQ(Text(Stored().Get(), "nettype"), "Utility Network");
  network_ = nullptr;
  dataset_ = nullptr;
  workspace_ = nullptr;
  {
    sqlite_test::PlainConnection file(path_);
    ASSERT_EQ(file.Rows("ALTER TABLE GDB_EdgeConnRules RENAME COLUMN Other TO ToSubtype"), std::vector<std::string>{});
  }
  ReopenNetwork();
  ASSERT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Text(Stored().Get(), "nettype"), "Street Network");
  EXPECT_EQ(Text(Stored().Get(), "weight[1]/weightbg"), "4");
}

// The helper's steps and the synchronisers' items in order: the shared items, the members' entries,
// the schema, one item per rule numbered edge rules first, the location and the stamps. A pass whose
// last step fails stores nothing of what it wrote.
TEST_F(NetworkMetadataTest, TheItemsGoInOrderAndAFailedLastStepStoresNothing) {
  DescribeSchema();
  AddRules();
  ReopenNetwork();
  ASSERT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IPropertyCollection> before;
  ASSERT_EQ(As<IMetadataHolder>(network_)->GetMetadata(before.Reset()), S_OK);
  const std::string stored = dictionary_test::ItemsOf(before.Get());

  dictionary_test::SyncScript script;
  dictionary_test::script = &script;
  {
    dictionary_test::SyncRegistrations registered;
    script.failingStep = "end";
    script.failure = E_ACCESSDENIED;
    EXPECT_EQ(As<IMetadataHolder>(network_)->SynchronizeMetadata(1, 0), E_ACCESSDENIED);
    InterfacePtr<IPropertyCollection> after;
    ASSERT_EQ(As<IMetadataHolder>(network_)->GetMetadata(after.Reset()), S_OK);
    EXPECT_EQ(dictionary_test::ItemsOf(after.Get()), stored);

    std::vector<std::string> expected = {"begin 1 0", "environment", "DatasetName=WaterNet",
                                         "GeoForm=vector digital data"};
    ASSERT_GE(script.log.size(), expected.size() + 1);
    EXPECT_EQ(script.log[4].rfind("NativeForm=", 0), 0u) << script.log[4];
    expected.push_back(script.log[4]);
    expected.insert(expected.end(), {"geometry", "feature class 0", "entity brief", "feature class 1", "entity brief",
                                     "NetworkSchema=<not text>"});
    for (int n = 0; n < 7; ++n) expected.push_back("NetworkRule[" + std::to_string(n) + "]=<not text>");
    expected.insert(expected.end(), {"workspace location", "end"});
    EXPECT_EQ(script.log, expected);
  }
  dictionary_test::script = nullptr;
}

}  // namespace
}  // namespace network_test
