// The qualified-name look-ups and the frame under them, on GDB_ObjectClasses rows of a real file:
// the same answers through the row caches and through SQL (and no query when a cache answers), the
// skip flag, case-insensitive against exact matching with absent name parts, IS NULL and
// empty-text terms, IDs written as NULL and refused when negative, columns a table lacks, the
// connected user, and one table of awkward names that each find exactly their own row.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// A row of GDB_ObjectClasses: its name parts (null: NULL) and DatasetID (-1: NULL).
struct ClassRow {
  const char16_t* database;
  const char16_t* owner;
  const char16_t* name;
  LONG datasetId;
};

// What a look-up answered: its HRESULT and its text or number ("<null>" / -99 when not written).
struct Answer {
  HRESULT hr;
  std::u16string text = u"<null>";
  LONG id = -99;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << std::hex << answer.hr << std::dec << " '" << Utf16ToUtf8(answer.text) << "' " << answer.id;
}

const BString kClasses(GDB_ObjectClasses::kTable);

Answer Lookup(IWorkspaceTableAccess* workspace, const char16_t* name, BSTR table = kClasses) {
  BSTR stored = nullptr;
  const HRESULT hr = GetStoredQualifiedName(workspace, table, BString(name), &stored);
  return {hr, Take(stored)};
}
Answer NameByID(IWorkspace* workspace, LONG id, BSTR table = kClasses) {
  BSTR name = nullptr;
  const HRESULT hr = GetQualifiedNameByID(workspace, table, id, &name);
  return {hr, Take(name)};
}
Answer FindID(IWorkspace* workspace, const char16_t* name, BSTR table = kClasses) {
  Answer answer{E_UNEXPECTED};
  answer.hr = FindIDByQualifiedName(workspace, table, BString(name), &answer.id);
  return answer;
}
Answer DatasetID(IWorkspace* workspace, const char16_t* name, BSTR table = kClasses) {
  Answer answer{E_UNEXPECTED};
  answer.hr = GetDatasetIDByName(workspace, table, BString(name), &answer.id);
  return answer;
}

class QualifiedNameLookupsTest : public SystemTableTest {
 protected:
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();  // what the provider reported for the failures answered E_FAIL
  }

  // Adds `row` to GDB_ObjectClasses; answers its ID.
  LONG AddClass(const ClassRow& row) {
    auto table = OpenTable(GDB_ObjectClasses::kTable);
    const BSTR columns[] = {GDB_ObjectClasses::DatabaseName, GDB_ObjectClasses::Owner, GDB_ObjectClasses::Name,
                            GDB_ObjectClasses::DatasetID};
    const Variant values[] = {row.database ? Variant(row.database) : Variant(),
                              row.owner ? Variant(row.owner) : Variant(), Variant(row.name),
                              row.datasetId == -1 ? Variant() : Variant(int32_t(row.datasetId))};
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    for (int i = 0; i < 4; ++i) {
      LONG position = -1;
      EXPECT_EQ(table->FindField(columns[i], &position), S_OK);
      if (values[i].vt != VT_EMPTY) {
        EXPECT_EQ(buffer->PutValue(position, values[i]), S_OK);
      }
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // The IDs of the GDB_ObjectClasses rows `where` selects, through a query definition as the
  // look-ups run theirs.
  std::vector<LONG> ClassIds(const String& where) {
    InterfacePtr<IQueryDefinition> query;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(Access()->CreateQueryDefinition(query.Reset()), S_OK);
    EXPECT_EQ(query->SetTables(kClasses), S_OK);
    EXPECT_EQ(query->SetSubFields(GDB_ObjectClasses::ID), S_OK);
    EXPECT_EQ(query->SetWhereClause(BString(where)), S_OK);
    EXPECT_EQ(query->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<LONG> ids;
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) ids.push_back(StoredIdOrNone(ValueOf(row.Get(), 0)));
    return ids;
  }
};

TEST_F(QualifiedNameLookupsTest, CachesAndSqlGiveTheSameAnswers) {
  const LONG parcels = AddClass({nullptr, nullptr, u"Parcels", 4});
  const LONG roads = AddClass({u"gis", u"survey", u"Roads", -1});
  const char16_t* names[] = {u"Parcels", u"PARCELS", u"parcels", u"survey.roads", u"Rivers", u""};
  const LONG ids[] = {parcels, roads, 999, -7};
  auto collect = [&](WorkspaceStandIn& standIn) {
    std::vector<Answer> answers;
    for (const char16_t* name : names) answers.push_back(Lookup(&standIn, name));
    for (LONG id : ids) answers.push_back(NameByID(&standIn, id));
    return answers;
  };
  WorkspaceStandIn bySql(workspace_.Get(), 1);
  bySql.OpenTablesThrough(Identity);
  const std::vector<Answer> sql = collect(bySql);
  EXPECT_EQ(bySql.QueryDefinitionsMade(), 10);

  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
  WorkspaceStandIn byCache(workspace_.Get(), 1);
  byCache.OpenTablesThrough(Identity);
  EXPECT_EQ(collect(byCache), sql);
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 4);  // only the names and IDs the cache does not know

  const std::vector<Answer> expected = {{S_OK, u"Parcels"}, {S_OK, u"Parcels"},   {S_OK, u"Parcels"},
                                        {S_OK, u"Roads"},   {S_FALSE, u"Rivers"}, {S_FALSE, u""},
                                        {S_OK, u"Parcels"}, {S_OK, u"Roads"},     {S_FALSE},
                                        {S_FALSE}};
  EXPECT_EQ(sql, expected);
}

TEST_F(QualifiedNameLookupsTest, SkipFlag) {
  const LONG parcels = AddClass({nullptr, nullptr, u"Parcels", 4});
  const struct {
    HRESULT answer;
    VARIANT_BOOL skips;
    HRESULT expected;
  } cases[] = {{S_OK, VARIANT_TRUE, S_FALSE}, {E_ACCESSDENIED, VARIANT_FALSE, E_FAIL}, {S_OK, VARIANT_FALSE, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    WorkspaceStandIn standIn(workspace_.Get(), 1);
    standIn.OpenTablesThrough(Identity);
    standIn.SetSkipsLookups(c.answer, c.skips);
    EXPECT_EQ(NameByID(&standIn, parcels).hr, c.expected);
    EXPECT_EQ(FindID(&standIn, u"Parcels").hr, c.expected);
    EXPECT_EQ(DatasetID(&standIn, u"Parcels").hr, c.expected);
    EXPECT_EQ(standIn.QueryDefinitionsMade(), c.expected == S_OK ? 3 : 0);
    // The stored-name look-up takes the table access alone and does not ask the flag.
    EXPECT_EQ(Lookup(&standIn, u"parcels"), (Answer{S_OK, u"Parcels"}));
  }
  // ID -1 answers before the workspace is asked anything.
  EXPECT_EQ(NameByID(nullptr, -1), (Answer{S_FALSE}));
}

TEST_F(QualifiedNameLookupsTest, MatchingRules) {
  const LONG parcels = AddClass({nullptr, nullptr, u"PARCELS", 7});
  const LONG roads = AddClass({u"gis", u"survey", u"Roads", -1});
  const LONG rivers = AddClass({nullptr, u"survey", u"Rivers", 3});
  const struct {
    Answer (*lookUp)(IWorkspace*, const char16_t*, BSTR);
    const char16_t* name;
    Answer expected;
  } cases[] = {
      // Ignoring case: Name alone without an owner part (a database part then ignored).
      {FindID, u"parcels", {S_OK, u"<null>", parcels}},
      {FindID, u"ROADS", {S_OK, u"<null>", roads}},
      {FindID, u"elsewhere..roads", {S_OK, u"<null>", roads}},
      {FindID, u"SURVEY.roads", {S_OK, u"<null>", roads}},
      {FindID, u"other.roads", {S_FALSE}},
      {FindID, u"GIS.Survey.ROADS", {S_OK, u"<null>", roads}},
      {FindID, u"other.survey.roads", {S_FALSE}},
      {FindID, u"survey.Rivers", {S_OK, u"<null>", rivers}},
      {FindID, u"gis.survey.Rivers", {S_FALSE}},  // DatabaseName NULL
      {FindID, u"", {S_FALSE}},                   // an empty name matches no row
      // Exactly, with the same terms; DatasetID NULL reads -1.
      {DatasetID, u"parcels", {S_FALSE}},
      {DatasetID, u"PARCELS", {S_OK, u"<null>", 7}},
      {DatasetID, u"survey.Roads", {S_OK, u"<null>", -1}},
      {DatasetID, u"Survey.Roads", {S_FALSE}},
      {DatasetID, u"gis.survey.Roads", {S_OK, u"<null>", -1}},
      {DatasetID, u"GIS.survey.Roads", {S_FALSE}},
      {DatasetID, u"any..Rivers", {S_OK, u"<null>", 3}},
      {DatasetID, u"", {S_FALSE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(c.lookUp(workspace_.Get(), c.name, kClasses), c.expected);
  }
  // The stored spelling of the one table part the provider's names keep.
  EXPECT_EQ(Lookup(Access().Get(), u"rivers"), (Answer{S_OK, u"Rivers"}));
  EXPECT_EQ(NameByID(workspace_.Get(), roads), (Answer{S_OK, u"Roads"}));
}

TEST_F(QualifiedNameLookupsTest, NameTermsOfAbsentParts) {
  const LONG parcels = AddClass({nullptr, nullptr, u"Parcels", -1});
  const LONG empty = AddClass({u"", u"", u"Parcels", -1});
  const LONG owned = AddClass({nullptr, u"survey", u"Parcels", -1});
  SystemTableQuery query;
  ASSERT_EQ(query.Open(workspace_.Get(), kClasses), S_OK);
  const String owner = query.Column(GDB_ObjectClasses::Owner), name = query.Column(GDB_ObjectClasses::Name);
  const BString parcelsPart(u"PARCELS");
  const struct {
    AbsentPart whenAbsent;
    NameMatch match;
    std::vector<LONG> expected;
  } cases[] = {
      {AbsentPart::kNotCompared, NameMatch::kIgnoringCase, {parcels, empty, owned}},
      {AbsentPart::kNotCompared, NameMatch::kExact, {}},
      {AbsentPart::kIsNull, NameMatch::kIgnoringCase, {parcels}},
      {AbsentPart::kEmptyText, NameMatch::kIgnoringCase, {empty}},
  };
  for (const auto& c : cases) {
    const String where = NameMatchClause({{name, parcelsPart, AbsentPart::kNotCompared}, {owner, nullptr, c.whenAbsent}},
                                         c.match, u"UPPER");
    SCOPED_TRACE(where.ToUtf8());
    EXPECT_EQ(ClassIds(where), c.expected);
  }
  EXPECT_EQ(NameMatchClause({{owner, nullptr, AbsentPart::kNotCompared}}, NameMatch::kExact, u""), u"");
}

TEST_F(QualifiedNameLookupsTest, IdsWrittenAsNullAndNegativeIdsRefused) {
  const LONG parcels = AddClass({nullptr, nullptr, u"Parcels", 4});
  auto setDataset = [&](LONG datasetId) {
    return [datasetId](LONG id) {
      String statement;
      statement.Format(u"UPDATE GDB_ObjectClasses SET DatasetID = %s WHERE ID = %d", SqlIdOrNull(datasetId), id);
      return statement;
    };
  };
  EXPECT_EQ(ExecuteChangeOfID(workspace_.Get(), parcels, setDataset(-1)), S_OK);
  EXPECT_EQ(DatasetID(workspace_.Get(), u"Parcels"), (Answer{S_OK, u"<null>", -1}));
  EXPECT_EQ(ClassIds(u"DatasetID IS NULL"), std::vector<LONG>{parcels});
  EXPECT_EQ(ExecuteChangeOfID(workspace_.Get(), parcels, setDataset(12)), S_OK);
  EXPECT_EQ(DatasetID(workspace_.Get(), u"Parcels"), (Answer{S_OK, u"<null>", 12}));
  bool composed = false;
  EXPECT_EQ(ExecuteChangeOfID(workspace_.Get(), -1, [&](LONG) { return composed = true, String(u"x"); }),
            E_UNEXPECTED);
  EXPECT_FALSE(composed);
  EXPECT_EQ(DatasetID(workspace_.Get(), u"Parcels"), (Answer{S_OK, u"<null>", 12}));
}

TEST_F(QualifiedNameLookupsTest, ColumnsATableLacks) {
  // A table of named rows without DatabaseName, Owner or DatasetID.
  auto plain = CreateTable(u"Plain", MakeFields({{u"ID", kFieldTypeOID}, {u"Name", kFieldTypeString, 20},
                                                 {u"Title", kFieldTypeString, 20}}));
  const LONG a = Insert(plain.Get(), {Variant(), Variant(u"Alpha"), Variant(u"Beta")});
  const BString table(u"Plain");
  auto lookup = [&](BSTR nameColumn, const char16_t* name) {
    BSTR stored = nullptr;
    const HRESULT hr = LookupStoredQualifiedName(Access().Get(), table, nullptr, nullptr, nameColumn, BString(name),
                                                 &stored);
    return Answer{hr, Take(stored)};
  };
  EXPECT_EQ(NameByID(workspace_.Get(), a, table).hr, E_FAIL);  // the query cannot be evaluated
  EXPECT_EQ(FindID(workspace_.Get(), u"alpha", table), (Answer{S_OK, u"<null>", a}));  // Name alone
  EXPECT_EQ(FindID(workspace_.Get(), u"owner.alpha", table).hr, E_FAIL);
  PendingError();
  // Not evaluated reads as not found, and the provider's report of it is not left pending.
  EXPECT_EQ(DatasetID(workspace_.Get(), u"Alpha", table), (Answer{S_FALSE}));
  EXPECT_EQ(PendingError(), u"");
  EXPECT_EQ(lookup(nullptr, u"ALPHA"), (Answer{S_OK, u"Alpha"}));  // the other columns read as absent
  EXPECT_EQ(lookup(BString(u"Title"), u"BETA"), (Answer{S_OK, u"Beta"}));
  EXPECT_EQ(lookup(BString(u"Missing"), u"Beta"), (Answer{S_FALSE, u"Beta"}));  // a copy of the name given
  EXPECT_EQ(PendingError(), u"");
}

TEST_F(QualifiedNameLookupsTest, ConnectionUser) {
  const struct {
    Variant user;  // VT_EMPTY: no "USER" property
    Answer expected;
  } cases[] = {
      {Variant(u"alice"), {S_OK, u"alice"}},
      {Variant(u""), {kPropertyNotFound}},
      {Variant(int32_t(5)), {kPropertyNotFound}},
      {Variant(), {kPropertyNotFound}},
  };
  for (const auto& c : cases) {
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    if (c.user.vt != VT_EMPTY) {
      EXPECT_EQ(properties->SetProperty(BString(u"USER"), c.user), S_OK);
    }
    WorkspaceStandIn standIn(workspace_.Get(), 1);
    standIn.SetConnectionProperties(properties.Get());
    BSTR user = nullptr;
    const HRESULT hr = GetConnectionUserProperty(&standIn, &user);
    EXPECT_EQ((Answer{hr, Take(user)}), c.expected);
  }
  BSTR user = nullptr;
  EXPECT_EQ(GetConnectionUserProperty(workspace_.Get(), &user), kPropertyNotFound);  // a file has no users
  EXPECT_EQ(GetConnectionUserProperty(nullptr, &user), E_POINTER);
}

TEST_F(QualifiedNameLookupsTest, AwkwardNamesFindExactlyTheirOwnRow) {
  const auto& names = dictionary_test::kAwkwardNames;
  std::vector<LONG> ids;
  LONG datasetId = 100;
  for (const auto& n : names) ids.push_back(AddClass({nullptr, nullptr, n.stored, ++datasetId}));
  IWorkspace* workspace = workspace_.Get();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(names[i].stored));
    const LONG dataset = 101 + LONG(i);
    EXPECT_EQ(FindID(workspace, names[i].stored), (Answer{S_OK, u"<null>", ids[i]}));
    EXPECT_EQ(FindID(workspace, names[i].otherCase), (Answer{S_OK, u"<null>", ids[i]}));
    EXPECT_EQ(DatasetID(workspace, names[i].stored), (Answer{S_OK, u"<null>", dataset}));
    EXPECT_EQ(DatasetID(workspace, names[i].otherCase), (Answer{S_FALSE}));
    EXPECT_EQ(Lookup(Access().Get(), names[i].otherCase), (Answer{S_OK, names[i].stored}));
    EXPECT_EQ(NameByID(workspace, ids[i]), (Answer{S_OK, names[i].stored}));
  }
  // Names that would match every row if their quotes were not doubled match none.
  for (const char16_t* name : {u"z' OR 'a'='a", u"' OR ''='", u"It's", u"O'"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    EXPECT_EQ(FindID(workspace, name), (Answer{S_FALSE}));
    EXPECT_EQ(DatasetID(workspace, name), (Answer{S_FALSE}));
    EXPECT_EQ(Lookup(Access().Get(), name), (Answer{S_FALSE, name}));
  }
  EXPECT_EQ(ClassIds(u""), ids);  // every row still there
}

}  // namespace
}  // namespace sqlite_test
