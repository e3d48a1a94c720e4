// Query tables over the SQLite provider's queries: how rows get object IDs, what opening does to
// the query, reads in each mode, the in-memory where clause on the virtual object ID, refusals,
// the factory's reuse and the scratch copy's life.
#include "querytables/query_table.h"

#include <algorithm>

#include "ole/safearray.h"
#include "interfaces/selections.h"
#include "query_table_fixture.h"

namespace querytables_test {
namespace {

// A VT_ARRAY|VT_I4 of `ids`.
Variant IdArray(const std::vector<LONG>& ids) {
  // The type tag has to name both the array and its element type. GetRows refuses a variant that
  // holds text instead, as a later test shows.
  Variant array;
  array.vt = VT_ARRAY | VT_I4;
  // An empty list still gives an array, one with no elements, so the case without IDs tests an
  // empty list and not a missing one.
  array.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(ids.size()));
  void* data = nullptr;
  // Access locks the array while its elements are copied in, and the matching call after the copy
  // releases it. The two calls have to stay paired.
  EXPECT_EQ(SafeArrayAccessData(array.parray, &data), S_OK);
  std::copy(ids.begin(), ids.end(), static_cast<LONG*>(data));
  SafeArrayUnaccessData(array.parray);
  return array;
}

std::u16string OidFieldOf(IRowTable* table) {
  BSTR name = nullptr;
  EXPECT_EQ(table->OIDFieldName(&name), S_OK);
  return Take(name);
}

bool HasOidOf(IRowTable* table) {
  VARIANT_BOOL hasOid = VARIANT_FALSE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  // VARIANT_TRUE is -1, so a table answering with a plain C++ true, stored as 1, would be reported
  // as having no object IDs.
  return hasOid == VARIANT_TRUE;
}

// Shows whether a virtual object ID was put in front of the query's own fields: the first field is
// then OID and not the first sub-field.
std::u16string FirstFieldOf(IRowTable* table) {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
  BSTR name = nullptr;
  field->Name(&name);
  return Take(name);
}

TEST_F(QueryTableTest, ChoosesHowRowsGetObjectIds) {
  struct Case {
    const char* what;
    InterfacePtr<IQueryNameDefinition> name;
    std::u16string oidField;  // empty: no object IDs
    std::u16string keys;      // the key list the table's name reports
    VARIANT_BOOL copy;
    std::u16string firstField;
  };
  // In the colliding case the North row has CODE "1" and TAG "23", and a South row has "12" and
  // "3". Run together, both read 123, so the keys cannot tell the rows apart. The table falls back
  // to numbering a copy, and its name then reports an empty key list with the copy flag set.
  const Case cases[] = {
      {"the source's own IDs", QueryName(u"PARCELS", u"*", u""), u"OBJECTID", u"OBJECTID", VARIANT_FALSE, u"OBJECTID"},
      {"one integer key", JoinName(u"PARCELS.ID"), u"PARCELS.ID", u"PARCELS.ID", VARIANT_FALSE, u"PARCELS.NAME"},
      {"one text key", JoinName(u"OWNERS.OWNER"), u"OID", u"OWNERS.OWNER", VARIANT_FALSE, u"OID"},
      {"colliding key texts (1|23 and 12|3)", JoinName(u"PARCELS.CODE,OWNERS.TAG"), u"OID", u"", VARIANT_TRUE, u"OID"},
      {"the copy flag", JoinName(u"", true), u"OID", u"", VARIANT_TRUE, u"OID"},
      {"neither keys nor copy flag", JoinName(u""), u"", u"", VARIANT_FALSE, u"PARCELS.NAME"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto table = OpenName(each.name);
    ASSERT_TRUE(table);
    EXPECT_EQ(HasOidOf(table.Get()), !each.oidField.empty());
    EXPECT_EQ(OidFieldOf(table.Get()), each.oidField);
    EXPECT_EQ(NumberingOf(table), std::make_pair(each.keys, each.copy));
    EXPECT_EQ(FirstFieldOf(table.Get()), each.firstField);
    const auto rows = Rows(table.Get());
    // The first case reads PARCELS alone, which has two rows. The others join it to OWNERS and
    // give one row per owner, three in all.
    EXPECT_EQ(rows.size(), each.name.Get() == cases[0].name.Get() ? 2u : 3u);
    if (each.oidField.empty()) {
      InterfacePtr<IStoredRow> row;
      // Without object IDs there is nothing to look a row up by, so even an ID that might seem
      // plausible is refused, and the check of reading back is left out.
      EXPECT_EQ(table->GetRow(1, row.Reset()), E_FAIL);
      continue;
    }
    // Each row read by its object ID is the row the search handed out with that ID.
    InterfacePtr<IRowCursor> cursor;
    // The cursor does not recycle, so `row` keeps its own values while GetRow fetches the second
    // copy to compare with.
    ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row, again;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    LONG oid = -1;
    ASSERT_EQ(row->OID(&oid), S_OK);
    ASSERT_EQ(table->GetRow(oid, again.Reset()), S_OK) << oid;
    EXPECT_EQ(RowText(again.Get()), RowText(row.Get()));
  }
}

TEST_F(QueryTableTest, RefusesKeysItCannotUseAndQueriesThatDoNotOpen) {
  // The shape-key case below names this table, so it has to exist before the names are opened.
  // Otherwise that case would fail for want of a table and not because of its key.
  CreateTable(u"PLACES", ShapeFields(kGeometryPoint));
  struct Case {
    InterfacePtr<IQueryNameDefinition> name;
    HRESULT expected;
  };
  // The codes tell the stages apart: text the database cannot accept as a query gives kInvalidSql,
  // a field type unfit for a key gives E_INVALIDARG, and a missing or empty table list gives
  // E_FAIL.
  const Case cases[] = {
      {JoinName(u"OWNERS.NOPE"), kInvalidSql},  // appended to the sub-fields, the query names no such column
      {QueryName(u"PLACES", u"SHAPE", u"", u"SHAPE"), E_INVALIDARG},  // a shape cannot be a key
      {QueryName(u"PARCELS, NOTABLE", u"*", u""), E_FAIL},
      {QueryName(u"", u"*", u""), E_FAIL},
      {QueryName(u"PARCELS", u"NAME", u"ID = = 1"), kInvalidSql},
      {QueryName(u"PARCELS", u"NAME", u"ID = 10; DELETE FROM PARCELS"), kInvalidSql},
  };
  for (const Case& each : cases) {
    // Passing `hr` makes OpenName hand the code back instead of reporting a test failure. Starting
    // from S_OK means that a code never written would show up as a mismatch.
    HRESULT hr = S_OK;
    EXPECT_FALSE(OpenName(each.name, &hr));
    EXPECT_EQ(hr, each.expected);
    PendingError();
  }
  LONG count = 0;
  // Both parcels must still be there: the case with a DELETE after the semicolon was refused as a
  // whole, and its second statement never ran.
  EXPECT_EQ(OpenTable(u"PARCELS")->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(QueryTableTest, OpeningNormalisesAndExpandsTheNamesOwnQuery) {
  struct Case {
    const char16_t* tables;
    const char16_t* subFields;
    const char16_t* where;
    const char16_t* keys;
    std::vector<std::u16string> texts;  // sub-fields, tables, where clause after opening
  };
  // Each line-break character becomes one blank, so "\r\n" leaves two blanks after the comma and
  // "\n" leaves one. A star expands to qualified names over several tables and to bare ones over a
  // single table. Keys are appended when the list lacks them: OWNERS.TAG is already covered by
  // OWNERS.*, while PARCELS.CODE is added at the end. A name listed twice, as in "*, NAME", is
  // kept once.
  const Case cases[] = {
      {u"PARCELS,\r\nOWNERS", u"*", u"PARCELS.ID =\nOWNERS.PARCELID", u"OWNERS.OBJECTID",
       {u"PARCELS.OBJECTID,PARCELS.ID,PARCELS.CODE,PARCELS.NAME,OWNERS.OBJECTID,OWNERS.PARCELID,OWNERS.OWNER,"
        u"OWNERS.TAG",
        u"PARCELS,  OWNERS", u"PARCELS.ID = OWNERS.PARCELID"}},
      {u"PARCELS, OWNERS", u"PARCELS.NAME, OWNERS.*", u"PARCELS.ID = OWNERS.PARCELID", u"OWNERS.TAG,PARCELS.CODE",
       {u"PARCELS.NAME,OWNERS.OBJECTID,OWNERS.PARCELID,OWNERS.OWNER,OWNERS.TAG,PARCELS.CODE", u"PARCELS, OWNERS",
        u"PARCELS.ID = OWNERS.PARCELID"}},
      {u"PARCELS", u"*, NAME", u"", u"", {u"OBJECTID,ID,CODE,NAME", u"PARCELS", u""}},
  };
  for (const Case& each : cases) {
    // The name is held in a variable because the query is read back from it after opening. Opening
    // rewrites the name's own query, so a caller that keeps the name sees the expanded texts.
    auto name = QueryName(each.tables, each.subFields, each.where, each.keys);
    auto table = OpenName(name);
    ASSERT_TRUE(table);
    InterfacePtr<IQueryDefinition> query;
    ASSERT_EQ(name->QueryDefinition(query.Reset()), S_OK);
    std::vector<std::u16string> texts;
    // The order of these getters has to match the order of the texts in each case: sub-fields,
    // tables, where clause.
    for (auto get : {&IQueryDefinition::SubFields, &IQueryDefinition::Tables, &IQueryDefinition::WhereClause}) {
      BSTR text = nullptr;
      EXPECT_EQ((query.Get()->*get)(&text), S_OK);
      texts.push_back(Take(text));
    }
    EXPECT_EQ(texts, each.texts);
  }
}

TEST_F(QueryTableTest, ReadsByIdListsCountsAndSelectionsInEachMode) {
  auto big = CreateTable(u"BIG", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"V"}, {u"T", kFieldTypeString, 10}}));
  // T is "t" plus one character counted up from 'A', which gives forty distinct texts fit for use
  // as a key. Some differ in letter case alone, such as "tB" for i = 1 and "tb" for i = 33, so
  // reading rows by key must not ignore case, or it would find too many.
  for (LONG i = 0; i < 40; ++i) Insert(big.Get(), {Variant(), Variant(i), Variant(u"t" + std::u16string(1, char16_t(u'A' + i)))});
  std::vector<LONG> thirty, thirtyOne;
  // Up to 30 each number goes into both lists. At 31 the conditional picks `thirtyOne` as well, so
  // that list receives 31 twice, and the pop_back that follows removes the duplicate. The results
  // are 1 to 30 and 1 to 31.
  for (LONG i = 1; i <= 31; ++i) (i <= 30 ? thirty : thirtyOne).push_back(i), thirtyOne.push_back(i);
  thirtyOne.pop_back();
  struct Case {
    const char* what;
    InterfacePtr<IQueryNameDefinition> name;
    std::vector<LONG> ids;
    size_t found;
  };
  // Thirty and thirty-one IDs sit on either side of the switch from an IN clause to a selection,
  // for the source's own IDs and, at thirty-one, for key rows too. Rows numbered by keys count
  // from 0, so of 0, 2 and 7 two exist, and the unknown 7 is skipped without an error. Copied rows
  // count from 1.
  const Case cases[] = {
      {"30 IDs in one IN clause", QueryName(u"BIG", u"*", u""), thirty, 30},
      {"31 IDs through a selection", QueryName(u"BIG", u"*", u""), thirtyOne, 31},
      {"no IDs", QueryName(u"BIG", u"*", u""), {}, 0},
      {"key rows", JoinName(u"OWNERS.OWNER"), {0, 2, 7}, 2},
      {"31 key rows through a selection", QueryName(u"BIG", u"V,T", u"", u"T"), thirtyOne, 31},
      {"copied rows", JoinName(u"", true), {1, 3}, 2},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto table = OpenName(each.name);
    ASSERT_TRUE(table);
    InterfacePtr<IRowCursor> cursor;
    // A recycling cursor is enough here, since the rows are counted and never kept.
    ASSERT_EQ(table->GetRows(IdArray(each.ids), VARIANT_TRUE, cursor.Reset()), S_OK);
    size_t found = 0;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) ++found;
    EXPECT_EQ(found, each.found);
    // The count and the selection of everything are reached by separate calls and must agree in
    // each mode, virtual object IDs included.
    LONG count = 0;
    EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
    InterfacePtr<IObjectIdSelection> selection;
    ASSERT_EQ(table->Select(nullptr, kSelectionTypeIds, kSelectionOptionAll, nullptr, selection.Reset()), S_OK);
    LONG selected = 0;
    EXPECT_EQ(selection->Count(&selected), S_OK);
    EXPECT_EQ(selected, count);
  }
  auto keyed = OpenName(JoinName(u"OWNERS.OWNER"));
  // A text listing IDs is not an array of them. It is refused outright and not parsed.
  Variant notIds(u"1,2");
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(keyed->GetRows(notIds, VARIANT_FALSE, cursor.Reset()), E_INVALIDARG);
  InterfacePtr<IStoredRow> row;
  // The three joined rows have the IDs 0 to 2, so -1 and 3 are the nearest values outside the
  // range on each side.
  EXPECT_EQ(keyed->GetRow(-1, row.Reset()), E_FAIL);
  EXPECT_EQ(keyed->GetRow(3, row.Reset()), E_FAIL);
  ASSERT_EQ(keyed->GetRow(0, row.Reset()), S_OK);  // "O'Brien": the key stands as an escaped literal
  EXPECT_EQ(RowText(row.Get()), u"0|North|O'Brien");
  auto direct = OpenName(QueryName(u"BIG", u"*", u""));
  EXPECT_EQ(direct->GetRow(99, row.Reset()), S_FALSE);  // the source cursor's end: no such row
  EXPECT_FALSE(row);
}

TEST_F(QueryTableTest, RowsWhoseKeysGiveNoTextGetNoVirtualObjectId) {
  // The new owner belongs to parcel 10, so the join grows to four rows, and this row has a null
  // TAG, which gives no key text.
  Insert(OpenTable(u"OWNERS").Get(), {Variant(), Variant(10), Variant(u"Nobody"), Variant()});
  auto table = OpenName(JoinName(u"OWNERS.TAG"));
  ASSERT_TRUE(table);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  std::vector<LONG> ids;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    // The start value -2 is not among the expected IDs, so a call that leaves its output untouched
    // cannot pass for the -1 of a row without an ID.
    LONG oid = -2;
    EXPECT_EQ(row->OID(&oid), S_OK);
    ids.push_back(oid);
  }
  // Sorting makes the check independent of the order in which the database returns the join. The
  // three rows with a tag share 0 to 2 without a gap, and the row with the null key gives -1.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<LONG>{-1, 0, 1, 2}));
}

TEST_F(QueryTableTest, AWhereClauseOnTheVirtualObjectIdIsEvaluatedInMemory) {
  auto table = OpenName(JoinName(u"OWNERS.OWNER"));
  ASSERT_TRUE(table);
  const auto all = Rows(table.Get());
  // The expected rows below are taken from this list by position, so its size is settled before it
  // is indexed.
  ASSERT_EQ(all.size(), 3u);
  // O'Brien's row has object ID 0 (the first row of the join), Jones's 1 or 2.
  const std::u16string jones = all[1].ends_with(u"|Jones") ? all[1] : all[2];
  ASSERT_TRUE(jones.ends_with(u"|Jones"));
  struct Case {
    const char16_t* where;
    const char16_t* subFields;
    std::vector<std::u16string> rows;
  };
  // In the second case OID >= 1 drops O'Brien's row 0, and the test on the owner then drops Brown,
  // which leaves Jones. The last case has the delimited name inside a literal, where it is plain
  // text that no owner equals. The expected texts are whole rows even where the sub-fields name a
  // single column, so the filter's sub-fields do not leave values out of the rows.
  const Case cases[] = {
      {u"OID = 1", u"*", {all[1]}},
      {u"OID >= 1 AND OWNERS.OWNER <> 'Brown'", u"OID,OWNERS.OWNER", {jones}},
      {u"\"OWNERS.OWNER\" = 'Jones'", u"PARCELS.NAME", {jones}},
      {u"OWNERS.OWNER = '\"OWNERS.OWNER\"'", u"*", {}},
  };
  for (const Case& each : cases) {
    auto filter = Filter(each.where, each.subFields);
    EXPECT_EQ(Rows(table.Get(), filter.Get(), false), each.rows) << Utf16ToUtf8(each.where);
    LONG count = -1;
    // Counting has to apply the same in-memory clause as the search, because the database knows
    // nothing of the virtual OID column.
    EXPECT_EQ(table->RowCount(filter.Get(), &count), S_OK);
    EXPECT_EQ(size_t(count), each.rows.size());
  }
  // A clause the evaluator cannot read fails the cursor, not the search.
  InterfacePtr<IRowCursor> cursor;
  // Callers cannot take S_OK from Search as proof that the clause is valid. The failure arrives
  // with the first row they ask for.
  ASSERT_EQ(table->Search(Filter(u"OID = = 1").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(cursor->NextRow(row.Reset()), E_FAIL);
}

TEST_F(QueryTableTest, RecyclingCursorsHandOutOneRowObject) {
  auto table = OpenName(JoinName(u"OWNERS.OWNER"));
  for (const VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(nullptr, recycling, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> first, second;
    ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
    ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    // Both pointers are still held when they are compared, so equal addresses mean one shared
    // object and not memory used again after a release. With recycling, a caller that keeps
    // `first` sees it change into the second row.
    EXPECT_EQ(first.Get() == second.Get(), recycling == VARIANT_TRUE);
  }
  // This query has no shape field, so neither the table nor its cursor offers the feature
  // interfaces. Callers can use the failed interface query as the test for geometry.
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));
}

TEST_F(QueryTableTest, RefusesEveryWriteAndEveryReadBeforeOpening) {
  auto table = OpenName(JoinName(u"OWNERS.OWNER"));
  InterfacePtr<IStoredRow> row;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IFieldDefinition> field;
  // The calls run while the array is being filled, so every refusal is collected before the first
  // one is checked. Null arguments do not alter the answer, which is E_FAIL for each.
  const std::pair<const char*, HRESULT> writes[] = {
      {"CreateRow", table->CreateRow(row.Reset())},
      {"CreateRowBuffer", table->CreateRowBuffer(buffer.Reset())},
      {"Update", table->Update(nullptr, VARIANT_FALSE, cursor.Reset())},
      {"Insert", table->Insert(VARIANT_TRUE, cursor.Reset())},
      {"UpdateSearchedRows", table->UpdateSearchedRows(nullptr, nullptr)},
      {"DeleteSearchedRows", table->DeleteSearchedRows(nullptr)},
      {"AddField", table->AddField(field.Get())},
      {"DeleteIndex", table->DeleteIndex(nullptr)},
  };
  for (const auto& [what, hr] : writes) EXPECT_EQ(hr, E_FAIL) << what;
  // The dataset operations answer E_NOTIMPL, unlike the E_FAIL of the row and field writes, so a
  // caller has to allow for both codes.
  EXPECT_EQ(As<IDataset>(table)->Delete(), E_NOTIMPL);
  EXPECT_EQ(As<IDataset>(table)->Rename(BString(u"X")), E_NOTIMPL);
  // The refusals go on below the table: a row and a cursor obtained by reading are as read-only as
  // the table they came from.
  ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK);
  EXPECT_EQ(row->PutValue(1, Variant(u"x")), E_FAIL);
  EXPECT_EQ(row->Store(), E_FAIL);
  EXPECT_EQ(row->Delete(), E_FAIL);
  ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), E_FAIL);
  EXPECT_EQ(cursor->InsertRow(row.Get(), nullptr), E_FAIL);

  // Made directly and not through the factory, so no query was ever given to it. The guard holds a
  // reference for the rest of the test, since the pointer itself is a bare one.
  QueryTable* unopened = NewComObject<QueryTable>(nullptr);
  ASSERT_TRUE(unopened);
  const ObjectRef guard(unopened);
  LONG count = 0;
  InterfacePtr<IObjectIdSelection> selection;
  // E_PENDING sets a table that is not yet open apart from the E_FAIL that an open one gives for a
  // bad ID or a write.
  EXPECT_EQ(unopened->Search(nullptr, VARIANT_FALSE, cursor.Reset()), E_PENDING);
  EXPECT_EQ(unopened->RowCount(nullptr, &count), E_PENDING);
  EXPECT_EQ(unopened->GetRow(1, row.Reset()), E_PENDING);
  EXPECT_EQ(unopened->GetRows(IdArray({1}), VARIANT_FALSE, cursor.Reset()), E_PENDING);
  EXPECT_EQ(unopened->Select(nullptr, kSelectionTypeIds, kSelectionOptionAll, nullptr, selection.Reset()), E_PENDING);
}

TEST_F(QueryTableTest, TheFactoryReusesAnOpenTableAndMakesANewOneAfterTheLastRelease) {
  auto factory = Create<IQueryTableFactory>(CLSID_QueryTableFactory);
  auto first = OpenName(JoinName(u"OWNERS.OWNER"));
  auto same = OpenName(JoinName(u"owners.owner"));  // key lists compare ignoring case
  EXPECT_EQ(first.Get(), same.Get());
  auto copied = OpenName(JoinName(u"", true));
  auto plain = OpenName(JoinName(u""));
  EXPECT_NE(copied.Get(), plain.Get());  // without keys the copy flag tells them apart
  EXPECT_NE(copied.Get(), first.Get());
  auto direct = OpenName(QueryName(u"PARCELS", u"*", u""));
  auto directAgain = OpenName(QueryName(u"PARCELS", u"*", u""));
  EXPECT_NE(direct.Get(), directAgain.Get());  // the name in force carries the object-ID field as its key
  // The same query over another geodatabase (another workspace object) gets a table of its own.
  InterfacePtr<IWorkspace> other;
  // The second geodatabase lies in the same temporary folder under its own file name, and gets
  // tables of the same names and fields but without rows.
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  other = Open(Wide(folder_.path()) + u"/other.geodatabase");
  ASSERT_TRUE(other);
  InterfacePtr<IRowTable> otherParcels, otherOwners;
  for (const char16_t* name : {u"PARCELS", u"OWNERS"}) {
    InterfacePtr<IRowTable> source = OpenTable(name), made;
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(source->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(As<IWorkspaceTableAccess>(other)->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr,
                                                            made.Reset()),
              S_OK);
  }
  // QueryName takes its workspace from workspace_, so the swap makes the next name point at the
  // other geodatabase. It is undone at once, because the steps after it need the original again.
  std::swap(workspace_, other);
  auto elsewhere = OpenName(JoinName(u"OWNERS.OWNER"));
  std::swap(workspace_, other);
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere.Get(), first.Get());
  // No rows were copied over, so an empty result shows that the table reads the other geodatabase
  // and not the one whose query text is the same.
  EXPECT_TRUE(Rows(elsewhere.Get()).empty());
  EXPECT_EQ(factory->ForgetQueryTable(workspace_.Get()), S_OK);  // not remembered: nothing changes
  EXPECT_EQ(OpenName(JoinName(u"OWNERS.OWNER")).Get(), first.Get());
  // `first` and `same` are two references to one object, so both have to go before the table is
  // released.
  first = nullptr;
  same = nullptr;
  auto fresh = OpenName(JoinName(u"OWNERS.OWNER"));  // the released table is forgotten, not handed out
  ASSERT_TRUE(fresh);
  // The check reads rows and does not compare addresses, because a new table may be allocated
  // where the old one was.
  EXPECT_EQ(Rows(fresh.Get()).size(), 3u);
}

TEST_F(QueryTableTest, TheScratchCopyGoesWithTheTableAfterItsCursors) {
  // The test asks for the scratch workspace itself, so that it can look for the copy by name from
  // outside the query table.
  auto provider = Create<ISelectionWorkspaceProvider>(CLSID_SelectionWorkspaceProvider);
  InterfacePtr<IWorkspace> scratch;
  ASSERT_EQ(provider->Workspace(scratch.Reset()), S_OK);
  auto scratchAccess = As<IWorkspaceTableAccess>(scratch);
  // The table name of its own keeps this copy apart from those of the other tests. The copy is
  // stored without the blank, so "Scratch Check" is opened as "ScratchCheck".
  auto table = OpenName(QueryName(u"PARCELS, OWNERS", u"PARCELS.NAME,OWNERS.OWNER", u"PARCELS.ID = OWNERS.PARCELID",
                                  u"", true, u"Scratch Check"));
  ASSERT_TRUE(table);
  InterfacePtr<IRowTable> copy;
  ASSERT_EQ(scratchAccess->OpenTable(BString(u"ScratchCheck"), copy.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(copy->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
  // The test gives up its own hold on the copy here and again further down, so that what happens
  // to the copy depends on the query table and its cursor alone.
  copy = nullptr;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);  // part-way through the copy's rows
  row = nullptr;
  table = nullptr;  // the cursor still holds the table
  // The copy can still be opened although the test has released the table, which shows that a live
  // cursor keeps both in existence.
  ASSERT_EQ(scratchAccess->OpenTable(BString(u"ScratchCheck"), copy.Reset()), S_OK);
  copy = nullptr;
  cursor = nullptr;  // the last reference: the table goes, and its copy with it
  EXPECT_NE(scratchAccess->OpenTable(BString(u"ScratchCheck"), copy.Reset()), S_OK);
  PendingError();
}

TEST_F(QueryTableTest, RowsOfACopyCompareTheirValuesAndObjectIds) {
  auto table = OpenName(JoinName(u"", true));
  ASSERT_TRUE(table);
  InterfacePtr<IStoredRow> first, again, second;
  // IDs of copied rows start at 1. Row 1 is read twice to have two reads of the same content, and
  // row 2 supplies different content.
  ASSERT_EQ(table->GetRow(1, first.Reset()), S_OK);
  ASSERT_EQ(table->GetRow(1, again.Reset()), S_OK);
  ASSERT_EQ(table->GetRow(2, second.Reset()), S_OK);
  auto hook = As<IFeatureStoreHook>(first);
  struct Case {
    IUnknown* other;
    VARIANT_BOOL equal;
  };
  // A row that does not belong to any query table. Comparing with it is a valid question whose
  // answer is "not equal", not an error.
  auto plainRow = Create<IUnknown>(CLSID_Row);
  for (const Case& each : {Case{again.Get(), VARIANT_TRUE}, Case{second.Get(), VARIANT_FALSE},
                           Case{plainRow.Get(), VARIANT_FALSE}}) {
    // Starts from the opposite of the expected answer, so an output that is never written fails
    // the check: -1 - (-1) is 0, VARIANT_FALSE, and -1 - 0 is -1, VARIANT_TRUE.
    VARIANT_BOOL equal = VARIANT_TRUE - each.equal;
    EXPECT_EQ(hook->ValuesEqual(each.other, &equal), S_OK);
    EXPECT_EQ(equal, each.equal);
  }
  EXPECT_EQ(hook->ValuesEqual(nullptr, nullptr), E_POINTER);
  // Setting the same source row again keeps it.
  auto setup = As<IQueryTableRowSetup>(first);
  InterfacePtr<IRowValues> source, kept;
  // Setting the row's own source again is the edge case in which releasing the old source before
  // taking the new one could destroy it. The same pointer must come back afterwards.
  ASSERT_EQ(setup->GetSourceRow(source.Reset()), S_OK);
  EXPECT_EQ(setup->SetSourceRow(source.Get()), S_OK);
  ASSERT_EQ(setup->GetSourceRow(kept.Reset()), S_OK);
  EXPECT_EQ(kept.Get(), source.Get());
}

TEST_F(QueryTableTest, QueriesWithAShapeReadFeaturesInEachMode) {
  auto places = CreateTable(u"PLACES", ShapeFields(kGeometryPoint));
  Insert(places.Get(), {Variant(), Variant(Point(1, 2).Get())});
  Insert(places.Get(), {Variant(), Variant(Point(3, 4).Get())});
  struct Case {
    const char* what;
    InterfacePtr<IQueryNameDefinition> name;
    bool hasOid;
    bool geometry;
  };
  // When the copy fails, opening still succeeds: the table has no object IDs, yet its shapes can
  // be read. Callers that asked for numbered rows therefore have to check HasOID and not rely on
  // the open call succeeding.
  const Case cases[] = {
      {"the source's IDs", QueryName(u"PLACES", u"*", u""), true, true},
      {"a copy", QueryName(u"PLACES", u"SHAPE", u"", u"", true, u"Places Copy"), true, true},
      // The copy's shape field would be PLACES_SHAPE, not SHAPE: no feature class can be made.
      {"a copy that cannot be made", QueryName(u"PLACES, PARCELS", u"PLACES.SHAPE,PARCELS.NAME", u"", u"", true),
       false, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto table = OpenName(each.name);
    ASSERT_TRUE(table);
    EXPECT_EQ(HasOidOf(table.Get()), each.hasOid);
    auto geometryClass = InterfacePtr<IGeometryClass>::ConstructQuery(table);
    // This must stay a fatal check, because the search below goes through the pointer.
    ASSERT_EQ(bool(geometryClass), each.geometry);
    InterfacePtr<IFeatureRowCursor> features;
    ASSERT_EQ(geometryClass->SearchFeatures(nullptr, VARIANT_FALSE, features.Reset()), S_OK);
    InterfacePtr<IFeatureRow> feature;
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    EXPECT_TRUE(shape);
    LONG count = 0;
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
    fields->FieldCount(&count);
    Variant value;
    // Field indexes run from 0 to count - 1, so `count` and -1 are the first values outside on
    // either side.
    EXPECT_EQ(feature->GetValue(count, &value), E_INVALIDARG);
    EXPECT_EQ(feature->GetValue(-1, &value), E_INVALIDARG);
    InterfacePtr<IObjectClassSchema> owner;
    EXPECT_EQ(feature->Class(owner.Reset()), S_OK);
    // Rows name the query table as their class, not the table PLACES they were read from. The
    // comparison is by COM identity, since the two pointers are of different interfaces.
    EXPECT_TRUE(owner.EqualIdentity(table));
  }
}

}  // namespace
}  // namespace querytables_test
