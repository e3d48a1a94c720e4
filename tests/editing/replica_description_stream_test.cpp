// ReplicaDescription's persisted form, byte for byte: version 5 written (excluded entries left out,
// row filters only for mode 2, flags written FALSE without a clause or selected IDs), version 4 read,
// a round trip through a reopened file, and damaged streams refused.
#include <string>

#include "datasets/name_streams.h"
#include "editing/replica_description_fixture.h"

namespace editing_test {
namespace {

using names_test::Bytes;
using names_test::Layout;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Take;

// The head every version-5 stream starts with: relation 1, kind code 2, option 1 TRUE, no geometry.
Layout Head(int16_t version = 5) {
  // The fields go down in the order a load reads them back: version, relation, kind code, option
  // 1, geometry. A caller continues with the 16-bit count of input names.
  Layout layout;
  layout.Value(version).Value(int32_t(1)).Value(int32_t(2));
  // Version 4 has no field for option 1, so Head(4) goes straight from the kind code to the
  // geometry. Writing the field there would shift each later one by two bytes.
  if (version >= 5) layout.Value(int16_t(-1));
  layout.NullObject();
  return layout;
}

// After the head come a 16-bit count of input names, a 32-bit count of entries and a 32-bit count
// of objects. All three are written even when they are zero.
TEST_F(ReplicaDescriptionTest, EmptyDescriptionSavesItsFixedHead) {
  const Bytes expected = Head().Value(int16_t(0)).Value(int32_t(0)).Value(int32_t(0)).bytes();
  EXPECT_EQ(names_test::SavedBytes(NewDescription()), expected);
}

// Wells (mode 2) asks for a where clause and a selection it does not have: both flags are written
// FALSE. Notes (a table set to mode 2) has both. Owners (mode 0) is written without its row filter.
TEST_F(ReplicaDescriptionTest, SaveWritesEntriesAsTheirModesAndFlagsSay) {
  auto description = NewDescription();
  auto setup = As<IReplicaDatasetFilterSetup>(description);
  auto datasets = As<IReplicaDescriptionDatasets>(description);
  // The declarators run from left to right, so the indexes are 0, 1 and 2, and the expected stream
  // lists the entries in that same order.
  const LONG wells = Add(description, u"Wells"), notes = Add(description, u"Notes"),
             owners = Add(description, u"Owners");
  ASSERT_EQ(description->SetDatasetFlag(wells, VARIANT_TRUE), S_OK);
  ASSERT_EQ(datasets->SetDatasetID(wells, 17), S_OK);
  ASSERT_EQ(setup->SetUseWhereClause(wells, VARIANT_TRUE), S_OK);  // with an empty clause: written FALSE
  ASSERT_EQ(setup->SetUseSelection(wells, VARIANT_TRUE), S_OK);    // without a selection: written FALSE
  // The row flag is the first of the three row-filter flags. Wells turns it off and writes 0,
  // while Notes keeps the starting value and writes -1.
  ASSERT_EQ(setup->SetRowFlag(wells, VARIANT_FALSE), S_OK);
  // A table starts in mode 0, which would leave the clause and the selection below out of the
  // stream.
  ASSERT_EQ(setup->SetRowFilterMode(notes, 2), S_OK);
  ASSERT_EQ(setup->SetWhereClause(notes, BString(u"NAME <> 'b'")), S_OK);
  ASSERT_EQ(setup->SetUseWhereClause(notes, VARIANT_TRUE), S_OK);
  ASSERT_EQ(setup->SetSelection(notes, NotesSelection().Get()), S_OK);
  ASSERT_EQ(setup->SetUseSelection(notes, VARIANT_TRUE), S_OK);
  ASSERT_EQ(datasets->SetDatasetID(notes, 4), S_OK);
  ASSERT_EQ(setup->SetWhereClause(owners, BString(u"ignored")), S_OK);  // mode 0: no row filter written
  ASSERT_EQ(datasets->SetDatasetID(owners, 9), S_OK);
  ASSERT_EQ(As<IReplicaDescriptionObjects>(description)->AddObject(KeyedThing::Make(u"k").Get()), S_OK);

  Layout expected = Head().Value(int16_t(0)).Value(int32_t(3));
  // An entry opens with its name, its row-filter mode, its dataset flag and its ID. Only mode 2
  // goes on with a row filter.
  expected.Object(NameOf(u"Wells")).Value(int32_t(2)).Value(int16_t(-1)).Value(int32_t(17));
  // Row flag, use of the clause and use of the selection, all FALSE. With the last two FALSE,
  // neither a text nor an ID count follows.
  expected.Value(int16_t(0)).Value(int16_t(0)).Value(int16_t(0));
  expected.Object(NameOf(u"Notes")).Value(int32_t(2)).Value(int16_t(0)).Value(int32_t(4));
  // The clause text stands directly behind its own flag and ahead of the selection flag.
  expected.Value(int16_t(-1)).Value(int16_t(-1)).Text(u"NAME <> 'b'");
  // The selection flag is followed by the number of IDs and the IDs: two of them, 1 and 3, as the
  // filter leaves out row 2.
  expected.Value(int16_t(-1)).Value(int32_t(2)).Value(int32_t(1)).Value(int32_t(3));
  // Mode 0 ends the entry after its ID, so the clause "ignored" leaves no trace in the bytes.
  expected.Object(NameOf(u"Owners")).Value(int32_t(0)).Value(int16_t(0)).Value(int32_t(9));
  // A second object with the key "k" can stand in for the one added, because KeyedThing saves
  // nothing but its key.
  expected.Value(int32_t(1)).Object(KeyedThing::Make(u"k"));
  EXPECT_EQ(names_test::SavedBytes(description), expected.bytes());

  ASSERT_EQ(description->SetDatasetExcluded(notes, VARIANT_TRUE), S_OK);
  Layout withoutNotes = Head().Value(int16_t(0)).Value(int32_t(2));
  withoutNotes.Object(NameOf(u"Wells")).Value(int32_t(2)).Value(int16_t(-1)).Value(int32_t(17));
  withoutNotes.Value(int16_t(0)).Value(int16_t(0)).Value(int16_t(0));
  withoutNotes.Object(NameOf(u"Owners")).Value(int32_t(0)).Value(int16_t(0)).Value(int32_t(9));
  withoutNotes.Value(int32_t(1)).Object(KeyedThing::Make(u"k"));
  EXPECT_EQ(names_test::SavedBytes(description), withoutNotes.bytes())
      << "an excluded entry is neither counted nor written";
}

// Saved, the file reopened, loaded into a new description: the same entries, and the selection built
// from the saved IDs through the reopened file; the settings a stream does not carry stay.
TEST_F(ReplicaDescriptionTest, RoundTripThroughAReopenedFile) {
  // Declared outside the block so that the bytes outlive the description, which is released with
  // its interfaces before the file is reopened.
  Bytes saved;
  {
    auto description = NewDescription();
    auto setup = As<IReplicaDatasetFilterSetup>(description);
    const LONG wells = Add(description, u"Wells"), notes = Add(description, u"Notes");
    ASSERT_EQ(setup->SetRowFilterMode(notes, 2), S_OK);
    ASSERT_EQ(setup->SetSelection(notes, NotesSelection().Get()), S_OK);
    ASSERT_EQ(setup->SetUseSelection(notes, VARIANT_TRUE), S_OK);
    ASSERT_EQ(setup->SetWhereClause(wells, BString(u"DEPTH > 3")), S_OK);
    // Wells is a feature class and starts in mode 2, so its clause is saved without a call to
    // SetRowFilterMode; Notes needs that call.
    ASSERT_EQ(setup->SetUseWhereClause(wells, VARIANT_TRUE), S_OK);
    ASSERT_EQ(description->SetDatasetFlag(notes, VARIANT_TRUE), S_OK);
    ASSERT_EQ(As<IReplicaDescriptionDatasets>(description)->SetDatasetID(wells, 11), S_OK);
    ASSERT_EQ(As<IReplicaDescriptionObjects>(description)->AddObject(KeyedThing::Make(u"k").Get()), S_OK);
    saved = names_test::SavedBytes(description);
    ASSERT_FALSE(saved.empty());
  }
  // The fixture's table belongs to the workspace about to be replaced, so the reference is dropped
  // first.
  notes_ = nullptr;
  Reopen();

  auto loaded = NewDescription();
  // Option 2 starts TRUE. Setting it FALSE before the load makes a reset by the load visible at
  // the end.
  ASSERT_EQ(As<IReplicaDescriptionDatasets>(loaded)->SetOption2(VARIANT_FALSE), S_OK);
  ASSERT_EQ(names_test::LoadBytes(loaded, saved), S_OK);
  LONG count = 0, id = 0;
  ASSERT_EQ(loaded->GetDatasetCount(&count), S_OK);
  ASSERT_EQ(count, 2);
  auto filter = As<IReplicaDatasetFilter>(loaded);
  BSTR text = nullptr;
  VARIANT_BOOL flag = 0;
  ASSERT_EQ(filter->GetWhereClause(0, &text), S_OK);
  EXPECT_EQ(Take(text), u"DEPTH > 3");
  As<IReplicaDescriptionDatasets>(loaded)->GetDatasetID(0, &id);
  EXPECT_EQ(id, 11);
  loaded->GetDatasetFlag(1, &flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(filter->GetSelection(1, selection.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_TRUE(selection);
  EXPECT_EQ(IdsOf(selection.Get()), (std::vector<LONG>{1, 3}));
  As<IReplicaDescriptionDatasets>(loaded)->GetOption2(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE) << "option 2 is not persisted";
  LONG objects = 0;
  As<IReplicaDescriptionObjects>(loaded)->GetObjectCount(&objects);
  EXPECT_EQ(objects, 1);
  // Comparing the bytes also covers what is not read back above, such as the row flags, the modes
  // and the key of the listed object.
  EXPECT_EQ(names_test::SavedBytes(loaded), saved);
}

TEST_F(ReplicaDescriptionTest, VersionFourLoadsWithoutOptionFlagsIdsAndObjects) {
  auto names = Create<INameMonikerList>(CLSID_NamesEnumerator);
  ASSERT_EQ(names->Add(NameOf(u"Wells").Get()), S_OK);
  // One input name, Wells, and then the entry count 2. Version 4 entries carry no dataset flag and
  // no ID, so the mode 0 entry for Notes is just a name and a mode.
  Layout v4 = Head(4).Value(int16_t(1)).Object(NameOf(u"Wells")).Value(int32_t(2));
  v4.Object(NameOf(u"Notes")).Value(int32_t(0));
  // This entry asks for a selection but saves zero IDs. The stream ends here, as version 4 has no
  // object list.
  v4.Object(NameOf(u"Wells"))
      .Value(int32_t(2))
      .Value(int16_t(-1))
      .Value(int16_t(0))
      .Value(int16_t(-1))
      .Value(int32_t(0));
  auto description = NewDescription();
  ASSERT_EQ(names_test::LoadBytes(description, v4.bytes()), S_OK);
  LONG count = 0, id = 0;
  VARIANT_BOOL option1 = -1;
  description->GetDatasetCount(&count);
  EXPECT_EQ(count, 2);
  As<IReplicaDescriptionDatasets>(description)->GetOption1(&option1);
  // A new description has option 1 TRUE, so the load has to turn it off for version 4 and not
  // merely leave it alone.
  EXPECT_EQ(option1, VARIANT_FALSE);
  for (LONG i = 0; i < count; ++i) {
    As<IReplicaDescriptionDatasets>(description)->GetDatasetID(i, &id);
    // The same value an entry has before an ID is set.
    EXPECT_EQ(id, -1);
  }
  InterfacePtr<IObjectIdSelection> selection;
  // S_FALSE tells this case from an entry that never had saved IDs, where GetSelection answers
  // S_OK with a null selection.
  EXPECT_EQ(As<IReplicaDatasetFilter>(description)->GetSelection(1, selection.Reset()), S_FALSE)
      << "an empty saved ID set";
  EXPECT_FALSE(selection);
  InterfacePtr<IEnumNameMoniker> inputs;
  ASSERT_EQ(description->GetInputNames(inputs.Reset()), S_OK);
  InterfacePtr<INameMoniker> input;
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->Next(input.Reset()), S_OK);
  EXPECT_EQ(inputs->Next(input.Reset()), S_FALSE);
}

TEST_F(ReplicaDescriptionTest, DamagedStreamsAreRefused) {
  // An object that can be created from its class ID but is none of the kinds expected in these
  // places. The three cases using it show that being creatable is not enough.
  auto propertySet = Create<IUnknown>(CLSID_PropertySet);
  // Stops right after the clause flag of a mode 2 entry, so each case supplies the selection flag
  // and whatever follows it.
  const Bytes one = Head()
                        .Value(int16_t(0))
                        .Value(int32_t(1))
                        .Object(NameOf(u"Notes"))
                        .Value(int32_t(2))
                        .Value(int16_t(0))
                        .Value(int32_t(-1))
                        .Value(int16_t(-1))
                        .Value(int16_t(0))
                        .bytes();
  const Bytes complete = Layout().Raw(one).Value(int16_t(0)).Value(int32_t(0)).bytes();
  // The count cases promise more than the stream holds: 1 << 28 IDs of four bytes would need 1
  // GiB. The cut case loses two of the four bytes of the object count. The 16 zero bytes behind
  // the false dataset name would cover mode, flag, ID and object count (14 bytes), so that refusal
  // cannot come from a short stream.
  const struct {
    const char* what;
    Bytes bytes;
    HRESULT expected;
  } cases[] = {
      {"an entry count the stream cannot hold", Head().Value(int16_t(0)).Value(int32_t(1000000)).bytes(),
       STG_E_READFAULT},
      {"a negative entry count", Head().Value(int16_t(0)).Value(int32_t(-1)).bytes(), STG_E_READFAULT},
      {"too many input names", Head().Value(int16_t(30000)).NullObject().bytes(), STG_E_READFAULT},
      {"a negative input name count", Head().Value(int16_t(-2)).bytes(), STG_E_READFAULT},
      {"too many selected IDs", Layout().Raw(one).Value(int16_t(-1)).Value(int32_t(1 << 28)).bytes(), STG_E_READFAULT},
      {"too many objects", Layout().Raw(one).Value(int16_t(0)).Value(int32_t(500)).bytes(), STG_E_READFAULT},
      {"cut inside the object count", Bytes(complete.begin(), complete.end() - 2), STG_E_READFAULT},
      {"a property set as the geometry",
       Layout().Value(int16_t(5)).Value(int32_t(1)).Value(int32_t(2)).Value(int16_t(-1)).Object(propertySet).bytes(),
       E_ACCESSDENIED},
      {"a property set as a dataset name",
       Head().Value(int16_t(0)).Value(int32_t(1)).Object(propertySet).Raw(Bytes(16, 0)).bytes(), E_ACCESSDENIED},
      {"a property set in the object list",
       Layout().Raw(one).Value(int16_t(0)).Value(int32_t(1)).Object(propertySet).bytes(), E_ACCESSDENIED},
  };
  // The undamaged stream must load, or the refusals below would prove nothing about the damage.
  ASSERT_EQ(names_test::LoadBytes(NewDescription(), complete), S_OK);
  // Each case loads into a description of its own, so nothing left by an earlier failed load can
  // affect it.
  for (const auto& c : cases) EXPECT_EQ(names_test::LoadBytes(NewDescription(), c.bytes), c.expected) << c.what;
  EXPECT_EQ(As<IPersistStream>(NewDescription())->Load(nullptr), E_POINTER);
  EXPECT_EQ(As<IPersistStream>(NewDescription())->Save(nullptr, TRUE), E_POINTER);
}

// A stream that takes no more bytes fails the save with its answer; a description whose saved IDs
// name a table that is gone cannot build its selection, and neither reading the selection nor saving
// succeeds (the entry keeps no selection).
TEST_F(ReplicaDescriptionTest, SaveAndSelectionPassFailuresOn) {
  auto full = NewDescription();
  Add(full, u"Wells");
  // The cap is shorter than the whole stream, so a write is refused partway, and the stream's own
  // code has to reach the caller unchanged.
  EXPECT_EQ(names_test::SaveCapped(full, 30), STG_E_MEDIUMFULL);

  Bytes saved;
  {
    auto description = NewDescription();
    const LONG notes = Add(description, u"Notes");
    auto setup = As<IReplicaDatasetFilterSetup>(description);
    ASSERT_EQ(setup->SetRowFilterMode(notes, 2), S_OK);
    ASSERT_EQ(setup->SetSelection(notes, NotesSelection().Get()), S_OK);
    ASSERT_EQ(setup->SetUseSelection(notes, VARIANT_TRUE), S_OK);
    saved = names_test::SavedBytes(description);
  }
  // The test lets go of the table before dropping it and reopening the file.
  notes_ = nullptr;
  ASSERT_EQ(Execute(u"DROP TABLE Notes"), S_OK);
  Reopen();
  auto loaded = NewDescription();
  // Loading succeeds without the table because the selection is not built until it is asked for;
  // the failure shows up in GetSelection and in the save.
  ASSERT_EQ(names_test::LoadBytes(loaded, saved), S_OK);
  InterfacePtr<IObjectIdSelection> selection;
  EXPECT_TRUE(FAILED(As<IReplicaDatasetFilter>(loaded)->GetSelection(0, selection.Reset())));
  EXPECT_FALSE(selection);
  // SavedBytes gives no bytes for a failed save. A successful one would have written the entry
  // without the row restriction it was saved with.
  EXPECT_TRUE(names_test::SavedBytes(loaded).empty()) << "the save fails as the selection cannot be built";
  sqlite_test::PendingError();  // the failed open's error information is not this test's concern
}

}  // namespace
}  // namespace editing_test
