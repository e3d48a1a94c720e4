// Doubles that let a test join two real tables of the SQLite provider as tables of a workspace of
// type 0 (the file-system kind, which the provider never is): the in-memory joins refuse any other
// origin workspace.
//   - TypeZeroWorkspace: the provider's workspace, every IWorkspace operation forwarded but
//     WorkspaceType, which answers 0; it keeps a connection point for IWorkspaceChangeSink whose
//     notifications the test sends (Notify).
//   - JoinMemberClass: a provider class that reports such a workspace (IDataset::Workspace); its
//     IRowTable and IObjectClassSchema go to the class. It keeps a connection point for
//     IObjectEventsSink: Add, Change and Remove write through the class and then notify the sinks,
//     with rows that report the double as their table, as an object class does; Write* write the
//     file behind its sinks' back. It answers IEditSessionState with what the test set (an edit
//     session's ID lists after an undo). When the test opens the gate (answersRowReader), it also
//     answers IRelatedRowSource with the class's own readers, counting them (rowReadersOpened).
// The stored rows are the provider's own; only the workspace type, the events and the edit-session
// state are stand-ins. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/connection_point.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace test_support {

// The gate of JoinMemberClass's IRelatedRowSource.
inline constexpr int kJoinMemberGateRowReader = 1;

// Calls `call` on every sink connected to `container`'s point for `iid`; answers the last answer.
template <class Sink, class Call>
HRESULT NotifySinks(ConnectionPointContainerImpl& container, REFIID iid, Call call) {
  InterfacePtr<IConnectionPoint> point;
  InterfacePtr<IEnumConnections> connections;
  if (FAILED(container.FindConnectionPoint(iid, point.Reset())) ||
      FAILED(point->EnumConnections(connections.Reset())))
    return S_OK;
  HRESULT hr = S_OK;
  CONNECTDATA connection;
  while (connections->Next(1, &connection, nullptr) == S_OK) {
    hr = call(static_cast<Sink*>(connection.pUnk));
    connection.pUnk->Release();
  }
  return hr;
}

class TypeZeroWorkspace final : public ComObjectOn<ConnectionPointContainerImpl, IWorkspace> {
 public:
  explicit TypeZeroWorkspace(IWorkspace* inner) : ComObjectOn(nullptr), inner_(inner) {
    AddConnectionPoint(IID_IWorkspaceChangeSink);
  }

  // Sends notification `number` (1 to 7) to every sink; answers the last sink's answer.
  HRESULT Notify(int number) {
    return NotifySinks<IWorkspaceChangeSink>(*this, IID_IWorkspaceChangeSink, [&](IWorkspaceChangeSink* sink) {
      switch (number) {
        case 1: return sink->WorkspaceChange1(0);
        case 2: return sink->WorkspaceChange2(0);
        case 3: return sink->WorkspaceChange3();
        case 4: return sink->WorkspaceChange4();
        case 5: return sink->WorkspaceChange5();
        case 6: return sink->WorkspaceChange6();
        default: return sink->WorkspaceChange7();
      }
    });
  }

  HRESULT ConnectionProperties(IPropertyCollection** p) override { return inner_->ConnectionProperties(p); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** f) override { return inner_->WorkspaceFactory(f); }
  HRESULT DatasetsOfType(LONG t, IEnumDataset** d) override { return inner_->DatasetsOfType(t, d); }
  HRESULT WorkspaceType(LONG* type) override { return HandOutValue(LONG(0), type); }
  HRESULT PathName(BSTR* p) override { return inner_->PathName(p); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* r) override { return inner_->RequiresDatasetOwnership(r); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* s) override { return inner_->SkipsDictionaryLookups(s); }
  HRESULT Reserved8() override { return inner_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR s) override { return inner_->ExecuteSQL(s); }

 private:
  InterfacePtr<IWorkspace> inner_;
};

class JoinMemberClass final
    : public DatasetForwarder<TableForwarder<
          ComObjectOn<ConnectionPointContainerImpl, IRowTable, IObjectClassSchema, IDataset, IEditSessionState,
                      Gated<kJoinMemberGateRowReader, IRelatedRowSource>>>> {
 public:
  JoinMemberClass(IRowTable* inner, IWorkspace* workspace) : DatasetForwarder(inner), workspace_(workspace) {
    AddConnectionPoint(IID_IObjectEventsSink);
  }

  // A new double over `inner` reporting `workspace`, as IObjectClassSchema; *object the double.
  static InterfacePtr<IObjectClassSchema> Over(IRowTable* inner, IWorkspace* workspace, JoinMemberClass** object) {
    *object = new JoinMemberClass(inner, workspace);
    InterfacePtr<IObjectClassSchema> result;
    result.Attach(static_cast<IObjectClassSchema*>(*object));
    return result;
  }

  enum class Event { kCreated, kDeleted, kChanged };

  // Sends `event` for the stored row `oid` to every sink; answers the last sink's answer.
  HRESULT Notify(Event event, LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(inner_->GetRow(oid, row.Reset()), S_OK);
    if (!row) return E_FAIL;
    InterfacePtr<IObjectRow> object;
    object.Attach(new MemberRow(row.Get(), this));
    return NotifySinks<IObjectEventsSink>(*this, IID_IObjectEventsSink, [&](IObjectEventsSink* sink) {
      return event == Event::kCreated   ? sink->OnObjectCreated(object.Get())
             : event == Event::kDeleted ? sink->OnObjectDeleted(object.Get())
                                        : sink->OnObjectChanged(object.Get());
    });
  }

  // A new row of `values` (one per field, the object ID's VT_EMPTY) stored, then announced.
  LONG Add(std::initializer_list<Variant> values) {
    const LONG oid = sqlite_test::Insert(inner_.Get(), values);
    EXPECT_EQ(Notify(Event::kCreated, oid), S_OK);
    return oid;
  }
  // Field `position` of row `oid` set to `value` and stored, then announced.
  void Change(LONG oid, LONG position, const Variant& value) {
    Write(oid, position, value);
    Notify(Event::kChanged, oid);
  }
  // Row `oid` announced as deleted, then deleted.
  void Remove(LONG oid) {
    Notify(Event::kDeleted, oid);
    WriteDeletion(oid);
  }
  // The same writes without telling anybody.
  void Write(LONG oid, LONG position, const Variant& value) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(inner_->GetRow(oid, row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(position, value), S_OK);
    ASSERT_EQ(row->Store(), S_OK);
  }
  void WriteDeletion(LONG oid) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(inner_->GetRow(oid, row.Reset()), S_OK);
    ASSERT_EQ(row->Delete(), S_OK);
  }

  // What IEditSessionState answers: an undo (active) that left `removed` deleted and `changed` changed.
  void SetUndone(bool active, std::vector<LONG> removed, std::vector<LONG> changed) {
    active_ = active;
    removed_ = std::move(removed);
    changed_ = std::move(changed);
  }

  // Whether IRelatedRowSource is answered, and how many readers it has opened.
  bool answersRowReader = false;
  int rowReadersOpened = 0;
  bool InterfaceGateOpen(int gate) const noexcept override {
    return gate != kJoinMemberGateRowReader || answersRowReader;
  }

  // IRelatedRowSource: the class's.
  HRESULT OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) override {
    ++rowReadersOpened;
    return InterfacePtr<IRelatedRowSource>::ConstructQuery(inner_)->OpenRowReader(subFields, recycling, reader);
  }

  // IObjectClassSchema's own operations: the class's.
  HRESULT ObjectClassID(LONG* id) override { return Schema()->ObjectClassID(id); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** e) override {
    return Schema()->RelationshipClasses(role, e);
  }
  HRESULT AliasName(BSTR* name) override { return Schema()->AliasName(name); }

  // IDataset: the class's, but for the workspace.
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = InterfacePtr<IWorkspace>(workspace_).Detach();
    return S_OK;
  }

  // IEditSessionState.
  HRESULT IsActive(VARIANT_BOOL* active) override { return HandOutValue(active_ ? VARIANT_TRUE : VARIANT_FALSE, active); }
  HRESULT RemovedIdCount(LONG* count) override { return HandOutValue(LONG(removed_.size()), count); }
  HRESULT RemovedIds(LONG count, LONG* ids) override { return CopyIds(removed_, count, ids); }
  HRESULT ChangedIdCount(LONG* count) override { return HandOutValue(LONG(changed_.size()), count); }
  HRESULT ChangedIds(LONG count, LONG* ids) override { return CopyIds(changed_, count, ids); }

 private:
  // A row of the class that reports the double as its table and class.
  class MemberRow final
      : public RowForwarder<ComObject<IObjectRow, Via<IStoredRow, IObjectRow>, Via<IRowValues, IObjectRow>>> {
   public:
    MemberRow(IStoredRow* row, JoinMemberClass* table) : RowForwarder(row), table_(static_cast<IRowTable*>(table)) {}
    HRESULT Table(IRowTable** table) override {
      *table = InterfacePtr<IRowTable>(table_).Detach();
      return S_OK;
    }
    HRESULT Class(IObjectClassSchema** objectClass) override {
      return table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
    }

   private:
    InterfacePtr<IRowTable> table_;
  };

  static HRESULT CopyIds(const std::vector<LONG>& from, LONG count, LONG* ids) {
    std::copy_n(from.begin(), std::min<size_t>(size_t(count), from.size()), ids);
    return S_OK;
  }
  InterfacePtr<IObjectClassSchema> Schema() { return InterfacePtr<IObjectClassSchema>::ConstructQuery(inner_); }

  InterfacePtr<IWorkspace> workspace_;
  bool active_ = false;
  std::vector<LONG> removed_, changed_;
};

}  // namespace test_support
