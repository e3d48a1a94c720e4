// A geodatabase file in either variant of the edit session, for the tests of the session's row
// operations and cursors: made with system tables (the database variant) or without them (the file
// variant, the factory's SYSTEM_TABLES false), holding the table "Parcels" (OBJECTID, NAME text
// nullable, VALUE integer required) with three rows: (north, 1), (south, 2), (east, 3). The test's
// parameter is true for the file variant. The delta table is read back by a plain connection.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "editing/edit_session.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/topology.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {

// A topology that logs what its member class tells it ("begin", "end", "flush", "created <oid>",
// "changed <oid>", "deleted <oid>", "deleted shape <oid>" when an envelope came along), each
// answered `answer`. It shows the order of the notices and a refused beginning, which the real
// topology (edit_cursor_topology_test.cpp) does nothing with and never refuses.
class TopologyNoticeLog final : public ComObject<ITopologyMemberEdits> {
 public:
  TopologyNoticeLog() : ComObjectOn(nullptr) {}
  std::vector<std::string> log;
  HRESULT answer = S_OK;

  HRESULT ReservedMemberEdit1() override { return Note("begin"); }
  HRESULT ReservedMemberEdit2() override { return Note("end"); }
  HRESULT ReservedMemberEdit3() override { return Note("flush"); }
  HRESULT RowDirty(IStoredRow*, IRowTable*, LONG oid) override { return Note("created " + std::to_string(oid)); }
  HRESULT ShapeDeleted(IImportedGeometry* shape, IRowTable*, LONG oid) override {
    return Note(std::string(shape ? "deleted shape " : "deleted ") + std::to_string(oid));
  }
  HRESULT RowChanged(IStoredRow*, IRowTable*, LONG oid) override { return Note("changed " + std::to_string(oid)); }

 private:
  HRESULT Note(std::string what) {
    log.push_back(std::move(what));
    return answer;
  }
};

class EditRowsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    factory_ = test_support::NewSqliteFactory();
    auto properties = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    ASSERT_EQ(properties->SetProperty(BString(u"SYSTEM_TABLES"), Variant(FileVariant() ? u"FALSE" : u"TRUE")), S_OK);
    ASSERT_EQ(factory_->Create(BString(Utf8ToUtf16(folder_.path()).c_str()), BString(u"edits.geodatabase"),
                               properties.Get(), nullptr),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    workspace_ = Open();
    ASSERT_TRUE(workspace_);
    ASSERT_EQ(sqlite_test::As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(u"Parcels"),
                  sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID},
                                           {u"NAME", kFieldTypeString, 20},
                                           {u"VALUE", kFieldTypeInteger, 0, false}})
                      .Get(),
                  nullptr, nullptr, nullptr, parcels_.Reset()),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    for (auto [name, value] : {std::pair{u"north", 1}, {u"south", 2}, {u"east", 3}})
      sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(name), Variant(int32_t(value))});
  }

  void TearDown() override {
    // The class keeps its topology without a reference: it lets go before the topology goes.
    if (topology_) {
      EXPECT_EQ(sqlite_test::As<ITopologyMemberSettings>(parcels_)->SetTopology(nullptr), S_OK);
    }
  }

  static bool FileVariant() { return GetParam(); }

  // Poles (CreatePoles) as the table under test, a member of a new topology that logs its notices.
  TopologyNoticeLog& PolesInTopology() {
    parcels_ = CreatePoles();
    topology_.Attach(NewComObject<TopologyNoticeLog>());
    EXPECT_EQ(sqlite_test::As<ITopologyMemberSettings>(parcels_)->SetTopology(topology_.Get()), S_OK);
    return *static_cast<TopologyNoticeLog*>(topology_.Get());
  }

  // The simple point feature class "Poles" (OBJECTID, NAME, SHAPE) with two rows: (p1 at 1 1), (p2
  // at 2 2).
  InterfacePtr<IRowTable> CreatePoles() {
    InterfacePtr<IGeometryClass> poles;
    EXPECT_EQ(sqlite_test::As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
                  BString(u"Poles"),
                  sqlite_test::MakeFields(
                      {{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"SHAPE", kFieldTypeGeometry}})
                      .Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, poles.Reset()),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    auto table = sqlite_test::As<IRowTable>(poles);
    for (int i = 1; i <= 2; ++i) {
      const std::u16string name = u"p" + Utf8ToUtf16(std::to_string(i));
      sqlite_test::Insert(table.Get(), {Variant(), Variant(name.c_str()), Variant(sqlite_test::Point(i, i).Get())});
    }
    return table;
  }

  InterfacePtr<IWorkspace> Open() {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(path_.c_str()), 0, workspace.Reset()), S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    return workspace;
  }

  // A session bound to Parcels and started (history on unless `history` is false).
  InterfacePtr<IDeltaEditSession> Started(bool history = true) {
    auto session = sqlite_test::Create<IDeltaEditSession>(FileVariant() ? CLSID_EditSessionPeer : CLSID_EditSession);
    EXPECT_EQ(session->BindTable(parcels_.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    EXPECT_EQ(session->BeginSession(history ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(Impl(session).FileVariant(), FileVariant());
    return session;
  }

  static EditSession& Impl(const InterfacePtr<IDeltaEditSession>& session) {
    return *static_cast<EditSession*>(session.Get());
  }

  // Rows of the file read by a plain connection, "|" between the columns.
  std::vector<std::string> Rows(const std::string& sql) { return sqlite_test::PlainConnection(path_).Rows(sql); }
  // The delta rows as "ISNEW|ISDELETED|OBJECTID|NAME|VALUE", in DELTA_ID order.
  std::vector<std::string> DeltaRows() {
    return Rows("SELECT DELTA_ISNEW, DELTA_ISDELETED, OBJECTID, NAME, VALUE FROM " + sqlite_test::DeltaTableIn(path_, "Parcels") + " ORDER BY DELTA_ID");
  }
  // The base rows as "OBJECTID|NAME|VALUE", in ID order.
  std::vector<std::string> BaseRows() { return Rows("SELECT OBJECTID, NAME, VALUE FROM Parcels ORDER BY OBJECTID"); }

  // The stored row `id` of Parcels through the class's own storage (not the session).
  InterfacePtr<IStoredRow> StoredRow(LONG id) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(sqlite_test::As<IClassRowIO>(parcels_)->GetRowDirect(id, row.Reset()), S_OK);
    return row;
  }

  // A set holding `rows`.
  static InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> rows) {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* row : rows) EXPECT_EQ(set->Add(row), S_OK);
    return set;
  }

  TempFolder folder_;
  std::u16string path_ = Utf8ToUtf16(folder_.path()) + u"/edits.geodatabase";
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  InterfacePtr<IWorkspace> workspace_;
  InterfacePtr<IRowTable> parcels_;
  InterfacePtr<ITopologyMemberEdits> topology_;  // set by PolesInTopology
};

inline std::string VariantName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "FileVariant" : "DatabaseVariant";
}

}  // namespace editing_test
