// MemoryRelationshipClassName: its stream byte for byte and back, the loads it refuses (later
// versions, class names of classes outside its list, streams cut short), and Open through the
// factory: the class in use, or nothing when a class name opens to no object class.
#include "relationships/memory_relationship_class_name.h"

#include <gtest/gtest.h>

#include "datasets/name_streams.h"
#include "memory_relationship_fixture.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

// FilledName sets the items through the interfaces, while Head and Tail spell the same values as
// stream bytes. The two sides must be changed together, or the byte comparison fails. Between Head
// and Tail each test appends the two class names, origin first, since those are what it varies.
class MemoryRelationshipClassNameTest : public MemoryRelationshipFixture {
 protected:
  static InterfacePtr<INameMoniker> FullNameOf(IUnknown* dataset) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(dataset)->FullName(name.Reset()), S_OK);
    return name;
  }

  // A name holding every item, none at its initial value.
  InterfacePtr<IMemoryRelationshipClassMoniker> FilledName() {
    // The three pointers are interfaces of one object, so what is set through any of them ends up
    // in the same saved stream.
    auto name = Create<IMemoryRelationshipClassMoniker>(CLSID_MemoryRelationshipClassName);
    auto dataset = As<IDatasetMoniker>(name);
    auto settings = As<IRelationshipClassMoniker>(name);
    EXPECT_EQ(dataset->SetName(BString(u"ParcelOwners")), S_OK);
    EXPECT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
    EXPECT_EQ(dataset->SetCategory(BString(u"kept")), S_OK);
    // A new name saves 2 for cardinality and 1 for notification, as the bare layout below shows.
    // Using 1 and 4 here means a value that was dropped, or swapped with its neighbour, changes
    // the bytes.
    EXPECT_EQ(settings->SetCardinality(1), S_OK);
    EXPECT_EQ(settings->SetNotification(4), S_OK);
    EXPECT_EQ(settings->SetIsComposite(VARIANT_TRUE), S_OK);
    EXPECT_EQ(settings->SetIsAttributed(VARIANT_TRUE), S_OK);
    EXPECT_EQ(name->SetOriginClassName(FullNameOf(parcels.Get()).Get()), S_OK);
    EXPECT_EQ(name->SetDestinationClassName(FullNameOf(owners.Get()).Get()), S_OK);
    EXPECT_EQ(name->SetForwardLabel(BString(u"owned by")), S_OK);
    EXPECT_EQ(name->SetBackwardLabel(BString(u"O'wns")), S_OK);
    EXPECT_EQ(name->SetOriginKey(BString(u"PARCEL_ID")), S_OK);
    EXPECT_EQ(name->SetDestinationKey(BString(u"PARCEL_FK")), S_OK);
    return name;
  }

  // Having no class name still counts as success: the getter answers S_OK and the result is empty.
  static InterfacePtr<INameMoniker> Held(IMemoryRelationshipClassMoniker* name, bool origin) {
    InterfacePtr<INameMoniker> held;
    EXPECT_EQ(origin ? name->OriginClassName(held.Reset()) : name->DestinationClassName(held.Reset()), S_OK);
    return held;
  }

  // The layout before the class names: `version` and the texts and settings FilledName gives.
  static Layout Head(int16_t version = 1) {
    Layout layout;
    layout.Value(version).Text(u"ParcelOwners").Text(u"note").Text(u"kept");
    // In order: cardinality, notification, composite, attributed. The flags are 16-bit, and
    // VARIANT_TRUE is stored as -1, not 1.
    layout.Value(int32_t(1)).Value(int32_t(4)).Value(int16_t(-1)).Value(int16_t(-1));
    return layout;
  }
  // Appends to the layout it is given and returns that same one, so a caller may ignore the result
  // and go on using its own variable.
  static Layout& Tail(Layout& layout) {
    return layout.Text(u"owned by").Text(u"O'wns").Text(u"PARCEL_ID").Text(u"PARCEL_FK");
  }
};

TEST_F(MemoryRelationshipClassNameTest, StreamIsWrittenAndReadBackByteForByte) {
  auto name = FilledName();
  Layout expected = Head();
  // Origin goes before destination; the stream has no labels to tell them apart, so their order is
  // part of the format.
  expected.Object(Held(name.Get(), true)).Object(Held(name.Get(), false));
  const Bytes saved = names_test::SavedBytes(name);
  EXPECT_EQ(saved, Tail(expected).bytes());

  auto loaded = Create<IMemoryRelationshipClassMoniker>(CLSID_MemoryRelationshipClassName);
  ASSERT_EQ(names_test::LoadBytes(loaded, saved), S_OK);
  // Saving the loaded name again checks every stored item at once, without asking each getter.
  EXPECT_EQ(names_test::SavedBytes(loaded), saved);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(Held(loaded.Get(), false)->Open(opened.Reset()), S_OK);
  EXPECT_EQ(TextFrom([&](BSTR* out) { return As<IDataset>(opened)->Name(out); }), u"Owners")
      << "the loaded class name opens the class";

  // Without class names: two null objects, read back as none.
  auto empty = Create<IMemoryRelationshipClassMoniker>(CLSID_MemoryRelationshipClassName);
  Layout bare;
  bare.Value(int16_t(1)).Text(u"").Text(u"").Text(u"").Value(int32_t(2)).Value(int32_t(1));
  bare.Value(int16_t(0)).Value(int16_t(0)).NullObject().NullObject().Text(u"").Text(u"").Text(u"").Text(u"");
  EXPECT_EQ(names_test::SavedBytes(empty), bare.bytes());
  // Loads over the name filled above, not a new one, so the origin class name from the first load
  // has to be cleared and not merely left unset.
  ASSERT_EQ(names_test::LoadBytes(loaded, bare.bytes()), S_OK);
  EXPECT_FALSE(Held(loaded.Get(), true));
}

TEST_F(MemoryRelationshipClassNameTest, LoadRefusesLaterVersionsForeignClassesAndShortStreams) {
  auto name = FilledName();
  const Bytes saved = names_test::SavedBytes(name);
  auto workspaceName = FullNameOf(workspace_.Get());
  // Each layout is complete and has one thing wrong, so the expected code can come from that
  // alone: later differs from a good stream in its version, the others in one class name. The null
  // object beside the workspace name is itself acceptable, as the bare stream shows.
  Layout later = Head(2), foreign = Head(), nested = Head();
  Tail(later.Object(Held(name.Get(), true)).Object(Held(name.Get(), false)));
  Tail(foreign.Object(workspaceName).NullObject());
  Tail(nested.Object(Held(name.Get(), true)).Object(As<INameMoniker>(name)));
  struct Case {
    const char* what;
    Bytes bytes;
    HRESULT expected;
  };
  const Case cases[] = {
      {"version 2", later.bytes(), E_FAIL},
      {"a workspace name as a class name", foreign.bytes(), E_ACCESSDENIED},
      {"an in-memory class name as a class name", nested.bytes(), E_ACCESSDENIED},
      {"cut inside the last text", Bytes(saved.begin(), saved.end() - 3), STG_E_READFAULT},
  };
  for (const Case& c : cases) {
    // A new name for each case keeps anything a refused load may have left behind out of the next
    // one.
    auto loaded = Create<IMemoryRelationshipClassMoniker>(CLSID_MemoryRelationshipClassName);
    EXPECT_EQ(names_test::LoadBytes(loaded, c.bytes), c.expected) << c.what;
  }
}

TEST_F(MemoryRelationshipClassNameTest, OpensTheClassInUseOrNothingForAClassNameOfNoObjectClass) {
  auto factory = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
  InterfacePtr<IRelationshipClassAccess> inUse;
  // The classes, keys, labels, name and cardinality match FilledName exactly, and inUse keeps the
  // class listed while the name is opened.
  ASSERT_EQ(factory->OpenMemoryRelationshipClass(BString(u"ParcelOwners"), parcels.Get(), BString(u"PARCEL_ID"),
                                                 owners.Get(), BString(u"PARCEL_FK"), BString(u"owned by"),
                                                 BString(u"O'wns"), 1, inUse.Reset()),
            S_OK);
  auto name = As<INameMoniker>(FilledName());
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(name->Open(opened.Reset()), S_OK);
  // The factory tells classes apart by object identity, so this also shows that the stored class
  // names open to the very objects the fixture holds; a table opened apart would have given a
  // second relationship class.
  EXPECT_TRUE(inUse.EqualIdentity(opened)) << "notification, flags, text and category are not compared";
  EXPECT_EQ(name->Open(nullptr), E_POINTER);

  auto memory = As<IMemoryRelationshipClassMoniker>(name);
  // The setter takes a workspace name that Load would refuse, so the mismatch comes to light at
  // Open.
  ASSERT_EQ(memory->SetDestinationClassName(FullNameOf(workspace_.Get()).Get()), S_OK);
  // S_FALSE passes a SUCCEEDED test, so a caller has to check the pointer as well as the result.
  EXPECT_EQ(name->Open(opened.Reset()), S_FALSE);
  EXPECT_FALSE(opened);
  ASSERT_EQ(memory->SetDestinationClassName(nullptr), S_OK);
  EXPECT_EQ(name->Open(opened.Reset()), S_FALSE);
  EXPECT_FALSE(opened);

  EXPECT_EQ(name->PutMonikerText(nullptr), E_POINTER);
  // A null workspace or feature dataset name is answered with S_FALSE, unlike the null text above,
  // which is an error.
  EXPECT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(nullptr), S_FALSE);
  EXPECT_EQ(As<IRelationshipClassMoniker>(name)->SetFeatureDatasetName(nullptr), S_FALSE);
  LONG type = 0;
  EXPECT_EQ(As<IDatasetMoniker>(name)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeRelationshipClass);
}

}  // namespace
}  // namespace sqlite_test
