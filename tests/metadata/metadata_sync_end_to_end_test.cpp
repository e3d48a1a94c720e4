// Whole synchronisation passes with the library's own classes on a real geodatabase file: the
// holders (a table, a feature class, a feature dataset, a relationship class, and each through its
// name object) run FGDCSynchronizationHelper, the shared MetadataSynchronizer and FGDCSynchronizer,
// store the document, and the document is read back from the file in a fresh workspace: title,
// bounds, spatial reference, entities and their attributes, relationships, location and the stamps.
// Also the commit of a user's edits (XmlPropertySetEdit) and the default metadata of a composite
// dataset (a geometric network) with the real synchronisers, and user edits kept by a later pass.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/user_metadata_records.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/metadata.h"
#include "interfaces/names.h"
#include "interfaces/network.h"
#include "interfaces/relationships.h"
#include "metadata_fixture.h"
#include "network/composite_dataset_helper.h"
#include "real_synchronizers.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/unc_name.h"

namespace metadata_sync_end_to_end_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;

// A stored document read back by path.
class StoredDocument {
 public:
  explicit StoredDocument(InterfacePtr<IPropertyCollection> document)
      : document_(document), elements_(InterfacePtr<IMetadataElementsEx>::ConstructQuery(document)) {}

  bool exists() const { return bool(elements_); }

  // The text of the first element `path` selects; "<none>" when there is none.
  std::string Text(const std::string& path) const {
    BSTR text = nullptr;
    if (!elements_ || elements_->GetElementText(MetaText(path), &text) != S_OK) return "<none>";
    return MetaUtf8(text);
  }
  double Number(const std::string& path) const { return std::stod(Text(path)); }

  // The texts of every element `path` selects, joined by "|".
  std::string Texts(const std::string& path) const {
    VARIANT value;
    VariantInit(&value);
    if (!document_ || FAILED(document_->GetProperty(MetaText(path), &value))) return "FAILED";
    return value.vt == VT_EMPTY ? "" : JoinValues(&value);
  }

  LONG Count(const std::string& path) const {
    LONG count = -1;
    if (elements_) elements_->CountElements(MetaText(path), &count);
    return count;
  }

  std::string Attribute(const std::string& path, const std::string& name) const {
    VARIANT values;
    VariantInit(&values);
    if (!elements_ || FAILED(elements_->GetAttributeValues(MetaText(path), MetaText(name), &values))) return "FAILED";
    return JoinValues(&values);
  }

 private:
  InterfacePtr<IPropertyCollection> document_;
  InterfacePtr<IMetadataElementsEx> elements_;
};

// Streets, a feature dataset in UTM zone 33 north holding Hydrants (points, NAME and FLOW), and
// Owners (a table, NAME and HYDRANT_ID) outside it; HydrantOwners, a relationship class of the
// dataset from Hydrants to Owners.
class MetadataSyncEndToEndTest : public sqlite_test::SqliteTest {
 protected:
  static constexpr LONG kTable = 10, kFeatureClass = 5, kFeatureDataset = 4, kRelationshipClass = 11;

  void SetUp() override {
    SqliteTest::SetUp();
    if (HasFatalFailure()) return;
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(reference->SetDefinition(BString(u"EPSG:32633")), S_OK);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, -500000, 100), S_OK);
    CreateFeatureDataset(u"Streets", reference.Get());
    auto dataset = OpenDataset(u"Streets");
    ASSERT_TRUE(dataset);
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                              {u"NAME", kFieldTypeString, 20},
                              {u"FLOW", kFieldTypeDouble}});
    InterfacePtr<IGeometryClass> hydrants;
    ASSERT_EQ(dataset->CreateFeatureClassInDataset(BString(u"Hydrants"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                   nullptr, 1, BString(u"SHAPE"), nullptr, hydrants.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (const auto& [x, y] : {std::pair{500000.0, 0.0}, {600000.0, 100000.0}, {550000.0, 50000.0}}) {
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(As<IRowTable>(hydrants)->CreateRow(row.Reset()), S_OK);
      ASSERT_EQ(As<IFeatureRow>(row)->SetShape(sqlite_test::Point(x, y).Get()), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    auto owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 40},
                                                     {u"HYDRANT_ID", kFieldTypeInteger}}));
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"HYDRANT_ID"));
    settings->SetProperty(BString(u"ForwardLabel"), Variant(u"owned by"));
    settings->SetProperty(BString(u"BackwardLabel"), Variant(u"owns"));
    InterfacePtr<IUnknown> related;
    ASSERT_EQ(As<IDatasetRelationshipClasses>(dataset)->CreateRelationshipClassInDataset(
                  BString(u"HydrantOwners"), hydrants.Get(), owners.Get(), settings.Get(), related.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The dataset `name` of `type` opened in a fresh workspace.
  InterfacePtr<IUnknown> Fresh(LONG type, const char16_t* name) {
    Reopen();
    InterfacePtr<IUnknown> opened;
    if (type == kFeatureDataset) {
      opened = As<IUnknown>(OpenDataset(name));
    } else if (type == kRelationshipClass) {
      EXPECT_EQ(Access()->OpenRelationshipClass(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      InterfacePtr<IObjectClassSchema> objectClass;
      EXPECT_EQ(Access()->OpenClassByName(BString(name), objectClass.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      opened = As<IUnknown>(objectClass);
    }
    return opened;
  }

  // One pass over the dataset `name` of `type` opened in a fresh workspace: its answer.
  HRESULT Synchronize(LONG type, const char16_t* name, LONG mode = 1, LONG interval = 0) {
    return As<IMetadataHolder>(Fresh(type, name))->SynchronizeMetadata(mode, interval);
  }

  // The stored document of the dataset `name` of `type`, read from the file in a fresh workspace.
  StoredDocument Stored(LONG type, const char16_t* name) {
    Reopen();
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(ReadUserMetadata(workspace_.Get(), BString(name), type, document.Reset()), S_OK);
    return StoredDocument(document);
  }

  std::string FileLocation() {
    std::u16string unc;
    EXPECT_EQ(GetUNCName(path_, &unc), S_OK);
    return Utf16ToUtf8(unc);
  }

  metadata_test::RealSynchronizers synchronizers_;
};

TEST_F(MetadataSyncEndToEndTest, AFeatureClassPassWritesTitleBoundsSpatialReferenceAndAttributes) {
  ASSERT_EQ(Synchronize(kFeatureClass, u"Hydrants"), S_OK) << Utf16ToUtf8(PendingError());
  const StoredDocument stored = Stored(kFeatureClass, u"Hydrants");
  ASSERT_TRUE(stored.exists());
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Hydrants");
  EXPECT_EQ(stored.Attribute("idinfo/citation/citeinfo/title", "Sync"), "TRUE");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/geoform"), "vector digital data");
  EXPECT_EQ(stored.Text("spdoinfo/direct"), "Vector");
  // The native bounds, and the geographic ones: the west edge is the zone's central meridian (15 E),
  // the south edge the equator.
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/leftbc"), "500000.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/rightbc"), "600000.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/bottombc"), "0.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/topbc"), "100000.000000");
  EXPECT_NEAR(stored.Number("idinfo/spdom/bounding/westbc"), 15, 1e-6);
  EXPECT_NEAR(stored.Number("idinfo/spdom/bounding/eastbc"), 15.898749, 1e-6);
  EXPECT_NEAR(stored.Number("idinfo/spdom/bounding/southbc"), 0, 1e-6);
  EXPECT_NEAR(stored.Number("idinfo/spdom/bounding/northbc"), 0.904731, 1e-6);
  EXPECT_EQ(stored.Text("spref/horizsys/planar/gridsys/gridsysn"), "Universal Transverse Mercator");
  EXPECT_EQ(stored.Text("spref/horizsys/planar/gridsys/utm/utmzone"), "33");
  EXPECT_EQ(stored.Text("spdoinfo/ptvctinf/vornterm/efeatyp"), "Simple");
  EXPECT_EQ(stored.Text("spdoinfo/ptvctinf/vornterm/efeacnt"), "3");
  EXPECT_EQ(stored.Text("eainfo/detailed/enttyp/enttypl"), "Hydrants");
  EXPECT_EQ(stored.Texts("eainfo/detailed[0]/attr/attrlabl"), "OBJECTID|SHAPE|NAME|FLOW");
  EXPECT_EQ(stored.Texts("eainfo/detailed[0]/attr/attrtype"), "OID|Geometry|String|Double");
  // The class's relationship class, briefly.
  EXPECT_EQ(stored.Text("eainfo/detailed[1]/enttyp/enttypl"), "HydrantOwners");
  EXPECT_EQ(stored.Text("eainfo/detailed[1]/enttyp/enttypt"), "Relationship");
  EXPECT_EQ(stored.Text("metainfo/metd"), stored.Text("Vorn/SyncDate"));
  EXPECT_EQ(stored.Text("metainfo/metstdn"), "FGDC Content Standards for Digital Geospatial Metadata");
}

TEST_F(MetadataSyncEndToEndTest, ATablePassDescribesItsAttributesAndNoSpatialDomain) {
  ASSERT_EQ(Synchronize(kTable, u"Owners"), S_OK) << Utf16ToUtf8(PendingError());
  const StoredDocument stored = Stored(kTable, u"Owners");
  ASSERT_TRUE(stored.exists());
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Owners");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/geoform"), "tabular digital data");
  // Only the boilerplate's bounding sentences: no extent, no spatial reference.
  EXPECT_EQ(stored.Text("idinfo/spdom/bounding/westbc").rfind("REQUIRED:", 0), 0u);
  EXPECT_EQ(stored.Count("idinfo/spdom/lboundng"), 0);
  EXPECT_EQ(stored.Count("spref"), 0);
  EXPECT_EQ(stored.Count("spdoinfo"), 0);
  EXPECT_EQ(stored.Text("eainfo/detailed[0]/enttyp/enttypt"), "Table");
  EXPECT_EQ(stored.Texts("eainfo/detailed[0]/attr/attrlabl"), "OBJECTID|NAME|HYDRANT_ID");
  EXPECT_EQ(stored.Text("eainfo/detailed[1]/enttyp/enttypl"), "HydrantOwners");
}

TEST_F(MetadataSyncEndToEndTest, ARelationshipClassPassDescribesTheRelationshipAndBothEnds) {
  ASSERT_EQ(Synchronize(kRelationshipClass, u"HydrantOwners"), S_OK) << Utf16ToUtf8(PendingError());
  const StoredDocument stored = Stored(kRelationshipClass, u"HydrantOwners");
  ASSERT_TRUE(stored.exists());
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "HydrantOwners");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/geoform"), "tabular digital data");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/onlink"), FileLocation());
  EXPECT_EQ(stored.Count("spref"), 0);
  // The relationship, then both ends briefly.
  EXPECT_EQ(stored.Texts("eainfo/detailed/enttyp/enttypl"), "HydrantOwners|Hydrants|Owners");
  EXPECT_EQ(stored.Texts("eainfo/detailed/enttyp/enttypt"), "Relationship|Feature Class|Table");
  const std::string relation = "eainfo/detailed[0]/relinfo/";
  EXPECT_EQ(stored.Text(relation + "otfcname"), "Hydrants");
  EXPECT_EQ(stored.Text(relation + "dtfcname"), "Owners");
  EXPECT_EQ(stored.Text(relation + "otfcfkey"), "HYDRANT_ID");
  EXPECT_EQ(stored.Text(relation + "relflab"), "owned by");
  EXPECT_EQ(stored.Text(relation + "relblab"), "owns");
  EXPECT_EQ(stored.Text(relation + "relcard"), "One to Many");
}

TEST_F(MetadataSyncEndToEndTest, AFeatureDatasetPassListsItsClassesAndRelationshipClasses) {
  ASSERT_EQ(Synchronize(kFeatureDataset, u"Streets"), S_OK) << Utf16ToUtf8(PendingError());
  const StoredDocument stored = Stored(kFeatureDataset, u"Streets");
  ASSERT_TRUE(stored.exists());
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Streets");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/onlink"), FileLocation());
  // The dataset's extent is its class's: the same bounds as the class's own pass.
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/leftbc"), "500000.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/topbc"), "100000.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/bounding/westbc"), "15.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/bounding/eastbc"), "15.898749");
  EXPECT_EQ(stored.Text("spref/horizsys/cordsysn/projcsn"), "WGS 84 / UTM zone 33N");
  EXPECT_EQ(stored.Text("spref/horizsys/planar/gridsys/utm/utmzone"), "33");
  // Each member class's vector terms and brief entity, then the relationship class's brief.
  EXPECT_EQ(stored.Attribute("spdoinfo/ptvctinf/vornterm", "Name"), "Hydrants");
  EXPECT_EQ(stored.Text("spdoinfo/ptvctinf/vornterm/efeacnt"), "3");
  EXPECT_EQ(stored.Texts("eainfo/detailed/enttyp/enttypl"), "Hydrants|HydrantOwners");
  EXPECT_EQ(stored.Count("eainfo/detailed/attr"), 0) << "briefs only";
}

// Each name object synchronises the document of the dataset it names.
TEST_F(MetadataSyncEndToEndTest, NamesSynchronizeTheDatasetsTheyName) {
  const std::pair<LONG, const char16_t*> named[] = {{kTable, u"Owners"},
                                                    {kFeatureClass, u"Hydrants"},
                                                    {kFeatureDataset, u"Streets"},
                                                    {kRelationshipClass, u"HydrantOwners"}};
  for (const auto& [type, name] : named) {
    InterfacePtr<INameMoniker> moniker;
    ASSERT_EQ(As<IDataset>(Fresh(type, name))->FullName(moniker.Reset()), S_OK) << Utf16ToUtf8(name);
    EXPECT_EQ(As<IMetadataHolder>(moniker)->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(name);
    moniker = nullptr;
    const StoredDocument stored = Stored(type, name);
    EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), Utf16ToUtf8(name));
    EXPECT_EQ(stored.Text("metainfo/metd"), stored.Text("Vorn/SyncDate")) << Utf16ToUtf8(name);
  }
}

// A user's edits, committed through XmlPropertySetEdit (whose commit stamps the document and sends
// the metadata date through the real synchronisers), survive later ordinary passes; a mode-4 pass
// overwrites them, and the user's "Vorn/Sync" switch and the interval hold ordinary passes back.
TEST_F(MetadataSyncEndToEndTest, UserEditsSurviveLaterPassesAndTheSwitchesHoldPassesBack) {
  ASSERT_EQ(Synchronize(kFeatureClass, u"Hydrants"), S_OK);
  EXPECT_EQ(Synchronize(kFeatureClass, u"Hydrants", 0, 3600), S_FALSE) << "the last pass is younger than an hour";
  {
    auto edit = Create<IMetadataStamping>(CLSID_XmlPropertySetEdit);
    ASSERT_EQ(edit->Attach(Fresh(kFeatureClass, u"Hydrants").Get()), S_OK);
    for (const auto& [path, text] : {std::pair{"idinfo/citation/citeinfo/title", "Fire hydrants"},
                                     {"idinfo/descript/abstract", "Hydrants of the old town."},
                                     {"metainfo/metd", "19990101"}}) {
      VARIANT value = MetaValue(text);
      EXPECT_EQ(edit->WriteItem(MetaText(path), value, 0, 0), S_OK) << path;
      VariantClear(&value);
    }
  }
  StoredDocument stored = Stored(kFeatureClass, u"Hydrants");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Fire hydrants");
  // The commit sends its date to the synchronisers, whose write leaves the user's date alone.
  EXPECT_EQ(stored.Text("metainfo/metd"), "19990101");
  EXPECT_EQ(stored.Attribute("metainfo/metd", "Sync"), "<null>");

  ASSERT_EQ(Synchronize(kFeatureClass, u"Hydrants", 0, 0), S_OK);
  stored = Stored(kFeatureClass, u"Hydrants");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Fire hydrants");
  EXPECT_EQ(stored.Attribute("idinfo/citation/citeinfo/title", "Sync"), "<null>");
  EXPECT_EQ(stored.Text("idinfo/descript/abstract"), "Hydrants of the old town.");
  EXPECT_EQ(stored.Text("metainfo/metd"), "19990101");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/ftname"), "Hydrants") << "marked elements are renewed";

  ASSERT_EQ(Synchronize(kFeatureClass, u"Hydrants", 4, 0), S_OK);
  stored = Stored(kFeatureClass, u"Hydrants");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Hydrants") << "mode 4 overwrites every element";
  EXPECT_EQ(stored.Text("metainfo/metd"), stored.Text("Vorn/SyncDate"));
  EXPECT_EQ(stored.Text("idinfo/descript/abstract"), "Hydrants of the old town.");

  {
    auto edit = Create<IMetadataStamping>(CLSID_XmlPropertySetEdit);
    ASSERT_EQ(edit->Attach(Fresh(kFeatureClass, u"Hydrants").Get()), S_OK);
    VARIANT value = MetaValue("FALSE");
    EXPECT_EQ(edit->WriteItem(MetaText("Vorn/Sync"), value, 0, 0), S_OK);
    VariantClear(&value);
  }
  EXPECT_EQ(Synchronize(kFeatureClass, u"Hydrants", 0, 0), S_FALSE) << "switched off by the user";
  EXPECT_EQ(Synchronize(kFeatureClass, u"Hydrants", 1, 0), S_OK) << "mode 1 always runs";
}

// The default metadata of a composite dataset (a geometric network of the feature dataset) written
// with the real helper and synchronisers, stored through the network and read back from the file.
TEST_F(MetadataSyncEndToEndTest, TheDefaultMetadataOfAGeometricNetwork) {
  {
    auto dataset = OpenDataset(u"Streets");
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                              {u"Enabled", kFieldTypeSmallInteger}});
    InterfacePtr<IGeometryClass> valves;
    ASSERT_EQ(dataset->CreateFeatureClassInDataset(BString(u"Valves"), As<IFieldListEdit>(fields).Get(),
                                                   &CLSID_SimpleJunctionFeature, nullptr, 7, BString(u"SHAPE"),
                                                   nullptr, valves.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometricNetworkAccess> network;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset)->CreateNetworkInDataset(BString(u"Mains"), 1, 0, nullptr, 0,
                                                                            network.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(network->AddNetworkClass(valves.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  InterfacePtr<IGeometricNetworkAccess> network;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(Fresh(kFeatureDataset, u"Streets"))->NetworkByName(BString(u"Mains"),
                                                                                              network.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto* composite = dynamic_cast<CompositeDatasetHelper*>(network.Get());
  ASSERT_TRUE(composite);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(composite->GetMetadata(document.Reset()), S_OK);
  auto helper = Create<ISyncItemWriter>(CLSID_FGDCSynchronizationHelper);
  auto synchronizer = Create<IMetadataSyncAgent>(CLSID_MetadataSynchronizer);
  VARIANT_BOOL proceed = VARIANT_FALSE;
  ASSERT_EQ(helper->BeginSync(document.Get(), 1, 0, &proceed), S_OK);
  ASSERT_EQ(composite->WriteDefaultDatasetMetadata(synchronizer.Get(), helper.Get(), document.Get()), S_OK);
  ASSERT_EQ(helper->EndSync(document.Get()), S_OK);
  ASSERT_EQ(composite->PutMetadata(document.Get()), S_OK);
  document = nullptr;
  network = nullptr;
  synchronizer = nullptr;

  const StoredDocument stored = Stored(7, u"Mains");
  ASSERT_TRUE(stored.exists());
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/title"), "Mains");
  EXPECT_EQ(stored.Text("idinfo/citation/citeinfo/geoform"), "vector digital data");
  EXPECT_EQ(stored.Text("idinfo/natvform"), "SQLite geodatabase table");
  EXPECT_EQ(stored.Text("idinfo/spdom/bounding/westbc"), "15.000000");
  EXPECT_EQ(stored.Text("idinfo/spdom/lboundng/rightbc"), "600000.000000");
  EXPECT_EQ(stored.Text("spref/horizsys/planar/gridsys/utm/utmzone"), "33");
  EXPECT_EQ(stored.Text("metainfo/metstdv"), "FGDC-STD-001-1998");
}

}  // namespace metadata_sync_end_to_end_test
