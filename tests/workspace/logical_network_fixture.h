// LogicalNetworkTest: the fixture of the logical-network role, edit-session and test-control tests:
// a SqliteTest whose stored networks are made through the workspace's ILogicalNetworkContainer (so
// the component holds them as callers get them), with helpers to add elements and to read a
// network's tables as the plain sqlite3 shell sees them.
#pragma once

#include <string>
#include <vector>

#include "interfaces/logical_network.h"
#include "logicalnet/network_element_descriptor.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/held_ref.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

class LogicalNetworkTest : public SqliteTest {
 protected:
  using Network = ole::HeldRef<StoredLogicalNetwork>;

  // The network `name` made through the workspace (type 1, no parameters).
  Network Make(const char16_t* name = u"Water_Net") {
    InterfacePtr<IDataset> made;
    EXPECT_EQ(As<ILogicalNetworkContainer>(workspace_)
                  ->CreateLogicalNetwork(BString(name), 1, Variant(), nullptr, Variant(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return Network(made ? static_cast<StoredLogicalNetwork*>(made.Detach()) : nullptr);
  }
  // The network `name` opened through the workspace; null and the failure in *hr when it fails.
  Network Open(const char16_t* name = u"Water_Net", HRESULT* hr = nullptr) {
    InterfacePtr<IUnknown> opened;
    const HRESULT answer =
        As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(name), 1, 1, opened.Reset());
    if (hr) *hr = answer;
    if (FAILED(answer)) return nullptr;
    return Network(static_cast<StoredLogicalNetwork*>(static_cast<ILogicalNetwork*>(opened.Detach())));
  }
  // The network released, the file reopened in a fresh workspace and the network opened from it.
  Network Reload(Network network, const char16_t* name = u"Water_Net") {
    network.reset();
    Reopen();
    return Open(name);
  }

  static ole::HeldRef<INetworkElementUserIds> Owner(LONG classId, LONG userId, LONG subId) {
    ole::HeldRef<NetworkElementDescriptor> descriptor(NetworkElementDescriptor::Make());
    descriptor->SetUserClassID(classId);
    descriptor->SetUserID(userId);
    descriptor->SetUserSubID(subId);
    return ole::Hold<INetworkElementUserIds>(descriptor.get());
  }
  static LONG AddJunction(StoredLogicalNetwork* network, LONG classId, LONG userId) {
    LONG eid = -1;
    EXPECT_EQ(network->AddJunction(Owner(classId, userId, 0).get(), &eid), S_OK) << Utf16ToUtf8(PendingError());
    return eid;
  }
  static LONG AddEdge(StoredLogicalNetwork* network, LONG classId, LONG userId, LONG from, LONG to) {
    LONG eid = -1;
    EXPECT_EQ(network->AddEdge(Owner(classId, userId, 0).get(), from, to, &eid), S_OK) << Utf16ToUtf8(PendingError());
    return eid;
  }

  std::vector<std::string> Rows(const std::string& sql) { return PlainConnection(path_).Rows(sql); }
  // Every row of the network's element and weight tables, each prefixed with its table, in a fixed
  // order: what an undo must give back row by row.
  std::vector<std::string> Tables(LONG id) {
    PlainConnection plain(path_);
    std::vector<std::string> rows;
    const auto names = plain.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'N\\_" +
                                  std::to_string(id) + "\\_%' ESCAPE '\\' ORDER BY name");
    for (const std::string& name : names)
      for (const std::string& row : plain.Rows("SELECT * FROM \"" + name + "\" ORDER BY 1, 2, 3"))
        rows.push_back(name + ": " + row);
    return rows;
  }
};

}  // namespace sqlite_test
