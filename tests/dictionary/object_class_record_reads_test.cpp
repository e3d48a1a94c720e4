// A class's whole GDB_ObjectClasses record of a real file: read by ID and by name through the row
// cache and through SQL with the same outputs (texts null for NULL or empty, stored class IDs and
// blobs as stored, DatasetID -1 for NULL), what SQL alone tells (two classes of one name, an owner
// that differs); settings copied between two files and within one, touching nothing for an unknown
// source or a missing column; the class of a model name found exactly; the subtype test; awkward
// names through both look-ups; and the interfaces the functions cannot do without.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/column_hiding_table.h"
#include "dictionary/object_class_record_reads.h"
#include "dictionary/sql_literal.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "wendle/memory_blob_stream.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::HidingColumn;
using dictionary_test::kAwkwardNames;
using dictionary_test::Literal;
using dictionary_test::WorkspaceStandIn;

// A VARIANT output as text: "-" untouched, "NULL", a text as it is, a blob's bytes in hex.
std::string Described(const VARIANT& value) {
  // Turning every output into text lets one string comparison cover type and value together. An
  // unexpected type still gives a readable result, such as "vt 3" for a VT_I4, instead of stopping
  // the test.
  switch (value.vt) {
    case VT_EMPTY: return "-";
    case VT_NULL: return "NULL";
    case VT_BSTR: return Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    case VT_UNKNOWN: {
      auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(value.punkVal);
      void* bytes = nullptr;
      uint32_t size = 0;
      if (!blob || FAILED(blob->GetBuffer(&bytes, &size))) return "not a blob";
      // The leading x keeps an empty blob, which reads as "x", apart from an untouched output and
      // from NULL. The bytes 01 02 become "x0102".
      std::string hex = "x";
      for (uint32_t i = 0; i < size; ++i) {
        // The byte must be unsigned, since it indexes the digit string: 0x1f is 31, so 31 / 16
        // picks "1" and 31 % 16 picks "f".
        const uint8_t byte = static_cast<uint8_t*>(bytes)[i];
        hex += "0123456789abcdef"[byte / 16];
        hex += "0123456789abcdef"[byte % 16];
      }
      return hex;
    }
    default: return "vt " + std::to_string(value.vt);
  }
}

// What a reader handed out, every output asked for; "<null>" for a null text, -9 untouched.
struct Record {
  std::u16string name;
  // The start value must not be -1, because a reader hands out -1 for a NULL DatasetID; -9 shows
  // that nothing was written.
  LONG id = -9;
  std::string clsid, extClsid, extProps;
  std::u16string subtypeField, aliasName, modelName;
  LONG datasetId = -9;
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this printer by argument-dependent look-up when an EXPECT_EQ on two records
// fails, so it has to stay in the namespace of Record.
void PrintTo(const Record& r, std::ostream* out) {
  *out << Utf16ToUtf8(r.name) << "|" << r.id << "|" << r.clsid << "|" << r.extClsid << "|" << r.extProps << "|"
       << Utf16ToUtf8(r.subtypeField) << "|" << Utf16ToUtf8(r.aliasName) << "|" << Utf16ToUtf8(r.modelName) << "|"
       << r.datasetId;
}

// The reader takes the ID as input and has no output for it, so id stays -9 here; a caller that
// compares whole records fills it in first. The HRESULT goes out through `hr` because the record
// is the return value.
Record ById(IWorkspace* workspace, LONG id, HRESULT* hr) {
  Record r;
  BSTR name = nullptr, subtype = nullptr, alias = nullptr, model = nullptr;
  Variant clsid, extClsid, extProps;
  *hr = ReadObjectClassRecordByID(workspace, id, &name, &clsid, &extClsid, &extProps, &subtype, &alias, &model,
                                  &r.datasetId);
  // A BSTR the reader left null comes back from Take as "<null>", so a text that was never written
  // and one handed out as null look the same in the record.
  r.name = Take(name);
  r.clsid = Described(clsid), r.extClsid = Described(extClsid), r.extProps = Described(extProps);
  r.subtypeField = Take(subtype), r.aliasName = Take(alias), r.modelName = Take(model);
  return r;
}

Record ByName(IWorkspace* workspace, const char16_t* name, HRESULT* hr) {
  Record r;
  BSTR subtype = nullptr, alias = nullptr, model = nullptr;
  Variant clsid, extClsid, extProps;
  *hr = ReadObjectClassRecord(workspace, BString(name), &r.id, &clsid, &extClsid, &extProps, &subtype, &alias, &model,
                              &r.datasetId);
  // This look-up has no name output, so the field gets the fixed text of a null name; expected
  // records must carry the same text before they are compared.
  r.name = u"<null>";
  r.clsid = Described(clsid), r.extClsid = Described(extClsid), r.extProps = Described(extProps);
  r.subtypeField = Take(subtype), r.aliasName = Take(alias), r.modelName = Take(model);
  return r;
}

class ObjectClassRecordReadsTest : public SystemTableTest {
 protected:
  void TearDown() override {
    // Tests that create a system table cache leave it standing on the workspace, so it is dropped
    // here for all of them.
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();
  }

  // Inserts a GDB_ObjectClasses row of `values` (SQL texts) into the columns `columns` of
  // `workspace`; answers its ID.
  static LONG AddClass(IWorkspace* workspace, const std::u16string& columns, const std::u16string& values) {
    // Both arguments go into the statement as they are, so the caller writes the quotes: columns
    // "Name, CLSID" need values like "'Bare', '{D}'". A failure is recorded with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(workspace->ExecuteSQL(
                  BString((u"INSERT INTO GDB_ObjectClasses (" + columns + u") VALUES (" + values + u")").c_str())),
              S_OK)
        << Utf16ToUtf8(PendingError());
    BSTR path = nullptr;
    EXPECT_EQ(workspace->PathName(&path), S_OK);
    PlainConnection plain(Take(path));
    // The highest ID is that of the row just inserted, as long as IDs grow with each insert. After
    // a failed insert this would be the ID of an earlier row.
    return std::stol(plain.Rows("SELECT max(ID) FROM GDB_ObjectClasses")[0]);
  }
  LONG AddClass(const std::u16string& columns, const std::u16string& values) {
    return AddClass(workspace_.Get(), columns, values);
  }

  // The settings columns of class `id` in the file of `workspace`, as PlainConnection reads them.
  static std::vector<std::string> Settings(IWorkspace* workspace, LONG id) {
    BSTR path = nullptr;
    EXPECT_EQ(workspace->PathName(&path), S_OK);
    PlainConnection plain(Take(path));
    // The row comes back as one text with its columns joined by "|". The blob goes through hex()
    // so that it can be compared as text: X'0102' reads as 0102, without the x that Described puts
    // in front.
    return plain.Rows(
        "SELECT Name, CLSID, EXTCLSID, hex(EXTPROPS), SubtypeField, AliasName, ModelName FROM GDB_ObjectClasses "
        "WHERE ID = " +
        std::to_string(id));
  }

  // Value lists used with these columns must give ten values in exactly this order.
  static constexpr char16_t kAll[] =
      u"DatabaseName, Owner, Name, CLSID, EXTCLSID, EXTPROPS, SubtypeField, AliasName, ModelName, DatasetID";
};

TEST_F(ObjectClassRecordReadsTest, CacheAndSqlHandOutTheSameRecords) {
  // The three rows cover the storage cases: optional columns all NULL, all filled, and texts
  // stored as empty strings, which must read the same as NULL.
  const LONG parcels = AddClass(kAll, u"NULL, NULL, 'Parcels', '{A}', NULL, NULL, NULL, NULL, NULL, NULL");
  const LONG roads =
      AddClass(kAll, u"'gis', 'survey', 'Roads', '{B}', '{C}', X'0102', 'Kind', 'Straßen', 'ROADS', 4");
  const LONG rivers = AddClass(kAll, u"'', 'survey', 'Rivers', 'vornCore.Thing', NULL, NULL, '', '', '', NULL");
  const Record records[] = {
      {u"Parcels", parcels, "{A}", "NULL", "NULL", u"<null>", u"<null>", u"<null>", -1},
      // The provider's qualified names have no database or owner part.
      {u"Roads", roads, "{B}", "{C}", "x0102", u"Kind", u"Straßen", u"ROADS", 4},
      {u"Rivers", rivers, "vornCore.Thing", "NULL", "NULL", u"<null>", u"<null>", u"<null>", -1},
  };
  // `record` is an index into `records`, so the order of that array matters. The names differ from
  // the stored ones in case and carry no qualifier, an owner, or a database and an owner.
  const struct {
    const char16_t* name;
    HRESULT hr;
    int record;  // -1: none
  } names[] = {{u"PARCELS", S_OK, 0},          {u"survey.ROADS", S_OK, 1}, {u"GIS.Survey.roads", S_OK, 1},
               {u"rivers", S_OK, 2},           {u"Oceans", S_FALSE, -1}};

  // SQL has to come first: once the cache is created it stays on the workspace until TearDown, so
  // the other order would never reach the tables.
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cache" : "SQL");
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
    }
    WorkspaceStandIn standIn(workspace_.Get(), 1);
    int opens = 0;
    standIn.OpenTablesThrough([&opens](IRowTable* table) {
      ++opens;
      return InterfacePtr<IRowTable>(table);
    });
    HRESULT hr = E_UNEXPECTED;
    for (const Record& expected : records) {
      Record byId = ById(&standIn, expected.id, &hr);
      EXPECT_EQ(hr, S_OK);
      byId.id = expected.id;
      EXPECT_EQ(byId, expected);
    }
    for (const auto& n : names) {
      SCOPED_TRACE(Utf16ToUtf8(n.name));
      // A name that is not found must leave every output at its start value, so the expected
      // record is built from the untouched marks, not from the defaults of a NULL column.
      Record expected = n.record < 0 ? Record{u"<null>", -9, "-", "-", "-", u"<null>", u"<null>", u"<null>", -9}
                                     : records[n.record];
      expected.name = u"<null>";
      EXPECT_EQ(ByName(&standIn, n.name, &hr), expected);
      EXPECT_EQ(hr, n.hr);
    }
    // An unknown ID: S_FALSE, every output untouched.
    EXPECT_EQ(ById(&standIn, 999, &hr), (Record{u"<null>", -9, "-", "-", "-", u"<null>", u"<null>", u"<null>", -9}));
    EXPECT_EQ(hr, S_FALSE);
    // Nothing asked for: the answer tells whether the class exists.
    EXPECT_EQ(ReadObjectClassRecordByID(&standIn, roads, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
              S_OK);
    EXPECT_EQ(ReadObjectClassRecord(&standIn, BString(u"Oceans"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr),
              S_FALSE);
    // The SQL round must have opened a table and the cached round none at all, not even for the
    // unknown ID and the unknown name. Without this check both rounds could take the same path and
    // still agree.
    EXPECT_EQ(opens > 0, !cached);
  }
}

TEST_F(ObjectClassRecordReadsTest, SqlComparesEveryPresentPartAndRefusesTwoRows) {
  const LONG first = AddClass(u"Owner, Name, CLSID, AliasName", u"'a', 'Dup', '{A}', 'First'");
  AddClass(u"Owner, Name, CLSID", u"'b', 'Dup', '{B}'");
  HRESULT hr = S_OK;
  // Without an owner in the name both rows match, and the reader reports E_FAIL although it has
  // already filled the outputs.
  Record read = ByName(workspace_.Get(), u"Dup", &hr);
  EXPECT_EQ(hr, E_FAIL);
  // The outputs hold the first row's values.
  EXPECT_EQ(read.id, first);
  EXPECT_EQ(read.aliasName, u"First");
  ByName(workspace_.Get(), u"a.Dup", &hr);
  EXPECT_EQ(hr, S_OK);
  ByName(workspace_.Get(), u"c.Dup", &hr);
  EXPECT_EQ(hr, S_FALSE);

  LONG id = -9;
  // Each interface is hidden in turn. The look-up by ID needs the name rules as well, although it
  // is given no name to take apart.
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(ReadObjectClassRecord(&lacking, BString(u"a.Dup"), &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr),
              E_NOINTERFACE);
    EXPECT_EQ(ReadObjectClassRecordByID(&lacking, first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &id),
              E_NOINTERFACE);
  }
  // All the refused calls share this variable, as the class ID in one look-up and as the DatasetID
  // in the other, so one check shows that none of them wrote to it.
  EXPECT_EQ(id, -9);
}

TEST_F(ObjectClassRecordReadsTest, AwkwardNamesFindTheirOwnRecord) {
  std::vector<LONG> ids;
  // The stored name also serves as the model name, so a single row tests the look-up that ignores
  // case and the one that does not.
  for (const auto& name : kAwkwardNames)
    ids.push_back(AddClass(u"Name, CLSID, ModelName", Literal(name.stored) + u", '{A}', " + Literal(name.stored)));
  for (const bool cached : {false, true}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(kAwkwardNames[i].stored));
      HRESULT hr = E_UNEXPECTED;
      const Record read = ByName(workspace_.Get(), kAwkwardNames[i].otherCase, &hr);
      EXPECT_EQ(hr, S_OK);
      // Comparing the ID, not just the result code, shows that a name finds its own row and not
      // that of another awkward name.
      EXPECT_EQ(read.id, ids[i]);
      EXPECT_EQ(read.modelName, kAwkwardNames[i].stored);
      // The model name matches exactly: its own class, and none in other case.
      LONG id = -9;
      EXPECT_EQ(FindObjectClassIDByModelName(workspace_.Get(), BString(kAwkwardNames[i].stored), &id, nullptr), S_OK);
      EXPECT_EQ(id, ids[i]);
      EXPECT_EQ(FindObjectClassIDByModelName(workspace_.Get(), BString(kAwkwardNames[i].otherCase), &id, nullptr),
                S_FALSE);
      // The call before left the class's ID here, so -1 proves that a miss resets the output. The
      // record readers differ: they leave their outputs untouched on a miss.
      EXPECT_EQ(id, -1);
    }
  }
}

TEST_F(ObjectClassRecordReadsTest, SettingsAreCopiedBetweenTwoFiles) {
  const LONG roads = AddClass(kAll, u"NULL, NULL, 'Roads', '{B}', '{C}', X'0102', 'Kind', 'Straßen', 'ROADS', 4");
  const LONG bare = AddClass(u"Name, CLSID", u"'Bare', '{D}'");
  auto target = OpenRelease(kCurrentGeodatabaseRelease, false);
  ASSERT_TRUE(target);
  // Every settings column of the target rows starts with a value of its own, so a column that was
  // overwritten can be told from one that was kept.
  const std::u16string kept = u"'{X}', '{Y}', X'09', 'KeepField', 'Keep', 'KEEP'";
  const std::u16string keptColumns = u"Name, CLSID, EXTCLSID, EXTPROPS, SubtypeField, AliasName, ModelName";
  const LONG first = AddClass(target.Get(), keptColumns, u"'First', " + kept);
  const LONG second = AddClass(target.Get(), keptColumns, u"'Second', " + kept);
  const std::vector<std::string> untouched = {"Second|{X}|{Y}|09|KeepField|Keep|KEEP"};

  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), target.Get(), roads, first), S_OK);
  // The target keeps its own Name, "First"; only the six settings columns are taken from the
  // source.
  EXPECT_EQ(Settings(target.Get(), first), std::vector<std::string>{"First|{B}|{C}|0102|Kind|Straßen|ROADS"});
  // A source without extension, texts or subtypes overwrites the CLSID alone.
  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), target.Get(), bare, first), S_OK);
  // The values after the CLSID are those left by the copy of Roads just before, so these two
  // copies must stay in this order.
  EXPECT_EQ(Settings(target.Get(), first), std::vector<std::string>{"First|{D}|{C}|0102|Kind|Straßen|ROADS"});

  // Refusals write nothing.
  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), target.Get(), 999, second), S_FALSE);
  // An unknown target is an error, E_FAIL, while an unknown source is only S_FALSE.
  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), target.Get(), roads, 999), E_FAIL);
  WorkspaceStandIn hiding(target.Get(), 1);
  hiding.OpenTablesThrough(HidingColumn(u"SubtypeField"));
  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), &hiding, roads, second), kFieldNotFound);
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(target.Get(), 1, {hidden});
    EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), &lacking, roads, second), E_NOINTERFACE);
    WorkspaceStandIn noSource(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(CopyObjectClassProperties(&noSource, target.Get(), roads, second), E_NOINTERFACE);
  }
  // The row must be whole after all the refusals, including the one for the hidden SubtypeField:
  // the columns that could be found must not have been written before the missing one was noticed.
  EXPECT_EQ(Settings(target.Get(), second), untouched);

  // Within one file.
  EXPECT_EQ(CopyObjectClassProperties(workspace_.Get(), workspace_.Get(), roads, bare), S_OK);
  EXPECT_EQ(Settings(workspace_.Get(), bare), std::vector<std::string>{"Bare|{B}|{C}|0102|Kind|Straßen|ROADS"});
}

TEST_F(ObjectClassRecordReadsTest, ModelNamesFindOneClass) {
  const LONG survey = AddClass(u"Owner, Name, ModelName", u"'survey', 'Roads', 'ROADS'");
  const LONG other = AddClass(u"Owner, Name, ModelName", u"'other', 'Roads', 'ROADS'");
  const LONG rivers = AddClass(u"Name, ModelName", u"'Rivers', 'RIVERS'");
  // A null owner leaves the owner out of the search, while an empty one is compared: Rivers has a
  // NULL owner, so it is found with null but not with "". Model names match by exact case, so
  // "roads" finds nothing.
  const struct {
    const char16_t* model;
    const char16_t* owner;
    HRESULT hr;
    LONG id;
  } cases[] = {
      {u"ROADS", nullptr, E_FAIL, survey},  // two classes: the first row's ID
      {u"ROADS", u"survey", S_OK, survey}, {u"ROADS", u"other", S_OK, other},   {u"roads", nullptr, S_FALSE, -1},
      {u"RIVERS", nullptr, S_OK, rivers},  {u"RIVERS", u"", S_FALSE, -1},       {u"Lakes", nullptr, S_FALSE, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.model) + "/" + (c.owner ? Utf16ToUtf8(c.owner) : "null"));
    LONG id = -9;
    const BString owner(c.owner ? c.owner : u"");
    // The conditional passes a real null pointer when the case has no owner; passing the empty
    // BString instead would ask for an empty owner.
    EXPECT_EQ(FindObjectClassIDByModelName(workspace_.Get(), BString(c.model), &id, c.owner ? BSTR(owner) : nullptr),
              c.hr);
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(FindObjectClassIDByModelName(workspace_.Get(), BString(u"ROADS"), nullptr, nullptr), E_POINTER);
  WorkspaceStandIn lacking(workspace_.Get(), 1, {IID_ISystemTableNaming});
  LONG id = -9;
  EXPECT_EQ(FindObjectClassIDByModelName(&lacking, BString(u"RIVERS"), &id, nullptr), E_NOINTERFACE);
  // The output is already reset to -1 when the missing interface is reported, so a caller never
  // keeps an old ID after this failure.
  EXPECT_EQ(id, -1);
}

TEST_F(ObjectClassRecordReadsTest, SubtypeRecordsOfAClass) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (7, 1, 'One'), (7, 2, 'Two')"),
            S_OK);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the checks can only pass if the
  // function writes the output.
  VARIANT_BOOL has = 7;
  EXPECT_EQ(HasSubtypeRecords(workspace_.Get(), 7, &has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(HasSubtypeRecords(workspace_.Get(), 8, &has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(HasSubtypeRecords(workspace_.Get(), 7, nullptr), E_POINTER);
  // The two missing interfaces give different codes: E_FAIL without table access, E_NOINTERFACE
  // without the table naming.
  const struct {
    IID hidden;
    HRESULT hr;
  } lacking[] = {{IID_IWorkspaceTableAccess, E_FAIL}, {IID_ISystemTableNaming, E_NOINTERFACE}};
  for (const auto& [hidden, hr] : lacking) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    // Set to true before each call, so that the false expected afterwards must come from the
    // failing call itself.
    has = VARIANT_TRUE;
    EXPECT_EQ(HasSubtypeRecords(&standIn, 7, &has), hr);
    EXPECT_EQ(has, VARIANT_FALSE);
  }
}

}  // namespace
}  // namespace sqlite_test
