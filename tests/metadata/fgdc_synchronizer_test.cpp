// FGDCSynchronizer: the dispatch of items by name and index, and its own builders (dataset name,
// language, metadata standard with the profile extension, the REQUIRED sentences and the bounding
// coordinates), on real documents; what a user edited survives later passes.
#include "metadata/fgdc_synchronizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/envelope.h"
#include "metadata/fgdc_core_builders.h"
#include "metadata_fixture.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace fgdc_synchronizer_test {

// Drives the synchronizer through its agent interface against a real metadata document and reads
// the outcome back as element text, "Sync" attributes and counts. Each test starts from a bare
// root element and sends items through one of the two Sync overloads. The passes within a test
// share that document, so their order matters: whether an element takes a new value depends on the
// mark an earlier pass or a user's edit left on it.
class FGDCSynchronizerTest : public MetadataDocumentTest {
 protected:
  void SetUp() override {
    MetadataDocumentTest::SetUp();
    ASSERT_EQ(Load("<metadata/>"), S_OK);
    ASSERT_EQ(agent_.CreateInstance(CLSID_FGDCSynchronizer, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }

  // The agent's code is handed back unjudged, because the tests tell three outcomes apart: S_OK
  // for an item written, S_FALSE for a name that is not handled, and E_FAIL for a value that
  // cannot be used.
  HRESULT Sync(const std::string& item, const VARIANT& value) {
    return agent_->SynchronizeItem(elements_.Get(), MetaText(item), value);
  }
  HRESULT Sync(const std::string& item, const std::string& text) { return Sync(item, Variant(Utf8ToUtf16(text))); }
  // The "Sync" attribute of the elements at `path`.
  std::string Mark(const std::string& path) {
    VARIANT values;
    VariantInit(&values);
    // An element without the attribute reads as "<null>", which is how the tests tell an unmarked
    // element from one marked "TRUE".
    EXPECT_EQ(elements_->GetAttributeValues(MetaText(path), MetaText("Sync"), &values), S_OK);
    return JoinValues(&values);
  }
  // The order is west, south, east, north: Envelope(-120.5, 30, -110, 40.25) gives a western bound
  // of -120.5 and a northern bound of 40.25. Leaving out the last two arguments makes an envelope
  // whose Z range is never set.
  static Variant Envelope(double xMin, double yMin, double xMax, double yMax, double zMin = NAN, double zMax = NAN) {
    InterfacePtr<IImportedShape> envelope;
    EXPECT_EQ(envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    envelope->PutCoords(xMin, yMin, xMax, yMax);
    // NaN stands for "no Z" and compares unequal even to itself, so it needs isnan. The minimum
    // alone decides; a zMax passed with a NaN zMin is ignored.
    if (!std::isnan(zMin)) {
      envelope->SetZMin(zMin);
      envelope->SetZMax(zMax);
    }
    return Variant(static_cast<IUnknown*>(envelope.Get()));
  }

  InterfacePtr<IMetadataSyncAgent> agent_;
};

// A malformed index never fails the split. A missing, empty or non-numeric index gives 0, a blank
// before the number is skipped, a missing closing bracket is tolerated, text after the first
// closing bracket is dropped, and 99999999999 is held at the largest LONG, 0x7FFFFFFF.
TEST(FGDCItemName, SplitsTheNameAndReadsTheIndex) {
  struct Case {
    std::u16string_view item, name;
    LONG index;
  } cases[] = {
      {u"Entity[3]", u"Entity", 3},       {u"Entity", u"Entity", 0},         {u"Entity[]", u"Entity", 0},
      {u"Entity[ -2]", u"Entity", -2},    {u"Entity[x]", u"Entity", 0},      {u"A[12", u"A", 1},
      {u"B[7]tail]", u"B", 7},            {u"C[99999999999]", u"C", 0x7FFFFFFF}, {u"", u"", 0},
  };
  for (const Case& c : cases) {
    const fgdc::ItemName split = fgdc::SplitItemName(c.item);
    EXPECT_EQ(split.name, c.name) << Utf16ToUtf8(c.item);
    EXPECT_EQ(split.index, c.index) << Utf16ToUtf8(c.item);
  }
}

TEST_F(FGDCSynchronizerTest, SimpleItemsGoToTheirElementsAsMarkedText) {
  struct Case {
    std::string item, path;
  } cases[] = {
      {"MetadataDate", "metainfo/metd"},
      {"Environment", "idinfo/native"},
      {"GeometryType", "spdoinfo/direct"},
      {"DatasetLocation", "idinfo/citation/citeinfo/onlink"},
      {"GeoForm", "idinfo/citation/citeinfo/geoform"},
      {"NativeForm", "idinfo/natvform"},
      {"DatasetName[4]", "idinfo/citation/citeinfo/title"},
      {"DatasetName", "idinfo/citation/citeinfo/ftname"},
      {"Language", "idinfo/descript/langdata"},
      {"Language", "metainfo/langmeta"},
  };
  // The text differs from item to item, so a value left by an earlier item cannot satisfy a later
  // check. "Language" has two rows because one item fills two elements.
  for (const Case& c : cases) {
    EXPECT_EQ(Sync(c.item, "v " + c.item), S_OK) << c.item;
    EXPECT_EQ(Get(c.path), "v " + c.item) << c.path;
    EXPECT_EQ(Mark(c.path), "TRUE") << c.path;
  }
  // The element was marked by the loop above, so this second value replaces the text instead of
  // being held back.
  EXPECT_EQ(Sync("GeoForm", Variant(int32_t(5))), S_OK);
  EXPECT_EQ(Get("idinfo/citation/citeinfo/geoform"), "5") << "a value that is not text is converted";
}

TEST_F(FGDCSynchronizerTest, UnknownItemsWriteNothing) {
  const std::string before = Xml();
  // Names are matched with regard to case, so "datasetname" is unknown although "DatasetName" is
  // handled. A well-formed index does not help an unknown name either.
  for (const char* item : {"datasetname", "OperatingSystem", "Software", "NetworkRule[0]", "", "Metadata"}) {
    EXPECT_EQ(Sync(item, "x"), S_FALSE) << item;
  }
  // Comparing the whole text also catches an empty parent element made on the way to a write that
  // never happened.
  EXPECT_EQ(Xml(), before);
  EXPECT_EQ(agent_->SynchronizeItem(elements_.Get(), nullptr, Variant(u"x")), S_FALSE);
}

TEST_F(FGDCSynchronizerTest, ATitleAUserEditedSurvivesButTheRequiredSentenceIsReplaced) {
  // Written before the boilerplate pass, so that pass meets an element that already exists and has
  // no mark.
  ASSERT_EQ(Set("idinfo/accconst", "Open to all"), S_OK);
  ASSERT_EQ(Sync("Boilerplate", Variant()), S_OK);
  EXPECT_EQ(Get("idinfo/accconst"), "Open to all") << "an existing element keeps its text";
  EXPECT_EQ(Mark("idinfo/accconst"), "<null>");
  EXPECT_EQ(Get("idinfo/citation/citeinfo/origin"),
            "REQUIRED: The name of an organization or individual that developed the data set.");
  EXPECT_EQ(Mark("idinfo/citation/citeinfo/origin"), "<null>") << "unmarked: stays until a user replaces it";
  EXPECT_EQ(Get("metainfo/metc/cntinfo/cntvoice"),
            "REQUIRED: The telephone number by which individuals can speak to the organization or individual.");
  EXPECT_EQ(Mark("idinfo/citation/citeinfo/title"), "TRUE");
  // The boilerplate already creates the four bounds, and the extent sent below replaces their
  // text, with six decimals: 40.25 becomes "40.250000".
  EXPECT_EQ(Count("idinfo/spdom/bounding/*"), 4);

  // Marked sentences give way to synchronised values; the others stay.
  ASSERT_EQ(Sync("DatasetName", "roads"), S_OK);
  EXPECT_EQ(Get("idinfo/citation/citeinfo/title"), "roads");
  ASSERT_EQ(Sync("DDExtent", Envelope(-120.5, 30, -110, 40.25)), S_OK);
  EXPECT_EQ(Get("idinfo/spdom/bounding/westbc"), "-120.500000");
  EXPECT_EQ(Get("idinfo/spdom/bounding/eastbc"), "-110.000000");
  EXPECT_EQ(Get("idinfo/spdom/bounding/northbc"), "40.250000");
  EXPECT_EQ(Get("idinfo/spdom/bounding/southbc"), "30.000000");

  // A second boilerplate changes nothing that exists; a title the user wrote outlives later names.
  ASSERT_EQ(Set("idinfo/citation/citeinfo/title", "Road centrelines"), S_OK);
  // Taken after the user's title, so the comparison shows that a repeated boilerplate pass neither
  // restores the sentence nor adds elements.
  const std::string before = Xml();
  ASSERT_EQ(Sync("Boilerplate", Variant()), S_OK);
  EXPECT_EQ(Xml(), before);
  // One item feeds two elements that now differ: the title has been edited and stays, while the
  // file name still follows the synchronized value.
  ASSERT_EQ(Sync("DatasetName", "roads_v2"), S_OK);
  EXPECT_EQ(Get("idinfo/citation/citeinfo/title"), "Road centrelines");
  EXPECT_EQ(Get("idinfo/citation/citeinfo/ftname"), "roads_v2");
}

TEST_F(FGDCSynchronizerTest, TheProfileExtensionIsRenewedUnlessItsAddressWasEdited) {
  ASSERT_EQ(Sync("MetadataStandard", Variant()), S_OK);
  // The repeated pass must renew the extension made by the first one; if it appended instead, the
  // count below would be 2.
  ASSERT_EQ(Sync("MetadataStandard", Variant()), S_OK);
  EXPECT_EQ(Get("metainfo/metstdn"), "FGDC Content Standards for Digital Geospatial Metadata");
  EXPECT_EQ(Get("metainfo/metstdv"), "FGDC-STD-001-1998");
  EXPECT_EQ(Get("metainfo/mettc"), "local time");
  EXPECT_EQ(Count("metainfo/metextns"), 1);
  EXPECT_EQ(Get("metainfo/metextns/metprof"), "VORN Metadata Profile");
  EXPECT_EQ(Get("metainfo/metextns/onlink"), Utf16ToUtf8(fgdc::kProfileAddress));

  ASSERT_EQ(Set("metainfo/metextns/onlink", "https://example.org/our-profile"), S_OK);
  ASSERT_EQ(Sync("MetadataStandard", Variant()), S_OK);
  // The first pass after the edit no longer finds its own address and adds an extension behind the
  // user's. This one finds the added extension and renews it, so the count stays at 2 and does not
  // reach 3.
  ASSERT_EQ(Sync("MetadataStandard", Variant()), S_OK);
  EXPECT_EQ(Count("metainfo/metextns"), 2);
  EXPECT_EQ(Get("metainfo/metextns/onlink"), "https://example.org/our-profile|" + Utf16ToUtf8(fgdc::kProfileAddress));
}

TEST_F(FGDCSynchronizerTest, LocalBoundsCarryTheZRangeOnlyWhenThereIsOne) {
  ASSERT_EQ(Sync("NativeExtent", Envelope(10, -5, 20, 5)), S_OK);
  EXPECT_EQ(Get("idinfo/spdom/lboundng/leftbc"), "10.000000");
  EXPECT_EQ(Get("idinfo/spdom/lboundng/rightbc"), "20.000000");
  EXPECT_EQ(Get("idinfo/spdom/lboundng/bottombc"), "-5.000000");
  EXPECT_EQ(Get("idinfo/spdom/lboundng/topbc"), "5.000000");
  EXPECT_EQ(Count("idinfo/spdom/minalti"), 0);
  EXPECT_EQ(Count("idinfo/spdom/maxalti"), 0);

  // The same document is used again: the left bound goes from 10 to 1 because the first pass
  // marked it, and the altitude elements appear now that the envelope has a Z range.
  ASSERT_EQ(Sync("NativeExtent", Envelope(1, 2, 3, 4, -12.5, 880)), S_OK);
  EXPECT_EQ(Get("idinfo/spdom/lboundng/leftbc"), "1.000000");
  EXPECT_EQ(Get("idinfo/spdom/minalti"), "-12.500000");
  EXPECT_EQ(Get("idinfo/spdom/maxalti"), "880.000000");
}

TEST_F(FGDCSynchronizerTest, ExtentItemsWithoutAnEnvelopeFail) {
  // A real COM object that is no envelope, so the failure must come from looking for the right
  // interface and not from a missing object.
  InterfacePtr<IUID> notAnEnvelope;
  ASSERT_EQ(notAnEnvelope.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  const Variant values[] = {Variant(), Variant(u"10 20"), Variant(static_cast<IUnknown*>(notAnEnvelope.Get()))};
  for (const char* item : {"NativeExtent", "DDExtent"}) {
    for (const Variant& value : values) EXPECT_EQ(Sync(item, value), E_FAIL) << item << " " << value.vt;
  }
  // The failure has to come before the first write, otherwise an empty parent element would be
  // left behind.
  EXPECT_EQ(Count("idinfo/spdom"), 0);
}

TEST_F(FGDCSynchronizerTest, NamesItselfAndGivesItsClassIdentifier) {
  BString name;
  ASSERT_EQ(agent_->GetName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"FGDC CSDGM");
  EXPECT_EQ(agent_->GetName(nullptr), E_POINTER);
  InterfacePtr<IUID> identifier;
  ASSERT_EQ(agent_->GetClassIdentifier(identifier.Reset()), S_OK);
  GUID guid{};
  ASSERT_EQ(identifier->Guid(&guid), S_OK);
  EXPECT_EQ(guid, CLSID_FGDCSynchronizer);
}

}  // namespace fgdc_synchronizer_test
