// The FGDC entity-and-attribute builders on classes of a real geodatabase file, each read through a
// workspace of its own: a feature class and a table with their counts, the attributes of every
// field with the fixed definitions of the object-ID and standard shape fields (by name, any case,
// any type), the subtypes with their default values and coded and range domains; the brief entity;
// elements a user edited surviving a later pass, a field removed in between, another class at the
// same position, an index past the end; values that hold no class.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/domains.h"
#include "metadata/fgdc_class_fixture.h"

namespace fgdc_test {
namespace {

using namespace sqlite_test;
using Lines = std::vector<std::string>;

// Parcels: a point feature class with measures, subtypes 1 Private (NAME defaults to "lot", ZONE
// takes the coded-value domain ZoneCodes) and 2 Public (ZONE defaults to 7, RATING to 3.5 within
// the range domain Ratings), and fields named like the standard shape fields; three features.
// Marks: a table whose object-ID field is named Shape; no rows.
class EntitiesTest : public FgdcClassTest {
 protected:
  void SetUp() override {
    FgdcClassTest::SetUp();
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                              {.name = u"NAME", .type = kFieldTypeString, .length = 20, .alias = u"Parcel name"},
                              {u"KIND", kFieldTypeSmallInteger},
                              {u"ZONE", kFieldTypeInteger},
                              {u"RATING", kFieldTypeDouble},
                              {u"shape_area", kFieldTypeDouble},
                              {u"Shape_length", kFieldTypeDouble},
                              {u"Shapes", kFieldTypeString, 10}});
    InterfacePtr<IFieldDefinition> shape;
    ASSERT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> geometry;
    ASSERT_EQ(shape->GeometryDefinition(geometry.Reset()), S_OK);
    ASSERT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetHasM(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Access()->CreateFeatureClass(BString(u"Parcels"), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                           nullptr, parcels.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto subtypes = As<IClassSubtypes>(parcels);
    ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Private")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Public")), S_OK);
    ASSERT_EQ(subtypes->SetDefaultSubtypeCode(1), S_OK);
    ASSERT_EQ(subtypes->SetDefaultValue(1, BString(u"NAME"), Variant(u"lot")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->SetDefaultValue(2, BString(u"ZONE"), Variant(7)), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->SetDefaultValue(2, BString(u"RATING"), Variant(3.5)), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->SetDomain(1, BString(u"ZONE"), ZoneCodes().Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->SetDomain(2, BString(u"RATING"), Ratings().Get()), S_OK) << Utf16ToUtf8(PendingError());
    for (const char16_t* name : {u"a", u"b", u"c"}) Insert(As<IRowTable>(parcels).Get(), {Variant(), Variant(), Variant(name)});
    CreateTable(u"Marks", MakeFields({{u"Shape", kFieldTypeOID},
                                      {u"Shape_Area", kFieldTypeInteger},
                                      {.name = u"NOTE", .type = kFieldTypeString, .length = 30, .alias = u"Note"}}));
  }

  InterfacePtr<IAttributeDomain> ZoneCodes() {
    auto domain = Create<IAttributeDomain>(CLSID_CodedValueDomain);
    EXPECT_EQ(domain->SetName(BString(u"ZoneCodes")), S_OK);
    EXPECT_EQ(domain->SetDescription(BString(u"Zoning codes")), S_OK);
    EXPECT_EQ(domain->SetFieldType(kFieldTypeInteger), S_OK);
    EXPECT_EQ(domain->SetMergePolicy(3), S_OK);
    EXPECT_EQ(domain->SetSplitPolicy(2), S_OK);
    EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(Variant(1), BString(u"Residential")), S_OK);
    EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(Variant(2), BString(u"Commercial")), S_OK);
    return Stored(domain);
  }

  InterfacePtr<IAttributeDomain> Ratings() {
    auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
    EXPECT_EQ(domain->SetName(BString(u"Ratings")), S_OK);
    EXPECT_EQ(domain->SetDescription(BString(u"Rating range")), S_OK);
    EXPECT_EQ(domain->SetFieldType(kFieldTypeDouble), S_OK);
    EXPECT_EQ(domain->SetMergePolicy(2), S_OK);
    EXPECT_EQ(domain->SetSplitPolicy(1), S_OK);
    EXPECT_EQ(As<IRangeDomain>(domain)->SetMinValue(Variant(0.0)), S_OK);
    EXPECT_EQ(As<IRangeDomain>(domain)->SetMaxValue(Variant(10.0)), S_OK);
    return Stored(domain);
  }

  InterfacePtr<IAttributeDomain> Stored(const InterfacePtr<IAttributeDomain>& domain) {
    LONG id = -1;
    EXPECT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return domain;
  }

  static std::string Entity(LONG i) { return "eainfo/detailed[" + std::to_string(i) + "]"; }

  // "label|alias|type|width|precision|scale|attrdef|attrdefs|udom" of every "attr" element of
  // entity i ("" for an element that is missing).
  Lines Attributes(LONG i) {
    Lines lines;
    for (LONG k = 0; k < Count(Entity(i) + "/attr"); ++k) {
      const std::string attr = Entity(i) + "/attr[" + std::to_string(k) + "]/";
      std::string line;
      for (const char* leaf :
           {"attrlabl", "attalias", "attrtype", "attwidth", "atprecis", "attscale", "attrdef", "attrdefs", "attrdomv/udom"})
        line += (line.empty() ? "" : "|") + Text(attr + leaf);
      lines.push_back(line);
    }
    return lines;
  }

  // Per subtype of entity i, "name code" followed by one "; field=default [domain]" per entry, the
  // domain as "name,description,type,merge,split,owner,field type".
  Lines Subtypes(LONG i) {
    Lines lines;
    for (LONG j = 0; j < Count(Entity(i) + "/subtype"); ++j) {
      const std::string subtype = Entity(i) + "/subtype[" + std::to_string(j) + "]/";
      std::string line = Text(subtype + "stname") + " " + Text(subtype + "stcode");
      for (LONG s = 0; s < Count(subtype + "stfield"); ++s) {
        const std::string entry = subtype + "stfield[" + std::to_string(s) + "]/";
        line += "; " + Text(entry + "stfldnm") + "=" + Text(entry + "stflddv");
        if (Count(entry + "stflddd") <= 0) continue;
        std::string domain;
        for (const char* leaf : {"domname", "domdesc", "domtype", "mrgtype", "splttype", "domowner", "domfldtp"})
          domain += (domain.empty() ? "" : ",") + Text(entry + "stflddd/" + leaf);
        line += " [" + domain + "]";
      }
      lines.push_back(line);
    }
    return lines;
  }

  // The entity type lines of entity i: "Name attribute|enttypl|enttypt|enttypc".
  std::string Heading(LONG i) {
    return Attribute(Entity(i), "Name") + "|" + Text(Entity(i) + "/enttyp/enttypl") + "|" +
           Text(Entity(i) + "/enttyp/enttypt") + "|" + Text(Entity(i) + "/enttyp/enttypc");
  }

  InterfacePtr<IGeometryClass> parcels;
};

const Lines kParcelAttributes = {
    "OBJECTID|OBJECTID|OID|4|0|0|Internal feature number.|VORN|"
    "Sequential unique whole numbers that are automatically generated.",
    "SHAPE|SHAPE|Geometry|0|0|0|Feature geometry.|VORN|Coordinates defining the features.",
    "NAME|Parcel name|String|20|0|0|||",
    "KIND|KIND|SmallInteger|0|0|0|||",
    "ZONE|ZONE|Integer|0|0|0|||",
    "RATING|RATING|Double|0|0|0|||",
    "shape_area|shape_area|Double|0|0|0|Area of feature in internal units squared.|VORN|"
    "Positive real numbers that are automatically generated.",
    "Shape_length|Shape_length|Double|0|0|0|Length of feature in internal units.|VORN|"
    "Positive real numbers that are automatically generated.",
    "Shapes|Shapes|String|10|0|0|||",
};

TEST_F(EntitiesTest, DescribesAFeatureClassWithItsFieldsSubtypesDefaultsAndDomains) {
  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Parcels"), 0)) << Xml("");
  EXPECT_EQ(Heading(0), "Parcels|Parcels|Feature Class|3");
  EXPECT_EQ(Attributes(0), kParcelAttributes);
  EXPECT_EQ(Subtypes(0),
            (Lines{"Private 1; NAME=lot; ZONE= [ZoneCodes,Zoning codes,Coded Value,Default value,Duplicate,,Integer]",
                   "Public 2; ZONE=7; RATING=3.5 [Ratings,Rating range,Range,Area weighted,Geometry ratio,,Double]"}));
  // Every element the builder wrote carries the sync mark, not the elements made on the way; the
  // entity element only its name.
  EXPECT_EQ(Xml(Entity(0) + "/enttyp"),
            "<enttyp><enttypl Sync=\"TRUE\">Parcels</enttypl><enttypt Sync=\"TRUE\">Feature Class"
            "</enttypt><enttypc Sync=\"TRUE\">3</enttypc></enttyp>");
  EXPECT_EQ(Attribute(Entity(0), "Sync"), "<null>");
}

// The fixed definitions go by name, ignoring case and type, after the object-ID field's: an
// object-ID field named Shape ends with the shape field's texts. A table without rows counts 0 and
// one without subtypes gets no "subtype" elements.
TEST_F(EntitiesTest, DescribesATableWhoseFixedDefinitionsGoByName) {
  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Marks"), 0)) << Xml("");
  EXPECT_EQ(Heading(0), "Marks|Marks|Table|0");
  EXPECT_EQ(Attributes(0),
            (Lines{"Shape|Shape|OID|4|0|0|Feature geometry.|VORN|Coordinates defining the features.",
                   "Shape_Area|Shape_Area|Integer|0|0|0|Area of feature in internal units squared.|VORN|"
                   "Positive real numbers that are automatically generated.",
                   "NOTE|Note|String|30|0|0|||"}));
  EXPECT_EQ(Count(Entity(0) + "/subtype"), 0);
}

// A second pass over a changed class: a field removed since moves every later field up one
// position, the synchronized elements taking the new field's values and the last "attr" element
// keeping the old ones; what a user wrote stays, marked elements or not.
TEST_F(EntitiesTest, ElementsAUserEditedSurviveALaterPassOverAChangedClass) {
  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Parcels"), 0));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/attr[2]/attalias", "Lot name"));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/attr[4]/attrdef", "Zoning code of the parcel."));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/subtype[1]/stname", "Municipal"));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/enttyp/enttypc", "about three"));
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(parcels->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> kind;
  ASSERT_EQ(fields->FieldAt(3, kind.Reset()), S_OK);
  ASSERT_EQ(As<IClassSubtypes>(parcels)->SetSubtypeFieldName(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(parcels->DeleteField(kind.Get()), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;

  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Parcels"), 0)) << Xml("");
  EXPECT_EQ(Heading(0), "Parcels|Parcels|Feature Class|about three");
  EXPECT_EQ(Attributes(0),
            (Lines{kParcelAttributes[0], kParcelAttributes[1], "NAME|Lot name|String|20|0|0|||",
                   "ZONE|ZONE|Integer|0|0|0|||", "RATING|RATING|Double|0|0|0|Zoning code of the parcel.||",
                   // shape_area's fixed definition, now at position 5, overwrites nothing there
                   kParcelAttributes[6], kParcelAttributes[7],
                   // Shapes moved up over Shape_length, whose fixed definition stays
                   "Shapes|Shapes|String|10|0|0|Length of feature in internal units.|VORN|"
                   "Positive real numbers that are automatically generated.",
                   kParcelAttributes[8]}));
  // No subtypes any more: the subtype elements stay as they were.
  EXPECT_EQ(Text(Entity(0) + "/subtype/stname"), "Private|Municipal");
}

// Another class at the same position takes over the name and every synchronized element; the brief
// entity writes only its heading, leaving the attributes and subtypes as they are.
TEST_F(EntitiesTest, AnotherClassTakesOverThePositionAndTheBriefEntityWritesOnlyItsHeading) {
  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Parcels"), 0));
  ASSERT_EQ(S_OK, UserWrite(Entity(0) + "/attr[2]/attrlabl", "Lot"));
  ASSERT_EQ(S_OK, fgdc::SyncEntityBrief(document_.Get(), FreshClass(u"Marks"), 0));
  EXPECT_EQ(Heading(0), "Marks|Marks|Table|0");
  EXPECT_EQ(Attributes(0)[2], "Lot|Parcel name|String|20|0|0|||");
  EXPECT_EQ(Count(Entity(0) + "/subtype"), 2);

  ASSERT_EQ(S_OK, fgdc::SyncEntity(document_.Get(), FreshClass(u"Marks"), 0));
  const Lines marks = Attributes(0);
  EXPECT_EQ(marks[0], "Shape|Shape|OID|4|0|0|Feature geometry.|VORN|Coordinates defining the features.");
  EXPECT_EQ(marks[2], "Lot|Note|String|30|0|0|||");
  EXPECT_EQ(marks.size(), kParcelAttributes.size());

  ASSERT_EQ(S_OK, fgdc::SyncEntityBrief(document_.Get(), FreshClass(u"Parcels"), 1));
  EXPECT_EQ(Heading(1), "Parcels|Parcels|Feature Class|3");
  EXPECT_EQ(Count(Entity(1) + "/*"), 1);  // enttyp only
}

// Items arrive in order: an index past the end appends one entity and fails with the write's code.
// A value that holds no class writes nothing.
TEST_F(EntitiesTest, RefusesValuesWithoutAClassAndIndexesPastTheEnd) {
  EXPECT_EQ(E_FAIL, fgdc::SyncEntity(document_.Get(), FreshClass(u"Parcels"), 2));
  EXPECT_EQ(Count("eainfo/detailed"), 1);
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  const Variant notAClass[] = {Variant(), Variant(u"Parcels"), Variant(static_cast<IUnknown*>(document_.Get())),
                               Variant(static_cast<IUnknown*>(nullptr))};
  for (const Variant& value : notAClass) {
    EXPECT_EQ(E_FAIL, fgdc::SyncEntity(document_.Get(), value, 0)) << value.vt;
    EXPECT_EQ(E_FAIL, fgdc::SyncEntityBrief(document_.Get(), value, 0)) << value.vt;
  }
  EXPECT_EQ(Xml(""), "<metadata/>");
}

}  // namespace
}  // namespace fgdc_test
