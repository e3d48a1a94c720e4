// The FGDC relationship builders on relationship classes of a real geodatabase file, read through a
// workspace of their own: a keyed composite class with rules between subtyped classes and an
// attributed many-to-many class to a class without subtypes, described with their keys, labels,
// cardinality, notification, flags and rules (class names looked up by ID, subtypes by name); a rule
// naming no stored class, a rule subtype the class lacks, a later pass over fewer rules keeping what
// a user wrote; the brief entity; values that hold no relationship class. One double stands in for
// what no stored class gives: a rule that is not a relationship rule, a class without IDataset.
#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/enumerators.h"
#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "interfaces/rules.h"
#include "metadata/fgdc_class_fixture.h"
#include "test_support/relationship_class_stubs.h"

namespace fgdc_test {
namespace {

using namespace sqlite_test;
using Lines = std::vector<std::string>;

// A stored relationship class seen through IRelationshipClassAccess alone (no IDataset, so no name
// and no workspace), whose rules begin with an attribute rule: the getters forward to the class.
class RulesAheadDouble final : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess>> {
 public:
  explicit RulesAheadDouble(IRelationshipClassAccess* stored) : RelationshipClassStubs(nullptr), stored_(stored) {}

  HRESULT OriginPrimaryKey(BSTR* name) override { return stored_->OriginPrimaryKey(name); }
  HRESULT DestPrimaryKey(BSTR* name) override { return stored_->DestPrimaryKey(name); }
  HRESULT OriginForeignKey(BSTR* name) override { return stored_->OriginForeignKey(name); }
  HRESULT DestForeignKey(BSTR* name) override { return stored_->DestForeignKey(name); }
  HRESULT OpenOriginClass(IObjectClassSchema** out) override { return stored_->OpenOriginClass(out); }
  HRESULT OpenDestClass(IObjectClassSchema** out) override { return stored_->OpenDestClass(out); }
  HRESULT ForwardLabel(BSTR* label) override { return stored_->ForwardLabel(label); }
  HRESULT BackwardLabel(BSTR* label) override { return stored_->BackwardLabel(label); }
  HRESULT Cardinality(LONG* value) override { return stored_->Cardinality(value); }
  HRESULT Notification(LONG* value) override { return stored_->Notification(value); }
  HRESULT IsAttributed(VARIANT_BOOL* value) override { return stored_->IsAttributed(value); }
  HRESULT IsComposite(VARIANT_BOOL* value) override { return stored_->IsComposite(value); }
  HRESULT EnumRules(IRuleEnumerator** out) override {
    auto attributeRule = sqlite_test::Create<IValidationRule>(CLSID_AttributeRule);
    EXPECT_EQ(attributeRule->SetCategory(3), S_OK);
    EXPECT_EQ(attributeRule->SetHelpString(BString(u"coded heights")), S_OK);
    BaseArray<IValidationRule*> rules;
    rules.Add(attributeRule.Get());
    InterfacePtr<IRuleEnumerator> stored;
    InterfacePtr<IValidationRule> rule;
    EXPECT_EQ(stored_->EnumRules(stored.Reset()), S_OK);
    while (stored->Next(rule.Reset()) == S_OK) rules.Add(rule.Detach());
    const HRESULT hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
    for (int32_t i = 1; i < rules.count; ++i) rules[i]->Release();  // the stored rules detached above
    return hr;
  }

 private:
  InterfacePtr<IRelationshipClassAccess> stored_;
};

// Poles (POLE_ID; subtypes 1 Wood, 2 Steel), Wires (POLE_FK; subtype 7 Copper) and Owners (no
// subtypes); PoleWires, keyed one to many and composite, with the rules Steel-Copper and
// Wood-Copper; PoleOwners, attributed many to many, with one rule.
class RelationshipsTest : public FgdcClassTest {
 protected:
  void SetUp() override {
    FgdcClassTest::SetUp();
    poles = SubtypedClass(u"Poles", u"POLE_ID", {{1, u"Wood"}, {2, u"Steel"}});
    wires = SubtypedClass(u"Wires", u"POLE_FK", {{7, u"Copper"}});
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"POLE_ID"}}));
    poleWires = Related(u"PoleWires", poles, wires,
                        {{u"OriginPrimaryKey", Variant(u"POLE_ID")},
                         {u"DestPrimaryKey", Variant(u"OBJECTID")},
                         {u"OriginForeignKey", Variant(u"POLE_FK")},
                         {u"ForwardLabel", Variant(u"carries")},
                         {u"BackwardLabel", Variant(u"hangs on")},
                         {u"Notification", Variant(int32_t(kNotificationForward))},
                         {u"IsComposite", Variant(true)}});
    ASSERT_EQ(poleWires->AddRule(NewRule(2, 7, 4, u"steel to copper").Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(poleWires->AddRule(NewRule(1, 7, 0, u"").Get()), S_OK) << Utf16ToUtf8(PendingError());
    poleOwners = Related(u"PoleOwners", poles, owners,
                         {{u"OriginPrimaryKey", Variant(u"POLE_ID")},
                          {u"DestPrimaryKey", Variant(u"OBJECTID")},
                          {u"OriginForeignKey", Variant(u"POLE_REF")},
                          {u"DestForeignKey", Variant(u"OWNER_REF")},
                          {u"Cardinality", Variant(int32_t(kCardinalityManyToMany))},
                          {u"Notification", Variant(int32_t(kNotificationBoth))},
                          {u"IsAttributed", Variant(true)}});
    ASSERT_EQ(poleOwners->AddRule(NewRule(1, 0, 1, u"wood poles have owners").Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // A table `name` with `key` and the subtype field KIND holding `subtypes` (the first the default).
  InterfacePtr<IRowTable> SubtypedClass(const char16_t* name, const char16_t* key,
                                        std::initializer_list<std::pair<LONG, const char16_t*>> subtypes) {
    auto table = CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}, {key}, {u"KIND", kFieldTypeSmallInteger}}));
    auto classSubtypes = As<IClassSubtypes>(table);
    EXPECT_EQ(classSubtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    for (const auto& [code, subtypeName] : subtypes)
      EXPECT_EQ(classSubtypes->AddSubtype(code, BString(subtypeName)), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(classSubtypes->SetDefaultSubtypeCode(subtypes.begin()->first), S_OK);
    return table;
  }

  // The relationship class `name` from `origin` to `destination` made through the workspace with
  // `settings`.
  InterfacePtr<IRelationshipClassAccess> Related(const char16_t* name, const InterfacePtr<IRowTable>& origin,
                                                 const InterfacePtr<IRowTable>& destination,
                                                 std::initializer_list<std::pair<const char16_t*, Variant>> settings) {
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    for (const auto& [setting, value] : settings) properties->SetProperty(BString(setting), value);
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Access()->CreateRelationshipClass(BString(name), origin.Get(), destination.Get(), properties.Get(),
                                                made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IRelationshipClassAccess>(made);
  }

  // A relationship rule from origin subtype `origin` to destination subtype `destination`, origin
  // cardinality 0..1 and destination 2..3.
  static InterfacePtr<IValidationRule> NewRule(LONG origin, LONG destination, LONG category, const char16_t* help) {
    auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
    EXPECT_EQ(rule->SetOriginSubtype(origin), S_OK);
    EXPECT_EQ(rule->SetDestSubtype(destination), S_OK);
    EXPECT_EQ(rule->SetOriginMinCard(0), S_OK);
    EXPECT_EQ(rule->SetOriginMaxCard(1), S_OK);
    EXPECT_EQ(rule->SetDestMinCard(2), S_OK);
    EXPECT_EQ(rule->SetDestMaxCard(3), S_OK);
    EXPECT_EQ(rule->SetCategory(category), S_OK);
    EXPECT_EQ(rule->SetHelpString(BString(help)), S_OK);
    return As<IValidationRule>(rule);
  }

  // The relationship class `name` opened through a workspace of its own, as an item carries it.
  Variant FreshRelationshipClass(const char16_t* name) {
    fresh_ = OpenApart(path_);
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(S_OK, As<IWorkspaceTableAccess>(fresh_)->OpenRelationshipClass(BString(name), opened.Reset()))
        << Utf16ToUtf8(PendingError());
    return Variant(opened.Get());
  }

  static std::string Entity(LONG i) { return "eainfo/detailed[" + std::to_string(i) + "]"; }

  // "Name attribute|enttypl|enttypt" of entity i.
  std::string Heading(LONG i) {
    return Attribute(Entity(i), "Name") + "|" + Text(Entity(i) + "/enttyp/enttypl") + "|" +
           Text(Entity(i) + "/enttyp/enttypt");
  }

  // The "relinfo" texts of entity i before the rules, joined by "|".
  std::string Info(LONG i) {
    std::string line;
    for (const char* leaf : {"otfcname", "dtfcname", "otfcpkey", "dtfcpkey", "otfcfkey", "dtfcfkey", "relflab",
                             "relblab", "relcard", "relnodir", "relattr", "relcomp"})
      line += (line.empty() ? "" : "|") + Text(Entity(i) + "/relinfo/" + leaf);
    return line;
  }

  // One line per "relrule" element of entity i, its texts joined by "|".
  Lines Rules(LONG i) {
    Lines lines;
    for (LONG r = 0; r < Count(Entity(i) + "/relinfo/relrule"); ++r) {
      std::string line;
      for (const char* leaf : {"rulecat", "rulehelp", "ruletype", "ruledcid", "ruleocid", "ruledstp", "ruleostp",
                               "ruledmnc", "ruleomnc", "ruledmxc", "ruleomxc"})
        line += (line.empty() ? "" : "|") + Text(Entity(i) + "/relinfo/relrule[" + std::to_string(r) + "]/" + leaf);
      lines.push_back(line);
    }
    return lines;
  }

  InterfacePtr<IRowTable> poles, wires, owners;
  InterfacePtr<IRelationshipClassAccess> poleWires, poleOwners;
};

TEST_F(RelationshipsTest, DescribesStoredRelationshipClassesWithTheirRules) {
  const struct {
    const char16_t* name;
    const char* heading;
    const char* info;
    Lines rules;
  } cases[] = {
      {u"PoleWires",
       "PoleWires|PoleWires|Relationship",
       "Poles|Wires|POLE_ID|OBJECTID|POLE_FK||carries|hangs on|One to Many|Forward|FALSE|TRUE",
       {"4|steel to copper|Relationship|Wires|Poles|Copper|Steel|2|0|3|1",
        "0||Relationship|Wires|Poles|Copper|Wood|2|0|3|1"}},
      // The class without subtypes answers its own name for subtype 0.
      {u"PoleOwners",
       "PoleOwners|PoleOwners|Relationship",
       "Poles|Owners|POLE_ID|OBJECTID|POLE_REF|OWNER_REF|||Many to Many|Both|TRUE|FALSE",
       {"1|wood poles have owners|Relationship|Owners|Poles|Owners|Wood|2|0|3|1"}},
  };
  LONG i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    ASSERT_EQ(S_OK, fgdc::SyncRelationship(document_.Get(), FreshRelationshipClass(c.name), i)) << Xml("");
    EXPECT_EQ(Heading(i), c.heading);
    EXPECT_EQ(Info(i), c.info);
    EXPECT_EQ(Rules(i), c.rules);
    ++i;
  }
  EXPECT_EQ(Xml(Entity(1) + "/relinfo/relcard"), "<relcard Sync=\"TRUE\">Many to Many</relcard>");
}

// A rule's class ID that names no class of the file leaves an empty name and the rule goes on; a
// subtype code the end class lacks ends the builder with the class's failure, what came before it
// written. (The held rules of the open class carry what the test sets: rules added to an open class
// hold no class IDs until the class is opened again.)
TEST_F(RelationshipsTest, ARuleNamingNoClassGoesOnAndAnUnknownSubtypeEndsTheBuilder) {
  InterfacePtr<IRuleEnumerator> rules;
  ASSERT_EQ(poleWires->EnumRules(rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> first, second;
  ASSERT_EQ(rules->Next(first.Reset()), S_OK);
  ASSERT_EQ(rules->Next(second.Reset()), S_OK);
  LONG polesId = -1, wiresId = -1;
  ASSERT_EQ(As<IObjectClassSchema>(poles)->ObjectClassID(&polesId), S_OK);
  ASSERT_EQ(As<IObjectClassSchema>(wires)->ObjectClassID(&wiresId), S_OK);
  for (const auto& rule : {first, second}) {
    ASSERT_EQ(As<IRelationshipRule>(rule)->SetOriginClassID(polesId), S_OK);
    ASSERT_EQ(As<IRelationshipRule>(rule)->SetDestClassID(wiresId), S_OK);
  }
  ASSERT_EQ(As<IRelationshipRule>(first)->SetDestClassID(999), S_OK);
  ASSERT_EQ(S_OK, fgdc::SyncRelationship(document_.Get(), Variant(poleWires.Get()), 0)) << Xml("");
  EXPECT_EQ(Rules(0)[0], "4|steel to copper|Relationship||Poles|Copper|Steel|2|0|3|1");

  ASSERT_EQ(As<IRelationshipRule>(second)->SetOriginSubtype(5), S_OK);
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  EXPECT_EQ(kSubtypeCodeNotFound, fgdc::SyncRelationship(document_.Get(), Variant(poleWires.Get()), 0));
  EXPECT_EQ(Rules(0), (Lines{"4|steel to copper|Relationship||Poles|Copper|Steel|2|0|3|1",
                             "0||Relationship|Wires|Poles|Copper|||||"}));
}

// A later pass over a class with fewer rules rewrites the rules it has and leaves the rest; what a
// user wrote stays. The brief entity writes only the heading.
TEST_F(RelationshipsTest, ALaterPassKeepsWhatAUserWroteAndTheRulesTheClassNoLongerHas) {
  ASSERT_EQ(S_OK, fgdc::SyncRelationship(document_.Get(), FreshRelationshipClass(u"PoleWires"), 0));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/relinfo/relflab", "supports"));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/relinfo/relrule[0]/rulehelp", "see the standard"));
  InterfacePtr<IRuleEnumerator> rules;
  ASSERT_EQ(poleWires->EnumRules(rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> first;
  ASSERT_EQ(rules->Next(first.Reset()), S_OK);
  ASSERT_EQ(poleWires->RemoveRule(first.Get()), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(S_OK, fgdc::SyncRelationship(document_.Get(), FreshRelationshipClass(u"PoleWires"), 0));
  EXPECT_EQ(Info(0), "Poles|Wires|POLE_ID|OBJECTID|POLE_FK||supports|hangs on|One to Many|Forward|FALSE|TRUE");
  EXPECT_EQ(Rules(0), (Lines{"0|see the standard|Relationship|Wires|Poles|Copper|Wood|2|0|3|1",
                             "0||Relationship|Wires|Poles|Copper|Wood|2|0|3|1"}));

  ASSERT_EQ(S_OK, fgdc::SyncRelationshipBrief(document_.Get(), FreshRelationshipClass(u"PoleOwners"), 0));
  EXPECT_EQ(Heading(0), "PoleOwners|PoleOwners|Relationship");
  EXPECT_EQ(Info(0), "Poles|Wires|POLE_ID|OBJECTID|POLE_FK||supports|hangs on|One to Many|Forward|FALSE|TRUE");
  ASSERT_EQ(S_OK, fgdc::SyncRelationshipBrief(document_.Get(), FreshRelationshipClass(u"PoleOwners"), 1));
  EXPECT_EQ(Count(Entity(1) + "/*"), 1);  // enttyp only
}

// Every rule takes a position, also one that is not a relationship rule (its first three elements
// only). A relationship class without IDataset gets no name, and its rules no class names.
TEST_F(RelationshipsTest, EveryRuleTakesAPositionAndAClassWithoutIDatasetNamesNothing) {
  auto stored = FreshRelationshipClass(u"PoleWires");
  InterfacePtr<IRelationshipClassAccess> narrowed;
  narrowed.Attach(new RulesAheadDouble(As<IRelationshipClassAccess>(InterfacePtr<IUnknown>(stored.punkVal)).Get()));
  ASSERT_EQ(S_OK, fgdc::SyncRelationship(document_.Get(), Variant(narrowed.Get()), 0)) << Xml("");
  EXPECT_EQ(Heading(0), "<null>||Relationship");
  EXPECT_EQ(Info(0), "Poles|Wires|POLE_ID|OBJECTID|POLE_FK||carries|hangs on|One to Many|Forward|FALSE|TRUE");
  EXPECT_EQ(Rules(0), (Lines{"3|coded heights|Attribute||||||||",
                             "4|steel to copper|Relationship|||Copper|Steel|2|0|3|1",
                             "0||Relationship|||Copper|Wood|2|0|3|1"}));
}

TEST_F(RelationshipsTest, RefusesValuesWithoutARelationshipClass) {
  const Variant notARelationshipClass[] = {Variant(), Variant(u"PoleWires"), Variant(poles.Get()),
                                           Variant(static_cast<IUnknown*>(nullptr))};
  for (const Variant& value : notARelationshipClass) {
    EXPECT_EQ(E_FAIL, fgdc::SyncRelationship(document_.Get(), value, 0)) << value.vt;
    EXPECT_EQ(E_FAIL, fgdc::SyncRelationshipBrief(document_.Get(), value, 0)) << value.vt;
  }
  EXPECT_EQ(Xml(""), "<metadata/>");
}

}  // namespace
}  // namespace fgdc_test
