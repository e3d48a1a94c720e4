// The FGDC vector object terms of stored feature classes: feature and geometry types, SDTS types and
// counts with and without VPF terms, the spatial-index and measures flags, list positions, user
// edits and the values that hold no feature class. Classes are made in a SQLite geodatabase and read
// from the file reopened in a fresh workspace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "metadata/fgdc_builders.h"
#include "metadata_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace fgdc_vector_terms_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;

// Stores feature classes in a geodatabase file, opens them again from that file and lets the
// builder describe them in a metadata document held in memory. A ClassSpec drives the making of a
// class, and the reopened class goes to the builder together with its position in the list. The
// terms are then read back by paths relative to "spdoinfo/ptvctinf/". Classes must be stored
// before they are reopened, and positions must be used in rising order from 0, because a term can
// be added only at the end of the list.
struct ClassSpec {
  const char16_t* name;
  LONG shapeType;
  LONG featureType;
  bool hasM = false;
  int features = 0;  // point features stored (point classes only)
};

class FgdcVectorTermsTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // set-up would carry on with no geodatabase.
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, document_.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, document_->LoadFromText(MetaText("<metadata/>")));
  }

  // A stored feature class of `spec`: OBJECTID, SHAPE (with measures when asked) and NAME.
  void MakeClass(const ClassSpec& spec) {
    auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    ASSERT_EQ(geometry->SetGeometryType(spec.shapeType), S_OK);
    ASSERT_EQ(geometry->SetHasM(spec.hasM ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = spec.shapeType},
                              {u"NAME", kFieldTypeString, 20}});
    InterfacePtr<IFieldDefinition> shape;
    // Positions count from 0, so 1 is SHAPE, after OBJECTID. Its geometry definition is replaced
    // by the one built above, which carries the measures flag.
    ASSERT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    ASSERT_EQ(As<IFieldDefinitionEdit>(shape)->SetGeometryDefinition(geometry.Get()), S_OK);
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Access()->CreateFeatureClass(BString(spec.name), fields.Get(), nullptr, nullptr, spec.featureType,
                                           BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // Shapes are points at (0,0), (1,1) and so on, which is why a spec may ask for features in
    // point classes alone.
    for (int i = 0; i < spec.features; ++i) {
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(As<IRowTable>(made)->CreateRow(row.Reset()), S_OK);
      ASSERT_EQ(As<IFeatureRow>(row)->SetShape(sqlite_test::Point(i, i).Get()), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }

  // The class `name` opened from the file in a fresh workspace.
  InterfacePtr<IGeometryClass> Stored(const char16_t* name) {
    // Reading through a fresh workspace makes the terms come from what the file holds and not from
    // state left in the object that made the class.
    Reopen();
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IGeometryClass>(opened);
  }

  // Takes any object, not just a feature class, so that a plain table can be passed to the builder
  // as well.
  HRESULT Sync(IUnknown* featureClass, LONG index) {
    Variant value(featureClass);
    return fgdc::SyncFeatureClass(document_.Get(), value, index);
  }

  std::string Text(const std::string& path) {
    BSTR text = nullptr;
    if (document_->GetElementText(MetaText("spdoinfo/ptvctinf/" + path), &text) != S_OK) return "<none>";
    return MetaUtf8(text);
  }

  std::string NameOf(const std::string& term) {
    VARIANT values;
    VariantInit(&values);
    document_->GetAttributeValues(MetaText("spdoinfo/ptvctinf/" + term), MetaText("Name"), &values);
    return JoinValues(&values);
  }

  LONG Count(const std::string& path) {
    // Starting at -1 keeps a failed call that writes no count from passing for "no elements".
    LONG count = -1;
    document_->CountElements(MetaText("spdoinfo/ptvctinf/" + path), &count);
    return count;
  }

  // Whether the class's own index list holds an index on its shape field.
  static bool IndexedOnShape(IGeometryClass* featureClass) {
    InterfacePtr<IIndexList> indexes;
    InterfacePtr<IIndexEnumerator> onShape;
    InterfacePtr<IIndexDefinition> index;
    EXPECT_EQ(featureClass->Indexes(indexes.Reset()), S_OK);
    EXPECT_EQ(indexes->IndexesOnField(BString(u"SHAPE"), onShape.Reset()), S_OK);
    // The enumerator's code is not needed: when there is no index on the field the pointer stays
    // null and the answer is false.
    onShape->Next(index.Reset());
    return bool(index);
  }

  InterfacePtr<IMetadataElementsEx> document_;
};

// The expected texts for one class. The one count is checked twice, in "efeacnt" of the vornterm
// and in "ptvctcnt" of the sdtsterm.
struct TermsCase {
  ClassSpec spec;
  const char* efeatyp;
  const char* efeageom;
  const char* sdtstype;
  const char* count;
  const char* linrefer;
};

TEST_F(FgdcVectorTermsTest, TermsByFeatureAndShapeType) {
  // The SDTS type of a point depends on the feature type too: 1 and 7 give "Entity point", 11
  // gives "Label point". Feature type 3 has no text here, so its element is present but empty
  // while the terms taken from the shape are still filled.
  const TermsCase cases[] = {
      {{u"Parcels", kGeometryPolygon, 1}, "Simple", "Polygon", "G-polygon", "0", "FALSE"},
      {{u"Wells", kGeometryPoint, 1, false, 3}, "Simple", "Point", "Entity point", "3", "FALSE"},
      {{u"Labels", kGeometryPoint, 11}, "Annotation", "Point", "Label point", "0", "FALSE"},
      {{u"Roads", kGeometryPolyline, 1, true}, "Simple", "Polyline", "String", "0", "TRUE"},
      {{u"Trees", kGeometryMultipoint, 1}, "Simple", "Multipoint", "Composite object", "0", "FALSE"},
      {{u"Valves", kGeometryPoint, 7}, "Simple Junction", "Point", "Entity point", "0", "FALSE"},
      {{u"Oddities", kGeometryPolygon, 3}, "", "Polygon", "G-polygon", "0", "FALSE"},
  };
  for (const TermsCase& c : cases) MakeClass(c.spec);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const TermsCase& c = cases[n];
    SCOPED_TRACE(Utf16ToUtf8(c.spec.name));
    auto featureClass = Stored(c.spec.name);
    ASSERT_TRUE(featureClass);
    // The position is the loop counter, so each pass adds one term of each kind at the end of the
    // list. "Wells" is item 1, and its three features are read back from "vornterm[1]/efeacnt".
    ASSERT_EQ(Sync(featureClass.Get(), LONG(n)), S_OK);
    const std::string vorn = "vornterm[" + std::to_string(n) + "]/";
    const std::string sdts = "sdtsterm[" + std::to_string(n) + "]/";
    EXPECT_EQ(Text(vorn + "efeatyp"), c.efeatyp);
    EXPECT_EQ(Text(vorn + "efeageom"), c.efeageom);
    EXPECT_EQ(Text(sdts + "sdtstype"), c.sdtstype);
    EXPECT_EQ(Text(vorn + "vorntopo"), "FALSE");
    EXPECT_EQ(Text(vorn + "efeacnt"), c.count);
    EXPECT_EQ(Text(sdts + "ptvctcnt"), c.count);
    EXPECT_EQ(Text(vorn + "linrefer"), c.linrefer);
    // The expected flag is read from the class itself, so the test holds whether or not the
    // geodatabase gives a new class an index on its shape.
    EXPECT_EQ(Text(vorn + "spindex"), IndexedOnShape(featureClass.Get()) ? "TRUE" : "FALSE");
    // These two elements stay absent for all the classes, including "Valves", whose feature type
    // is a junction.
    EXPECT_EQ(Count(vorn + "netwrole"), 0);
    EXPECT_EQ(Count(vorn + "XYRank"), 0);
  }
  // One term of each kind per class, named after it, in the order of the items.
  EXPECT_EQ(NameOf("vornterm"), "Parcels|Wells|Labels|Roads|Trees|Valves|Oddities");
  EXPECT_EQ(NameOf("sdtsterm"), "Parcels|Wells|Labels|Roads|Trees|Valves|Oddities");
}

TEST_F(FgdcVectorTermsTest, AnIndexOnTheShapeFieldMarksTheSpatialIndex) {
  MakeClass({u"Parcels", kGeometryPolygon, 1});
  auto parcels = Stored(u"Parcels");
  auto byName = Create<IIndexDefinitionEdit>(CLSID_Index);
  ASSERT_EQ(byName->SetName(BString(u"BYNAME")), S_OK);
  ASSERT_EQ(byName->SetIndexFields(MakeFields({{u"NAME", kFieldTypeString, 20}}).Get()), S_OK);
  ASSERT_EQ(parcels->AddIndex(byName.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // Opened again after the index was added, so both the expectation and the builder see the stored
  // index list.
  parcels = Stored(u"Parcels");
  const bool onShape = IndexedOnShape(parcels.Get());  // the index on NAME does not count
  ASSERT_EQ(Sync(parcels.Get(), 0), S_OK);
  EXPECT_EQ(Text("vornterm[0]/spindex"), onShape ? "TRUE" : "FALSE");
}

TEST_F(FgdcVectorTermsTest, VpfTermsLeaveTheSdtsTermsOut) {
  MakeClass({u"Wells", kGeometryPoint, 1, false, 2});
  // Loading replaces the whole document, so the mere presence of an empty vpfterm is what
  // suppresses the SDTS terms.
  ASSERT_EQ(S_OK, document_->LoadFromText(MetaText("<metadata><spdoinfo><ptvctinf><vpfterm/></ptvctinf></spdoinfo></metadata>")));
  ASSERT_EQ(Sync(Stored(u"Wells").Get(), 0), S_OK);
  EXPECT_EQ(Count("sdtsterm"), 0);
  EXPECT_EQ(NameOf("vornterm"), "Wells");
  EXPECT_EQ(Text("vornterm[0]/efeageom"), "Point");
  EXPECT_EQ(Text("vornterm[0]/efeacnt"), "2");

  // Terms written before the document gained VPF terms stay.
  ASSERT_EQ(S_OK, document_->LoadFromText(MetaText("<metadata/>")));
  // This pass runs without VPF terms and creates the sdtsterm that the next pass must leave in
  // place.
  ASSERT_EQ(Sync(Stored(u"Wells").Get(), 0), S_OK);
  ASSERT_EQ(Count("sdtsterm"), 1);
  ASSERT_EQ(S_OK, document_->SetElement(MetaText("spdoinfo/ptvctinf/vpfterm"), Variant(u""), 0, 0, VARIANT_FALSE));
  ASSERT_EQ(Sync(Stored(u"Wells").Get(), 0), S_OK);
  EXPECT_EQ(Text("sdtsterm[0]/sdtstype"), "Entity point");
}

TEST_F(FgdcVectorTermsTest, EditedTermsStayAndTheNameFollowsTheClass) {
  MakeClass({u"Wells", kGeometryPoint, 1});
  // Both the term and its name exist before the first pass, so position 0 meets the user's
  // vornterm and fills in what is missing instead of adding a second term.
  ASSERT_EQ(S_OK, document_->SetElement(MetaText("spdoinfo/ptvctinf/vornterm/efeatyp"), Variant(u"Boreholes"), 0, 0,
                                        VARIANT_FALSE));
  ASSERT_EQ(S_OK, document_->SetElementAttribute(MetaText("spdoinfo/ptvctinf/vornterm"), MetaText("Name"),
                                                 Variant(u"Old name"), 0));
  ASSERT_EQ(Sync(Stored(u"Wells").Get(), 0), S_OK);
  EXPECT_EQ(Text("vornterm[0]/efeatyp"), "Boreholes");  // edited by hand, not marked
  EXPECT_EQ(NameOf("vornterm"), "Wells");                // the attribute is set whatever the mark
  EXPECT_EQ(Text("vornterm[0]/efeageom"), "Point");
}

TEST_F(FgdcVectorTermsTest, ValuesWithoutAFeatureClassAndPositionsPastTheEnd) {
  MakeClass({u"Wells", kGeometryPoint, 1});
  CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  Reopen();
  InterfacePtr<IObjectClassSchema> table;
  // A table opens through the same interface as a feature class, so the builder has to ask the
  // object what it is.
  ASSERT_EQ(Access()->OpenClassByName(BString(u"Owners"), table.Reset()), S_OK);
  EXPECT_EQ(Sync(table.Get(), 0), E_FAIL);  // a table is no feature class
  EXPECT_EQ(fgdc::SyncFeatureClass(document_.Get(), Variant(), 0), E_FAIL);
  // Both failures must come before the first write, otherwise an empty term would take position 0
  // and shift the later ones.
  EXPECT_EQ(Count("vornterm"), 0);
  EXPECT_EQ(Count("sdtsterm"), 0);

  // Items must come with n = 0, 1, 2...: a position past the end fails with the write's code.
  EXPECT_TRUE(FAILED(Sync(Stored(u"Wells").Get(), 2)));
}

}  // namespace fgdc_vector_terms_test
