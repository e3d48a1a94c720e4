// MetadataCopyHelper: the roads of a copied or moved dataset's document (metadata files beside the
// data, whole workspaces of real geodatabase files) and UpdateMetadata with null ends: the identity
// renewed for a copy only, the location sent, the lineage step appended, the document stored back
// and read again from the file.
#include "metadata/metadata_copy_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "metadata_fixture.h"
#include "recording_synchronizer.h"
#include "test_support/geodatabase.h"
#include "test_support/temp_folder.h"
#include "wendle/file_path_name.h"
#include "wendle/unc_name.h"
#include "wendle/variant.h"

namespace metadata_copy_helper_test {

using metadata_test::RecordingRegistration;
using metadata_test::Sent;

// Runs the copy helper over files beside the data, whole workspaces and dataset names that hold
// their own document, then calls its update step directly. Small name classes answer just the
// calls the helper needs, and the items it sends to synchronizers are collected in Sent(). The
// helper edits the target's document and stores it, and the tests read it back from the file, the
// workspace or the shared object. This starting document has a known identity and two lineage
// steps, so an appended step is found at procstep[2].
const std::string kDocument =
    "<metadata><Vorn><MetaID>{OLD-ID}</MetaID><PublishedDocID>{PUB}</PublishedDocID></Vorn>"
    "<dataqual><lineage><procstep><procdesc>one</procdesc></procstep><procstep><procdesc>two</procdesc>"
    "</procstep></lineage></dataqual></metadata>";

// Binary mode keeps line ends as they are, so an untouched file compares equal to the text written
// into it. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Expected locations go through the same conversion as the helper's, so the checks do not depend
// on where the temporary folder lies.
std::string Unc(const std::string& path) {
  std::u16string unc;
  EXPECT_EQ(GetUNCName(Utf8ToUtf16(path), &unc), S_OK);
  return Utf16ToUtf8(unc);
}

class MetadataCopyHelperTest : public MetadataDocumentTest {
 protected:
  void SetUp() override {
    MetadataDocumentTest::SetUp();
    ASSERT_EQ(copier_.CreateInstance(CLSID_MetadataCopyHelper, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }
  // The document stored in `file`, loaded into this test's document.
  void LoadFile(const std::string& file) { ASSERT_EQ(Load(ReadFile(file)), S_OK) << file; }

  // Being a member, it is constructed before SetUp runs and so before the helper is created.
  RecordingRegistration recording_;
  InterfacePtr<IMetadataCopy> copier_;
};

// A client's name of a file: a name moniker that also answers IFilePathName.
class FileMoniker final : public ComObject<INameMoniker, IFilePathName> {
 public:
  explicit FileMoniker(const std::string& path) : ComObjectOn(nullptr), path_(Utf8ToUtf16(path)) {}
  // The moniker calls are refused, so a copy that succeeds has found its file through the path
  // alone.
  HRESULT PutMonikerText(BSTR) override { return E_NOTIMPL; }
  HRESULT MonikerText(BSTR*) override { return E_NOTIMPL; }
  HRESULT Open(IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetPath(BSTR path) override { return path_ = path, S_OK; }
  // Allocates a new string on each call, which the caller has to free, as COM asks of a returned
  // BSTR.
  HRESULT Path(BSTR* path) override { return (*path = SysAllocString(path_.c_str())) ? S_OK : E_OUTOFMEMORY; }

 private:
  std::u16string path_;
};

// A name moniker of no kind the helper handles.
class OtherMoniker final : public ComObject<INameMoniker> {
 public:
  OtherMoniker() : ComObjectOn(nullptr) {}
  HRESULT PutMonikerText(BSTR) override { return E_NOTIMPL; }
  HRESULT MonikerText(BSTR*) override { return E_NOTIMPL; }
  HRESULT Open(IUnknown**) override { return E_NOTIMPL; }
};

// A dataset's name in a workspace given by its workspace name.
class DatasetNameIn final : public ComObject<IDatasetMoniker> {
 public:
  explicit DatasetNameIn(InterfacePtr<IWorkspaceName> workspace) : ComObjectOn(nullptr), workspace_(workspace) {}
  HRESULT Name(BSTR* name) override { return (*name = SysAllocString(u"roads")) ? S_OK : E_OUTOFMEMORY; }
  HRESULT SetName(BSTR) override { return E_NOTIMPL; }
  HRESULT Type(LONG*) override { return E_NOTIMPL; }
  HRESULT Category(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetCategory(BSTR) override { return E_NOTIMPL; }
  HRESULT WorkspaceName(IWorkspaceName** name) override {
    *name = workspace_.Get();
    // A returned interface pointer must carry its own reference. Without this the caller's Release
    // would take away the one this object holds.
    workspace_.AddRef();
    return S_OK;
  }
  HRESULT SetWorkspaceName(IWorkspaceName*) override { return E_NOTIMPL; }
  HRESULT MemberNames(IDatasetMonikerEnumerator**) override { return E_NOTIMPL; }

 private:
  InterfacePtr<IWorkspaceName> workspace_;
};

InterfacePtr<INameMoniker> FileNamed(const std::string& path) {
  InterfacePtr<INameMoniker> name;
  // Attach takes over the reference the new object starts with; adding another would leak the
  // object.
  name.Attach(NewComObject<FileMoniker>(path));
  return name;
}

// The name object of an open workspace.
InterfacePtr<IWorkspaceName> NameOf(IWorkspace* workspace) {
  InterfacePtr<INameMoniker> name;
  EXPECT_EQ(InterfacePtr<IDataset>::ConstructQuery(workspace)->FullName(name.Reset()), S_OK);
  return InterfacePtr<IWorkspaceName>::ConstructQuery(name);
}

class MetadataFileCopyTest : public MetadataCopyHelperTest {
 protected:
  void SetUp() override {
    MetadataCopyHelperTest::SetUp();
    // Source and target have the same file name, so they need separate folders.
    std::filesystem::create_directories(folder_.path() + "/data");
    std::filesystem::create_directories(folder_.path() + "/out");
    source_ = folder_.Write("data/roads.shp.xml", kDocument);
    // Both ends start with the same text, so any difference found in the target later is the
    // helper's work.
    target_ = folder_.Write("out/roads.shp.xml", kDocument);
  }
  TempFolder folder_;
  std::string source_, target_;
};

TEST_F(MetadataFileCopyTest, ACopyGetsANewIdentityItsLocationAndALineageStep) {
  ASSERT_EQ(copier_->CopyMetadata(FileNamed(source_).Get(), FileNamed(target_).Get(), VARIANT_FALSE), S_OK);
  LoadFile(target_);
  const std::string id = Get("Vorn/MetaID");
  EXPECT_NE(id, "{OLD-ID}");
  // A GUID as text has 36 characters, and the two braces make 38.
  EXPECT_EQ(id.size(), 38u) << id;
  EXPECT_EQ(Count("Vorn/PublishedDocID"), 0);
  EXPECT_EQ(Count("dataqual/lineage/procstep"), 3);
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/procdesc"), "Dataset copied.");
  // The step names the dataset and not its metadata file: "roads.shp.xml" loses its ".xml".
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/srcused"), folder_.path() + "/data/roads.shp");
  // Date and time come from the clock, so just their lengths are checked.
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/date").size(), 8u);
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/time").size(), 8u);
  EXPECT_EQ(Get("dataqual/lineage/procstep[0]/procdesc"), "one");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=" + Unc(folder_.path() + "/out/roads.shp")}));
  EXPECT_EQ(ReadFile(source_), kDocument) << "the source's document is left alone";
}

TEST_F(MetadataFileCopyTest, AMoveKeepsTheIdentityAndAnUpperCaseExtensionCounts) {
  const std::string upper = folder_.Write("out/ROADS.SHP.XML", kDocument);
  ASSERT_EQ(copier_->CopyMetadata(FileNamed(source_).Get(), FileNamed(upper).Get(), VARIANT_TRUE), S_OK);
  LoadFile(upper);
  // A move keeps both identifiers, where a copy renews the first and drops the second; the lineage
  // step is added in both cases.
  EXPECT_EQ(Get("Vorn/MetaID"), "{OLD-ID}");
  EXPECT_EQ(Get("Vorn/PublishedDocID"), "{PUB}");
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/procdesc"), "Dataset moved.");
}

TEST_F(MetadataFileCopyTest, OtherTargetsAndNamesChangeNothing) {
  const std::string text = folder_.Write("out/roads.txt", kDocument);
  // A target without the metadata extension is no error: the answer is S_FALSE and the file keeps
  // its text.
  EXPECT_EQ(copier_->CopyMetadata(FileNamed(source_).Get(), FileNamed(text).Get(), VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(ReadFile(text), kDocument);
  InterfacePtr<INameMoniker> other;
  other.Attach(NewComObject<OtherMoniker>());
  EXPECT_EQ(copier_->CopyMetadata(other.Get(), FileNamed(target_).Get(), VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(copier_->CopyMetadata(FileNamed(source_).Get(), other.Get(), VARIANT_FALSE), E_INVALIDARG);
  // The extension is right but the file does not exist, which gives an error and not the S_FALSE
  // of a target that is passed over.
  EXPECT_EQ(copier_->CopyMetadata(FileNamed(source_).Get(), FileNamed(folder_.path() + "/out/none.xml").Get(),
                                  VARIANT_FALSE),
            STG_E_FILENOTFOUND);
  // This file was the target of the call with an unknown source, so the source must be refused
  // before anything is written.
  EXPECT_EQ(ReadFile(target_), kDocument);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MetadataCopyHelperTest, AWorkspaceCopyRenewsTheWorkspacesOwnDocument) {
  test_support::ScratchGeodatabase source("source.geodatabase"), target("target.geodatabase");
  ASSERT_TRUE(source.workspace && target.workspace);
  {
    // The store lives in an inner block so that its hold on the target is gone before the
    // workspace is released below.
    auto store = InterfacePtr<IWorkspaceMetadataStore>::ConstructQuery(target.workspace);
    ASSERT_TRUE(store);
    ASSERT_EQ(Load(kDocument), S_OK);
    ASSERT_EQ(store->PutMetadata(2, BString(u"target.geodatabase"), properties_.Get()), S_OK);
  }
  // Both names must be taken while the workspaces are open, because the name is asked of the
  // workspace object.
  const auto sourceName = InterfacePtr<INameMoniker>::ConstructQuery(NameOf(source.workspace.Get()));
  const auto targetName = InterfacePtr<INameMoniker>::ConstructQuery(NameOf(target.workspace.Get()));
  // Lets go of the open target, so the helper has to reach the database through its name.
  target.workspace = nullptr;
  ASSERT_EQ(copier_->CopyMetadata(sourceName.Get(), targetName.Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=" + Unc(target.file)}));

  InterfacePtr<IWorkspace> reopened;
  // A separate workspace shows what reached the file and not what an open workspace may still keep
  // in memory.
  ASSERT_EQ(test_support::OpenSeparateWorkspace(Utf8ToUtf16(target.file), reopened.Reset()), S_OK);
  InterfacePtr<IPropertyCollection> stored;
  ASSERT_EQ(InterfacePtr<IWorkspaceMetadataStore>::ConstructQuery(reopened)->GetMetadata(
                2, BString(u"target.geodatabase"), stored.Reset()),
            S_OK);
  // Both fixture pointers are moved to the stored document; otherwise Get and Count would go on
  // reading the one loaded at the start.
  elements_.QueryFrom(stored);
  properties_ = stored;
  EXPECT_EQ(Count("Vorn/PublishedDocID"), 0);
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/procdesc"), "Dataset copied.");
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/srcused"), source.file);
}

// A dataset's name that keeps the dataset's document (IMetadataHolder), in a workspace at `folder`.
class HeldDatasetName final : public ComObject<INameMoniker, IDatasetMoniker, IMetadataHolder> {
 public:
  HeldDatasetName(const std::string& folder, const std::string& dataset, bool holds)
      : ComObjectOn(nullptr), dataset_(Utf8ToUtf16(dataset)), holds_(holds) {
    InterfacePtr<IWorkspaceNameSetup> setup;
    // The checks here do not stop the constructor, since the fatal kind returns from its function
    // and cannot be used in one.
    EXPECT_EQ(setup.CreateInstance(CLSID_WorkspaceName, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    auto empty = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
    EXPECT_EQ(setup->InitializeName(MetaText(folder), empty.Get(), test_support::NewSqliteFactory().Get()), S_OK);
    workspace_.QueryFrom(setup);
  }
  HRESULT PutMonikerText(BSTR) override { return E_NOTIMPL; }
  HRESULT MonikerText(BSTR*) override { return E_NOTIMPL; }
  HRESULT Open(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Name(BSTR* name) override { return (*name = SysAllocString(dataset_.c_str())) ? S_OK : E_OUTOFMEMORY; }
  HRESULT SetName(BSTR) override { return E_NOTIMPL; }
  HRESULT Type(LONG*) override { return E_NOTIMPL; }
  HRESULT Category(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetCategory(BSTR) override { return E_NOTIMPL; }
  HRESULT WorkspaceName(IWorkspaceName** name) override {
    *name = workspace_.Get();
    workspace_.AddRef();
    return S_OK;
  }
  HRESULT SetWorkspaceName(IWorkspaceName*) override { return E_NOTIMPL; }
  HRESULT MemberNames(IDatasetMonikerEnumerator**) override { return E_NOTIMPL; }
  // Hands out the held object itself with a reference added, not a copy, so edits made by the
  // helper show in `stored` at once.
  HRESULT GetMetadata(IPropertyCollection** document) override {
    *document = stored.Get();
    stored.AddRef();
    return S_OK;
  }
  HRESULT PutMetadata(IPropertyCollection* document) override {
    ++puts;
    stored.Assign(document);
    return S_OK;
  }
  HRESULT SynchronizeMetadata(LONG, LONG) override { return E_NOTIMPL; }

  // The class inherits the holder interface in any case, so hiding it here is what makes a name
  // "without a holder". Other interfaces are answered as usual.
  void* FindInterface(REFIID iid) noexcept override {
    return iid == IID_IMetadataHolder && !holds_ ? nullptr : ComObjectOn::FindInterface(iid);
  }

  InterfacePtr<IPropertyCollection> stored;
  int puts = 0;

 private:
  std::u16string dataset_;
  bool holds_;
  InterfacePtr<IWorkspaceName> workspace_;
};

TEST_F(MetadataCopyHelperTest, ADatasetNameCopyGoesThroughTheTargetsHolder) {
  InterfacePtr<INameMoniker> source, target, noHolder;
  // A plain pointer to reach `stored` and `puts`. The object belongs to `target`, so it must not
  // be used once that lets go.
  auto* held = NewComObject<HeldDatasetName>("/data/a.geodatabase", "roads", true);
  target.Attach(static_cast<INameMoniker*>(held));
  source.Attach(static_cast<INameMoniker*>(NewComObject<HeldDatasetName>("/data/b.geodatabase", "streets", true)));
  noHolder.Attach(static_cast<INameMoniker*>(NewComObject<HeldDatasetName>("/data/c.geodatabase", "roads", false)));
  ASSERT_EQ(Load(kDocument), S_OK);
  // The held document is the fixture's own, so Get reads the helper's edits without loading
  // anything.
  held->stored = properties_;

  // Runs before the successful copy, so the empty list below shows that a target without a holder
  // sends nothing.
  EXPECT_EQ(copier_->CopyMetadata(source.Get(), noHolder.Get(), VARIANT_FALSE), S_FALSE);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(copier_->CopyMetadata(source.Get(), target.Get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(held->puts, 1);
  EXPECT_EQ(Get("Vorn/MetaID"), "{OLD-ID}") << "moved";
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/procdesc"), "Dataset moved.");
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/srcused"), "/data/b.geodatabase/streets");
  // The location is the workspace path, a slash and the dataset's name: "/data/a.geodatabase" and
  // "roads".
  EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=/data/a.geodatabase/roads"}));
}

TEST_F(MetadataCopyHelperTest, UpdateMetadataWithNullEnds) {
  test_support::ScratchGeodatabase geodatabase;
  ASSERT_TRUE(geodatabase.workspace);
  InterfacePtr<IDatasetMoniker> name, noDatabase;
  name.Attach(NewComObject<DatasetNameIn>(NameOf(geodatabase.workspace.Get())));
  {
    InterfacePtr<IWorkspaceNameSetup> setup;
    ASSERT_EQ(setup.CreateInstance(CLSID_WorkspaceName, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    auto empty = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
    // The same file as above, but with an empty property set, so this name has no DATABASE entry
    // to give a location from.
    ASSERT_EQ(setup->InitializeName(MetaText(geodatabase.file), empty.Get(), test_support::NewSqliteFactory().Get()),
              S_OK);
    noDatabase.Attach(NewComObject<DatasetNameIn>(InterfacePtr<IWorkspaceName>::ConstructQuery(setup)));
  }

  ASSERT_EQ(Load(kDocument), S_OK);
  // The identity is renewed even without a source; a missing source leaves out just the lineage
  // step.
  EXPECT_EQ(copier_->UpdateMetadata(elements_.Get(), nullptr, name.Get()), S_OK);
  EXPECT_NE(Get("Vorn/MetaID"), "{OLD-ID}");
  EXPECT_EQ(Count("Vorn/PublishedDocID"), 0);
  EXPECT_EQ(Count("dataqual/lineage/procstep"), 2) << "no source, no step";
  EXPECT_EQ(Sent(), (std::vector<std::string>{"DatasetLocation=" + Unc(geodatabase.file)}));

  // Earlier items would otherwise stay in the list and hide whether the next call sends anything.
  Sent().clear();
  // The document goes in through its other interface this time, so the helper has to query for the
  // one it needs.
  EXPECT_EQ(copier_->UpdateMetadata(properties_.Get(), name.Get(), nullptr), S_OK);
  EXPECT_TRUE(Sent().empty()) << "no target, no location";
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/procdesc"), "Dataset copied.");
  EXPECT_EQ(Get("dataqual/lineage/procstep[2]/srcused"), Unc(geodatabase.file));

  EXPECT_EQ(copier_->UpdateMetadata(elements_.Get(), noDatabase.Get(), nullptr), S_OK);
  // Two original steps and one from the previous call put this step at position 3. The count shows
  // that "srcused" exists, which its empty text alone would not prove.
  EXPECT_EQ(Count("dataqual/lineage/procstep[3]/srcused"), 1);
  EXPECT_EQ(Get("dataqual/lineage/procstep[3]/srcused"), "") << "a file-held database without DATABASE";

  // A plain property set lacks the metadata interface, and that is reported even when both ends
  // are null.
  auto plain = InterfacePtr<IPropertyCollection>::ConstructCreate(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  EXPECT_EQ(copier_->UpdateMetadata(plain.Get(), nullptr, nullptr), E_NOINTERFACE);
}

}  // namespace metadata_copy_helper_test
