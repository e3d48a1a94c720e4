// The object-class validator checking rows of SQLite classes over a real file: POLES with the
// subtypes Wood (HEIGHT and WIDTH bound to range domains) and Steel (HEIGHT only), its rows and the
// related TRANSFORMERS rows made by class ID and bound by their classes. Rows are validated in the
// fixed order with the exact messages, through the class and through the rows themselves; broken
// rules are collected; object sets, searches and selections of stored rows are validated into sets
// of invalid rows. Relationship classes are doubles handing out the related rows, the rules, the
// composite flag and cardinality; the class extension is a double registered by class ID.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "interfaces/class_extensions.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/selections.h"
#include "ole/categories.h"
#include "test_support/dataset_stubs.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "system/text.h"
#include "wendle/object_set.h"
#include "../com/error_info_reader.h"
#include "../dictionary/class_double_registration.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;

// The text of a BSTR handed out (freed), "" for null.
std::u16string Text(BSTR text) { return text ? sqlite_test::Take(text) : std::u16string(); }

// The calls the relationship and extension doubles heard, in order.
std::vector<std::u16string> heard;

// Field positions of POLES and TRANSFORMERS.
constexpr LONG kKind = 1, kHeight = 2, kWidth = 3;
// Subtype codes: Wood and Steel belong to POLES, Small and Large to TRANSFORMERS. No class here
// adds a subtype 3, so the tests use that code for a pole whose subtype is invalid.
constexpr LONG kWood = 1, kSteel = 2, kSmall = 1, kLarge = 2;

// A relationship class between POLES and TRANSFORMERS named "PoleTransformer" that hands out the
// related objects, rules, composite flag and cardinality the test gives it.
class RelationshipDouble final
    : public test_support::RelationshipClassStubs<
          test_support::DatasetStubs<ComObject<IRelationshipClassAccess, IDataset>>> {
 public:
  // The set exists from the start, so Relate and TearDown can empty it without a null check.
  RelationshipDouble() : RelationshipClassStubs(nullptr) { related = Create<IObjectSet>(CLSID_ObjectSet); }
  // The array holds raw pointers, each owning the one reference that Relate detached into it, so
  // they must be released by hand.
  ~RelationshipDouble() override { ReleaseAll(rules); }
  // Counted references to the two classes. Relate sets them for either direction, and TearDown
  // clears them before the workspace closes.
  InterfacePtr<IObjectClassSchema> origin, destination;
  InterfacePtr<IObjectSet> related;
  BaseArray<IValidationRule*> rules;
  VARIANT_BOOL composite = VARIANT_FALSE;
  LONG cardinality = 2;

  // The comma operator stores the new string and then yields S_OK. The string belongs to the
  // caller, as with any BSTR handed out.
  HRESULT Name(BSTR* name) override { return *name = SysAllocString(u"PoleTransformer"), S_OK; }
  HRESULT OpenOriginClass(IObjectClassSchema** out) override { return Hand(origin, out); }
  HRESULT OpenDestClass(IObjectClassSchema** out) override { return Hand(destination, out); }
  HRESULT Cardinality(LONG* value) override { return *value = cardinality, S_OK; }
  HRESULT IsComposite(VARIANT_BOOL* value) override { return *value = composite, S_OK; }
  // The row asked about is ignored: every pole gets the same related set, so one Relate call
  // decides the outcome for all poles of a test. The call is written to `heard`, which lets the
  // extension tests compare its place among the other calls.
  HRESULT RelatedObjectsOf(IObjectRow*, IObjectSet** out) override {
    heard.push_back(u"related");
    return Hand(related, out);
  }
  // The enumerator is made from the rules present at the call, so a later Relate changes what the
  // next validation sees without a new relationship class.
  HRESULT EnumRules(IRuleEnumerator** out) override {
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
  }

 private:
  // Hands out a held interface by the COM rule that the receiver owns a reference of its own. A
  // member that is still null is answered as null with S_OK.
  template <class I>
  static HRESULT Hand(const InterfacePtr<I>& held, I** out) {
    *out = held.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
};

// A relationship rule with both cardinality ranges.
struct RuleSpec {
  // Tells which end of the relationship the pole subtype stands for. Relate uses it to put the two
  // subtypes on the origin or the destination side of the rule.
  bool poleIsOrigin;
  LONG poleSubtype, transformerSubtype;
  // Ranges left at -1 are passed to the rule as they are. The case "one-to-one without object"
  // leaves all four at -1 with class cardinality 1, and its message names the range 1-1, so there
  // the limits come from the class and not from the rule.
  LONG originMin = -1, originMax = -1, destinationMin = -1, destinationMax = -1;
};

// Fixture with both classes, their domains and helpers that build poles in memory or in the file.
// Relate configures the one relationship double, and Validated and InvalidIds run the checks, so a
// test is mostly a table of inputs and expected messages or IDs.
class ValidatorRowsTest : public sqlite_test::SqliteTest {
 protected:
  // The base SetUp comes first because the classes and domains live in its workspace. The domains
  // are stored there by StoredRange before SetDomain binds them to fields.
  void SetUp() override {
    SqliteTest::SetUp();
    poles_ = NewClass(u"POLES", {{kWood, u"Wood"}, {kSteel, u"Steel"}});
    transformers_ = NewClass(u"TRANSFORMERS", {{kSmall, u"Small"}, {kLarge, u"Large"}});
    auto heights = StoredRange(u"Heights", 0, 10), widths = StoredRange(u"Widths", 0, 5);
    auto subtypes = As<IClassSubtypes>(poles_);
    ASSERT_EQ(subtypes->SetDomain(kWood, BString(u"HEIGHT"), heights.Get()), S_OK);
    ASSERT_EQ(subtypes->SetDomain(kWood, BString(u"WIDTH"), widths.Get()), S_OK);
    // Steel gets no domain for WIDTH, so a Steel pole with WIDTH 40 is valid where a Wood pole
    // with the same width is not.
    ASSERT_EQ(subtypes->SetDomain(kSteel, BString(u"HEIGHT"), heights.Get()), S_OK);
    // Relate writes these IDs into its rules, so they must be read before the first Relate call.
    As<IObjectClass>(poles_)->ObjectClassID(&polesId_);
    As<IObjectClass>(transformers_)->ObjectClassID(&transformersId_);
  }

  // The double's rows and classes hold the classes, which the workspace keeps: let them go first.
  void TearDown() override {
    // The double exists only in tests that called Relate. Its related rows are bound to
    // TRANSFORMERS and its two ends are the classes themselves, so all three must be dropped.
    if (relationship_) {
      relationship_->related->RemoveAll();
      relationship_->origin = nullptr;
      relationship_->destination = nullptr;
    }
    SqliteTest::TearDown();
  }

  // Both tables get the same four fields in the same order, which is why kKind, kHeight and kWidth
  // serve for rows of either class. The first pair in `subtypes` becomes the default subtype, so
  // the list must not be empty.
  InterfacePtr<IRowTable> NewClass(const char16_t* name, std::vector<std::pair<LONG, const char16_t*>> subtypes) {
    auto table = CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"KIND", kFieldTypeSmallInteger},
                                               {u"HEIGHT", kFieldTypeInteger},
                                               {u"WIDTH", kFieldTypeInteger}}));
    auto classSubtypes = As<IClassSubtypes>(table);
    EXPECT_EQ(classSubtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    for (const auto& [code, subtypeName] : subtypes)
      EXPECT_EQ(classSubtypes->AddSubtype(code, BString(subtypeName)), S_OK);
    EXPECT_EQ(classSubtypes->SetDefaultSubtypeCode(subtypes.front().first), S_OK);
    return table;
  }

  // An integer range domain stored in the workspace's domain store.
  InterfacePtr<IAttributeDomain> StoredRange(const char16_t* name, LONG minimum, LONG maximum) {
    auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
    EXPECT_EQ(domain->SetName(BString(name)), S_OK);
    EXPECT_EQ(domain->SetFieldType(kFieldTypeInteger), S_OK);
    // The limits are LONG values, matching the integer field type set on the domain. Both ends
    // belong to the range: with Widths 0 to 5, a stored pole of WIDTH 5 is expected to be valid.
    EXPECT_EQ(As<IRangeDomain>(domain)->SetMinValue(Variant(minimum)), S_OK);
    EXPECT_EQ(As<IRangeDomain>(domain)->SetMaxValue(Variant(maximum)), S_OK);
    LONG id = -1;
    // The domain must be in the workspace's store as well as in memory; the ID it is given there
    // is not needed by the tests.
    EXPECT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK);
    return domain;
  }

  // A new Object of `table` bound by its class: KIND `kind`, HEIGHT and WIDTH (NULL when -1).
  InterfacePtr<IRowValues> Row(IRowTable* table, LONG kind, LONG height = 1, LONG width = 1) {
    // The row starts as a bare object made by class ID and has no fields until InitRowValueCells
    // binds it to the table, so the binding must come before any value is set.
    auto row = Create<IRowValues>(CLSID_Object);
    // The cast goes sideways from the interface to the implementing class, because
    // InitRowValueCells is called on ObjectClassBase. It needs a table that is implemented by that
    // class.
    EXPECT_EQ(dynamic_cast<ObjectClassBase*>(table)->InitRowValueCells(row.Get()), S_OK);
    // The counter gives each row built in memory its own ID, starting at 1 and shared by both
    // classes. These rows are not stored, so the IDs say nothing about rows in the file.
    EXPECT_EQ(As<IRowDirectValues>(row)->SetObjectID(++lastId_), S_OK);
    Variant code;
    // KIND is a small integer field, so the code is passed as VT_I2, unlike HEIGHT and WIDTH,
    // which take LONG values.
    code.vt = VT_I2;
    code.iVal = SHORT(kind);
    EXPECT_EQ(As<IRowDirectValues>(row)->SetValueDirect(kKind, code), S_OK);
    // An empty Variant stands for NULL. Since -1 is the marker for it, a test cannot give a row a
    // real height or width of -1 through this helper.
    EXPECT_EQ(row->PutValue(kHeight, height == -1 ? Variant() : Variant(height)), S_OK);
    EXPECT_EQ(row->PutValue(kWidth, width == -1 ? Variant() : Variant(width)), S_OK);
    return row;
  }
  InterfacePtr<IRowValues> Pole(LONG kind, LONG height = 1, LONG width = 1) {
    return Row(poles_.Get(), kind, height, width);
  }

  // A pole stored in the file (HEIGHT NULL when -1); its object ID.
  LONG StoredPole(LONG kind, LONG height, LONG width) {
    Variant code;
    code.vt = VT_I2;
    code.iVal = SHORT(kind);
    // The empty first value leaves OBJECTID to the insert, whose result is the ID. Only HEIGHT
    // treats -1 as NULL here; a WIDTH of -1 would be passed on as the number.
    return sqlite_test::Insert(poles_.Get(), {Variant(), code, height == -1 ? Variant() : Variant(height), Variant(width)});
  }
  // The stored pole `id` as the class reads it.
  InterfacePtr<IRowValues> Fetched(LONG id) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(poles_->GetRow(id, row.Reset()), S_OK);
    return As<IRowValues>(row);
  }

  // The IDs of ValidateSearch (`filter`) or, with `selected`, of ValidateSelection over a selection
  // of those IDs, in ascending order.
  std::vector<LONG> InvalidIds(IRowFilter* filter, const std::vector<LONG>* selected = nullptr) {
    auto validation = As<IClassValidation>(poles_);
    InterfacePtr<IObjectIdSelection> invalid;
    if (selected) {
      InterfacePtr<IObjectIdSelection> selection;
      EXPECT_EQ(poles_->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, workspace_.Get(), selection.Reset()),
                S_OK);
      // The selection is created empty and filled with the given IDs, so just those rows are
      // validated and `filter` plays no part.
      EXPECT_EQ(selection->AddList(LONG(selected->size()), selected->data()), S_OK);
      EXPECT_EQ(validation->ValidateSelection(selection.Get(), workspace_.Get(), invalid.Reset()), S_OK);
    } else {
      EXPECT_EQ(validation->ValidateSearch(filter, workspace_.Get(), invalid.Reset()), S_OK);
    }
    std::vector<LONG> ids;
    InterfacePtr<IObjectIdEnumerator> members;
    // A null result or a failed enumerator gives an empty list, which a test reads as no invalid
    // rows.
    if (!invalid || FAILED(invalid->IdEnumerator(members.Reset()))) return ids;
    LONG id = -1;
    while (members->Next(&id) == S_OK) ids.push_back(id);
    // Sorting makes the comparison independent of the order in which the selection lists its
    // members. Expected lists must therefore be ascending.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Makes the relationship class between the two classes (listed by POLES once) relate POLES
  // (origin or destination) with these settings, rules and related TRANSFORMERS rows.
  void Relate(bool poleIsOrigin, VARIANT_BOOL composite, LONG cardinality, const std::vector<RuleSpec>& rules,
              const std::vector<LONG>& related) {
    // The double is created and added to the class's list on the first call only. Later calls
    // change its settings in place; adding it again would list the same relationship class twice.
    if (!relationship_) {
      relationship_.Attach(NewComObject<RelationshipDouble>());
      ASSERT_EQ(As<IClassRelationshipList>(poles_)->Add(kRelationshipRoleOrigin, relationship_.Get()), S_OK);
    }
    // The ends handed out by OpenOriginClass and OpenDestClass decide the pole's side. The role
    // used when adding to the list stays the same for both directions.
    relationship_->origin = As<IObjectClassSchema>(poleIsOrigin ? poles_ : transformers_);
    relationship_->destination = As<IObjectClassSchema>(poleIsOrigin ? transformers_ : poles_);
    relationship_->composite = composite;
    relationship_->cardinality = cardinality;
    // Gives up the references the previous call left in the array before the new rules are added.
    ReleaseAll(relationship_->rules);
    for (const RuleSpec& spec : rules) {
      auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
      // The sides swap with poleIsOrigin, while the ranges do not. For {false, kWood, kSmall, 1,
      // 2, -1, -1} the origin is TRANSFORMERS Small with range 1 to 2 and the destination is POLES
      // Wood, so a Wood pole may have one or two Small transformers.
      rule->SetOriginClassID(spec.poleIsOrigin ? polesId_ : transformersId_);
      rule->SetOriginSubtype(spec.poleIsOrigin ? spec.poleSubtype : spec.transformerSubtype);
      rule->SetDestClassID(spec.poleIsOrigin ? transformersId_ : polesId_);
      rule->SetDestSubtype(spec.poleIsOrigin ? spec.transformerSubtype : spec.poleSubtype);
      rule->SetOriginMinCard(spec.originMin);
      rule->SetOriginMaxCard(spec.originMax);
      rule->SetDestMinCard(spec.destinationMin);
      rule->SetDestMaxCard(spec.destinationMax);
      // Detach moves the reference into the array without releasing it; ReleaseAll gives it back
      // on the next Relate or in the double's destructor.
      relationship_->rules.Add(As<IValidationRule>(rule).Detach());
    }
    relationship_->related->RemoveAll();
    // Only the subtype differs between the related rows. Repeating a code adds another row with
    // its own ID, so {kSmall, kSmall} counts as two related transformers.
    for (LONG subtype : related) relationship_->related->Add(Row(transformers_.Get(), subtype).Get());
  }

  // The class's validation of `row`: the message ("" when valid), checked against the row's own.
  std::u16string Validated(IRowValues* row) {
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(As<IClassRowValidation>(poles_)->ValidateRow(row, &message, &valid), S_OK);
    const std::u16string said = Text(message);
    // The flag and the message must agree: a valid row has no message and an invalid one has some
    // text.
    EXPECT_EQ(valid == VARIANT_TRUE, said.empty()) << Utf16ToUtf8(said);
    BSTR ownMessage = nullptr;
    VARIANT_BOOL ownValid = VARIANT_FALSE;
    // The same row is validated a second time through its own interface and must give the same
    // answer. Tests that compare `heard` call ValidateRow directly, so that the list holds a
    // single validation.
    EXPECT_EQ(As<IRowValidation>(row)->Validate(&ownMessage, &ownValid), S_OK);
    EXPECT_EQ(Text(ownMessage), said);
    EXPECT_EQ(ownValid, valid);
    return said;
  }

  // "<field>" of each rule `rules` lists ("R" for a relationship rule).
  static std::vector<std::u16string> RuleFields(IRuleEnumerator* rules) {
    std::vector<std::u16string> fields;
    InterfacePtr<IValidationRule> rule;
    while (rules->Next(rule.Reset()) == S_OK) {
      BSTR name = nullptr;
      // The query yields null for a rule that is not an attribute rule, so `name` stays null and
      // the rule is listed as "R".
      if (auto attribute = InterfacePtr<IAttributeRule>::ConstructQuery(rule.Get())) attribute->FieldName(&name);
      fields.push_back(name ? Text(name) : u"R");
    }
    return fields;
  }

  InterfacePtr<IRowTable> poles_, transformers_;
  InterfacePtr<RelationshipDouble> relationship_;
  LONG polesId_ = -1, transformersId_ = -1, lastId_ = 0;
};

// A pole (HEIGHT NULL when -1) and the message of its validation ("" when valid).
struct PoleCase {
  LONG kind, height, width;
  std::u16string message;
};

// The subtype code is checked before any range: kind 3 with HEIGHT 30 and WIDTH 40 gives only the
// subtype message. Then the rules bound to the pole's own subtype are tried in turn, and the first
// failure supplies the whole message.
TEST_F(ValidatorRowsTest, RowsAreCheckedInTheFixedOrderWithTheFirstFailingMessage) {
  const PoleCase cases[] = {
      {kWood, 3, 4, u""},
      {3, 30, 40, u"Invalid subtype code."},
      {kWood, 30, 4, u"Field HEIGHT attribute value 30 is not within range of 0 and 10."},
      {kWood, 3, 40, u"Field WIDTH attribute value 40 is not within range of 0 and 5."},
      {kWood, 30, 40, u"Field HEIGHT attribute value 30 is not within range of 0 and 10."},  // list order
      {kWood, -1, 4, u""},  // a NULL value is in every range
      {kSteel, 3, 40, u""},  // no WIDTH rule for Steel
      {kSteel, 11, 4, u"Field HEIGHT attribute value 11 is not within range of 0 and 10."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Validated(Pole(c.kind, c.height, c.width).Get()), c.message) << c.kind << " " << c.height;
  }
}

// The field name is matched without regard to case, as "width" and "height" show. A bad HEIGHT
// does not affect the check of WIDTH, but an invalid subtype fails a field whose own value is
// fine.
TEST_F(ValidatorRowsTest, FieldsAreCheckedByTheirOwnRulesOnly) {
  const struct {
    LONG kind, height, width;
    const char16_t* field;
    std::u16string message;
  } cases[] = {
      {kWood, 30, 4, u"width", u""},
      {kWood, 30, 4, u"height", u"Field HEIGHT attribute value 30 is not within range of 0 and 10."},
      {3, 3, 4, u"WIDTH", u"Invalid subtype code."},
      {kWood, 3, 4, u"KIND", u""},
  };
  auto validation = As<IClassRowValidation>(poles_);
  for (const auto& c : cases) {
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(validation->ValidateField(Pole(c.kind, c.height, c.width).Get(), BString(c.field), &message, &valid),
              S_OK);
    const std::u16string said = Text(message);
    EXPECT_EQ(said, c.message) << Utf16ToUtf8(c.field);
    EXPECT_EQ(valid == VARIANT_TRUE, c.message.empty());
  }
  // The row's invalid fields are those whose field check fails.
  InterfacePtr<IFieldList> invalid;
  // HEIGHT 30 and WIDTH 40 both break their Wood ranges and KIND is a valid code, so two fields
  // are expected.
  ASSERT_EQ(As<IRowValidation>(Pole(kWood, 30, 40))->GetInvalidFields(invalid.Reset()), S_OK);
  LONG count = 0;
  invalid->FieldCount(&count);
  EXPECT_EQ(count, 2);
}

// Related rows are counted per subtype and compared with the range of the rule pairing them: three
// Small rows against 1 to 2 fail. A related subtype that no rule pairs with the pole fails too. A
// pole on the destination side of a composite class must have exactly one parent, and the count is
// judged before the pairing. With an empty rule list nothing is refused, not even two composite
// parents.
TEST_F(ValidatorRowsTest, RelationshipRulesGiveTheirMessagesWithCountsAndNames) {
  const std::u16string wood = u"The feature POLES (subtype: Wood) ";
  const struct {
    const char* name;
    bool poleIsOrigin;
    VARIANT_BOOL composite;
    LONG cardinality;
    std::vector<RuleSpec> rules;
    std::vector<LONG> related;
    std::u16string message;
  } cases[] = {
      {"no rules", true, VARIANT_FALSE, 2, {}, {kSmall, kLarge}, u""},
      {"within range", true, VARIANT_FALSE, 3, {{true, kWood, kSmall, -1, -1, 0, 5}}, {kSmall, kSmall}, u""},
      {"one-to-one without object", true, VARIANT_FALSE, 1, {{true, kWood, kSmall}}, {},
       wood + u"has 0 related TRANSFORMERS (subtype: Small) features, thus violating the PoleTransformer "
              u"relationship class that specifies 1-1."},
      {"destination side over its maximum", false, VARIANT_FALSE, 3, {{false, kWood, kSmall, 1, 2, -1, -1}},
       {kSmall, kSmall, kSmall},
       wood + u"has 3 related TRANSFORMERS (subtype: Small) features, thus violating the PoleTransformer "
              u"relationship class that specifies 1-2."},
      {"unpaired object", true, VARIANT_FALSE, 3, {{true, kWood, kSmall, -1, -1, 0, 5}}, {kSmall, kLarge},
       wood + u"may not be related to a TRANSFORMERS (subtype: Large) because there is no relationship rule."},
      {"rule of another subtype", true, VARIANT_FALSE, 3, {{true, kSteel, kSmall, -1, -1, 0, 5}}, {kSmall},
       wood + u"may not be related to a TRANSFORMERS (subtype: Small) because there is no relationship rule."},
      {"composite child of two", false, VARIANT_TRUE, 2, {{false, kWood, kSmall}}, {kSmall, kSmall},
       u"POLES feature (subtype: Wood) may not participate in 2 composite relationships."},
      {"composite child of none", false, VARIANT_TRUE, 2, {{false, kWood, kSmall}}, {},
       u"POLES feature (subtype: Wood) must participate in one composite relationship as a child."},
      {"composite child without rule", false, VARIANT_TRUE, 2, {{false, kWood, kSmall}}, {kLarge},
       wood + u"may not be related to a TRANSFORMERS (subtype: Large) because there is no composite "
              u"relationship rule."},
      {"composite child with rule", false, VARIANT_TRUE, 2, {{false, kWood, kSmall}}, {kSmall}, u""},
      {"composite child, no rules", false, VARIANT_TRUE, 2, {}, {kSmall, kSmall}, u""},
      {"composite parent, no rules", true, VARIANT_TRUE, 2, {}, {kLarge}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the settings, rules and related rows of the one double, so nothing
    // carries over from the case before.
    Relate(c.poleIsOrigin, c.composite, c.cardinality, c.rules, c.related);
    EXPECT_EQ(Validated(Pole(kWood, 3, 4).Get()), c.message);
    // An attribute rule's failure comes first.
    EXPECT_EQ(Validated(Pole(kWood, 30, 4).Get()), u"Field HEIGHT attribute value 30 is not within range of 0 and 10.");
  }
}

// One related Small transformer against a minimum of 2 breaks the relationship rule for Wood
// poles. Unlike ValidateRow, the collection does not stop at the first failure, so HEIGHT, WIDTH
// and the relationship rule are all listed. Asking by field leaves the relationship rule out.
TEST_F(ValidatorRowsTest, BrokenRulesAreCollected) {
  Relate(true, VARIANT_FALSE, 3, {{true, kWood, kSmall, -1, -1, 2, 5}}, {kSmall});
  const struct {
    LONG kind, height, width;
    const char16_t* field;  // null: InvalidRules
    std::vector<std::u16string> fields;
  } cases[] = {
      {kWood, 30, 40, nullptr, {u"HEIGHT", u"WIDTH", u"R"}},
      {kWood, 3, 4, nullptr, {u"R"}},
      {kWood, 30, 40, u"width", {u"WIDTH"}},
      {kSteel, 30, 40, nullptr, {u"HEIGHT"}},  // the rule names Wood poles only
      {3, 30, 40, nullptr, {}},                // the subtype itself is not a rule
  };
  auto validation = As<IClassRowValidation>(poles_);
  for (const auto& c : cases) {
    auto row = Pole(c.kind, c.height, c.width);
    InterfacePtr<IEnumValidationRule> rules, own;
    if (c.field) {
      ASSERT_EQ(validation->InvalidRulesByField(row.Get(), BString(c.field), rules.Reset()), S_OK);
      ASSERT_EQ(As<IRowValidation>(row)->GetInvalidRulesByField(BString(c.field), own.Reset()), S_OK);
    } else {
      ASSERT_EQ(validation->InvalidRules(row.Get(), rules.Reset()), S_OK);
      // The row's own collection must list the same rules as the class's.
      ASSERT_EQ(As<IRowValidation>(row)->GetInvalidRules(own.Reset()), S_OK);
    }
    EXPECT_EQ(RuleFields(rules.Get()), c.fields) << c.kind << " " << c.height;
    EXPECT_EQ(RuleFields(own.Get()), c.fields);
  }
  EXPECT_EQ(validation->InvalidRules(Pole(kWood).Get(), nullptr), E_POINTER);
}

// Validates the same five rows twice, first with a related row that no rule pairs and then with no
// relationship rules, so the difference between the two results is due to the relationship class
// alone.
TEST_F(ValidatorRowsTest, ObjectSetsAreValidatedIntoSetsOfInvalidObjects) {
  Relate(true, VARIANT_FALSE, 3, {{true, kSteel, kSmall, -1, -1, 0, 5}}, {kLarge});
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  // In order: a valid Steel pole, one with the unknown subtype 3, a Wood pole too wide, a Steel
  // pole of the same width, and a valid Wood pole. The lists of flags below follow this order.
  std::vector<InterfacePtr<IRowValues>> rows = {Pole(kSteel, 3), Pole(3), Pole(kWood, 3, 40), Pole(kSteel, 3, 40),
                                                Pole(kWood, 3)};
  for (const auto& row : rows) objects->Add(row.Get());
  InterfacePtr<IObjectSet> invalid;
  ASSERT_EQ(As<IClassValidation>(poles_)->ValidateSet(objects.Get(), invalid.Reset()), S_OK);
  // The related Large transformer is paired by no rule, so every pole fails the relationship class;
  // without it only the invalid subtype and the Wood pole's WIDTH fail.
  std::vector<bool> listed;
  for (const auto& row : rows) {
    VARIANT_BOOL contains = VARIANT_FALSE;
    invalid->Contains(row.Get(), &contains);
    listed.push_back(contains != VARIANT_FALSE);
  }
  EXPECT_EQ(listed, (std::vector<bool>{true, true, true, true, true}));
  Relate(true, VARIANT_FALSE, 3, {}, {kLarge});
  // Reset releases the first result set before the pointer is filled again.
  ASSERT_EQ(As<IClassValidation>(poles_)->ValidateSet(objects.Get(), invalid.Reset()), S_OK);
  listed.clear();
  for (const auto& row : rows) {
    VARIANT_BOOL contains = VARIANT_FALSE;
    invalid->Contains(row.Get(), &contains);
    listed.push_back(contains != VARIANT_FALSE);
  }
  EXPECT_EQ(listed, (std::vector<bool>{false, true, true, false, false}));
  EXPECT_EQ(As<IClassValidation>(poles_)->ValidateSet(objects.Get(), nullptr), E_POINTER);
}

// Checks that the validation of many rows picks the same rows as the validation of each one. The
// rows are stored and read back, so values pass through the file instead of being set in memory.
TEST_F(ValidatorRowsTest, SearchesAndSelectionsOfStoredRowsAreValidatedIntoTheirInvalidRows) {
  const PoleCase stored[] = {
      {kWood, 3, 4, u""},
      {kWood, 30, 4, u"Field HEIGHT attribute value 30 is not within range of 0 and 10."},
      {kSteel, 3, 40, u""},
      {kSteel, 11, 4, u"Field HEIGHT attribute value 11 is not within range of 0 and 10."},
      {3, 3, 4, u"Invalid subtype code."},
      {kWood, -1, 40, u"Field WIDTH attribute value 40 is not within range of 0 and 5."},
      {kWood, -1, 5, u""},
  };
  std::vector<LONG> ids, invalid;
  for (const auto& row : stored) {
    ids.push_back(StoredPole(row.kind, row.height, row.width));
    // The expected IDs are derived from the messages: a stored row with a message belongs in the
    // invalid list. They are gathered in insertion order, which has to be ascending to match
    // InvalidIds.
    if (!row.message.empty()) invalid.push_back(ids.back());
  }
  // The rows as the class reads them give their messages; the set validations gather exactly the
  // rows with one.
  for (size_t at = 0; at < ids.size(); ++at) EXPECT_EQ(Validated(Fetched(ids[at]).Get()), stored[at].message) << at;
  EXPECT_EQ(InvalidIds(nullptr), invalid);
  // The filter admits the two Steel poles, ids[2] and ids[3]. Only the second, with HEIGHT 11, is
  // out of range; the invalid rows of other kinds must not appear.
  EXPECT_EQ(InvalidIds(sqlite_test::Filter(u"KIND = 2").Get()), std::vector<LONG>{ids[3]});
  const std::vector<LONG> some{ids[0], ids[1], ids[2], ids[4]};
  // Of the four selected rows, ids[1] fails on HEIGHT and ids[4] on its subtype. The invalid rows
  // ids[3] and ids[5] are not selected and so must be absent.
  EXPECT_EQ(InvalidIds(nullptr, &some), (std::vector<LONG>{ids[1], ids[4]}));

  // A relationship class added since is asked: its unpaired Large transformer fails every row.
  Relate(true, VARIANT_FALSE, 3, {{true, kSteel, kSmall, -1, -1, 0, 5}}, {kLarge});
  EXPECT_EQ(InvalidIds(nullptr), ids);
  EXPECT_EQ(InvalidIds(nullptr, &some), some);
  Relate(true, VARIANT_FALSE, 3, {}, {kLarge});
  // With the rules gone, the related Large row is no longer held against the poles, and the result
  // is the first one again.
  EXPECT_EQ(InvalidIds(nullptr), invalid);

  auto validation = As<IClassValidation>(poles_);
  EXPECT_EQ(validation->ValidateSearch(nullptr, workspace_.Get(), nullptr), E_POINTER);
  InterfacePtr<IObjectIdSelection> none;
  // A null selection is refused here, while a class that keeps no dictionary records answers it
  // with S_OK and a null result.
  EXPECT_EQ(validation->ValidateSelection(nullptr, workspace_.Get(), none.Reset()), E_POINTER);
}

// POLES with an extension answering IClassExtensionValidation, made by class ID.
constexpr CLSID kExtension = MakeGuid("5d0c8e3a-71b4-4f29-9a6e-2c8b1f7d3e45");

// What the extension says of every row and field ("" accepts).
std::u16string extensionSays;

// Extension double created by class ID, so the test has no pointer to it. It takes its answer from
// `extensionSays` and reports its calls through `heard`, both shared at namespace level.
class ValidatingExtension final : public ComObject<IExtensionComponent, IClassExtensionValidation> {
 public:
  ValidatingExtension() : ComObjectOn(nullptr) {}
  HRESULT Init(IHelperClassAccess*, IPropertyCollection*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT ValidateRow(IRowValues*, BSTR* message) override { return Say(u"extension", message); }
  HRESULT ValidateField(IRowValues*, BSTR fieldName, BSTR* message) override {
    return Say(u"extension " + std::u16string(fieldName), message);
  }

 private:
  // Logs the call and answers with the current text. A refusal is told by a message alone: the
  // result is S_OK either way, and a null message means the row or field is accepted.
  static HRESULT Say(std::u16string call, BSTR* message) {
    heard.push_back(std::move(call));
    *message = extensionSays.empty() ? nullptr : SysAllocString(extensionSays.c_str());
    return S_OK;
  }
};

// Adds the extension double to POLES on top of the rows fixture. The class ID is registered by a
// member, so it can be created throughout SetUp, the test and TearDown.
class ValidatorExtensionTest : public ValidatorRowsTest {
 protected:
  void SetUp() override {
    ValidatorRowsTest::SetUp();
    // Both variables outlive a single test, so what an earlier test left in them is cleared here.
    heard.clear();
    extensionSays.clear();
    ASSERT_EQ(Categories()->RegisterClassImplCategories(kExtension, 1, &CATID_GeoObjectClassExtensions), S_OK);
    ASSERT_EQ(As<IClassSchemaChange>(poles_)->AlterExtensionClsid(error_test::Uid(kExtension).Get(), nullptr), S_OK);
  }
  void TearDown() override {
    // The category entry is kept by the system and not by the test objects, so it has to be taken
    // back explicitly.
    Categories()->UnRegisterClassImplCategories(kExtension, 1, &CATID_GeoObjectClassExtensions);
    ValidatorRowsTest::TearDown();
  }
  // Each call may create a new manager object, because the registrations are kept in the registry
  // and not in the object.
  static InterfacePtr<ICatRegister> Categories() {
    return InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  }

  dictionary_test::ClassDoubleRegistration<ValidatingExtension> extensionClass_{kExtension};
};

// For a single row the relationships come first and a refusal there means the extension is not
// asked. For a search the order is reversed: the extension is asked first, and its refusal spares
// the query for related objects. When both refuse, the row's message is therefore the
// relationship's.
TEST_F(ValidatorExtensionTest, TheExtensionIsAskedAfterTheRelationshipsForRowsAndBeforeThemForSets) {
  const std::u16string unpaired =
      u"The feature POLES (subtype: Wood) may not be related to a TRANSFORMERS (subtype: Large) because there is "
      u"no relationship rule.";
  const struct {
    const char* name;
    bool relationshipRefuses;
    std::u16string extensionSays, message;
    std::vector<std::u16string> rowHeard;
    bool setInvalid;
    std::vector<std::u16string> setHeard;
  } cases[] = {
      {"both accept", false, u"", u"", {u"related", u"extension"}, false, {u"extension", u"related"}},
      {"the extension refuses", false, u"No lamps on wood.", u"No lamps on wood.", {u"related", u"extension"}, true,
       {u"extension"}},
      {"the relationship class refuses", true, u"", unpaired, {u"related"}, true, {u"extension", u"related"}},
      {"both refuse", true, u"No lamps on wood.", unpaired, {u"related"}, true, {u"extension"}},
  };
  // This is the only stored pole, so a search over the whole table logs the calls for one row and
  // `setHeard` can be compared exactly.
  const LONG id = StoredPole(kWood, 3, 4);
  auto validation = As<IClassRowValidation>(poles_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.relationshipRefuses)
      Relate(true, VARIANT_FALSE, 3, {{true, kWood, kSmall, -1, -1, 0, 5}}, {kLarge});
    else
      Relate(true, VARIANT_FALSE, 3, {}, {kLarge});
    extensionSays = c.extensionSays;
    // Cleared after the setup and again before the search, so each comparison sees the calls of
    // one validation only. The related objects are asked for even when the relationship class has
    // no rules, as "both accept" shows.
    heard.clear();
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_TRUE;
    ASSERT_EQ(validation->ValidateRow(Fetched(id).Get(), &message, &valid), S_OK);
    EXPECT_EQ(Text(message), c.message);
    EXPECT_EQ(valid == VARIANT_FALSE, !c.message.empty());
    EXPECT_EQ(heard, c.rowHeard);
    heard.clear();
    EXPECT_EQ(InvalidIds(nullptr), c.setInvalid ? std::vector<LONG>{id} : std::vector<LONG>{});
    EXPECT_EQ(heard, c.setHeard);
  }

  // A field goes to the extension's field check after its own rules, never to the relationships.
  extensionSays = u"No lamps on wood.";
  const struct {
    LONG height;
    std::u16string message;
    std::vector<std::u16string> heard;
  } fields[] = {
      {3, u"No lamps on wood.", {u"extension HEIGHT"}},
      {30, u"Field HEIGHT attribute value 30 is not within range of 0 and 10.", {}},
  };
  // With HEIGHT 3 the field's own rule passes and the extension is asked with the field name. With
  // HEIGHT 30 the range message wins and the extension hears nothing.
  for (const auto& f : fields) {
    heard.clear();
    BSTR message = nullptr;
    // Starts as true, so the false expected below has to be written by the call.
    VARIANT_BOOL valid = VARIANT_TRUE;
    ASSERT_EQ(validation->ValidateField(Pole(kWood, f.height, 4).Get(), BString(u"HEIGHT"), &message, &valid), S_OK);
    EXPECT_EQ(Text(message), f.message);
    EXPECT_EQ(valid, VARIANT_FALSE);
    EXPECT_EQ(heard, f.heard);
  }
}

}  // namespace
}  // namespace classes_test
