// Selection over tables of the SQLite provider: the stored form in "Selections" and
// "SelectedObjects" (created on first use, kept or deleted at release, reopened after the workspace
// was), the choice of the store, the set algebra as SQL against a std::multiset model, and staying
// current when rows are deleted or an undo is announced.
#include <fstream>
#include <map>
#include <random>

#include "schema/selection.h"
#include "selection_test_support.h"

namespace selection_test {
namespace {

// A geodatabase workspace seen through a wrapper that records the statements it runs and can pretend
// to be a workspace that keeps no system tables, has another category, or forbids the selection
// tables through its property (1, 2). Everything else goes to the provider's workspace.
class ScriptedWorkspace final
    : public ComObject<IWorkspace, IDataset, IWorkspaceTableAccess, IWorkspaceProperties, IWorkspaceTransactions> {
 public:
  explicit ScriptedWorkspace(IWorkspace* inner) : ComObjectOn(nullptr), inner_(inner) {}

  static InterfacePtr<IWorkspace> Over(const InterfacePtr<IWorkspace>& inner, ScriptedWorkspace** object) {
    *object = new ScriptedWorkspace(inner.Get());
    InterfacePtr<IWorkspace> result;
    result.Attach(*object);
    return result;
  }

  std::vector<std::u16string> statements;
  VARIANT_BOOL skipsSystemTables = VARIANT_FALSE;
  const char16_t* category = u"Local Geodatabase";
  bool forbidsSelections = false;
  const char16_t* membersTable = nullptr;

  // IWorkspace.
  HRESULT ConnectionProperties(IPropertyCollection** p) override { return inner_->ConnectionProperties(p); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** f) override { return inner_->WorkspaceFactory(f); }
  HRESULT DatasetsOfType(LONG t, IEnumDataset** d) override { return inner_->DatasetsOfType(t, d); }
  HRESULT WorkspaceType(LONG* t) override { return inner_->WorkspaceType(t); }
  HRESULT PathName(BSTR* p) override { return inner_->PathName(p); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* r) override { return inner_->RequiresDatasetOwnership(r); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override {
    *skips = skipsSystemTables;
    return S_OK;
  }
  HRESULT Reserved8() override { return inner_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override {
    statements.emplace_back(statement, SysStringLen(statement));
    return inner_->ExecuteSQL(statement);
  }

  // IDataset: the category as scripted.
  HRESULT Name(BSTR* name) override { return Dataset()->Name(name); }
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return Dataset()->BrowseName(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Type(LONG* type) override { return Dataset()->Type(type); }
  HRESULT Category(BSTR* text) override {
    *text = SysAllocString(category);
    return S_OK;
  }
  HRESULT Subsets(IEnumDataset** subsets) override { return ReturnNotImplemented(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = static_cast<IWorkspace*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT PropertySet(IPropertyCollection** p) override { return ReturnNotImplemented(p); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR n, IWorkspace* w, IDataset** c) override { return ReturnNotImplemented(n, w, c); }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Rename(BSTR name) override { return ReturnNotImplemented(name); }

  // IWorkspaceTableAccess: the provider's tables, "SelectedObjects" under the name membersTable when
  // one is set.
  HRESULT OpenTable(BSTR name, IRowTable** table) override { return Access()->OpenTable(Renamed(name), table); }
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* i, IUID* e, BSTR k, IRowTable** table) override {
    return Access()->CreateTable(Renamed(name), fields, i, e, k, table);
  }
  HRESULT OpenFeatureClass(BSTR n, IGeometryClass** c) override { return ReturnNotImplemented(n, c); }
  HRESULT OpenClassByName(BSTR n, IObjectClassSchema** c) override { return ReturnNotImplemented(n, c); }
  HRESULT OpenFeatureDataset(BSTR n, IFeatureDataset** d) override { return ReturnNotImplemented(n, d); }
  HRESULT CreateFeatureClass(BSTR n, IFieldList* f, IUID* i, IUID* e, LONG t, BSTR s, BSTR k,
                             IGeometryClass** c) override {
    return ReturnNotImplemented(n, f, i, e, t, s, k, c);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** q) override { return Access()->CreateQueryDefinition(q); }
  HRESULT OpenQueryDefinition(BSTR n, IQueryDefinition* q, IUnknown** c) override {
    return ReturnNotImplemented(n, q, c);
  }
  HRESULT OpenRelationshipClass(BSTR n, IUnknown** r) override { return ReturnNotImplemented(n, r); }
  HRESULT CreateRelationshipClass(BSTR n, IUnknown* o, IUnknown* d, IPropertyCollection* s, IUnknown** r) override {
    return ReturnNotImplemented(n, o, d, s, r);
  }

  // IWorkspaceProperties: (1, 2) as scripted, the others the provider's.
  HRESULT Property(LONG group, LONG code, IWorkspaceProperty** property) override {
    HRESULT hr = InterfacePtr<IWorkspaceProperties>::ConstructQuery(inner_)->Property(group, code, property);
    if (SUCCEEDED(hr) && group == 1 && code == 2 && forbidsSelections) {
      (*property)->SetIsSupported(VARIANT_TRUE);
      hr = (*property)->PutValue(Variant(int32_t(1)));  // any true value, not only VT_BOOL
    }
    return hr;
  }

  // IWorkspaceTransactions: the provider's.
  HRESULT IsInTransaction(VARIANT_BOOL* open) override { return Transactions()->IsInTransaction(open); }
  HRESULT StartTransaction() override { return Transactions()->StartTransaction(); }
  HRESULT CommitTransaction() override { return Transactions()->CommitTransaction(); }
  HRESULT AbortTransaction() override { return Transactions()->AbortTransaction(); }

 private:
  BString Renamed(BSTR name) const {
    const bool members = membersTable && std::u16string(name, SysStringLen(name)) == u"SelectedObjects";
    return BString(members ? membersTable : name);
  }
  InterfacePtr<IDataset> Dataset() { return InterfacePtr<IDataset>::ConstructQuery(inner_); }
  InterfacePtr<IWorkspaceTableAccess> Access() { return InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(inner_); }
  InterfacePtr<IWorkspaceTransactions> Transactions() {
    return InterfacePtr<IWorkspaceTransactions>::ConstructQuery(inner_);
  }

  InterfacePtr<IWorkspace> inner_;
};

// The members of a stored selection with multiplicity, as the combinations on the stored rows
// treat them: a union adds the other's rows whose IDs this one lacks, an intersection and a
// difference keep this one's rows by the other's IDs, a symmetric difference holds each ID once.
std::multiset<LONG> CombinedStored(const std::multiset<LONG>& a, const std::multiset<LONG>& b, LONG operation) {
  std::multiset<LONG> result;
  if (operation == kCombineSymmetricDifference) {
    for (LONG id : std::set<LONG>(a.begin(), a.end()))
      if (!b.count(id)) result.insert(id);
    for (LONG id : std::set<LONG>(b.begin(), b.end()))
      if (!a.count(id)) result.insert(id);
    return result;
  }
  for (LONG id : a)
    if (operation == kCombineUnion || (operation == kCombineIntersection) == (b.count(id) > 0)) result.insert(id);
  if (operation == kCombineUnion)
    for (LONG id : b)
      if (!a.count(id)) result.insert(id);
  return result;
}

class SelectionTest : public SelectionFixture {
 protected:
  SelectionTest() : SelectionFixture(CLSID_Selection) {}

  static LONG KeyOf(IObjectIdSelection* selection) {
    LONG key = -1;
    EXPECT_EQ(As<ISelectionSetControl>(selection)->SelectionId(&key), S_OK);
    return key;
  }

  // The rows of "Selections" (selection ID -> target name) and the number of "SelectedObjects" rows
  // of one selection, read from the file.
  std::map<LONG, std::u16string> SelectionsRows() {
    std::map<LONG, std::u16string> rows;
    InterfacePtr<IRowTable> table;
    if (FAILED(Access()->OpenTable(BString(u"Selections"), table.Reset()))) return rows;
    const std::vector<LONG> ids = Ids(table.Get(), nullptr);
    const std::vector<Variant> names = Column(table.Get(), nullptr, 1);
    for (size_t i = 0; i < ids.size(); ++i) rows[ids[i]] = std::u16string(names[i].bstrVal, SysStringLen(names[i].bstrVal));
    return rows;
  }
  LONG StoredRowCount(LONG key) {
    InterfacePtr<IRowTable> table;
    LONG count = -1;
    if (FAILED(Access()->OpenTable(BString(u"SelectedObjects"), table.Reset()))) return -1;
    EXPECT_EQ(table->RowCount(Filter((u"SelectionID = " + Wide(std::to_string(key))).c_str()).Get(), &count), S_OK);
    return count;
  }

};

TEST_F(SelectionTest, StoreTablesAreMadeOnFirstUseWithTheirLayout) {
  InsertCodes(table_.Get(), 1, 10);
  InterfacePtr<IRowTable> absent;
  EXPECT_TRUE(FAILED(Access()->OpenTable(BString(u"Selections"), absent.Reset())));
  auto selection = Make(u"CODE > 4", kSelectionTypeIds);
  EXPECT_FALSE(HoldsRows(selection.Get()));

  struct FieldCase {
    const char16_t* table;
    const char16_t* name;
    LONG type;
    bool nullable;
  };
  for (const FieldCase& c : {FieldCase{u"Selections", u"SelectionID", kFieldTypeOID, false},
                             FieldCase{u"Selections", u"TargetName", kFieldTypeString, true},
                             FieldCase{u"SelectedObjects", u"SelectionID", kFieldTypeInteger, false},
                             FieldCase{u"SelectedObjects", u"ObjectID", kFieldTypeInteger, false}}) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.table) + u"." + c.name));
    auto table = OpenTable(c.table);
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    LONG position = -1, type = -1;
    VARIANT_BOOL nullable = VARIANT_TRUE;
    ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(fields->FindField(BString(c.name), &position), S_OK);
    ASSERT_GE(position, 0);
    ASSERT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    EXPECT_EQ(field->Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(field->IsNullable(&nullable), S_OK);
    EXPECT_EQ(nullable == VARIANT_TRUE, c.nullable);
  }
  const LONG key = KeyOf(selection.Get());
  EXPECT_EQ(SelectionsRows(), (std::map<LONG, std::u16string>{{key, u"Parcels"}}));
  EXPECT_EQ(MemberSet(selection.Get()), Range(5, 10));
  EXPECT_EQ(StoredRowCount(key), 6);
}

TEST_F(SelectionTest, KindsAndOptionsChooseFormAndMembers) {
  InsertCodes(table_.Get(), 1, 101);
  struct Case {
    std::u16string where;
    LONG kind, option;
    bool rows;
    std::set<LONG> members;
  };
  const Case cases[] = {
      {u"CODE <= 100", kSelectionTypeRowsOrIds, kSelectionOptionAll, true, Range(1, 100)},
      {u"CODE <= 101", kSelectionTypeRowsOrIds, kSelectionOptionAll, false, Range(1, 101)},  // over the limit: stored
      {u"CODE <= 101", kSelectionTypeRows, kSelectionOptionAll, true, {}},
      {u"CODE > 50", kSelectionTypeRows, kSelectionOptionOnlyOne, true, {51}},
      {u"CODE > 50", kSelectionTypeIds, kSelectionOptionOnlyOne, false, {51}},
      {u"CODE > 50", kSelectionTypeIds, kSelectionOptionEmpty, false, {}},
      {u"CODE > 90", kSelectionTypeIds, kSelectionOptionAll, false, Range(91, 101)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " option " << c.option << " " << Utf16ToUtf8(c.where));
    const size_t storedBefore = SelectionsRows().size();
    auto selection = Make(c.where, c.kind, c.option);
    EXPECT_EQ(HoldsRows(selection.Get()), c.rows);
    EXPECT_EQ(CountOf(selection.Get()), LONG(c.members.size()));
    EXPECT_EQ(MemberSet(selection.Get()), c.members);
    EXPECT_EQ(SelectionsRows().size(), storedBefore + (c.rows ? 0 : 1));
  }
  auto control = Create<ISelectionSetControl>(CLSID_Selection);
  EXPECT_EQ(control->InitFromFilter(table_.Get(), nullptr, 0, kSelectionOptionAll, nullptr), E_INVALIDARG);
}

// Random additions, removals and combinations of stored selections against a multiset model from a
// fixed seed. The stored form keeps an ID added twice twice, and the combinations treat such IDs as
// the model says (the symmetric difference counting each selection once).
TEST_F(SelectionTest, StoredSetAlgebraFollowsMultisetModel) {
  InsertCodes(table_.Get(), 1, 150);
  std::mt19937 random(7350);
  auto randomSelection = [&](std::multiset<LONG>* model) {
    const LONG low = LONG(random() % 150), high = low + LONG(random() % 80);
    const std::set<LONG> ids = Range(std::max<LONG>(low, 1), std::min<LONG>(high, 150));
    *model = std::multiset<LONG>(ids.begin(), ids.end());
    return Make(CodesBetween(low, high), kSelectionTypeIds);
  };
  std::multiset<LONG> model;
  auto selection = randomSelection(&model);
  for (int step = 0; step < 120; ++step) {
    std::vector<LONG> ids(random() % 5);
    for (LONG& id : ids) id = LONG(std::uniform_int_distribution<int>(-3, 300)(random));
    switch (random() % 3) {
      case 0:
        ASSERT_EQ(selection->AddList(LONG(ids.size()), ids.data()), S_OK);
        model.insert(ids.begin(), ids.end());
        break;
      case 1:
        ASSERT_EQ(selection->RemoveList(LONG(ids.size()), ids.data()), S_OK);
        for (LONG id : ids) model.erase(id);
        break;
      default: {
        std::multiset<LONG> otherModel;
        auto other = randomSelection(&otherModel);
        if (random() % 3 == 0) {  // the other holds some IDs twice, too
          ASSERT_EQ(other->AddList(LONG(ids.size()), ids.data()), S_OK);
          otherModel.insert(ids.begin(), ids.end());
        }
        const LONG operation = LONG(1 + random() % 4);
        InterfacePtr<IObjectIdSelection> result;
        ASSERT_EQ(selection->Combine(other.Get(), operation, result.Reset()), S_OK);
        selection = result;
        model = CombinedStored(model, otherModel, operation);
      }
    }
    ASSERT_EQ(CountOf(selection.Get()), LONG(model.size())) << "step " << step;
    ASSERT_EQ(MembersOf(selection.Get()), model) << "step " << step;
  }
}

TEST_F(SelectionTest, CombiningWithDuplicatesAndWithItself) {
  InsertCodes(table_.Get(), 1, 10);
  auto a = Make(u"CODE <= 2", kSelectionTypeIds);  // {1, 2}
  auto b = Make(u"CODE BETWEEN 2 AND 3", kSelectionTypeIds);  // {2, 3}
  ASSERT_EQ(a->Add(1), S_OK);  // 1 is stored twice under a
  EXPECT_EQ(CountOf(a.Get()), 3);
  InterfacePtr<IObjectIdSelection> result;
  ASSERT_EQ(a->Combine(b.Get(), kCombineSymmetricDifference, result.Reset()), S_OK);
  EXPECT_EQ(MembersOf(result.Get()), (std::multiset<LONG>{1, 3}));  // 1 belongs to a only
  ASSERT_EQ(a->Combine(b.Get(), kCombineUnion, result.Reset()), S_OK);
  EXPECT_EQ(MembersOf(result.Get()), (std::multiset<LONG>{1, 1, 2, 3}));  // 2, held by both, once
  const std::pair<LONG, std::multiset<LONG>> withItself[] = {{kCombineUnion, {1, 1, 2}},
                                                             {kCombineIntersection, {1, 1, 2}},
                                                             {kCombineDifference, {}},
                                                             {kCombineSymmetricDifference, {}}};
  for (const auto& [operation, expected] : withItself) {
    ASSERT_EQ(a->Combine(a.Get(), operation, result.Reset()), S_OK);
    EXPECT_EQ(MembersOf(result.Get()), expected) << "operation " << operation;
  }
}

TEST_F(SelectionTest, CombineKeepsRowsBelowTheLimitTogether) {
  InsertCodes(table_.Get(), 1, 120);
  auto a = Make(CodesBetween(1, 60), kSelectionTypeRows);
  auto b = Make(CodesBetween(41, 79), kSelectionTypeRows);
  InterfacePtr<IObjectIdSelection> result;
  ASSERT_EQ(a->Combine(b.Get(), kCombineSymmetricDifference, result.Reset()), S_OK);
  EXPECT_TRUE(HoldsRows(result.Get()));
  EXPECT_EQ(MemberSet(result.Get()), Combined(Range(1, 60), Range(41, 79), kCombineSymmetricDifference));
  auto c = Make(CodesBetween(41, 80), kSelectionTypeRows);
  const size_t storedBefore = SelectionsRows().size();
  ASSERT_EQ(a->Combine(c.Get(), kCombineIntersection, result.Reset()), S_OK);
  EXPECT_FALSE(HoldsRows(result.Get()) || HoldsRows(a.Get()) || HoldsRows(c.Get()));
  EXPECT_EQ(MemberSet(result.Get()), Range(41, 60));
  EXPECT_EQ(SelectionsRows().size(), storedBefore + 3);  // both operands and the result
}

TEST_F(SelectionTest, CombineRefusesWhatItCannotCombine) {
  InsertCodes(table_.Get(), 1, 10);
  auto a = Make(u"CODE < 5", kSelectionTypeIds);
  auto b = Make(u"CODE > 3", kSelectionTypeIds);
  const auto before = SelectionsRows();
  InterfacePtr<IObjectIdSelection> result;
  EXPECT_EQ(a->Combine(b.Get(), 5, result.Reset()), E_FAIL);
  EXPECT_FALSE(result);
  EXPECT_EQ(SelectionsRows(), before);  // no new selection was stored
  EXPECT_EQ(MemberSet(a.Get()), Range(1, 4));

  auto file = Create<ISelectionSetControl>(CLSID_FileSelection);
  ASSERT_EQ(file->InitFromFilter(table_.Get(), nullptr, kSelectionTypeIds, kSelectionOptionAll, nullptr), S_OK);
  EXPECT_EQ(a->Combine(As<IObjectIdSelection>(file).Get(), kCombineUnion, result.Reset()), E_INVALIDARG);

  // Two stores: a selection of a table in another geodatabase file.
  ASSERT_EQ(factory_->Create(BString(Wide(folder_.path()).c_str()), BString(u"other.geodatabase"), nullptr, nullptr), S_OK);
  auto otherWorkspace = Open(Wide(folder_.path()) + u"/other.geodatabase");
  InterfacePtr<IRowTable> otherTable;
  ASSERT_EQ(As<IWorkspaceTableAccess>(otherWorkspace)
                ->CreateTable(BString(u"Parcels"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}, {u"NAME", kFieldTypeString, 20}}).Get(),
                              nullptr, nullptr, nullptr, otherTable.Reset()),
            S_OK);
  InsertCodes(otherTable.Get(), 1, 5);
  auto elsewhere = Make(otherTable.Get(), nullptr, kSelectionTypeIds);
  EXPECT_EQ(a->Combine(elsewhere.Get(), kCombineUnion, result.Reset()), E_FAIL);
  EXPECT_EQ(SelectionsRows(), before);
}

// The statements on "SelectedObjects" name the table the store opened under that name (here one
// called "Saved Members") and its columns, delimited; RemoveList sends at most 1000 IDs per DELETE,
// from the last ID to the first; a released selection's rows go in one DELETE.
TEST_F(SelectionTest, StatementsAreQuotedAndDeletesBatched) {
  InsertCodes(table_.Get(), 1, 3);
  ScriptedWorkspace* scripted = nullptr;
  auto store = ScriptedWorkspace::Over(workspace_, &scripted);
  scripted->membersTable = u"Saved Members";
  EventWorkspace* events = nullptr;
  auto eventWorkspace = EventWorkspace::Make(&events);
  EventedTable* evented = nullptr;
  auto table = EventedTable::Over(table_, &evented, eventWorkspace.Get());  // its workspace keeps no tables
  auto selection = Make(table.Get(), u"CODE < 0", kSelectionTypeIds, kSelectionOptionAll, store.Get());
  const LONG key = KeyOf(selection.Get());
  std::vector<LONG> ids(2500);
  for (LONG i = 0; i < 2500; ++i) ids[size_t(i)] = i + 1;
  ASSERT_EQ(selection->AddList(2500, ids.data()), S_OK);
  EXPECT_EQ(CountOf(selection.Get()), 2500);
  ASSERT_EQ(selection->RemoveList(2500, ids.data()), S_OK);
  EXPECT_EQ(CountOf(selection.Get()), 0);
  ASSERT_EQ(scripted->statements.size(), 3u);
  const std::u16string head = u"DELETE FROM \"Saved Members\" WHERE \"SelectionID\" = " + Wide(std::to_string(key)) +
                              u" AND \"ObjectID\" IN (";
  for (size_t i = 0; i < 3; ++i) {
    const std::u16string& statement = scripted->statements[i];
    ASSERT_EQ(statement.substr(0, head.size()), head);
    const LONG first = 2500 - LONG(i) * 1000, last = std::max<LONG>(first - 999, 1);
    const std::u16string opening = Wide(std::to_string(first)) + u",", closing = u"," + Wide(std::to_string(last)) + u")";
    EXPECT_EQ(std::count(statement.begin(), statement.end(), u','), first - last);
    EXPECT_EQ(statement.substr(head.size(), opening.size()), opening);
    EXPECT_EQ(statement.substr(statement.size() - closing.size()), closing);
  }

  scripted->statements.clear();
  auto other = Make(table.Get(), u"CODE < 0", kSelectionTypeIds, kSelectionOptionAll, store.Get());
  InterfacePtr<IObjectIdSelection> result;
  const LONG some[] = {1, 2, 3};
  ASSERT_EQ(selection->AddList(3, some), S_OK);
  ASSERT_EQ(other->AddList(2, some + 1), S_OK);
  ASSERT_EQ(selection->Combine(other.Get(), kCombineSymmetricDifference, result.Reset()), S_OK);
  EXPECT_EQ(MembersOf(result.Get()), (std::multiset<LONG>{1}));
  ASSERT_EQ(scripted->statements.size(), 2u);
  for (const std::u16string& statement : scripted->statements) {
    EXPECT_NE(statement.find(u"\"Saved Members\""), std::u16string::npos);
    EXPECT_EQ(statement.find(u"SelectedObjects"), std::u16string::npos);
  }
  EXPECT_NE(scripted->statements[1].find(u"HAVING Count(DISTINCT \"SelectionID\") > 1"), std::u16string::npos);

  scripted->statements.clear();
  const LONG otherKey = KeyOf(other.Get());
  other = nullptr;
  EXPECT_EQ(scripted->statements, std::vector<std::u16string>{u"DELETE FROM \"Saved Members\" WHERE \"SelectionID\" = " +
                                                                 Wide(std::to_string(otherKey))});
}

// The writes of one operation are one transaction of the file: the "Selections" row and the IDs of
// an AddList past the row limit, a RemoveList of two DELETE statements, the deletion at release.
// Inside a caller's transaction they join it and never end it, so that the caller's abort takes
// them back. The file's change counter (header offset 24) counts the committed transactions.
TEST_F(SelectionTest, WritesOfOneOperationAreOneTransaction) {
  InsertCodes(table_.Get(), 1, 1200);
  Make(u"CODE < 0", kSelectionTypeIds);  // the store's tables are made before the counting starts
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto commits = [&] {
    unsigned char counter[4] = {};
    std::ifstream file(Utf16ToUtf8(path_), std::ios::binary);
    file.seekg(24);
    file.read(reinterpret_cast<char*>(counter), 4);
    return uint32_t(counter[0]) << 24 | uint32_t(counter[1]) << 16 | uint32_t(counter[2]) << 8 | counter[3];
  };
  std::vector<LONG> ids(1200);
  for (LONG i = 0; i < 1200; ++i) ids[size_t(i)] = i + 1;
  for (const bool callers : {false, true}) {
    SCOPED_TRACE(callers ? "in the caller's transaction" : "alone");
    const auto storedBefore = SelectionsRows();
    if (callers) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    auto selection = Make(table_.Get(), nullptr, kSelectionTypeRowsOrIds, kSelectionOptionEmpty);
    uint32_t committed = commits();
    // One commit for the step just run, none in the caller's transaction, which stays open.
    auto expectOneCommit = [&](const char* step) {
      SCOPED_TRACE(step);
      EXPECT_EQ(commits() - committed, callers ? 0u : 1u);
      VARIANT_BOOL open = VARIANT_FALSE;
      EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
      EXPECT_EQ(open == VARIANT_TRUE, callers);
      committed = commits();
    };
    ASSERT_EQ(selection->AddList(1200, ids.data()), S_OK);
    expectOneCommit("AddList past the limit");
    EXPECT_FALSE(HoldsRows(selection.Get()));
    ASSERT_EQ(selection->RemoveList(1100, ids.data()), S_OK);
    expectOneCommit("RemoveList in two statements");
    EXPECT_EQ(MemberSet(selection.Get()), Range(1101, 1200));
    selection = nullptr;
    expectOneCommit("release");
    if (callers) {
      ASSERT_EQ(transactions->AbortTransaction(), S_OK);
    }
    EXPECT_EQ(SelectionsRows(), storedBefore);
  }
}

TEST_F(SelectionTest, StoreIsTheTableWorkspaceOrTheContainer) {
  InsertCodes(table_.Get(), 1, 5);
  ScriptedWorkspace* scripted = nullptr;
  auto wrapped = ScriptedWorkspace::Over(workspace_, &scripted);
  EventedTable* evented = nullptr;
  auto table = EventedTable::Over(table_, &evented, wrapped.Get());
  auto storedIn = [&](IWorkspace* container) {
    auto selection = Make(table.Get(), u"CODE > 3", kSelectionTypeIds, kSelectionOptionAll, container);
    InterfacePtr<IWorkspace> store;
    EXPECT_EQ(As<ISelectionSetControl>(selection)->StoreWorkspace(store.Reset()), S_OK);
    EXPECT_EQ(MemberSet(selection.Get()), (std::set<LONG>{4, 5}));
    return store;
  };
  EXPECT_TRUE(storedIn(nullptr).EqualIdentity(wrapped));  // the table's own workspace
  // A workspace without system tables, of the category that keeps no selections, or forbidding them
  // through its property: the container receives the tables, and without one the selection fails.
  for (int reason = 0; reason < 3; ++reason) {
    SCOPED_TRACE(reason);
    scripted->skipsSystemTables = reason == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    scripted->category = reason == 1 ? u"ZNE Database" : u"Local Geodatabase";
    scripted->forbidsSelections = reason == 2;
    EXPECT_TRUE(storedIn(workspace_.Get()).EqualIdentity(workspace_));
    Make(table.Get(), u"CODE > 3", kSelectionTypeIds, kSelectionOptionAll, nullptr, E_FAIL);
  }
  // A query table's selection never goes into its own workspace.
  scripted->skipsSystemTables = VARIANT_FALSE;
  scripted->category = u"Local Geodatabase";
  scripted->forbidsSelections = false;
  evented->MarkAsQueryTable();
  Make(table.Get(), u"CODE > 3", kSelectionTypeIds, kSelectionOptionAll, nullptr, E_FAIL);
  EXPECT_TRUE(storedIn(workspace_.Get()).EqualIdentity(workspace_));
}

TEST_F(SelectionTest, TemporarySelectionsLeaveWithTheirObjectPermanentOnesSurviveReopen) {
  InsertCodes(table_.Get(), 1, 10);
  auto temporary = Make(u"CODE > 5", kSelectionTypeIds);
  const LONG gone = KeyOf(temporary.Get());
  auto permanent = Make(u"CODE <= 3", kSelectionTypeRowsOrIds);
  EXPECT_EQ(permanent->ReservedQuery(nullptr), E_POINTER);
  InterfacePtr<IUnknown> query;
  EXPECT_EQ(permanent->ReservedQuery(query.Reset()), E_FAIL);
  ASSERT_EQ(permanent->MakePermanent(), S_OK);  // stores the held rows first
  EXPECT_EQ(permanent->ReservedQuery(query.Reset()), E_NOTIMPL);
  const LONG kept = KeyOf(permanent.Get());
  EXPECT_EQ(StoredRowCount(gone), 5);
  // Made again, a temporary selection deletes what it stored before.
  ASSERT_EQ(As<ISelectionSetControl>(temporary)->InitFromFilter(table_.Get(), nullptr, kSelectionTypeIds,
                                                                kSelectionOptionAll, nullptr),
            S_OK);
  EXPECT_EQ(StoredRowCount(gone), 0);
  EXPECT_EQ(SelectionsRows().count(gone), 0u);
  temporary = nullptr;
  permanent = nullptr;
  EXPECT_EQ(SelectionsRows(), (std::map<LONG, std::u16string>{{kept, u"Parcels"}}));

  table_ = nullptr;
  Reopen();
  auto reopened = Create<ISelectionSetControl>(CLSID_Selection);
  ASSERT_EQ(reopened->OpenStored(workspace_.Get(), kept), S_OK);
  auto selection = As<IObjectIdSelection>(reopened);
  EXPECT_EQ(CountOf(selection.Get()), 3);
  EXPECT_EQ(MemberSet(selection.Get()), Range(1, 3));
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(selection->Table(table.Reset()), S_OK);
  BString name;
  ASSERT_EQ(As<IDataset>(table)->Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name, name.Length()), u"Parcels");
  // The reopened selection can change its stored rows, and its release leaves them.
  const LONG some[] = {2};
  ASSERT_EQ(selection->RemoveList(1, some), S_OK);
  EXPECT_EQ(CountOf(selection.Get()), 2);
  selection = nullptr;
  reopened = nullptr;
  EXPECT_EQ(StoredRowCount(kept), 2);
  EXPECT_EQ(Create<ISelectionSetControl>(CLSID_Selection)->OpenStored(workspace_.Get(), kept + 100), E_FAIL);
}

TEST_F(SelectionTest, DeletedObjectsAndUndoLeaveTheStoredForm) {
  InsertCodes(table_.Get(), 1, 10);
  EventWorkspace* events = nullptr;
  auto eventWorkspace = EventWorkspace::Make(&events);
  EventedTable* evented = nullptr;
  auto table = EventedTable::Over(table_, &evented, eventWorkspace.Get());
  auto stored = Make(table.Get(), u"CODE <= 6", kSelectionTypeIds, kSelectionOptionAll, workspace_.Get());
  auto rows = Make(table.Get(), u"CODE <= 6", kSelectionTypeRows, kSelectionOptionAll, workspace_.Get());
  evented->DeleteObject(2);
  EXPECT_EQ(CountOf(stored.Get()), 5);
  EXPECT_EQ(CountOf(rows.Get()), 5);
  EXPECT_EQ(MemberSet(stored.Get()), (std::set<LONG>{1, 3, 4, 5, 6}));
  EXPECT_EQ(MemberSet(rows.Get()), (std::set<LONG>{1, 3, 4, 5, 6}));

  evented->SetUndone(true, {3, 4, 77});
  ASSERT_EQ(Execute(u"DELETE FROM Parcels WHERE OBJECTID = 5"), S_OK);
  ASSERT_EQ(events->FireChange6(), S_OK);
  EXPECT_EQ(MemberSet(stored.Get()), (std::set<LONG>{1, 5, 6}));
  EXPECT_EQ(MemberSet(rows.Get()), (std::set<LONG>{1, 3, 4, 6}));  // read again: 5 is gone
  // A selection made again keeps one connection.
  ASSERT_EQ(As<ISelectionSetControl>(rows)->InitFromFilter(table.Get(), nullptr, kSelectionTypeIds,
                                                            kSelectionOptionAll, workspace_.Get()),
            S_OK);
  EXPECT_EQ(evented->SinkCount(), 2);
  stored = nullptr;
  rows = nullptr;
  EXPECT_EQ(evented->SinkCount(), 0);
}

// A stored selection of a table in the store is searched with one sub-query; a query table's by
// batches of IDs. Names that need delimiting (a table and an object-ID field with blanks) work in
// the statements either way.
TEST_F(SelectionTest, StoredSelectionsAreSearchedAndWalked) {
  auto table = CreateTable(u"Land Parcels", MakeFields({{u"Row Id", kFieldTypeOID}, {u"CODE"}, {u"NAME", kFieldTypeString, 20}}));
  InsertCodes(table.Get(), 1, 120);
  auto inStore = Make(table.Get(), u"CODE > 10", kSelectionTypeIds);
  EventedTable* evented = nullptr;
  auto queryTable = EventedTable::Over(table, &evented);
  evented->MarkAsQueryTable();
  auto batched = Make(queryTable.Get(), u"CODE > 10", kSelectionTypeIds, kSelectionOptionAll, workspace_.Get());
  for (IObjectIdSelection* selection : {inStore.Get(), batched.Get()}) {
    EXPECT_EQ(SearchedIds(selection, nullptr), Range(11, 120));
    EXPECT_EQ(SearchedIds(selection, u"CODE <= 15 OR CODE > 118"), (std::set<LONG>{11, 12, 13, 14, 15, 119, 120}));
    const std::vector<LONG> walked = EnumeratedIds(selection);
    EXPECT_EQ(std::set<LONG>(walked.begin(), walked.end()), Range(11, 120));
    InterfacePtr<IObjectIdSelection> picked;
    ASSERT_EQ(selection->Select(Filter(u"CODE < 20").Get(), kSelectionTypeRows, kSelectionOptionAll, nullptr,
                                picked.Reset()),
              S_OK);
    EXPECT_FALSE(HoldsRows(picked.Get()));
    EXPECT_EQ(MemberSet(picked.Get()), Range(11, 19));
  }
  // An update cursor over the stored members writes the rows back.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(inStore->Update(Filter(u"CODE > 115").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    ASSERT_EQ(row->PutValue(2, Variant(u"late")), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK);
  }
  cursor = nullptr;
  EXPECT_EQ(Ids(table.Get(), Filter(u"NAME = 'late'").Get()), (std::vector<LONG>{116, 117, 118, 119, 120}));
  // Rows held in memory are read again by one search naming the object-ID field.
  auto rows = Make(table.Get(), u"CODE <= 3", kSelectionTypeRows);
  ASSERT_EQ(Execute(u"DELETE FROM \"Land Parcels\" WHERE CODE = 2"), S_OK);
  ASSERT_EQ(rows->Refresh(), S_OK);
  EXPECT_EQ(MemberSet(rows.Get()), (std::set<LONG>{1, 3}));
}

// A failing conversion keeps the rows and leaves nothing stored: here "SelectedObjects" exists
// without its "ObjectID" column.
TEST_F(SelectionTest, FailedConversionKeepsTheRows) {
  InsertCodes(table_.Get(), 1, 5);
  CreateTable(u"SelectedObjects", MakeFields({{u"SelectionID"}, {u"Other"}}));
  auto selection = Make(u"CODE <= 2", kSelectionTypeRows);
  EXPECT_EQ(selection->MakePermanent(), E_FAIL);
  EXPECT_TRUE(HoldsRows(selection.Get()));
  EXPECT_EQ(MemberSet(selection.Get()), Range(1, 2));
  EXPECT_TRUE(SelectionsRows().empty());
  // A failed initialisation deletes the "Selections" row it made and leaves no table behind.
  auto failed = Make(table_.Get(), u"CODE <= 2", kSelectionTypeIds, kSelectionOptionAll, nullptr, E_FAIL);
  EXPECT_TRUE(SelectionsRows().empty());
  InterfacePtr<IRowTable> none;
  EXPECT_EQ(failed->Table(none.Reset()), E_FAIL);
}

// A kind-3 selection filled by Add and AddList holds rows, each ID once, in the order they were read
// (a list comes back in table order), until the members would pass the row limit; then it stores
// the held IDs and the new ones, in that order, as its search would have. A kind-2 selection keeps
// holding rows.
TEST_F(SelectionTest, AddedRowsTurnIntoStoredIdsPastTheLimit) {
  InsertCodes(table_.Get(), 1, 130);
  struct Case {
    const char* name;
    LONG kind;
    std::vector<std::vector<LONG>> lists;  // one AddList each; a list of one ID goes through Add
    bool rows;
    std::vector<LONG> enumerated;
  };
  std::vector<LONG> up100, up101, down101, twice;
  for (LONG id = 1; id <= 101; ++id) up101.push_back(id), down101.insert(down101.begin(), id);
  up100.assign(up101.begin(), up101.end() - 1);
  for (LONG id = 1; id <= 60; ++id) twice.insert(twice.end(), {id, id});
  std::vector<LONG> up62(up101.begin(), up101.begin() + 62);
  const Case cases[] = {
      {"added one by one", kSelectionTypeRowsOrIds, {{5}, {2}, {9}, {2}}, true, {5, 2, 9}},
      {"at the limit", kSelectionTypeRowsOrIds, {{down101.begin() + 1, down101.end()}, {50, 7}}, true, up100},
      {"held then one Add past it", kSelectionTypeRowsOrIds, {up100, {50}, {101}}, false, up101},
      {"one list past it", kSelectionTypeRowsOrIds, {down101}, false, down101},
      {"duplicates once", kSelectionTypeRowsOrIds, {twice, twice, {61, 62}}, true, up62},
      {"rows only", kSelectionTypeRows, {down101}, true, up101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto selection = Make(table_.Get(), nullptr, c.kind, kSelectionOptionEmpty);
    for (const auto& list : c.lists) {
      if (list.size() == 1) {
        ASSERT_EQ(selection->Add(list[0]), S_OK);
      } else {
        ASSERT_EQ(selection->AddList(LONG(list.size()), list.data()), S_OK);
      }
    }
    EXPECT_EQ(HoldsRows(selection.Get()), c.rows);
    EXPECT_EQ(CountOf(selection.Get()), LONG(c.enumerated.size()));
    EXPECT_EQ(EnumeratedIds(selection.Get()), c.enumerated);
    EXPECT_EQ(SearchedIds(selection.Get(), nullptr), std::set<LONG>(c.enumerated.begin(), c.enumerated.end()));
  }
}

TEST_F(SelectionTest, ControlOperationsAnswerPerForm) {
  InsertCodes(table_.Get(), 1, 5);
  auto selection = Make(u"CODE <= 2", kSelectionTypeRows);
  auto control = As<ISelectionSetControl>(selection);
  LONG key = 0;
  InterfacePtr<IRowTable> idTable;
  InterfacePtr<IWorkspace> store;
  EXPECT_EQ(control->SelectionId(&key), E_FAIL);
  EXPECT_EQ(control->SelectedObjectsTable(idTable.Reset()), S_OK);
  EXPECT_FALSE(idTable);
  ASSERT_EQ(control->ConvertToIds(), S_OK);
  EXPECT_EQ(control->SelectionId(&key), S_OK);
  EXPECT_EQ(control->SelectedObjectsTable(idTable.Reset()), S_OK);
  EXPECT_TRUE(idTable);
  EXPECT_EQ(control->StoreWorkspace(store.Reset()), S_OK);
  EXPECT_TRUE(store.EqualIdentity(workspace_));
  // An empty stored selection made directly in a store, then filled through AddRow.
  auto empty = Create<ISelectionSetControl>(CLSID_Selection);
  ASSERT_EQ(empty->InitEmpty(table_.Get(), workspace_.Get(), idTable.Get()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table_->GetRow(4, row.Reset()), S_OK);
  ASSERT_EQ(empty->AddRow(row.Get()), S_OK);
  EXPECT_EQ(MemberSet(As<IObjectIdSelection>(empty).Get()), (std::set<LONG>{4}));
  EXPECT_EQ(empty->InitEmpty(table_.Get(), nullptr, idTable.Get()), E_INVALIDARG);
  EXPECT_EQ(As<IObjectIdSelection>(Create<ISelectionSetControl>(CLSID_Selection))->Table(idTable.Reset()), E_FAIL);
}

}  // namespace
}  // namespace selection_test
