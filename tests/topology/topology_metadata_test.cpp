// The topology's metadata synchronisation with the real synchronisers, into the workspace's
// metadata store: the topoinfo items (name, tolerance with six decimals, an unlimited count as -1,
// per rule its items, the class name as the subtype name of a rule on every subtype), no rule items
// without rules, nothing stored when the helper declines or the document takes no element paths;
// and the two operations of IOptionalDatasetExtension over the topology's tables.
#include <memory>
#include <string>
#include <vector>

#include "dictionary/elementless_document_double.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "topology_rules_fixture.h"

namespace topology_test {
namespace {

class TopologyMetadataTest : public TopologyRulesTest {
 protected:
  IMetadataHolder* Holder() const { return static_cast<IMetadataHolder*>(topology_object_->Get()); }

  // The text at `path` of the stored document ("<none>" when the element is missing).
  std::string StoredText(const char16_t* path) {
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(Holder()->GetMetadata(document.Reset()), S_OK);
    auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
    BSTR text = nullptr;
    if (!elements || elements->GetElementText(BString(path), &text) != S_OK) return "<none>";
    return Utf16ToUtf8(sqlite_test::Take(text));
  }

  std::string StoredCount(const char16_t* path) {
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(Holder()->GetMetadata(document.Reset()), S_OK);
    LONG count = -1;
    EXPECT_TRUE(SUCCEEDED(As<IMetadataElements>(document)->CountElements(BString(path), &count)));
    return std::to_string(count);
  }
};

TEST_F(TopologyMetadataTest, WritesTheTopologysItemsAndOneEntryPerRule) {
  MakeTopology({parcelsId_, blocksId_, zonesId_, lotsId_});
  // Opened again as its dataset would with a tolerance of one thousandth and no error limit.
  topology_object_ = std::make_unique<LinkedTopology>();
  ASSERT_EQ(topology_object_->Get()->InitTopology(dataset_.Get(), topologyId_, BString(u"Land_Topology"), 0.001, -1,
                                                  nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, -1, blocksId_, -1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Rules()->AddRule(MakeRule(3, zonesId_, 2).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Rules()->AddRule(MakeRule(3, lotsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Holder()->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());

  const std::string overlap = std::to_string(RuleIdOf(topology_object_->Get()->LoadedRules()[0].Get()));
  const std::string zones = std::to_string(RuleIdOf(topology_object_->Get()->LoadedRules()[1].Get()));
  const std::pair<const char16_t*, std::string> items[] = {
      {u"Vorn/DataProperties/topoinfo/topoProps/topoName", "Land_Topology"},
      {u"Vorn/DataProperties/topoinfo/topoProps/clusterTol", "0.001000"},
      {u"Vorn/DataProperties/topoinfo/topoProps/maxErrors", "-1"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleID", overlap},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleType", "4"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleOrigin/fcname", "Parcels"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleOrigin/stcode", "0"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleOrigin/stname", "Parcels"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/rulehelp", ""},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleName", ""},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleOrigin/allOriginSubtypes", "TRUE"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleDest/fcname", "Blocks"},
      {u"Vorn/DataProperties/topoinfo/topoRule[0]/topoRuleDest/allDestSubtypes", "TRUE"},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleID", zones},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleType", "3"},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleOrigin/fcname", "Zones"},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleOrigin/stcode", "2"},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleOrigin/stname", "Two"},
      {u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleOrigin/allOriginSubtypes", "FALSE"},
      // A rule on every subtype of a class with subtypes names no code: the class name stands in.
      {u"Vorn/DataProperties/topoinfo/topoRule[2]/topoRuleOrigin/stcode", "-1"},
      {u"Vorn/DataProperties/topoinfo/topoRule[2]/topoRuleOrigin/stname", "Lots"},
  };
  for (const auto& [path, expected] : items) EXPECT_EQ(StoredText(path), expected) << Utf16ToUtf8(path);
  // The one-class rule carries its origin as destination (ID 1 or more): its destination items too.
  EXPECT_EQ(StoredText(u"Vorn/DataProperties/topoinfo/topoRule[1]/topoRuleDest/fcname"), "Zones");
  EXPECT_EQ(StoredCount(u"Vorn/DataProperties/topoinfo/topoRule"), "3");
}

TEST_F(TopologyMetadataTest, WithoutRulesOnlyTheTopologysPropsAndNothingWhenTheHelperDeclines) {
  MakeTopology({parcelsId_, blocksId_});
  // Mode 3 synchronises only a document that exists already: a new one is left alone.
  EXPECT_EQ(Holder()->SynchronizeMetadata(3, 0), S_FALSE);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_UserMetadata")[0], "0");
  {
    // A document without element paths takes no items: refused, nothing stored.
    dictionary_test::ElementlessDocumentRegistration plainDocuments;
    EXPECT_EQ(Holder()->SynchronizeMetadata(1, 0), E_NOINTERFACE);
  }
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_UserMetadata")[0], "0");
  ASSERT_EQ(Holder()->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredText(u"Vorn/DataProperties/topoinfo/topoProps/clusterTol"), "0.010000");
  EXPECT_EQ(StoredText(u"Vorn/DataProperties/topoinfo/topoProps/maxErrors"), "100");
  EXPECT_EQ(StoredCount(u"Vorn/DataProperties/topoinfo/topoRule"), "0");
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_UserMetadata")[0], "1");
}

TEST_F(TopologyMetadataTest, TheOptionalExtensionGoesToTheTopologysTables) {
  MakeTopology({parcelsId_, blocksId_});
  auto optional = InterfacePtr<IOptionalDatasetExtension>::ConstructQuery(
      static_cast<ITopologyDataset*>(topology_object_->Get()));
  ASSERT_TRUE(optional);
  // The provider's tables do not answer the interface: nothing to hand on, S_FALSE and null.
  EXPECT_EQ(optional->SetExtension(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IUnknown> extension;
  EXPECT_EQ(optional->Extension(extension.Reset()), S_FALSE);
  EXPECT_FALSE(extension);
  EXPECT_EQ(optional->Extension(nullptr), E_POINTER);
}

}  // namespace
}  // namespace topology_test
