// The FGDC transfer-size builder on a metadata document: both size elements made under a new
// "distinfo", each judged by its own sync mark on a later pass, values converted to text, and the
// first failing write ending the builder.
#include "metadata/fgdc_builders.h"
#include "metadata/metadata_fixture.h"
#include "wendle/variant.h"

namespace {

constexpr char kSizes[] = "distinfo/stdorder/digform/digtinfo/";

class TransferSizeTest : public MetadataDocumentTest {
 protected:
  HRESULT Sync(const VARIANT& value) { return fgdc::SyncDatasetSize(elements_.Get(), value); }
};

TEST_F(TransferSizeTest, MakesTheDistributionElementsInOrderBothMarked) {
  ASSERT_EQ(S_OK, Load("<metadata><idinfo/></metadata>"));
  EXPECT_EQ(S_OK, Sync(Variant(u"12.345")));
  EXPECT_EQ("<metadata><idinfo/><distinfo><stdorder><digform><digtinfo>"
            "<transize Sync=\"TRUE\">12.345</transize><dssize Sync=\"TRUE\">12.345</dssize>"
            "</digtinfo></digform></stdorder></distinfo></metadata>",
            Xml());
}

// A size a user wrote keeps its text; the synchronized one takes the new size. A number is written
// as its text.
TEST_F(TransferSizeTest, EachElementFollowsItsOwnSyncMark) {
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  ASSERT_EQ(S_OK, Sync(Variant(u"0.500")));
  ASSERT_EQ(S_OK, Set(std::string(kSizes) + "transize", "about one megabyte"));
  EXPECT_EQ(S_OK, Sync(Variant(1.25)));
  EXPECT_EQ("about one megabyte", Get(std::string(kSizes) + "transize"));
  EXPECT_EQ("1.25", Get(std::string(kSizes) + "dssize"));
}

// A value that cannot become text fails the first write: nothing is written. Without a document
// the first write's failure is answered too.
TEST_F(TransferSizeTest, TheFirstFailingWriteEndsTheBuilder) {
  ASSERT_EQ(S_OK, Load("<metadata/>"));
  EXPECT_EQ(E_INVALIDARG, Sync(Variant(static_cast<IUnknown*>(elements_.Get()))));
  EXPECT_EQ("<metadata/>", Xml());
  EXPECT_EQ(E_POINTER, fgdc::SyncDatasetSize(nullptr, Variant(u"1.000")));
  InterfacePtr<IMetadataElements> empty;
  ASSERT_EQ(S_OK, empty.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
  EXPECT_EQ(E_FAIL, fgdc::SyncDatasetSize(empty.Get(), Variant(u"1.000")));
}

}  // namespace
