// FGDCSynchronizationHelper: whether a pass runs (by mode, "Vorn/Sync" and the age of the last
// pass), its stamps and the restored sync marking, and the items it hands to the shared synchroniser
// (environment with the one-time boilerplate, geometry, list, file and workspace locations). A
// recording synchroniser stands in for the shared one, so each test sees exactly what was sent.
#include "metadata/fgdc_synchronization_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "metadata_fixture.h"
#include "recording_synchronizer.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geodatabase.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"
#include "wendle/unc_name.h"
#include "wendle/variant.h"

namespace fgdc_sync_items_test {

using metadata_test::RecordingRegistration;
using metadata_test::RecordingSynchronizer;
using metadata_test::Sent;
using metadata_test::SentNames;

// Google Test builds a new fixture for each test, so the helper starts without state from an
// earlier pass. Tests set up a document with NewDocument or LoadedDocument, run helper calls on
// `properties_`, and then compare what `Sent()` recorded and what the document holds.
class FGDCSyncItemsTest : public MetadataDocumentTest {
 protected:
  void SetUp() override {
    MetadataDocumentTest::SetUp();
    ASSERT_EQ(helper_.CreateInstance(CLSID_FGDCSynchronizationHelper, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }
  // A new document (created new, "Vorn/SyncOnce" TRUE) or a loaded one.
  void NewDocument() { ASSERT_EQ(InterfacePtr<IPersistStreamInit>::ConstructQuery(elements_)->InitNew(), S_OK); }
  // With the default argument the document has an empty Vorn element: no "Sync" refusal and no
  // stamps of an earlier pass.
  void LoadedDocument(const std::string& vorn = "") {
    ASSERT_EQ(Load("<metadata><Vorn>" + vorn + "</Vorn></metadata>"), S_OK);
  }
  HRESULT Begin(LONG mode, LONG interval = 0) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a BeginSync that returns without
    // setting the flag fails the check below, whatever its result. S_OK must come with TRUE;
    // S_FALSE and failures must come with FALSE.
    VARIANT_BOOL proceed = 7;
    const HRESULT hr = helper_->BeginSync(properties_.Get(), mode, interval, &proceed);
    EXPECT_EQ(proceed, hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    return hr;
  }
  // Formats in local time, so the stamps made here only match the helper's reckoning if it reads
  // them as local time too.
  static std::string Stamp(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
  }
  // The Vorn elements of a pass stamped `secondsAgo` seconds ago.
  static std::string StampedAgo(long secondsAgo) {
    // Date and time both come from this one moment, so a stamp from before midnight gets
    // yesterday's date. A negative `secondsAgo` gives a stamp in the future. The time is HHMMSS
    // plus "00", eight digits in all.
    const std::time_t then = std::time(nullptr) - secondsAgo;
    return "<SyncDate>" + Stamp(then, "%Y%m%d") + "</SyncDate><SyncTime>" + Stamp(then, "%H%M%S") + "00</SyncTime>";
  }

  // Declared before `helper_`, so it is destroyed after it: the recording registration outlasts
  // the helper that sends to it.
  RecordingRegistration recording_;
  InterfacePtr<ISyncItemWriter> helper_;
};

TEST_F(FGDCSyncItemsTest, ModesDecideWhetherADocumentIsSynchronized) {
  // `vorn` is used for loaded documents only. The table fixes these rules: the exact text "FALSE"
  // stops modes 0, 3 and -1, but not 1 or 4; lower-case "false" stops nothing; mode 2 runs for new
  // documents only, and mode 3 refuses them.
  struct Case {
    bool isNew;
    std::string vorn;
    LONG mode;
    HRESULT expected;
  } cases[] = {
      {false, "<Sync>FALSE</Sync>", 0, S_FALSE}, {false, "<Sync>FALSE</Sync>", 3, S_FALSE},
      {false, "<Sync>FALSE</Sync>", 1, S_OK},    {false, "<Sync>FALSE</Sync>", 4, S_OK},
      {false, "<Sync>false</Sync>", 0, S_OK},    {false, "<Sync>TRUE</Sync>", 0, S_OK},
      {false, "", 2, S_FALSE},                   {false, "", 3, S_OK},
      {false, "", 7, S_OK},                      {false, "<Sync>FALSE</Sync>", -1, S_FALSE},
      {true, "", 2, S_OK},                       {true, "", 3, S_FALSE},
  };
  for (const Case& c : cases) {
    if (c.isNew) {
      NewDocument();
    } else {
      LoadedDocument(c.vorn);
    }
    EXPECT_EQ(Begin(c.mode), c.expected) << c.vorn << " mode " << c.mode << (c.isNew ? " new" : "");
  }
  // A second helper, so nothing kept from the passes above can stand in for the document that the
  // plain property set lacks. Modes 0 and 4 need that document and fail without it.
  InterfacePtr<ISyncItemWriter> fresh;
  VARIANT_BOOL proceed;
  ASSERT_EQ(fresh.CreateInstance(CLSID_FGDCSynchronizationHelper, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto plain = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  EXPECT_EQ(fresh->BeginSync(plain.Get(), 0, 0, &proceed), E_NOINTERFACE);
  EXPECT_EQ(fresh->BeginSync(plain.Get(), 4, 0, &proceed), E_NOINTERFACE);
  EXPECT_EQ(fresh->BeginSync(plain.Get(), 1, 0, &proceed), S_OK) << "mode 1 reads nothing";
}

TEST_F(FGDCSyncItemsTest, TheIntervalCountsFromTheLastPassAndBrokenStampsCountAsNone) {
  // The age must reach the interval: 59 minutes is 3540 s, less than 3600, so no pass; 60 minutes
  // is exactly enough. Time lost while the test runs only adds to the age. A stamp 120 s ahead has
  // age -120, which reaches -200 but not -60. Mode 1 ignores the interval.
  struct Case {
    std::string vorn;
    LONG mode, interval;
    HRESULT expected;
  } cases[] = {
      {StampedAgo(59 * 60), 0, 3600, S_FALSE},
      {StampedAgo(60 * 60), 0, 3600, S_OK},
      {StampedAgo(59 * 60), 1, 3600, S_OK},
      {StampedAgo(0), 0, 0, S_OK},
      {StampedAgo(-120), 0, -200, S_OK},
      {StampedAgo(-120), 0, -60, S_FALSE},
      {"<SyncDate>" + Stamp(std::time(nullptr), "%Y%m%d") + "</SyncDate>", 0, 3600, S_OK},
      {"<SyncTime>12000000</SyncTime>", 0, 3600, S_OK},
      {"<SyncDate>2024</SyncDate><SyncTime>120000</SyncTime>", 0, 2000000000, S_OK},
      {"<SyncDate>abcdefgh</SyncDate><SyncTime>xx</SyncTime>", 0, 2000000000, S_OK},
  };
  // The broken stamps use an interval of 2000000000 s, about 63 years. Had "2024" been read as a
  // date, the pass would be too young to repeat, so S_OK shows that the stamp was dropped.
  for (const Case& c : cases) {
    LoadedDocument(c.vorn);
    EXPECT_EQ(Begin(c.mode, c.interval), c.expected) << c.vorn << " " << c.interval;
  }
}

TEST_F(FGDCSyncItemsTest, EndSyncStampsThePassAndAModeFourPassRestoresTheMarking) {
  LoadedDocument();
  // Marking is switched off first, so that the TRUE seen after Begin can only come from the mode 4
  // pass, and the FALSE after EndSync only from restoring it.
  ASSERT_EQ(elements_->SetSyncMarking(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Begin(4), S_OK);
  // Starts as the opposite of the expected value, so a getter that writes nothing fails the check.
  // The second read gets the same protection from the TRUE left by the first.
  VARIANT_BOOL marking = VARIANT_FALSE;
  elements_->GetSyncMarking(&marking);
  EXPECT_EQ(marking, VARIANT_TRUE);
  ASSERT_EQ(helper_->EndSync(properties_.Get()), S_OK);
  elements_->GetSyncMarking(&marking);
  EXPECT_EQ(marking, VARIANT_FALSE);

  // The date is read back rather than computed here, so a run across midnight cannot break the
  // comparisons with ModDate and with the MetadataDate item.
  const std::string date = Get("Vorn/SyncDate");
  EXPECT_EQ(date.size(), 8u);
  EXPECT_EQ(Get("Vorn/ModDate"), date);
  // Characters 0 to 5 are HHMMSS, and the rest must be exactly "00", which also fixes the length
  // at eight.
  EXPECT_EQ(Get("Vorn/SyncTime").substr(6), "00");
  EXPECT_EQ(Get("Vorn/ModTime"), Get("Vorn/SyncTime"));
  VARIANT marks;
  VariantInit(&marks);
  // Elements written by a marked pass carry a "Sync" attribute. The stamps must not, even though
  // marking was on for the pass they close.
  ASSERT_EQ(elements_->GetAttributeValues(MetaText("Vorn/SyncDate"), MetaText("Sync"), &marks), S_OK);
  EXPECT_EQ(JoinValues(&marks), "<null>") << "the stamps are ordinary writes";
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MetadataDate=" + date}));

  // A pass that stopped: the next BeginSync finds the fresh stamp.
  EXPECT_EQ(Begin(0, 3600), S_FALSE);
}

TEST_F(FGDCSyncItemsTest, EndSyncWithoutBeginSyncLeavesTheMarkingAlone) {
  LoadedDocument();
  // TRUE is the telling value: an EndSync that "restored" a default FALSE without a saved state
  // would be caught here.
  ASSERT_EQ(elements_->SetSyncMarking(VARIANT_TRUE), S_OK);
  ASSERT_EQ(helper_->EndSync(properties_.Get()), S_OK);
  VARIANT_BOOL marking = VARIANT_FALSE;
  elements_->GetSyncMarking(&marking);
  EXPECT_EQ(marking, VARIANT_TRUE);
}

// No fixture is needed, since the function takes the platform, version and build as arguments and
// so can be tested with Windows values on any host.
TEST(FGDCOperatingSystem, NamesOnlyTheWindowsPlatformsOfItsTable) {
  struct Case {
    // An unknown platform or major version leaves the name empty, and so a leading space; an empty
    // service pack leaves a trailing one. Version 5.1 still gets the name for major version 5. On
    // platform 1 only the low 16 bits of the build are printed: 0x040A0898 gives 0x0898, which is
    // 2200.
    DWORD platform, major, minor, build;
    std::u16string servicePack, expected;
  } cases[] = {
      {2, 5, 1, 2600, u"Service Pack 1", u"Microsoft Windows 2000 Version 5.1 (Build 2600) Service Pack 1"},
      {2, 6, 0, 6000, u"", u" Version 6.0 (Build 6000) "},
      {2, 4, 0, 1381, u"", u"Microsoft Windows NT Version 4.0 (Build 1381) "},
      {1, 4, 10, 0x040A0898, u"", u"Microsoft Windows 98 Version 4.10 (Build 2200) "},
      {1, 4, 0, 950, u"", u"Microsoft Windows 95 Version 4.0 (Build 950) "},
      {0, 3, 1, 0, u"", u"Microsoft Windows 3.1 Version 3.1 (Build 0) "},
      {0x100, 6, 1, 0, u"", u" Version 6.1 (Build 0) "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fgdc_sync::OperatingSystemText(c.platform, c.major, c.minor, c.build, c.servicePack), c.expected);
  }
}

TEST_F(FGDCSyncItemsTest, EnvironmentItemsAndTheBoilerplateOncePerDocument) {
  ScopedEnv env;
  // Set before the items are written, so the expected "de" comes from this locale and not from the
  // machine's own.
  env.Set("LC_ALL", "de_DE.UTF-8");
  NewDocument();
  ASSERT_EQ(Get("Vorn/SyncOnce"), "TRUE");
  // S_OK here and S_FALSE on the second call: the result tells whether the boilerplate went out
  // with the other items.
  EXPECT_EQ(helper_->WriteEnvironmentItems(properties_.Get()), S_OK);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"OperatingSystem", "Software", "Environment", "Language",
                                                   "MetadataStandard", "Boilerplate"}));
  // The system text depends on the host, so it is taken from the first item and then used to check
  // that the Environment item joins the same text with the software name.
  const std::string system = Sent()[0].substr(std::string("OperatingSystem=").size());
  // `rfind` with position 0 tests for a prefix. A text that begins with " Version " has an empty
  // system name in front of it.
  EXPECT_EQ(system.rfind(" Version ", 0), 0u) << "no Windows name: " << system;
  EXPECT_EQ(Sent()[1], "Software=VORN Brennic 8.3.0.800");
  EXPECT_EQ(Sent()[2], "Environment=" + system + "; VORN Brennic 8.3.0.800");
  EXPECT_EQ(Sent()[3], "Language=de");
  EXPECT_EQ(Sent()[4], "MetadataStandard=FGDC-STD-001-1998");
  EXPECT_EQ(Sent()[5], "Boilerplate=<empty>");
  // This flag is what keeps the boilerplate from going out again: the first call turns it from
  // TRUE to FALSE in the document itself.
  EXPECT_EQ(Get("Vorn/SyncOnce"), "FALSE");

  Sent().clear();
  EXPECT_EQ(helper_->WriteEnvironmentItems(properties_.Get()), S_FALSE);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"OperatingSystem", "Software", "Environment", "Language",
                                                   "MetadataStandard"}));
}

// A dataset with an extent and a spatial reference (either may be left out).
class ExtentSource final : public ComObject<ISpatialExtentSource> {
 public:
  ExtentSource() : ComObjectOn(nullptr) {}
  // Without a reference set, this succeeds and hands out null, so the helper has to check the
  // pointer as well as the result.
  HRESULT SpatialReference(ISpatialReference** reference) override {
    *reference = reference_.Get();
    if (*reference) (*reference)->AddRef();
    return S_OK;
  }
  // Makes a new envelope on each call, fills it through `fill_` and passes ownership to the
  // caller, so changes the helper makes to one extent never reach the next. A failure of either
  // step becomes E_FAIL.
  HRESULT Extent(IImportedShape** extent) override {
    return extent_.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER) == S_OK &&
                   SUCCEEDED(fill_(extent_.Get()))
               ? (*extent = extent_.Detach(), S_OK)
               : E_FAIL;
  }
  InterfacePtr<ISpatialReference> reference_;
  // A plain function pointer, so the lambdas given to it cannot capture. Values that vary by case
  // have to reach them through static storage.
  HRESULT (*fill_)(IImportedShape*) = [](IImportedShape* e) { return e->PutCoords(10, -5, 20, 5); };
  InterfacePtr<IImportedShape> extent_;
};

TEST_F(FGDCSyncItemsTest, GeometryItemsFollowTheExtentAndTheSpatialReference) {
  LoadedDocument();
  auto* made = NewComObject<ExtentSource>();
  InterfacePtr<ISpatialExtentSource> dataset;
  // `dataset` holds the reference; `made` is a bare pointer to the same object, kept to change its
  // fields between calls and valid only while `dataset` lives.
  dataset.Attach(made);
  ASSERT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"GeometryType=Vector", "NativeExtent=<10 -5 20 5>"})) << "no reference";

  Sent().clear();
  // Created but given no definition, this reference must be treated like a missing one: no
  // SpatialReference item and no DDExtent, yet still S_OK.
  ASSERT_EQ(made->reference_.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  ASSERT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), S_OK);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"GeometryType", "NativeExtent"})) << "an unknown system";

  Sent().clear();
  ASSERT_EQ(made->reference_->SetDefinition(BString(u"EPSG:4326")), S_OK);
  // An empty extent drops both extent items, but the spatial reference is still sent, since it
  // does not depend on the extent.
  made->fill_ = [](IImportedShape* e) { return e->SetEmpty(); };
  ASSERT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"GeometryType=Vector", "SpatialReference=<object>"}))
      << "no extent items for an empty extent";

  // The stub's Extent already turns this failure into E_FAIL, so that is the code the helper gets
  // to see.
  made->fill_ = [](IImportedShape*) { return E_UNEXPECTED; };
  EXPECT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), E_FAIL);
}

// The geographic extent of each kind of system. A projected extent goes into the geographic system
// beneath: Web Mercator's rectangles stay rectangles (x = R * lon, y = R * ln tan(45 + lat / 2) on
// WGS 84's sphere), and UTM zone 33 north keeps its central meridian (15 E) and the equator on the
// extent's west and south edges.
TEST_F(FGDCSyncItemsTest, TheGeographicExtentIsTheExtentInTheGeographicSystemBeneath) {
  // A tolerance of 0 demands exact equality, as the geographic case needs no projection. For Web
  // Mercator, 10 degrees of longitude is 6378137 * 10 * pi / 180 = 1113194.9079 m, the east edge
  // used here.
  struct Case {
    const char* definition;
    std::array<double, 4> native;
    std::vector<std::string> sent;
    std::array<double, 4> geographic;
    double tolerance;
  } cases[] = {
      {"EPSG:4326", {-10, 40, 5, 50}, {"GeometryType", "NativeExtent", "DDExtent", "SpatialReference"},
       {-10, 40, 5, 50}, 0},
      {"EPSG:3857", {0, 0, 1113194.9079327357, 1118889.9748579597},
       {"GeometryType", "NativeExtent", "DDExtent", "SpatialReference"}, {0, 0, 10, 10}, 1e-9},
      {"EPSG:32633", {500000, 0, 600000, 100000}, {"GeometryType", "NativeExtent", "DDExtent", "SpatialReference"},
       {15, 0, 15.898749, 0.904731}, 1e-6},
      // A projected system whose geographic base has no code: nothing to project into.
      {"+proj=utm +zone=33 +ellps=intl +towgs84=0,0,0 +type=crs", {500000, 0, 600000, 100000},
       {"GeometryType", "NativeExtent", "SpatialReference"}, {}, 0},
  };
  LoadedDocument();
  auto* made = NewComObject<ExtentSource>();
  InterfacePtr<ISpatialExtentSource> dataset;
  dataset.Attach(made);
  ASSERT_EQ(made->reference_.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  // Static because the lambda below cannot capture. Each case assigns it before the call that
  // reads it.
  static std::array<double, 4> native;
  made->fill_ = [](IImportedShape* e) { return e->PutCoords(native[0], native[1], native[2], native[3]); };
  for (const Case& c : cases) {
    Sent().clear();
    // Cleared with the sent list; otherwise a DDExtent from the case before could satisfy the
    // checks of this one.
    metadata_test::EnvelopeItems().clear();
    native = c.native;
    ASSERT_EQ(made->reference_->SetDefinition(BString(Utf8ToUtf16(c.definition).c_str())), S_OK) << c.definition;
    ASSERT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), S_OK) << c.definition;
    EXPECT_EQ(SentNames(), c.sent) << c.definition;
    EXPECT_EQ(metadata_test::EnvelopeItems()["NativeExtent"], c.native) << "sent before the projection";
    // The three-item case has no DDExtent to compare; its absence is already proved by the list of
    // names.
    if (c.sent.size() < 4) continue;
    const auto& geographic = metadata_test::EnvelopeItems()["DDExtent"];
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(geographic[i], c.geographic[i], c.tolerance) << c.definition << " " << i;
  }

  // A system that is neither projected nor geographic (geocentric): E_FAIL once the extent went.
  Sent().clear();
  ASSERT_EQ(made->reference_->SetDefinition(BString(u"EPSG:4978")), S_OK);
  EXPECT_EQ(helper_->WriteGeometryItems(dataset.Get(), properties_.Get()), E_FAIL);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"GeometryType", "NativeExtent"}));

  // An extent that cannot be projected: the projection's failure, and no geographic extent.
  Sent().clear();
  // Finite but far beyond any UTM coordinate, so the native extent can be sent while its
  // projection fails. The item order matters: the call stops before SpatialReference.
  native = {1e200, 1e200, 2e200, 2e200};
  ASSERT_EQ(made->reference_->SetDefinition(BString(u"EPSG:32633")), S_OK);
  // Only failure is required, as the code is whatever the projection returns.
  EXPECT_TRUE(FAILED(helper_->WriteGeometryItems(dataset.Get(), properties_.Get())));
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"GeometryType", "NativeExtent"}));
}

TEST_F(FGDCSyncItemsTest, ListItemsCarryTheirIndexAndReturnTheSynchronizersAnswer) {
  LoadedDocument();
  auto object = InterfacePtr<IUnknown>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  // The calls use different indexes, so an item sent under the wrong name or with the wrong index
  // shows up in the list below.
  EXPECT_EQ(helper_->WriteFeatureClassItem(object.Get(), 0, properties_.Get()), S_OK);
  EXPECT_EQ(helper_->WriteEntityItem(object.Get(), 3, properties_.Get()), S_OK);
  EXPECT_EQ(helper_->WriteRelationshipItem(object.Get(), 12, properties_.Get()), S_OK);
  EXPECT_EQ(helper_->WriteEntityBriefItem(object.Get(), 1, properties_.Get()), S_OK);
  // The refused item is still recorded, so its name and index can be checked along with the
  // returned error. The answer is static and remains set, which means the E_NOINTERFACE at the end
  // cannot have come from the synchroniser.
  RecordingSynchronizer::answer = E_ACCESSDENIED;
  EXPECT_EQ(helper_->WriteRelationshipBriefItem(object.Get(), 2, properties_.Get()), E_ACCESSDENIED);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"FeatureClass[0]=<object>", "Entity[3]=<object>",
                                              "Relationship[12]=<object>", "EntityBrief[1]=<object>",
                                              "RelationshipBrief[2]=<object>"}));
  auto plain = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  EXPECT_EQ(helper_->WriteEntityItem(object.Get(), 0, plain.Get()), E_NOINTERFACE);
}

TEST_F(FGDCSyncItemsTest, FileLocationsSendTheUNCNameAndTheSizeInMegabytes) {
  LoadedDocument();
  TempFolder folder;
  // Megabytes are counted as 1048576 bytes. The folder has 2 * 1048576 + 1536 = 2098688 bytes that
  // count, or 2.00146, written "2.001"; the small file alone is 0.00146, written "0.001". Counting
  // the hidden file or the subfolder would add a whole 1.000.
  const std::string mebibyte(1048576, 'x');
  folder.Write("a.dat", mebibyte);
  folder.Write("b.dat", mebibyte);
  folder.Write(".hidden", mebibyte);
  std::filesystem::create_directory(folder.path() + "/sub");
  folder.Write("sub/deeper.dat", mebibyte);
  const std::string single = folder.Write("small.txt", std::string(1536, 'y'));

  struct Case {
    std::string path, size;
  } cases[] = {
      {folder.path() + "/", "2.001"},  // the two files and small.txt, not the hidden one nor the subfolder's
      {single, "0.001"},
      {folder.path() + "/missing.dat", "0.000"},
  };
  for (const Case& c : cases) {
    Sent().clear();
    ASSERT_EQ(helper_->WriteFileLocationItems(MetaText(c.path), 0, properties_.Get()), S_OK) << c.path;
    std::u16string unc;
    // The expected name comes from the same function on the same path, so this checks that the
    // location is its result, not what form that result has. A missing file still sends both
    // items, with size 0.000.
    ASSERT_EQ(GetUNCName(Utf8ToUtf16(c.path), &unc), S_OK);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=" + Utf16ToUtf8(unc), "DatasetSize=" + c.size}));
  }
  // With the 1536 bytes gone, the folder's size is exactly two megabytes, which shows that sizes
  // are read afresh on each call.
  std::filesystem::remove(single);
  Sent().clear();
  ASSERT_EQ(helper_->WriteFileLocationItems(MetaText(folder.path() + "/./"), 0, properties_.Get()), S_OK);
  EXPECT_EQ(Sent().back(), "DatasetSize=2.000");
  EXPECT_EQ(helper_->WriteFileLocationItems(MetaText(""), 0, properties_.Get()), E_INVALIDARG);
}

// A dataset of a workspace of a given type with given connection properties.
class ConnectedDataset final : public test_support::DatasetStubs<ComObject<IDataset, IWorkspace>> {
 public:
  ConnectedDataset() : DatasetStubs(nullptr) {}
  // One object plays both dataset and workspace, so the caller's reference is a count on this same
  // object.
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = this;
    AddRef();
    return S_OK;
  }
  HRESULT ConnectionProperties(IPropertyCollection** properties) override {
    auto made = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
    // PORT is stored as the integer 5151 whatever text the case lists, so the set also holds a
    // value that is not a string.
    for (const auto& [name, value] : connection) made->SetProperty(BString(name.c_str()), Variant(name == u"PORT" ? Variant(int32_t(5151)) : Variant(std::u16string_view(value))));
    *properties = made.Detach();
    return S_OK;
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** f) override { return ReturnNotImplemented(f); }
  HRESULT DatasetsOfType(LONG, IEnumDataset** d) override { return ReturnNotImplemented(d); }
  HRESULT WorkspaceType(LONG* t) override { return *t = type, S_OK; }
  HRESULT PathName(BSTR* p) override { return ReturnNotImplemented(p); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* s) override { return ReturnNotImplemented(s); }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT ExecuteSQL(BSTR s) override { return ReturnNotImplemented(s); }

  // The type chooses the path taken in the test below: 2 joins named connection parts, 1 uses
  // DATABASE as a file path, and 0 sends nothing.
  LONG type = 2;
  std::vector<std::pair<std::u16string, std::u16string>> connection;
};

TEST_F(FGDCSyncItemsTest, ServerLocationsNameTheirPartsAndNeverAPassword) {
  LoadedDocument();
  // Parts come out in a fixed order, not that of the set. SERVICE wins over INSTANCE, which is
  // written as "Service" when alone, and lower-case "user" is not picked up. A password word
  // counts only with "=" or ":" after it, so "PasswordHints" and "pwd" stay. A value with nothing
  // left before the password loses its whole part.
  struct Case {
    LONG type;
    std::vector<std::pair<std::u16string, std::u16string>> connection;
    std::vector<std::string> sent;
  } cases[] = {
      {2, {{u"SERVER", u"gis1"}, {u"USER", u"ann"}}, {"DatasetLocation=Server=gis1; User=ann"}},
      {2, {{u"USER", u"ann"}, {u"PASSWORD", u"secret"}}, {"DatasetLocation=User=ann"}},
      {2,
       {{u"VERSION", u"sde.DEFAULT"}, {u"INSTANCE", u"5151"}, {u"SERVICE", u"5152"}, {u"DATABASE", u"gis"},
        {u"SERVER", u"gis1"}, {u"user", u"bob"}},
       {"DatasetLocation=Server=gis1; Service=5152; Database=gis; Version=sde.DEFAULT"}},
      {2, {{u"PORT", u""}}, {"DatasetLocation="}},
      // A password setting inside a value goes with all that follows it.
      {2, {{u"SERVER", u"gis1;PASSWORD=hunter2"}, {u"USER", u"ann ; Pwd = hunter2;x"}},
       {"DatasetLocation=Server=gis1; User=ann"}},
      {2,
       {{u"INSTANCE", u"sde:pg:gis1;encrypted_password:hunter2"}, {u"DATABASE", u"passwd=hunter2"},
        {u"VERSION", u"v1,pwd=hunter2"}},
       {"DatasetLocation=Service=sde:pg:gis1; Version=v1"}},
      {2, {{u"DATABASE", u"PasswordHints"}, {u"USER", u"pwd"}}, {"DatasetLocation=Database=PasswordHints; User=pwd"}},
      {0, {{u"DATABASE", u"/data/x"}}, {}},
      {1, {{u"SERVER", u"gis1"}}, {}},
      {1, {{u"DATABASE", u"/data//x/../y.gdb"}}, {"DatasetLocation=/data/y.gdb"}},
  };
  for (const Case& c : cases) {
    Sent().clear();
    InterfacePtr<IDataset> dataset;
    auto* made = NewComObject<ConnectedDataset>();
    dataset.Attach(static_cast<IDataset*>(made));
    made->type = c.type;
    made->connection = c.connection;
    // S_OK is expected for every case, including those that send nothing: having no location to
    // write is not an error.
    EXPECT_EQ(helper_->WriteWorkspaceLocationItem(dataset.Get(), properties_.Get()), S_OK);
    EXPECT_EQ(Sent(), c.sent);
  }
  Sent().clear();
  // A null dataset is accepted and sends nothing, rather than failing.
  EXPECT_EQ(helper_->WriteWorkspaceLocationItem(nullptr, properties_.Get()), S_OK);
  EXPECT_TRUE(Sent().empty());
}

// A dataset kept in a real workspace.
class DatasetIn final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  DatasetIn() : DatasetStubs(nullptr) {}
  // The added reference belongs to the caller; `workspace_` keeps its own, so repeated calls stay
  // balanced.
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = workspace_.Get();
    workspace_.AddRef();
    return S_OK;
  }
  InterfacePtr<IWorkspace> workspace_;
};

TEST_F(FGDCSyncItemsTest, AFileHeldGeodatabaseIsLocatedByItsFile) {
  LoadedDocument();
  test_support::ScratchGeodatabase geodatabase;
  ASSERT_TRUE(geodatabase.workspace);
  // Declared after `geodatabase`, so it is released first and its hold on the workspace ends
  // before the scratch geodatabase is torn down.
  InterfacePtr<IDataset> dataset;
  auto* made = NewComObject<DatasetIn>();
  dataset.Attach(made);
  made->workspace_ = geodatabase.workspace;
  ASSERT_EQ(helper_->WriteWorkspaceLocationItem(dataset.Get(), properties_.Get()), S_OK);
  std::u16string unc;
  ASSERT_EQ(GetUNCName(Utf8ToUtf16(geodatabase.file), &unc), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=" + Utf16ToUtf8(unc)}));
}

}  // namespace fgdc_sync_items_test
