// The search cursors of an edit session on real geodatabase files, in both variants (a file with
// system tables: the sub-query cursor; a file without: the merge cursor): the four search modes over
// edited, deleted and inserted rows, filters, the session without a delta table, recycled and live
// rows, and the where clauses the cursors compose.
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "editing/delta_row_builder.h"
#include "editing/edit_cursor_base.h"
#include "editing/edit_session_delta.h"
#include "editing/edit_subquery_search_cursor.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "schema/flat_id_set.h"
#include "test_support/sqlite_fixture.h"

namespace edit_search_cursor_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;

TEST(EditCursorBaseTest, JoinsTheDeltaConditionToAWhereClause) {
  const struct {
    const char16_t* clause;
    LONG mode;
    const char16_t* expected;
  } cases[] = {
      {u"", 1, u"DELTA_ISDELETED <> 1"},
      {u"", 4, u"DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1"},
      {u"", 9, u"DELTA_ISDELETED <> 1"},  // an unknown mode reads every row
      {u"A = 1", 3, u" ( A = 1 ) AND ( DELTA_ISDELETED <> 1 ) "},
      {u"A = 1 OR B = 2", 4, u" ( A = 1 OR B = 2 ) AND ( DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1 ) "},
      // an ORDER BY tail stays last, one inside parentheses or a literal is no tail
      {u"A = 1 ORDER BY B DESC", 1, u" ( A = 1  ) AND ( DELTA_ISDELETED <> 1 )  ORDER BY B DESC"},
      {u" ORDER BY B", 1, u"DELTA_ISDELETED <> 1 ORDER BY B"},
      {u"A IN (SELECT X FROM T ORDER BY X) AND B = 'ORDER BY'", 1,
       u" ( A IN (SELECT X FROM T ORDER BY X) AND B = 'ORDER BY' ) AND ( DELTA_ISDELETED <> 1 ) "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        std::u16string(EditCursorBase::JoinedWhereClause(c.clause, EditCursorBase::DeltaCondition(c.mode)).View()),
        c.expected)
        << Utf16ToUtf8(c.clause) << " " << c.mode;
  EXPECT_EQ(EditCursorBase::NormalMode(0), kEditSearchAll);
  EXPECT_EQ(EditCursorBase::NormalMode(kEditSearchInserted), kEditSearchInserted);
}

TEST(EditCursorBaseTest, DropsQualifiersOfColumnNamesOnly) {
  const struct {
    const char16_t* clause;
    const char16_t* expected;
  } cases[] = {
      {u"Parcels.NAME = 'Parcels.NAME'", u"NAME = 'Parcels.NAME'"},
      {u"parcels.NAME='x' AND  VALUE > 2", u"NAME='x' AND  VALUE > 2"},  // blanks kept
      {u"\"Parcels\".\"NAME\" = 'it''s Parcels.NAME'", u"\"NAME\" = 'it''s Parcels.NAME'"},
      {u"UPPER(Parcels.NAME) LIKE 'A%'", u"UPPER(NAME) LIKE 'A%'"},
      {u"owner.Parcels.VALUE IN (1, 2)", u"VALUE IN (1, 2)"},
      {u"VALUE = 1", u"VALUE = 1"},
      {u"Parcels.VALUE = = 1", u"Parcels.VALUE = = 1"},  // not a clause: as it was
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(EditCursorBase::WithoutQualifiers(c.clause).View()), c.expected) << Utf16ToUtf8(c.clause);
}

// A row as read: its object ID and NAME.
using ReadRow = std::pair<LONG, std::string>;

// A geodatabase file with the table Parcels (OBJECTID, NAME, VALUE) of five rows "a".."e" (VALUE 1..5)
// and its delta table as an edit session lays it out, holding: row 2 changed to "b2" (VALUE 20),
// row 3 deleted, row 6 created ("f", 6), row 7 created and deleted again (created rows live in the
// delta table alone). The file is reopened before the cursors read; the set of edited IDs holds 2
// and 3. Parameter: the file variant (a file made without system tables).
class EditSearchCursorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    factory_ = test_support::NewSqliteFactory();
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    if (FileVariant()) {
      ASSERT_EQ(properties->SetProperty(BString(u"SYSTEM_TABLES"), Variant(u"FALSE")), S_OK);
    }
    ASSERT_EQ(factory_->Create(BString(Utf8ToUtf16(folder_.path()).c_str()), BString(u"edits.geodatabase"),
                               properties.Get(), nullptr),
              S_OK)
        << Utf16ToUtf8(PendingError());
    Fill();
    workspace_ = Open();  // a fresh workspace: nothing of the writes above stays open
    ASSERT_TRUE(workspace_);
    parcels_ = OpenTable(u"Parcels");
    delta_ = OpenTable(parcelsDelta_.c_str());
    ASSERT_TRUE(parcels_ && delta_);
    session_ = Create<IDeltaEditSession>(CLSID_EditSession);
    ASSERT_EQ(session_->BindTable(parcels_.Get()), S_OK);
    ASSERT_EQ(session_->BeginSession(VARIANT_TRUE), S_OK);
    editedIds_.Add(2);
    editedIds_.Add(3);
  }

  void TearDown() override {
    if (session_) {
      EXPECT_EQ(session_->EndSession(VARIANT_FALSE), S_OK);
    }
  }

  static bool FileVariant() { return GetParam(); }

  void Fill() {
    workspace_ = Open();
    auto parcels = CreateTable(
        u"Parcels",
        MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"VALUE", kFieldTypeInteger}}));
    ASSERT_TRUE(parcels);
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
    for (int32_t i = 0; i < 5; ++i) sqlite_test::Insert(parcels.Get(), {Variant(), Variant(names[i]), Variant(i + 1)});
    InterfacePtr<IFieldList> baseFields, deltaFields;
    LONG oidCopyIndex = -1;
    ASSERT_EQ(parcels->Fields(baseFields.Reset()), S_OK);
    ASSERT_EQ(BuildDeltaFields(baseFields.Get(), u"OBJECTID", deltaFields.Reset(), &oidCopyIndex), S_OK);
    auto delta = CreateTable(u"DELTA_Parcels", deltaFields);
    ASSERT_TRUE(delta);
    parcelsDelta_ = sqlite_test::DatasetNameOf(delta.Get());
    const auto deltaRow = [&](int32_t isNew, int32_t isDeleted, int32_t id, const char16_t* name, int32_t value) {
      sqlite_test::Insert(delta.Get(),
                          {Variant(), Variant(isNew), Variant(isDeleted), Variant(id), Variant(name), Variant(value)});
    };
    deltaRow(0, 0, 2, u"b2", 20);
    deltaRow(0, 1, 3, u"c", 3);
    deltaRow(1, 0, 6, u"f", 6);
    deltaRow(1, 1, 7, u"g", 7);
    FillWells();
    workspace_ = nullptr;
  }

  // The feature class Wells with points 1 (1, 1), 2 (5, 5) and 3 (9, 9), and its delta table: well
  // 1 moved to (5.5, 5.5), well 4 created at (6, 6).
  void FillWells() {
    auto wells = CreateTable(u"Wells", sqlite_test::ShapeFields(kGeometryPoint));
    ASSERT_TRUE(wells);
    for (double at : {1.0, 5.0, 9.0})
      sqlite_test::Insert(wells.Get(), {Variant(), Variant(sqlite_test::Point(at, at).Get())});
    InterfacePtr<IFieldList> baseFields, deltaFields;
    LONG oidCopyIndex = -1;
    ASSERT_EQ(wells->Fields(baseFields.Reset()), S_OK);
    ASSERT_EQ(BuildDeltaFields(baseFields.Get(), u"OBJECTID", deltaFields.Reset(), &oidCopyIndex), S_OK);
    auto delta = CreateTable(u"DELTA_Wells", deltaFields);
    ASSERT_TRUE(delta);
    wellsDelta_ = sqlite_test::DatasetNameOf(delta.Get());
    sqlite_test::Insert(delta.Get(), {Variant(), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{1}),
                                      Variant(sqlite_test::Point(5.5, 5.5).Get())});
    sqlite_test::Insert(delta.Get(), {Variant(), Variant(int32_t{1}), Variant(int32_t{0}), Variant(int32_t{4}),
                                      Variant(sqlite_test::Point(6, 6).Get())});
  }

  InterfacePtr<IWorkspace> Open() {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(Path().c_str()), 0, workspace.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return workspace;
  }
  std::u16string Path() const { return Utf8ToUtf16(folder_.path()) + u"/edits.geodatabase"; }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }
  InterfacePtr<IRowTable> OpenTable(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(name), table.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  // The session's search cursor over Parcels (with the delta table unless `withDelta` is false).
  InterfacePtr<IRowCursor> Cursor(LONG mode, IRowFilter* filter = nullptr, VARIANT_BOOL recycling = VARIANT_FALSE,
                                  bool withDelta = true) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(OpenEditSearchCursor(session_.Get(), parcels_.Get(), withDelta ? delta_.Get() : nullptr, filter,
                                   recycling, mode, FileVariant(), withDelta ? &editedIds_ : &noEdits_, nullptr,
                                   cursor.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return cursor;
  }

  // Every row `cursor` hands out, in order; the fetch after the last answers S_FALSE.
  static std::vector<ReadRow> Read(IRowCursor* cursor) {
    std::vector<ReadRow> rows;
    if (!cursor) return rows;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      LONG id = -1;
      EXPECT_EQ(row->OID(&id), S_OK);
      rows.emplace_back(id, Utf16ToUtf8(sqlite_test::ValueOf(row.Get(), 1).bstrVal));
    }
    EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);  // and on every later call
    return rows;
  }

  TempFolder folder_;
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IWorkspace> workspace_;
  InterfacePtr<IRowTable> parcels_;
  InterfacePtr<IRowTable> delta_;
  // The names the workspace gave the delta tables made by Fill (a delta table's name ends with its
  // connection's tag).
  std::u16string parcelsDelta_, wellsDelta_;
  InterfacePtr<IDeltaEditSession> session_;
  FlatIdSet editedIds_;
  FlatIdSet noEdits_;  // a session without a delta table has edited nothing
};

TEST_P(EditSearchCursorTest, TheFourModesShowTheEditedView) {
  const std::vector<ReadRow> all = {{1, "a"}, {4, "d"}, {5, "e"}, {2, "b2"}, {6, "f"}};
  const struct {
    LONG mode;
    std::vector<ReadRow> expected;
  } cases[] = {
      {kEditSearchAll, all},
      {kEditSearchUnedited, {{1, "a"}, {4, "d"}, {5, "e"}}},
      {kEditSearchEdited, {{2, "b2"}, {6, "f"}}},
      {kEditSearchInserted, {{6, "f"}}},
      {0, all},  // any other mode reads as mode 1
  };
  for (const auto& c : cases)
    for (VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE})
      EXPECT_EQ(Read(Cursor(c.mode, nullptr, recycling).Get()), c.expected) << c.mode << " " << recycling;
}

TEST_P(EditSearchCursorTest, AFilterSelectsFromBothPhases) {
  auto filter = Filter(u"VALUE >= 4 AND NAME <> 'e'", u"NAME");
  EXPECT_EQ(Read(Cursor(kEditSearchAll, filter.Get()).Get()), (std::vector<ReadRow>{{4, "d"}, {2, "b2"}, {6, "f"}}));
  BSTR where = nullptr;
  ASSERT_EQ(filter->WhereClause(&where), S_OK);
  EXPECT_EQ(sqlite_test::Take(where), u"VALUE >= 4 AND NAME <> 'e'");
  // The merge cursor reads every field and says so in the caller's filter; the sub-query cursor
  // changes nothing of it.
  BSTR subFields = nullptr;
  ASSERT_EQ(filter->SubFields(&subFields), S_OK);
  EXPECT_EQ(sqlite_test::Take(subFields), FileVariant() ? u"*" : u"NAME");
  // The cursor reports the class's fields whatever the filter's.
  auto cursor = Cursor(kEditSearchEdited, filter.Get());
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"VALUE"), &position), S_OK);
  EXPECT_EQ(position, 2);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(cursor->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(fields->FieldCount(&count), S_OK);
  EXPECT_EQ(count, 3);
}

// A where clause ending in ORDER BY sorts the rows of both phases together, recycling or not; a
// mode that reads one phase sorts it alone.
TEST_P(EditSearchCursorTest, AnOrderByTailSortsBothPhasesTogether) {
  for (const VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    EXPECT_EQ(Read(Cursor(kEditSearchAll, Filter(u"VALUE > 0 ORDER BY Parcels.NAME DESC").Get(), recycling).Get()),
              (std::vector<ReadRow>{{6, "f"}, {5, "e"}, {4, "d"}, {2, "b2"}, {1, "a"}}))
        << recycling;
    EXPECT_EQ(Read(Cursor(kEditSearchAll, Filter(u"VALUE <> 4 ORDER BY VALUE", u"NAME").Get(), recycling).Get()),
              (std::vector<ReadRow>{{1, "a"}, {5, "e"}, {6, "f"}, {2, "b2"}}))
        << recycling;
    EXPECT_EQ(Read(Cursor(kEditSearchEdited, Filter(u"VALUE > 0 ORDER BY NAME DESC").Get(), recycling).Get()),
              (std::vector<ReadRow>{{6, "f"}, {2, "b2"}}))
        << recycling;
  }
}

TEST_P(EditSearchCursorTest, QualifiedNamesReachTheDeltaTable) {
  const std::vector<LONG> stored = sqlite_test::Ids(parcels_.Get(), nullptr);
  auto filter = Filter(u"Parcels.VALUE >= 4 AND Parcels.NAME <> 'Parcels.NAME'", u"Parcels.NAME, VALUE");
  EXPECT_EQ(Read(Cursor(kEditSearchAll, filter.Get()).Get()),
            (std::vector<ReadRow>{{4, "d"}, {5, "e"}, {2, "b2"}, {6, "f"}}));
  // The class reads its own table again afterwards.
  EXPECT_EQ(sqlite_test::Ids(parcels_.Get(), nullptr), stored);
}

TEST_P(EditSearchCursorTest, WithoutADeltaTableTheBaseRowsComeAlone) {
  const std::vector<LONG> stored = sqlite_test::Ids(parcels_.Get(), nullptr);
  for (LONG mode : {kEditSearchAll, kEditSearchUnedited}) {
    std::vector<LONG> ids;
    for (const ReadRow& row : Read(Cursor(mode, nullptr, VARIANT_FALSE, false).Get())) ids.push_back(row.first);
    EXPECT_EQ(ids, stored) << mode;
  }
  for (LONG mode : {kEditSearchEdited, kEditSearchInserted}) {
    auto cursor = Cursor(mode, nullptr, VARIANT_FALSE, false);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE) << mode;
    EXPECT_FALSE(row);
  }
}

TEST_P(EditSearchCursorTest, TheCursorOnlyReads) {
  auto cursor = Cursor(kEditSearchAll);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  Variant id;
  EXPECT_EQ(cursor->InsertRow(nullptr, &id), E_FAIL);
  EXPECT_EQ(cursor->Flush(), S_FALSE);
  EXPECT_EQ(cursor->NextRow(nullptr), E_POINTER);
  // A table is no feature class: no feature cursor.
  InterfacePtr<IFeatureRowCursor> features;
  EXPECT_EQ(cursor->QueryInterface(uuidof<IFeatureRowCursor>(), reinterpret_cast<void**>(features.Reset())),
            E_NOINTERFACE);
  InterfacePtr<IRowCursor> none;
  EXPECT_EQ(OpenEditSearchCursor(session_.Get(), parcels_.Get(), delta_.Get(), nullptr, VARIANT_FALSE, 1, FileVariant(),
                                 &editedIds_, nullptr, nullptr),
            E_POINTER);
  // A class whose workspace cannot be read fails the construction.
  EXPECT_EQ(OpenEditSearchCursor(session_.Get(), nullptr, delta_.Get(), nullptr, VARIANT_FALSE, 1, FileVariant(),
                                 &editedIds_, nullptr, none.Reset()),
            E_FAIL);
  EXPECT_FALSE(none);
}

TEST_P(EditSearchCursorTest, AFeatureClassGivesAFeatureCursorAndASpatialFilterReadsBothPhases) {
  auto wells = OpenTable(u"Wells");
  auto delta = OpenTable(wellsDelta_.c_str());
  FlatIdSet editedWells;
  editedWells.Add(1);
  for (VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(OpenEditSearchCursor(session_.Get(), wells.Get(), delta.Get(),
                                   sqlite_test::Spatial(sqlite_test::Box(4, 4, 7, 7).Get(), 1).Get(), recycling,
                                   kEditSearchAll, FileVariant(), &editedWells, nullptr, cursor.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto features = As<IFeatureRowCursor>(cursor);
    ASSERT_TRUE(features);
    std::vector<LONG> ids;
    std::vector<double> xs;
    InterfacePtr<IFeatureRow> feature;
    HRESULT hr;
    while ((hr = features->NextFeature(feature.Reset())) == S_OK) {
      LONG id = -1;
      EXPECT_EQ(feature->OID(&id), S_OK);
      ids.push_back(id);
      InterfacePtr<IImportedGeometry> shape;
      ASSERT_EQ(feature->ShapeCopy(shape.Reset()), S_OK) << id;
      double x = 0, y = 0;
      EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
      xs.push_back(x);
    }
    EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ids, (std::vector<LONG>{2, 1, 4})) << recycling;
    EXPECT_EQ(xs, (std::vector<double>{5, 5.5, 6})) << recycling;
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, EditSearchCursorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Database"; });

// The database variant alone: the sub-query cursor's delta read through the class.
class EditSubquerySearchTest : public EditSearchCursorTest {};

TEST_P(EditSubquerySearchTest, AFailedDeltaSearchLeavesTheClassReadingItsOwnTable) {
  // A delta table without Parcels' columns: the delta read cannot be compiled.
  auto foreign = OpenTable(wellsDelta_.c_str());
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(OpenEditSearchCursor(session_.Get(), parcels_.Get(), foreign.Get(), nullptr, VARIANT_FALSE,
                                 kEditSearchEdited, false, nullptr, nullptr, cursor.Reset()),
            E_FAIL);
  EXPECT_FALSE(cursor);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(sqlite_test::Ids(parcels_.Get(), nullptr), (std::vector<LONG>{1, 2, 3, 4, 5}));
  InterfacePtr<IUnknown> reference;
  ASSERT_EQ(As<IClassRowIO>(parcels_)->DerivedClassReference(reference.Reset()), S_OK);
  EXPECT_FALSE(InterfacePtr<IQueryDefinition>::ConstructQuery(reference));
}

TEST_P(EditSubquerySearchTest, QualifiedSubFieldsNameTheDeltaTable) {
  auto rules = As<ISqlNameRules>(workspace_);
  const struct {
    const char16_t* subFields;
    const char16_t* expected;
  } cases[] = {
      {u"Parcels.NAME, VALUE", u"DELTA_Parcels.NAME,VALUE"},
      {u" VALUE ,  Parcels.OBJECTID", u"VALUE,DELTA_Parcels.OBJECTID"},
      {u"NAME", u"NAME"},
  };
  for (const auto& c : cases) {
    String out;
    EXPECT_EQ(EditSubquerySearchCursor::DeltaSubFields(rules.Get(), c.subFields, u"DELTA_Parcels", &out), S_OK);
    EXPECT_EQ(std::u16string(out.View()), c.expected) << Utf16ToUtf8(c.subFields);
  }
}

INSTANTIATE_TEST_SUITE_P(DatabaseVariant, EditSubquerySearchTest, ::testing::Values(false));

// The file variant alone: the merge cursor's own row objects.
class EditMergeSearchTest : public EditSearchCursorTest {};

TEST_P(EditMergeSearchTest, RecyclingHandsOutOneRowForEveryDeltaRow) {
  auto cursor = Cursor(kEditSearchEdited, nullptr, VARIANT_TRUE);
  InterfacePtr<IStoredRow> first, second;
  ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
  EXPECT_EQ(sqlite_test::ValueOf(first.Get(), 1), Variant(u"b2"));
  ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(sqlite_test::ValueOf(second.Get(), 1), Variant(u"f"));
  // Without recycling each delta row is a row object of its own.
  auto fresh = Cursor(kEditSearchEdited);
  ASSERT_EQ(fresh->NextRow(first.Reset()), S_OK);
  ASSERT_EQ(fresh->NextRow(second.Reset()), S_OK);
  EXPECT_NE(first.Get(), second.Get());
}

TEST_P(EditMergeSearchTest, LiveRowsStandForTheirDeltaRowsAndStaleOnesLeaveTheCache) {
  auto cache = As<IClassObjectCache>(parcels_);
  InterfacePtr<IStoredRow> live2, live3;
  ASSERT_EQ(parcels_->GetRow(2, live2.Reset()), S_OK);
  ASSERT_EQ(parcels_->GetRow(3, live3.Reset()), S_OK);
  ASSERT_EQ(cache->AddCachedRow(2, live2.Get()), S_OK);
  ASSERT_EQ(cache->AddCachedRow(3, live3.Get()), S_OK);
  // The live object of row 2 is handed out as it is (its stored values, not refreshed).
  auto edited = Cursor(kEditSearchEdited);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(edited->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(row.Get(), live2.Get());
  EXPECT_EQ(Read(edited.Get()), (std::vector<ReadRow>{{6, "f"}}));
  // Rows 2 and 3, edited in the session, are met among the base rows of a full search: the class
  // no longer keeps their stale objects, and row 2 comes in its edited state.
  EXPECT_EQ(Read(Cursor(kEditSearchAll).Get()),
            (std::vector<ReadRow>{{1, "a"}, {4, "d"}, {5, "e"}, {2, "b2"}, {6, "f"}}));
  InterfacePtr<IUnknown> found;
  EXPECT_EQ(cache->FindCachedRow(3, found.Reset()), S_FALSE);
  EXPECT_EQ(cache->FindCachedRow(2, found.Reset()), S_FALSE);
}

TEST_P(EditMergeSearchTest, ARowThatCannotTakeTheDeltaValuesIsNotHandedOut) {
  DeltaRowBuilder builder;
  ASSERT_EQ(builder.Init(parcels_.Get(), delta_.Get()), S_OK);
  EXPECT_EQ(builder.DeltaOidIndex(), 3);
  InterfacePtr<IRowCursor> deltaRows;
  ASSERT_EQ(delta_->Search(nullptr, VARIANT_FALSE, deltaRows.Reset()), S_OK);
  ASSERT_EQ(builder.Prepare(deltaRows.Get(), true), S_OK);
  InterfacePtr<IStoredRow> deltaRow, row;
  ASSERT_EQ(deltaRows->NextRow(deltaRow.Reset()), S_OK);
  ASSERT_EQ(builder.RowFor(deltaRow.Get(), false, row.Reset()), S_OK);
  EXPECT_EQ(sqlite_test::ValueOf(row.Get(), 1), Variant(u"b2"));
  // A row of the base class lends three cells where a delta row lends six: no copy, no row.
  InterfacePtr<IStoredRow> baseRow;
  ASSERT_EQ(parcels_->GetRow(1, baseRow.Reset()), S_OK);
  for (bool recycling : {false, true}) {
    EXPECT_EQ(builder.RowFor(baseRow.Get(), recycling, row.Reset()), E_FAIL) << recycling;
    EXPECT_FALSE(row);
  }
}

INSTANTIATE_TEST_SUITE_P(FileVariant, EditMergeSearchTest, ::testing::Values(true));

}  // namespace
}  // namespace edit_search_cursor_test
