// The object-class records on GDB_ObjectClasses of a real file: records inserted (parts absent,
// DatasetID NULL, class IDs as braced text, EXTPROPS as a saved object), classes listed by dataset,
// IDs found by name through the row cache and through SQL with the same answers, model names read
// exactly and searched with and without a connected user, instance classes and extensions set by
// braced text or ProgID and refused for classes that cannot be created, datasets changed, records
// renamed and deleted, and one table of awkward names that each match exactly their own row.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/object_class_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "ole/object_creation.h"
#include "wendle/guid.h"
#include "wendle/uid.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

// Serves two purposes: as a class ID no object can be created from, which the refusal cases rely
// on, and as recognisable data inside a UID object saved to EXTPROPS. Registering a class under it
// would break the refusals.
constexpr GUID kUnregistered = {0x0badc1a5, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr char16_t kTestProgId[] = u"KestrumTest.ObjectClassRecords.1";

// A class-identifier object answering a GUID and a value of the test's choosing (a text no class is
// registered under, or a value that is not text), which the UID object would refuse to hold.
class UidDouble final : public IUID {
 public:
  UidDouble(const GUID& guid, Variant value) : guid_(guid), value_(std::move(value)) {}
  // Hands itself out without counting a reference, which is enough because the doubles are locals
  // of a test and no count decides how long they live.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IUID ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts: Release must not delete an object that lives on the stack.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetGuid(REFGUID, int32_t) override { return E_NOTIMPL; }
  HRESULT Guid(GUID* guid) override {
    *guid = guid_;
    return S_OK;
  }
  // Gives the caller a copy of its own, so clearing it leaves value_ intact for the next call on
  // the same double.
  HRESULT Value(VARIANT* value) override { return VariantCopy(value, &value_); }
  HRESULT PutValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT Generate() override { return E_NOTIMPL; }
  HRESULT IsEqual(IUID*, VARIANT_BOOL*) override { return E_NOTIMPL; }

 private:
  GUID guid_;
  Variant value_;
};

// Makes a new object on each call. A temporary passed as UidOf(x).Get() lives until the end of the
// full expression, so the pointer is good for that one call only. The check is an EXPECT because a
// fatal assertion needs a function returning void.
InterfacePtr<IUID> UidOf(const GUID& guid) {
  auto uid = Create<IUID>(CLSID_UID);
  EXPECT_EQ(uid->SetGuid(guid, 0), S_OK);
  return uid;
}

// The text form expected in CLSID and EXTCLSID when a class was given by GUID and not by ProgID.
std::string Braced(const GUID& guid) { return Utf16ToUtf8(::Guid(guid).Text()); }

class ObjectClassRecordsTest : public SystemTableTest {
 protected:
  // An ASSERT that fails midway returns before the test drops its own cache, so every cache is
  // dropped here as well.
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();
  }

  // Inserts the record of `name` with instance class CLSID_UID and no extension; answers its ID.
  LONG Add(const char16_t* name, LONG datasetId = -1) {
    LONG id = -1;
    // Dataset -1, the default, is stored as NULL. A failure is reported but does not stop the
    // test, so the caller goes on with whatever id then holds.
    EXPECT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(name), UidOf(CLSID_UID).Get(), nullptr, nullptr,
                                      datasetId, &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return id;
  }

  // The rows of `columns` of GDB_ObjectClasses in ID order, as the file holds them.
  std::vector<std::string> Rows(const std::string& columns, const std::string& where = "1") {
    // Reads through a connection of its own on the file's path, so a change shows up only if it
    // was written to the file, whatever the row cache says. The default condition 1 is true for
    // every row.
    PlainConnection plain(path_);
    return plain.Rows("SELECT " + columns + " FROM GDB_ObjectClasses WHERE " + where + " ORDER BY ID");
  }
  // One string per row, columns joined by "|" and SQL NULL spelled NULL. An ID without a record
  // gives an empty list, which differs from a record full of NULLs.
  std::vector<std::string> RowOf(LONG id, const std::string& columns) {
    return Rows(columns, "ID = " + std::to_string(id));
  }

  // The names FindObjectClassByModelName appends for `model` after one entry already there.
  std::vector<std::u16string> ByModel(IWorkspace* workspace, const char16_t* model, HRESULT expected = S_OK) {
    StringArray names;
    // The entry put in first shows that the call appends: a search without a match must leave
    // exactly this one.
    names.Add(u"before");
    EXPECT_EQ(FindObjectClassByModelName(workspace, BString(model), &names), expected);
    std::vector<std::u16string> result;
    for (const String& name : names) result.emplace_back(name.View());
    return result;
  }
};

// Names are split at the dots: "gis.survey.Roads" is stored as gis, survey and Roads, while
// "Parcels" leaves DatabaseName and Owner NULL. Dataset -1 becomes NULL and 4 stays 4.
TEST_F(ObjectClassRecordsTest, InsertWritesPartsClassIdsPropertiesAndNullDataset) {
  const GUID extension = CLSID_ClassIdentifierObject;
  // A UID object stands in as the extension's properties because it can be saved to a stream and
  // compared by value after loading.
  auto properties = UidOf(kUnregistered);
  LONG parcels = -1, roads = -1;
  ASSERT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(u"Parcels"), UidOf(CLSID_UID).Get(), nullptr, nullptr,
                                    -1, &parcels),
            S_OK);
  ASSERT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(u"gis.survey.Roads"), UidOf(CLSID_UID).Get(),
                                    UidOf(extension).Get(), properties.Get(), 4, &roads),
            S_OK);
  // typeof tells a saved object ("blob") from SQL NULL without comparing bytes, hence the
  // lower-case null beside the upper-case NULLs in the expected text.
  const std::string columns = "DatabaseName, Owner, Name, CLSID, EXTCLSID, typeof(EXTPROPS), DatasetID";
  EXPECT_EQ(RowOf(parcels, columns),
            std::vector<std::string>{"NULL|NULL|Parcels|" + Braced(CLSID_UID) + "|NULL|null|NULL"});
  EXPECT_EQ(RowOf(roads, columns), std::vector<std::string>{"gis|survey|Roads|" + Braced(CLSID_UID) + "|" +
                                                            Braced(extension) + "|blob|4"});

  // EXTPROPS holds the saved object: it loads back as an equal one.
  auto table = OpenTable(GDB_ObjectClasses::kTable);
  LONG position = -1;
  ASSERT_EQ(table->FindField(GDB_ObjectClasses::EXTPROPS, &position), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(roads, row.Reset()), S_OK);
  Variant blob = ValueOf(row.Get(), position);
  // The blob column is read as an object to be asked for IStream, not as an array of bytes.
  ASSERT_EQ(blob.vt, VT_UNKNOWN);
  auto stream = As<IStream>(blob.punkVal);
  // Loading reads from the stream's current position, so it is first set to the start.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
  InterfacePtr<IUID> loaded;
  ASSERT_EQ(LoadObject(reinterpret_cast<void**>(loaded.Reset()), IID_IUID, stream.Get(), nullptr), S_OK);
  // Compared by GUID, since the loaded object is a new one and its pointer says nothing.
  EXPECT_EQ(::Guid(loaded.Get()), ::Guid(kUnregistered));

}

TEST_F(ObjectClassRecordsTest, ListsFindsAndNamesClasses) {
  const LONG parcels = Add(u"Parcels", 4), roads = Add(u"survey.Roads", 4), rivers = Add(u"gis.survey.Rivers");
  const LONG lakes = Add(u"gis.survey.Lakes", 7);

  StringArray names;
  names.Add(u"before");
  BaseArray<LONG> ids;
  ids.Add(-5);
  EXPECT_EQ(ListObjectClassesOfDataset(workspace_.Get(), 4, &names, &ids), S_OK);
  EXPECT_EQ(ListObjectClassesOfDataset(workspace_.Get(), 9, &names, &ids), S_OK);  // no class: nothing appended
  EXPECT_EQ(ListObjectClassesOfDataset(workspace_.Get(), 7, &names, nullptr), S_OK);
  // Names: the first entry, two classes of dataset 4, none of 9 and one of 7 make four. The IDs
  // stop at three because the last call passed no list for them, which is allowed.
  ASSERT_EQ(names.Count(), 4);
  EXPECT_EQ(names[1], String(u"Parcels"));
  // Only the Name part is listed: the class was added as survey.Roads.
  EXPECT_EQ(names[2], String(u"Roads"));
  EXPECT_EQ(names[3], String(u"Lakes"));
  ASSERT_EQ(ids.count, 3);
  EXPECT_EQ(ids[1], parcels);
  EXPECT_EQ(ids[2], roads);

  // FindObjectClassID: Name ignoring case always, DatabaseName and Owner each when present.
  const struct {
    const char16_t* name;
    HRESULT hr;
    // A dataset of -1 is answered both for a class without one (rivers) and for no class at all
    // (Oceans), so only the HRESULT tells them apart.
    LONG id, datasetId;
  } cases[] = {
      {u"PARCELS", S_OK, parcels, 4},       {u"Survey.roads", S_OK, roads, 4},
      {u"rivers", S_OK, rivers, -1},        {u"GIS.SURVEY.RIVERS", S_OK, rivers, -1},
      {u"gis..Lakes", S_OK, lakes, 7},      {u"Oceans", S_FALSE, -1, -1},
  };
  // The same cases run against both lookup paths, so a difference between SQL and cache fails
  // under the name concerned.
  auto find = [&](WorkspaceStandIn& workspace) {
    for (const auto& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.name));
      // Starting from -9 shows that both results are written even when nothing is found, where -1
      // is expected.
      LONG id = -9, datasetId = -9, idOnly = -9;
      EXPECT_EQ(FindObjectClassID(&workspace, BString(c.name), &id, &datasetId), c.hr);
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(datasetId, c.datasetId);
      // The dataset is optional: a null pointer must change neither the answer nor the ID.
      EXPECT_EQ(FindObjectClassID(&workspace, BString(c.name), &idOnly, nullptr), c.hr);
      EXPECT_EQ(idOnly, c.id);
    }
  };
  WorkspaceStandIn bySql(workspace_.Get(), 1);
  bySql.OpenTablesThrough([](IRowTable* table) { return InterfacePtr<IRowTable>(table); });
  find(bySql);
  // Six cases with two calls each, one query definition per call, which proves that this pass
  // really went through SQL.
  EXPECT_EQ(bySql.QueryDefinitionsMade(), 12);
  // Through SQL an owner part present must match (the cache keeps the table part alone).
  LONG other = -9;
  EXPECT_EQ(FindObjectClassID(&bySql, BString(u"other.Roads"), &other, nullptr), S_FALSE);
  EXPECT_EQ(other, -1);
  // The cache must exist before the next pass, or the lookups would go through SQL again and the
  // count of zero below would fail.
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
  WorkspaceStandIn byCache(workspace_.Get(), 1);
  byCache.OpenTablesThrough([](IRowTable* table) { return InterfacePtr<IRowTable>(table); });
  find(byCache);
  BSTR name = nullptr;
  EXPECT_EQ(GetObjectClassNameByID(&byCache, roads, &name), S_OK);
  EXPECT_EQ(Take(name), u"Roads");
  // Covers the twelve lookups of the pass and the name by ID: none of them made a query.
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 0);
  // Dropped so that the calls below on workspace_ are not answered from this cache.
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->DropSystemTableCache(1), S_OK);

  EXPECT_EQ(GetObjectClassNameByID(workspace_.Get(), rivers, &name), S_OK);
  EXPECT_EQ(Take(name), u"Rivers");
  // An ID without a record is a normal S_FALSE, while a missing result pointer is an error.
  EXPECT_EQ(GetObjectClassNameByID(workspace_.Get(), 999, &name), S_FALSE);
  EXPECT_EQ(GetObjectClassNameByID(workspace_.Get(), 1, nullptr), E_POINTER);
  LONG datasetId = -9;
  EXPECT_EQ(GetObjectClassDatasetID(workspace_.Get(), BString(u"survey.Roads"), &datasetId), S_OK);
  EXPECT_EQ(datasetId, 4);

  // The skip flag answers before anything is asked.
  WorkspaceStandIn skipping(workspace_.Get(), 1);
  // Parcels exists, yet the answer is S_FALSE and the ID is set to -1, so the flag outranks the
  // data.
  skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
  LONG id = -9;
  EXPECT_EQ(FindObjectClassID(&skipping, BString(u"Parcels"), &id, nullptr), S_FALSE);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(GetObjectClassNameByID(&skipping, parcels, &name), S_FALSE);
  // Here reading the flag itself fails. The lookup answers E_FAIL and does not pass E_ACCESSDENIED
  // on.
  skipping.SetSkipsLookups(E_ACCESSDENIED, VARIANT_FALSE);
  EXPECT_EQ(FindObjectClassID(&skipping, BString(u"Parcels"), &id, nullptr), E_FAIL);
}

TEST_F(ObjectClassRecordsTest, ModelNamesMatchExactlyAndByConnectedUser) {
  Add(u"Parcels");
  Add(u"survey.Roads");
  Add(u"city.Streets");
  Add(u"Rivers");
  // Inserting gives no model name, so it is set by SQL. Two classes of different owners share
  // Transport, which lets the search by connected user below tell them apart.
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'Transport' WHERE Name IN ('Roads', 'Streets')"), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'Land' WHERE Name = 'Parcels'"), S_OK);

  // Unlike FindObjectClassID, this lookup minds the case of both name and owner. Rivers exists but
  // has no model name and is answered just like Oceans, which does not exist. Take shows a null
  // BSTR as <null>.
  const struct {
    const char16_t* name;
    HRESULT hr;
    const char16_t* model;
  } cases[] = {{u"Parcels", S_OK, u"Land"},          {u"parcels", S_FALSE, u"<null>"},
               {u"survey.Roads", S_OK, u"Transport"}, {u"Survey.Roads", S_FALSE, u"<null>"},
               {u"Rivers", S_FALSE, u"<null>"},      {u"Oceans", S_FALSE, u"<null>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    BSTR model = nullptr;
    EXPECT_EQ(GetObjectClassModelName(workspace_.Get(), BString(c.name), &model), c.hr);
    EXPECT_EQ(Take(model), c.model);
  }

  using Names = std::vector<std::u16string>;
  EXPECT_EQ(ByModel(workspace_.Get(), u"Transport"), (Names{u"before", u"Roads", u"Streets"}));
  EXPECT_EQ(ByModel(workspace_.Get(), u"transport"), (Names{u"before"}));
  WorkspaceStandIn connected(workspace_.Get(), 1);
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  // With a USER property only classes of that owner are found: survey keeps Roads and drops
  // city.Streets.
  ASSERT_EQ(properties->SetProperty(BString(u"USER"), Variant(u"survey")), S_OK);
  connected.SetConnectionProperties(properties.Get());
  EXPECT_EQ(ByModel(&connected, u"Transport"), (Names{u"before", u"Roads"}));
  ASSERT_EQ(properties->SetProperty(BString(u"USER"), Variant(u"SURVEY")), S_OK);
  EXPECT_EQ(ByModel(&connected, u"Transport"), (Names{u"before"}));
  connected.SetSkipsLookups(S_OK, VARIANT_TRUE);
  // Skipping is answered with S_FALSE and leaves the list as it was, unlike a search that ran and
  // found nothing.
  EXPECT_EQ(ByModel(&connected, u"Transport", S_FALSE), (Names{u"before"}));
}

TEST_F(ObjectClassRecordsTest, InstanceClassByBracedTextOrProgIdDropsTheExtension) {
  // Has to come before PutValue below, since the UID object refuses a text under which no class is
  // registered.
  ASSERT_EQ(ole::SetClassProgID(CLSID_UID, kTestProgId), S_OK);
  LONG id = -1;
  // The record starts with an extension and properties so that their removal by the first change
  // of class can be seen.
  ASSERT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(u"Parcels"), UidOf(CLSID_UID).Get(),
                                    UidOf(CLSID_UID).Get(), UidOf(kUnregistered).Get(), 3, &id),
            S_OK);
  const std::string columns = "CLSID, EXTCLSID, EXTPROPS";
  auto byProgId = Create<IUID>(CLSID_UID);
  ASSERT_EQ(byProgId->PutValue(Variant(kTestProgId)), S_OK);
  EXPECT_EQ(SetObjectClassCLSID(workspace_.Get(), id, byProgId.Get()), S_OK);
  // CLSID keeps the ProgID as text and is not turned into a GUID. Both extension columns go to
  // NULL with the change of class.
  EXPECT_EQ(RowOf(id, columns), std::vector<std::string>{Utf16ToUtf8(kTestProgId) + "|NULL|NULL"});

  // A class that cannot be resolved or created writes nothing.
  UidDouble unknownProgId(CLSID_UID, Variant(u"KestrumTest.NoSuchClass"));
  // Here the text is a well-formed GUID, but no class stands behind it.
  UidDouble unknownClass(kUnregistered, Variant(::Guid(kUnregistered).Text()));
  EXPECT_EQ(SetObjectClassCLSID(workspace_.Get(), id, &unknownProgId), kObjectClassInstanceNotCreated);
  EXPECT_EQ(SetObjectClassCLSID(workspace_.Get(), id, &unknownClass), kObjectClassInstanceNotCreated);
  // A null class is an error here, whereas SetObjectClassExtension takes it as a request to remove
  // the extension.
  EXPECT_EQ(SetObjectClassCLSID(workspace_.Get(), id, nullptr), E_FAIL);
  EXPECT_EQ(RowOf(id, columns), std::vector<std::string>{Utf16ToUtf8(kTestProgId) + "|NULL|NULL"});

  // The name is found ignoring case, and the braced text replaces the ProgID stored before.
  EXPECT_EQ(SetObjectClassCLSIDByName(workspace_.Get(), BString(u"PARCELS"), UidOf(CLSID_UID).Get()), S_OK);
  EXPECT_EQ(RowOf(id, columns), std::vector<std::string>{Braced(CLSID_UID) + "|NULL|NULL"});
  EXPECT_EQ(SetObjectClassCLSIDByName(workspace_.Get(), BString(u"Oceans"), byProgId.Get()), S_FALSE);
  EXPECT_EQ(RowOf(id, columns), std::vector<std::string>{Braced(CLSID_UID) + "|NULL|NULL"});
}

TEST_F(ObjectClassRecordsTest, ExtensionWrittenRemovedOrRefused) {
  const LONG id = Add(u"Parcels");
  const std::string columns = "EXTCLSID, typeof(EXTPROPS)";
  auto properties = UidOf(kUnregistered);
  const std::vector<std::string> withExtension = {Braced(CLSID_UID) + "|blob"};
  const std::vector<std::string> none = {"NULL|null"};

  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, UidOf(CLSID_UID).Get(), properties.Get()), S_OK);
  EXPECT_EQ(RowOf(id, columns), withExtension);
  // Refused: a class that cannot be created, a value that is not text; nothing written.
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, UidOf(kUnregistered).Get(), nullptr),
            kObjectClassExtensionNotCreated);
  // The GUID could be created, but the value is a number: it is refused as a bad argument, not as
  // a class that failed to be created.
  UidDouble notText(CLSID_UID, Variant(int32_t(7)));
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, &notText, nullptr), E_INVALIDARG);
  EXPECT_EQ(RowOf(id, columns), withExtension);

  // Null properties clear EXTPROPS while the class stays, so what was stored earlier is not kept.
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, UidOf(CLSID_UID).Get(), nullptr), S_OK);
  EXPECT_EQ(RowOf(id, columns), std::vector<std::string>{Braced(CLSID_UID) + "|null"});
  EXPECT_EQ(SetObjectClassExtensionByName(workspace_.Get(), BString(u"parcels"), UidOf(CLSID_UID).Get(),
                                          properties.Get()),
            S_OK);
  EXPECT_EQ(RowOf(id, columns), withExtension);
  // Without a class both columns are emptied, and the properties passed along are ignored.
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, nullptr, properties.Get()), S_OK);
  EXPECT_EQ(RowOf(id, columns), none);
  // GUID_NULL counts as no extension, just as a null pointer does, so its properties are not
  // stored either.
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id, UidOf(GUID_NULL).Get(), properties.Get()), S_OK);
  EXPECT_EQ(RowOf(id, columns), none);
  // Only one record exists, so this ID has none: S_FALSE, not an error.
  EXPECT_EQ(SetObjectClassExtension(workspace_.Get(), id + 100, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(SetObjectClassExtensionByName(workspace_.Get(), BString(u"Oceans"), nullptr, nullptr), S_FALSE);
}

TEST_F(ObjectClassRecordsTest, DatasetRenameAndDelete) {
  const LONG parcels = Add(u"Parcels", 3), roads = Add(u"Roads", 3);
  // Only -1 means no dataset. Another negative number such as -2 is stored as it is.
  const struct {
    LONG datasetId;
    const char* stored;
  } datasets[] = {{-1, "NULL"}, {-2, "-2"}, {8, "8"}};
  for (const auto& d : datasets) {
    EXPECT_EQ(SetObjectClassDatasetID(workspace_.Get(), parcels, d.datasetId), S_OK);
    EXPECT_EQ(RowOf(parcels, "DatasetID"), std::vector<std::string>{d.stored});
  }
  EXPECT_EQ(RenameObjectClassRecord(workspace_.Get(), BString(u"Lots"), parcels), S_OK);
  EXPECT_EQ(RenameObjectClassRecord(workspace_.Get(), BString(u"Lots"), -1), E_UNEXPECTED);
  EXPECT_EQ(DeleteObjectClassRecord(workspace_.Get(), -3), E_UNEXPECTED);
  // The two refused calls with negative IDs changed nothing, and the rename touched only its own
  // record. The 8 is the last dataset set in the loop.
  EXPECT_EQ(Rows("Name, DatasetID"), (std::vector<std::string>{"Lots|8", "Roads|3"}));
  EXPECT_EQ(DeleteObjectClassRecord(workspace_.Get(), parcels), S_OK);
  EXPECT_EQ(Rows("ID"), std::vector<std::string>{std::to_string(roads)});
  // A null workspace is answered with an error code.
  EXPECT_EQ(RenameObjectClassRecord(nullptr, BString(u"x"), roads), E_NOINTERFACE);
}

TEST_F(ObjectClassRecordsTest, AwkwardNamesMatchExactlyTheirOwnRow) {
  // Each pair puts one thing at risk: a quote, plain letter case, case outside ASCII (which
  // SQLite's built-in NOCASE does not fold), an SQL keyword, and a text that would turn the
  // condition true for every row if its quote ended the literal.
  const struct {
    const char16_t* stored;
    const char16_t* otherCase;
  } names[] = {
      {u"O'Brien", u"o'BRIEN"}, {u"MiXed", u"mixed"}, {u"Äpfel", u"äPFEL"}, {u"Select", u"SELECT"},
      {u"x' OR '1'='1", u"X' or '1'='1"},
  };
  std::vector<LONG> ids;
  // All are inserted before the first lookup, so a match that is too wide has other rows to hit.
  for (const auto& n : names) ids.push_back(Add(n.stored));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(names[i].stored));
    LONG id = -9;
    EXPECT_EQ(FindObjectClassID(workspace_.Get(), BString(names[i].otherCase), &id, nullptr), S_OK);
    EXPECT_EQ(id, ids[i]);
    // Renamed to the other-case spelling and back: only its own row changes.
    ASSERT_EQ(RenameObjectClassRecord(workspace_.Get(), BString(names[i].otherCase), ids[i]), S_OK);
    EXPECT_EQ(RowOf(ids[i], "Name"), std::vector<std::string>{Utf16ToUtf8(names[i].otherCase)});
    // The stored spelling must be back before ModelName is copied from Name, and for the final
    // check of all names.
    ASSERT_EQ(RenameObjectClassRecord(workspace_.Get(), BString(names[i].stored), ids[i]), S_OK);
    // The model name is matched exactly, quotes and all.
    ASSERT_EQ(Execute((u"UPDATE GDB_ObjectClasses SET ModelName = Name WHERE ID = " + Wide(std::to_string(ids[i])))
                          .c_str()),
              S_OK);
    EXPECT_EQ(ByModel(workspace_.Get(), names[i].stored), (std::vector<std::u16string>{u"before", names[i].stored}));
    // The other spelling found the class by name above but finds no model name, since model names
    // are compared exactly.
    EXPECT_EQ(ByModel(workspace_.Get(), names[i].otherCase), std::vector<std::u16string>{u"before"});
    BSTR model = nullptr;
    EXPECT_EQ(GetObjectClassModelName(workspace_.Get(), BString(names[i].stored), &model), S_OK);
    EXPECT_EQ(Take(model), names[i].stored);
  }
  // None of these names is stored. If a quote ended the literal early, the first two would match
  // rows and the third would break the statement.
  for (const char16_t* name : {u"z' OR 'a'='a", u"' OR ''='", u"O'"}) {
    LONG id = -9;
    EXPECT_EQ(FindObjectClassID(workspace_.Get(), BString(name), &id, nullptr), S_FALSE);
    EXPECT_EQ(SetObjectClassCLSIDByName(workspace_.Get(), BString(name), UidOf(CLSID_UID).Get()), S_FALSE);
  }
  std::vector<std::string> stored;
  for (const auto& n : names) stored.push_back(Utf16ToUtf8(n.stored));
  // After all renames the file holds the original spellings in the order of insertion, with no row
  // lost or added.
  EXPECT_EQ(Rows("Name"), stored);
}

}  // namespace
}  // namespace sqlite_test
