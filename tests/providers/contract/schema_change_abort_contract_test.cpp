// Schema changes made inside a transaction the caller then aborts, on each provider: a rename of a
// class, of a feature dataset and of an attributed relationship class, fields and indexes added or
// deleted, a domain assigned, a class's or a field's alias changed, a subtype added, a relationship
// rule added or removed. After the abort every held object and every object opened by name answers
// its stored name and definition and reads its rows, in the same workspace and in a fresh one; a
// commit keeps the change.
#include <functional>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "system/text.h"
#include "test_support/domain_doubles.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldNames;
using sqlite_test::Ids;
using sqlite_test::IndexLines;
using sqlite_test::IndexOn;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::NewField;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

// What a caller holds: the subtyped table Parcels (OBJECTID, KIND, PARCEL_ID, AREA; index
// ByParcel), the table Owners, the attributed relationship class ParcelOwners (SHARE) between them
// with one rule, and the feature dataset City.
struct HeldDatasets {
  // The relationship class is held through its row interface, since being attributed it has rows
  // of its own. The tests query the same object with As<> for its name and its rules.
  InterfacePtr<IRowTable> parcels, owners, parcelOwners;
  InterfacePtr<IFeatureDataset> city;
  // The rule object SetUp added, kept because the removal case passes it to RemoveRule. Open
  // leaves it null, and Describe counts the stored rules instead of reading this member.
  InterfacePtr<IValidationRule> rule;
};

// A rule from the parcels of subtype 1 to any owner.
InterfacePtr<IValidationRule> NewParcelOwnerRule() {
  // Each call makes a new rule object with the same values. SetUp adds one and the "add a
  // relationship rule" case another, which takes the count in Describe from 1 to 2. Subtype 1 is
  // the code SetUp gives to Urban; Owners has no subtypes, so its side is 0.
  auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
  EXPECT_EQ(rule->SetOriginSubtype(1), S_OK);
  EXPECT_EQ(rule->SetDestSubtype(0), S_OK);
  EXPECT_EQ(rule->SetOriginMinCard(0), S_OK);
  EXPECT_EQ(rule->SetOriginMaxCard(1), S_OK);
  EXPECT_EQ(rule->SetDestMinCard(0), S_OK);
  EXPECT_EQ(rule->SetDestMaxCard(3), S_OK);
  return As<IValidationRule>(rule);
}

// SetUp builds one set of objects and keeps them in held_. Describe turns such a set into text,
// and Open fetches the same set by name from a given workspace, so held, reopened and freshly read
// objects can be compared as plain strings.
class SchemaChangeAbortContractTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before workspace_ is used.
    ASSERT_FALSE(HasFatalFailure());
    held_.parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                        {u"KIND", kFieldTypeSmallInteger},
                                                        {u"PARCEL_ID", kFieldTypeString, 20},
                                                        {u"AREA", kFieldTypeDouble}}));
    held_.owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    ASSERT_TRUE(held_.parcels && held_.owners);
    // KIND is named as the subtype field before a code is added, because the codes are values of
    // that field. Code 1 has to exist by the time the rule for origin subtype 1 is added further
    // down.
    auto subtypes = As<IClassSubtypes>(held_.parcels);
    ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Urban")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(held_.parcels->AddIndex(IndexOn(u"ByParcel", {{u"PARCEL_ID", kFieldTypeString}}).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    // Values are in field order, with an empty one in the OBJECTID place. KIND is passed as
    // int16_t to match its small integer field, and 1 makes both parcels Urban.
    Insert(held_.parcels.Get(), {Variant(), Variant(int16_t(1)), Variant(u"P1"), Variant(10.0)});
    Insert(held_.parcels.Get(), {Variant(), Variant(int16_t(1)), Variant(u"P2"), Variant(20.0)});
    Insert(held_.owners.Get(), {Variant(), Variant(u"Smith")});

    // The origin key is the text PARCEL_ID and the destination key is the OBJECTID of an owner. A
    // relationship row therefore holds a parcel's text in PARCEL_KEY and an owner's number in
    // OWNER_KEY.
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToMany)));
    settings->SetProperty(BString(u"IsAttributed"), Variant(true));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_KEY"));
    settings->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
    InterfacePtr<IUnknown> made;
    ASSERT_EQ(Tables(workspace_)->CreateRelationshipClass(BString(u"ParcelOwners"), held_.parcels.Get(),
                                                          held_.owners.Get(), settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // The class is returned as a bare IUnknown. It is queried here for its rows and below for its
    // rules, so both calls reach one object.
    held_.parcelOwners = As<IRowTable>(made);
    // SHARE is added after the class is made and before its row is inserted, because that row
    // already carries a fourth value for it.
    ASSERT_EQ(held_.parcelOwners->AddField(NewField(u"SHARE", kFieldTypeDouble).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    held_.rule = NewParcelOwnerRule();
    ASSERT_EQ(As<IRelationshipClassAccess>(made)->AddRule(held_.rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
    // Links parcel "P1" to owner 1, Smith, with a share of 0.5; the leading empty value is for the
    // row's ID.
    Insert(held_.parcelOwners.Get(), {Variant(), Variant(u"P1"), Variant(1), Variant(0.5)});

    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", nullptr, &held_.city), S_OK)
        << Utf16ToUtf8(PendingError());
    // The domain is stored here, outside the tests' transactions, so an abort undoes only its
    // assignment to AREA and the domain itself remains. Its field type is double to match that
    // field.
    auto area = test_support::NewDomainOfKind(1);
    area->SetName(BString(u"Areas"));
    area->SetFieldType(kFieldTypeDouble);
    LONG id = -1;
    ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(area.Get(), &id), S_OK)
        << Utf16ToUtf8(PendingError());
    domain_ = area;
  }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> made;
    // GoogleTest's fatal assertions work only in functions returning void, so a failure is
    // recorded with EXPECT and null is returned. Callers have to check the result before using it.
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The held objects as `workspace` opens them by their names.
  static HeldDatasets Open(const InterfacePtr<IWorkspace>& workspace) {
    // A failed open is recorded and leaves its member null. Describe then prints "missing" for a
    // table or "?" for the feature dataset, so a comparison still runs and shows which object was
    // lost.
    HeldDatasets opened;
    const auto tables = Tables(workspace);
    EXPECT_EQ(tables->OpenTable(BString(u"Parcels"), opened.parcels.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenTable(BString(u"Owners"), opened.owners.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IUnknown> relationshipClass;
    EXPECT_EQ(tables->OpenRelationshipClass(BString(u"ParcelOwners"), relationshipClass.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    opened.parcelOwners = As<IRowTable>(relationshipClass);
    EXPECT_EQ(tables->OpenFeatureDataset(BString(u"City"), opened.city.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return opened;
  }

  // The name of `dataset` without the owner or database a provider qualifies it with.
  static std::string NameOf(IUnknown* dataset) {
    BSTR name = nullptr;
    if (!dataset || As<IDataset>(dataset)->Name(&name) != S_OK) return "?";
    const std::u16string text = Take(name);
    // Keeps what follows the last dot: "main.Parcels" gives "Parcels". Without a dot rfind returns
    // npos, and adding 1 wraps it to 0, so the whole name is kept.
    return Utf16ToUtf8(text.substr(text.rfind(u'.') + 1));
  }

  static std::string Joined(const std::vector<std::u16string>& items) {
    std::string text;
    for (const auto& item : items) text += Utf16ToUtf8(item) + " ";
    return text;
  }

  // The domain name and alias of field `name` of `table` ("-" without a domain).
  static std::string DomainAndAliasOf(IRowTable* table, const char16_t* name) {
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    LONG index = -1;
    // The conditions run left to right, so the index is used only once the field has been found. A
    // failure at any step gives "?", which differs from the "-" of a field without a domain.
    if (table->Fields(fields.Reset()) != S_OK || fields->FindField(BString(name), &index) != S_OK || index < 0 ||
        fields->FieldAt(index, field.Reset()) != S_OK)
      return "?";
    InterfacePtr<IAttributeDomain> domain;
    BSTR text = nullptr;
    if (field->Domain(domain.Reset()) == S_OK && domain) domain->Name(&text);
    const std::string domainName = text ? Utf16ToUtf8(Take(text)) : "-";
    BSTR alias = nullptr;
    field->AliasName(&alias);
    return domainName + ", field alias " + Utf16ToUtf8(Take(alias));
  }

  static std::string AliasOf(IUnknown* objectClass) {
    BSTR alias = nullptr;
    if (As<IObjectClassSchema>(objectClass)->AliasName(&alias) != S_OK) return "?";
    return Utf16ToUtf8(Take(alias));
  }

  // The name of subtype `code` of `table`, "-" without one.
  static std::string SubtypeOf(IRowTable* table, LONG code) {
    BSTR name = nullptr;
    const HRESULT hr = As<IClassSubtypes>(table)->SubtypeName(code, &name);
    // Describe asks for subtype 2 each time, though it exists only while the "add a subtype" case
    // is applied. The error left by a failed lookup is cleared so that a later PendingError does
    // not report it; the result is saved in hr first.
    SetErrorInfo(0, nullptr);
    const std::u16string text = Take(name);
    return hr == S_OK ? Utf16ToUtf8(text) : "-";
  }

  static std::string IdsOf(IRowTable* table) {
    // A space follows each ID, the last one included, so a table with the single row 1 gives "1 ".
    // Expected texts have to contain that trailing space.
    std::string text;
    for (const LONG id : Ids(table, nullptr)) text += std::to_string(id) + " ";
    return text;
  }

  static std::string RulesOf(IUnknown* relationshipClass) {
    InterfacePtr<IRuleEnumerator> rules;
    std::string text;
    if (As<IRelationshipClassAccess>(relationshipClass)->EnumRules(rules.Reset()) != S_OK) return "?";
    InterfacePtr<IValidationRule> rule;
    LONG count = 0;
    while (rules && rules->Next(rule.Reset()) == S_OK) ++count;
    // Only the number of rules is reported: 1 after SetUp, 2 with one added, 0 with it removed. A
    // null enumerator counts as 0.
    return std::to_string(count);
  }

  // What a caller reads of the objects: names, fields, indexes, the domain of AREA, the alias of
  // Parcels, the rows of each table, the relationship class's rules.
  static std::vector<std::string> Describe(const HeldDatasets& objects) {
    std::vector<std::string> lines;
    for (IRowTable* table : {objects.parcels.Get(), objects.owners.Get(), objects.parcelOwners.Get()}) {
      if (!table) {
        lines.push_back("missing");
        continue;
      }
      // For Parcels after SetUp the line begins "Parcels: OBJECTID KIND PARCEL_ID AREA | rows 1 2
      // | indexes", followed by its indexes. Rows appear by ID alone, without their values.
      std::string line = NameOf(table) + ": " + Joined(FieldNames(table)) + "| rows " + IdsOf(table) + "| indexes";
      for (const auto& index : IndexLines(table)) line += " " + index;
      lines.push_back(line);
    }
    if (objects.parcels) {
      // After SetUp this begins "AREA domain -" and ends "subtypes Urban -". Assigning the domain
      // turns the first dash into "Areas", and adding subtype 2 turns the last into "Rural".
      lines.push_back("AREA domain " + DomainAndAliasOf(objects.parcels.Get(), u"AREA") + ", alias " +
                      AliasOf(objects.parcels.Get()) + ", subtypes " + SubtypeOf(objects.parcels.Get(), 1) + " " +
                      SubtypeOf(objects.parcels.Get(), 2));
    }
    if (objects.parcelOwners) lines.push_back("rules " + RulesOf(objects.parcelOwners.Get()));
    lines.push_back("dataset " + NameOf(objects.city.Get()));
    return lines;
  }

  // Made once per test and kept through all its transactions, so the tests see whether objects
  // obtained before a change follow its abort or commit.
  HeldDatasets held_;
  InterfacePtr<IAttributeDomain> domain_;
};

// One schema change: apply makes a single call on the held objects and returns its result. The
// test opens and ends the transaction around it, so apply must not do so itself.
struct AbortedSchemaChange {
  const char* name;
  std::function<HRESULT(const HeldDatasets&, IAttributeDomain*)> apply;
};

// Each entry must alter something Describe prints, or the check inside the transaction fails; a
// new kind of change may need a new item there. Entries run in turn on the same objects, so each
// also relies on the aborts before it having restored them.
const AbortedSchemaChange kAbortedChanges[] = {
    {"rename a class",
     [](const HeldDatasets& h, IAttributeDomain*) { return As<IDataset>(h.parcels)->Rename(BString(u"Lots")); }},
    {"rename a relationship class",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return As<IDataset>(h.parcelOwners)->Rename(BString(u"WellHolders"));
     }},
    {"rename a feature dataset",
     [](const HeldDatasets& h, IAttributeDomain*) { return As<IDataset>(h.city)->Rename(BString(u"Town")); }},
    {"add a field",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return h.parcels->AddField(NewField(u"OWNER", kFieldTypeInteger).Get());
     }},
    {"delete a field",
     [](const HeldDatasets& h, IAttributeDomain*) {
       // The field to delete is given by a newly built definition with its name, not by the object
       // the table hands out.
       return h.owners->DeleteField(NewField(u"NAME", kFieldTypeString).Get());
     }},
    {"add a field to a relationship class",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return h.parcelOwners->AddField(NewField(u"SINCE", kFieldTypeInteger).Get());
     }},
    {"add an index",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return h.parcels->AddIndex(IndexOn(u"ByArea", {{u"AREA", kFieldTypeDouble}}).Get());
     }},
    {"delete an index",
     [](const HeldDatasets& h, IAttributeDomain*) { return h.parcels->DeleteIndex(IndexOn(u"ByParcel", {}).Get()); }},
    {"assign a domain",
     [](const HeldDatasets& h, IAttributeDomain* domain) {
       return As<IClassSchemaChange>(h.parcels)->AlterFieldDomain(BString(u"AREA"), domain);
     }},
    {"change a field's alias",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return As<IClassSchemaChange>(h.parcels)->AlterFieldAliasName(BString(u"AREA"), BString(u"Surface"));
     }},
    {"change the alias",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return As<IClassSchemaChange>(h.parcels)->AlterAliasName(BString(u"Plots"));
     }},
    {"add a subtype",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return As<IClassSubtypes>(h.parcels)->AddSubtype(2, BString(u"Rural"));
     }},
    {"add a relationship rule",
     [](const HeldDatasets& h, IAttributeDomain*) {
       return As<IRelationshipClassAccess>(h.parcelOwners)->AddRule(NewParcelOwnerRule().Get());
     }},
    {"remove a relationship rule",
     [](const HeldDatasets& h, IAttributeDomain*) {
       // Passes the rule object added in SetUp, which has to be stored again after the abort for
       // the count to return to 1.
       return As<IRelationshipClassAccess>(h.parcelOwners)->RemoveRule(h.rule.Get());
     }},
};

TEST_P(SchemaChangeAbortContractTest, AnAbortedSchemaChangeLeavesEveryObjectAsStored) {
  // Taken once, before the loop, so every case is compared with the state SetUp left and not with
  // what the previous case left behind.
  const std::vector<std::string> before = Describe(held_);
  // Establishes that objects opened by name read the same as the held ones before any change, so a
  // later difference comes from a change or its abort.
  ASSERT_EQ(Describe(Open(workspace_)), before);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  for (const AbortedSchemaChange& change : kAbortedChanges) {
    SCOPED_TRACE(change.name);
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    EXPECT_EQ(change.apply(held_, domain_.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_NE(Describe(held_), before);  // the change shows inside the transaction
    ASSERT_EQ(transactions->AbortTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Describe(held_), before);
    // Opens by the original names, so a rename that outlived the abort fails here even if the held
    // objects already answer their old names.
    const HeldDatasets opened = Open(workspace_);
    EXPECT_EQ(Describe(opened), before);
    // The workspace hands out the held objects under their old names.
    EXPECT_EQ(opened.parcels.Get(), held_.parcels.Get());
    EXPECT_EQ(opened.parcelOwners.Get(), held_.parcelOwners.Get());
    EXPECT_EQ(opened.city.Get(), held_.city.Get());
    // A reopened workspace is compared by description alone, which shows what is stored, apart
    // from anything workspace_ keeps in memory.
    EXPECT_EQ(Describe(Open(Reopened())), before);
  }
}

// A field added and a relationship class renamed in a committed transaction stay, in memory and
// through a fresh workspace.
TEST_P(SchemaChangeAbortContractTest, ACommittedSchemaChangeStays) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(held_.parcels->AddField(NewField(u"OWNER", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IDataset>(held_.parcelOwners)->Rename(BString(u"WellHolders")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
  auto fresh = Reopened();
  InterfacePtr<IRowTable> parcels;
  InterfacePtr<IUnknown> holders;
  ASSERT_EQ(Tables(fresh)->OpenTable(BString(u"Parcels"), parcels.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Tables(fresh)->OpenRelationshipClass(BString(u"WellHolders"), holders.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  // The held table supplies the expected list, so the stored fields must agree with those in
  // memory, in the same order.
  EXPECT_EQ(FieldNames(parcels.Get()), FieldNames(held_.parcels.Get()));
  EXPECT_EQ(NameOf(held_.parcelOwners.Get()), "WellHolders");
  EXPECT_EQ(IdsOf(As<IRowTable>(holders).Get()), IdsOf(held_.parcelOwners.Get()));
}

// A rename kept by a commit, then a second one rolled back: the class keeps the committed name, in
// memory and as stored, and its row reads back.
TEST_P(SchemaChangeAbortContractTest, ARenameAbortedAfterACommittedOneKeepsTheCommittedName) {
  // A table of its own, outside held_, because the first rename is committed and Describe and Open
  // expect the original names.
  const auto pair = CreateTable(
      u"Pair", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"X", kFieldTypeDouble}, {u"Y", kFieldTypeDouble}}));
  ASSERT_TRUE(pair);
  Insert(pair.Get(), {Variant(), Variant(1.0), Variant(2.0)});
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(As<IDataset>(pair)->Rename(BString(u"PairD")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
  // The second transaction starts after "PairD" is committed, so its abort must return to that
  // name. Going back to "Pair", the name the table was created with, would fail the checks below.
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(As<IDataset>(pair)->Rename(BString(u"PairE")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->AbortTransaction(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(pair.Get()), "PairD");
  EXPECT_EQ(IdsOf(pair.Get()), "1 ");
  InterfacePtr<IRowTable> reopened;
  // Opening by "PairD" in a reopened workspace checks the stored name, where the checks above read
  // the held object.
  ASSERT_EQ(Tables(Reopened())->OpenTable(BString(u"PairD"), reopened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(FieldNames(reopened.Get()), FieldNames(pair.Get()));
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, which this
// line does for the providers.
KESTRUM_FOR_EACH_PROVIDER(SchemaChangeAbortContractTest);

}  // namespace
