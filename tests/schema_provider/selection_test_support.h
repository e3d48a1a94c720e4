// What the selection tests share. EventedTable dresses a table of the SQLite provider as an object
// class would: IRowTable and IDataset pass to the provider's table (the workspace it reports may be
// replaced), it keeps a connection point for IObjectEventsSink whose OnObjectDeleted DeleteObject
// fires after deleting the row from the file, and it answers IEditSessionState with what the test
// set, as an edit session reports the IDs its last undo left deleted; on request it also answers
// IQueryTableMarker, as a query table does. EventWorkspace is a workspace
// of events only: a connection point for IWorkspaceChangeSink that the test fires, and IWorkspace
// saying that it keeps no system tables (so no selection is stored in it). The stored rows are the
// provider's own; only the events and the edit-session state are fakes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "com/connection_point.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "cursor_walks.h"
#include "interfaces/editing.h"
#include "interfaces/idsets.h"
#include "interfaces/querytables.h"
#include "interfaces/selections.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/row_forwarder.h"
#include "test_support/table_forwarder.h"

namespace selection_test {

using namespace sqlite_test;

class EventWorkspace final : public ComObjectOn<ConnectionPointContainerImpl, IWorkspace> {
 public:
  EventWorkspace() : ComObjectOn(nullptr) { AddConnectionPoint(IID_IWorkspaceChangeSink); }

  static InterfacePtr<IWorkspace> Make(EventWorkspace** object) {
    *object = new EventWorkspace();
    InterfacePtr<IWorkspace> result;
    result.Attach(*object);
    return result;
  }

  // Sends the sixth change notification to every sink; answers the last sink's answer.
  HRESULT FireChange6() {
    InterfacePtr<IConnectionPoint> point;
    InterfacePtr<IEnumConnections> connections;
    if (FAILED(FindConnectionPoint(IID_IWorkspaceChangeSink, point.Reset())) ||
        FAILED(point->EnumConnections(connections.Reset())))
      return S_OK;
    HRESULT hr = S_OK;
    CONNECTDATA connection;
    while (connections->Next(1, &connection, nullptr) == S_OK) {
      hr = static_cast<IWorkspaceChangeSink*>(connection.pUnk)->WorkspaceChange6();
      connection.pUnk->Release();
    }
    return hr;
  }

  HRESULT ConnectionProperties(IPropertyCollection** p) override { return ReturnNotImplemented(p); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** f) override { return ReturnNotImplemented(f); }
  HRESULT DatasetsOfType(LONG t, IEnumDataset** d) override { return ReturnNotImplemented(t, d); }
  HRESULT WorkspaceType(LONG* t) override { return ReturnNotImplemented(t); }
  HRESULT PathName(BSTR* p) override { return ReturnNotImplemented(p); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override {
    *skips = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Reserved8() override { return ReturnNotImplemented(); }
  HRESULT ExecuteSQL(BSTR s) override { return ReturnNotImplemented(s); }
};

// A provider row as an object of an object class (the provider's rows of plain tables answer no
// IObjectRow): every operation goes to the row.
class ObjectRowAdapter final : public test_support::RowForwarder<ComObject<IObjectRow>> {
 public:
  explicit ObjectRowAdapter(IStoredRow* row) : RowForwarder(row) {}

  HRESULT Class(IObjectClassSchema** objectClass) override { return ReturnNotImplemented(objectClass); }
};

class EventedTable final
    : public test_support::TableForwarder<
          ComObjectOn<ConnectionPointContainerImpl, IRowTable, IDataset, IEditSessionState, IQueryTableMarker>> {
 public:
  explicit EventedTable(IRowTable* table, IWorkspace* workspace = nullptr)
      : TableForwarder(table), workspace_(workspace) {
    AddConnectionPoint(IID_IObjectEventsSink);
  }

  // A new EventedTable over `table` (reporting `workspace` when given), as IRowTable.
  static InterfacePtr<IRowTable> Over(const InterfacePtr<IRowTable>& table, EventedTable** object,
                                      IWorkspace* workspace = nullptr) {
    *object = new EventedTable(table.Get(), workspace);
    InterfacePtr<IRowTable> result;
    result.Attach(*object);
    return result;
  }

  // Tells the sinks that the row `id` is being deleted, then deletes it from the file, as an object
  // class notifies before it writes.
  void DeleteObject(LONG id) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(inner_->GetRow(id, row.Reset()), S_OK);
    InterfacePtr<IObjectRow> object;
    object.Attach(new ObjectRowAdapter(row.Get()));
    InterfacePtr<IConnectionPoint> point;
    InterfacePtr<IEnumConnections> connections;
    CONNECTDATA connection;
    if (SUCCEEDED(FindConnectionPoint(IID_IObjectEventsSink, point.Reset())) &&
        SUCCEEDED(point->EnumConnections(connections.Reset()))) {
      while (connections->Next(1, &connection, nullptr) == S_OK) {
        EXPECT_EQ(static_cast<IObjectEventsSink*>(connection.pUnk)->OnObjectDeleted(object.Get()), S_OK);
        connection.pUnk->Release();
      }
    }
    ASSERT_EQ(row->Delete(), S_OK);
  }
  // The number of sinks connected to the object events.
  int SinkCount() {
    InterfacePtr<IConnectionPoint> point;
    InterfacePtr<IEnumConnections> connections;
    int count = 0;
    if (FAILED(FindConnectionPoint(IID_IObjectEventsSink, point.Reset())) ||
        FAILED(point->EnumConnections(connections.Reset())))
      return 0;
    CONNECTDATA connection;
    while (connections->Next(1, &connection, nullptr) == S_OK) ++count, connection.pUnk->Release();
    return count;
  }

  // Makes the table answer IQueryTableMarker, as a query table does.
  void MarkAsQueryTable() { queryTable_ = true; }

  // What IEditSessionState answers: after an undo that left `removed` deleted (active), or no undo.
  void SetUndone(bool active, std::vector<LONG> removed) {
    active_ = active;
    removed_ = std::move(removed);
  }

  // IRowTable: the provider table's (TableForwarder), but for Select, which is not offered.
  HRESULT Select(IRowFilter* f, LONG t, LONG o, IWorkspace* w, IObjectIdSelection** s) override {
    return ReturnNotImplemented(f, t, o, w, s);
  }

  // IDataset: the provider table's, but for the workspace when another was given.
  HRESULT Name(BSTR* name) override { return Dataset()->Name(name); }
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return Dataset()->BrowseName(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Type(LONG* type) override { return Dataset()->Type(type); }
  HRESULT Category(BSTR* category) override { return Dataset()->Category(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return ReturnNotImplemented(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override {
    if (!workspace_) return Dataset()->Workspace(workspace);
    *workspace = InterfacePtr<IWorkspace>(workspace_).Detach();
    return S_OK;
  }
  HRESULT PropertySet(IPropertyCollection** p) override { return ReturnNotImplemented(p); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR n, IWorkspace* w, IDataset** c) override { return ReturnNotImplemented(n, w, c); }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Rename(BSTR name) override { return ReturnNotImplemented(name); }

  // IEditSessionState.
  HRESULT IsActive(VARIANT_BOOL* active) override { return HandOut(active_ ? VARIANT_TRUE : VARIANT_FALSE, active); }
  HRESULT RemovedIdCount(LONG* count) override { return HandOut(LONG(removed_.size()), count); }
  HRESULT RemovedIds(LONG count, LONG* ids) override {
    std::copy_n(removed_.begin(), std::min<size_t>(size_t(count), removed_.size()), ids);
    return S_OK;
  }
  HRESULT ChangedIdCount(LONG* count) override { return HandOut(LONG(0), count); }
  HRESULT ChangedIds(LONG, LONG*) override { return S_OK; }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IQueryTableMarker && !queryTable_) return nullptr;
    return TableForwarder::FindInterface(iid);
  }

 private:
  template <class T>
  static HRESULT HandOut(T value, T* out) {
    *out = value;
    return S_OK;
  }
  InterfacePtr<IDataset> Dataset() { return InterfacePtr<IDataset>::ConstructQuery(inner_); }

  InterfacePtr<IWorkspace> workspace_;
  bool active_ = false;
  bool queryTable_ = false;
  std::vector<LONG> removed_;
};

// Inserts rows with CODE from..to (NAME "n<code>") through one buffered insert cursor into a table of
// the fields OBJECTID, CODE, NAME.
inline void InsertCodes(IRowTable* table, LONG from, LONG to) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
  for (LONG code = from; code <= to; ++code) {
    ASSERT_EQ(buffer->PutValue(1, Variant(int32_t(code))), S_OK);
    ASSERT_EQ(buffer->PutValue(2, Variant(Wide("n" + std::to_string(code)).c_str())), S_OK);
    ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
  }
  ASSERT_EQ(cursor->Flush(), S_OK);
}

inline std::set<LONG> Range(LONG from, LONG to) {
  std::set<LONG> ids;
  for (LONG id = from; id <= to; ++id) ids.insert(id);
  return ids;
}

// The set algebra of the combine operations.
inline std::set<LONG> Combined(const std::set<LONG>& a, const std::set<LONG>& b, LONG operation) {
  std::set<LONG> result;
  auto out = std::inserter(result, result.end());
  switch (operation) {
    case kCombineUnion: std::set_union(a.begin(), a.end(), b.begin(), b.end(), out); break;
    case kCombineIntersection: std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), out); break;
    case kCombineDifference: std::set_difference(a.begin(), a.end(), b.begin(), b.end(), out); break;
    default: std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), out); break;
  }
  return result;
}

// The where clause "CODE BETWEEN low AND high".
inline std::u16string CodesBetween(LONG low, LONG high) {
  return u"CODE BETWEEN " + Wide(std::to_string(low)) + u" AND " + Wide(std::to_string(high));
}

// The IDs a selection's ID enumerator gives, in its order.
inline std::vector<LONG> EnumeratedIds(IObjectIdSelection* selection) {
  InterfacePtr<IObjectIdEnumerator> walker;
  EXPECT_EQ(selection->IdEnumerator(walker.Reset()), S_OK);
  return walker ? schema_test::WalkIds(walker.Get()) : std::vector<LONG>();
}

// The IDs of the selected rows that `where` (null: none) selects, through the selection's Search.
inline std::set<LONG> SearchedIds(IObjectIdSelection* selection, const char16_t* where) {
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(selection->Search(where ? Filter(where).Get() : nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  if (!cursor) return {};
  const std::vector<LONG> ids = schema_test::WalkRows(cursor.Get());
  return {ids.begin(), ids.end()};
}

// Whether the selection holds its members as rows: IFileSelectionState tells for a FileSelection; a
// Selection has no selection ID in row form.
inline bool HoldsRows(IObjectIdSelection* selection) {
  if (auto state = InterfacePtr<IFileSelectionState>::ConstructQuery(selection)) {
    VARIANT_BOOL rows = VARIANT_FALSE;
    EXPECT_EQ(state->HoldsRows(&rows), S_OK);
    return rows == VARIANT_TRUE;
  }
  LONG id = -1;
  return InterfacePtr<ISelectionSetControl>::ConstructQuery(selection)->SelectionId(&id) == E_FAIL;
}

// The members of a selection, each as often as it is held: the held rows' IDs in row form; the
// set's IDs in a FileSelection's ID form; the stored "SelectedObjects" rows of a Selection.
inline std::multiset<LONG> MembersOf(IObjectIdSelection* selection) {
  std::multiset<LONG> ids;
  auto control = InterfacePtr<ISelectionSetControl>::ConstructQuery(selection);
  LONG count = 0;
  EXPECT_EQ(control->CurrentCount(&count), S_OK);
  if (HoldsRows(selection)) {
    InterfacePtr<IStoredRow> row;
    for (LONG i = 0; i < count; ++i) {
      EXPECT_EQ(control->RowAt(i, row.Reset()), S_OK);
      LONG id = -1;
      EXPECT_EQ(row->OID(&id), S_OK);
      ids.insert(id);
    }
    return ids;
  }
  if (InterfacePtr<IFileSelectionState>::ConstructQuery(selection)) {
    const std::vector<LONG> walked = EnumeratedIds(selection);
    return {walked.begin(), walked.end()};
  }
  InterfacePtr<IRowTable> stored;
  LONG key = -1;
  EXPECT_EQ(control->SelectedObjectsTable(stored.Reset()), S_OK);
  EXPECT_EQ(control->SelectionId(&key), S_OK);
  if (!stored) return ids;
  const std::u16string where = u"SelectionID = " + Wide(std::to_string(key));
  LONG column = -1;
  EXPECT_EQ(stored->FindField(BString(u"ObjectID"), &column), S_OK);
  for (const Variant& value : Column(stored.Get(), Filter(where.c_str()).Get(), column)) ids.insert(value.lVal);
  return ids;
}

// The same as a plain set.
inline std::set<LONG> MemberSet(IObjectIdSelection* selection) {
  const std::multiset<LONG> members = MembersOf(selection);
  return {members.begin(), members.end()};
}

// A fresh geodatabase with the table Parcels (OBJECTID, CODE, NAME), making selections of one class.
class SelectionFixture : public SqliteTest {
 protected:
  explicit SelectionFixture(REFCLSID selectionClass) : selectionClass_(selectionClass) {}

  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}, {u"NAME", kFieldTypeString, 20}}));
    ASSERT_TRUE(table_);
  }

  // A new selection of `table` by InitFromFilter (a null `where`: no filter), which answers `expected`.
  InterfacePtr<IObjectIdSelection> Make(IRowTable* table, const char16_t* where, LONG kind,
                                        LONG option = kSelectionOptionAll, IWorkspace* container = nullptr,
                                        HRESULT expected = S_OK) {
    auto control = Create<ISelectionSetControl>(selectionClass_);
    InterfacePtr<IRowFilter> filter;
    if (where) filter = Filter(where);
    EXPECT_EQ(control->InitFromFilter(table, filter.Get(), kind, option, container), expected);
    return As<IObjectIdSelection>(control);
  }
  InterfacePtr<IObjectIdSelection> Make(const std::u16string& where, LONG kind, LONG option = kSelectionOptionAll) {
    return Make(table_.Get(), where.c_str(), kind, option);
  }

  static LONG CountOf(IObjectIdSelection* selection) {
    LONG count = -1;
    EXPECT_EQ(selection->Count(&count), S_OK);
    return count;
  }

  InterfacePtr<IRowTable> table_;

 private:
  CLSID selectionClass_;
};

}  // namespace selection_test
