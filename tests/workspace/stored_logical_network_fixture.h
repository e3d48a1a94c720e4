// The fixture of the stored logical network tests: a network made in the test's geodatabase file
// through the workspace's ILogicalNetworkContainer (so the component holds it as callers get it) and
// opened again from a fresh workspace, elements added with their owners, and the readings the tests
// compare (owners as text, the edges at a junction, an EID list walked, a network's tables as the
// plain sqlite3 shell sees them).
#pragma once

#include <string>
#include <vector>

#include "interfaces/logical_network.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_element_descriptor.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/held_ref.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

using Network = ole::HeldRef<StoredLogicalNetwork>;

class StoredLogicalNetworkTest : public SqliteTest {
 protected:
  static constexpr LONG kJunction = 1;
  static constexpr LONG kEdge = 2;

  // The network `name` made through the workspace (no creation parameters).
  Network Make(const char16_t* name = u"Water_Net", LONG type = 1) {
    InterfacePtr<IDataset> made;
    EXPECT_EQ(As<ILogicalNetworkContainer>(workspace_)
                  ->CreateLogicalNetwork(BString(name), type, Variant(), nullptr, Variant(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return Network(made ? static_cast<StoredLogicalNetwork*>(made.Detach()) : nullptr);
  }
  // The network `name` opened through the workspace into *network (null when it fails).
  HRESULT OpenNetwork(const char16_t* name, LONG type, Network* network) {
    InterfacePtr<IUnknown> opened;
    const HRESULT hr =
        As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(name), type, 1, opened.Reset());
    network->reset(SUCCEEDED(hr) ? static_cast<StoredLogicalNetwork*>(static_cast<ILogicalNetwork*>(opened.Detach()))
                                 : nullptr);
    return hr;
  }
  // The network released, the file reopened in a fresh workspace and the network opened from it.
  Network Reload(Network network, const char16_t* name = u"Water_Net", LONG type = 1) {
    network.reset();
    Reopen();
    Network opened;
    EXPECT_EQ(OpenNetwork(name, type, &opened), S_OK) << Utf16ToUtf8(PendingError());
    return opened;
  }

  static ole::HeldRef<INetworkElementUserIds> Owner(LONG classId, LONG userId, LONG subId, LONG type = 0) {
    ole::HeldRef<NetworkElementDescriptor> descriptor(NetworkElementDescriptor::Make());
    descriptor->SetUserClassID(classId);
    descriptor->SetUserID(userId);
    descriptor->SetUserSubID(subId);
    if (type) descriptor->SetElementType(type);
    return ole::Hold<INetworkElementUserIds>(descriptor.get());
  }
  static LONG AddJunction(StoredLogicalNetwork* network, LONG classId, LONG userId, LONG subId = 0) {
    LONG eid = -1;
    EXPECT_EQ(network->AddJunction(Owner(classId, userId, subId).get(), &eid), S_OK) << Utf16ToUtf8(PendingError());
    return eid;
  }
  static LONG AddEdge(StoredLogicalNetwork* network, LONG classId, LONG userId, LONG subId, LONG from, LONG to) {
    LONG eid = -1;
    EXPECT_EQ(network->AddEdge(Owner(classId, userId, subId).get(), from, to, &eid), S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }

  // "class/user/sub" of an element, "-" when it has no owner.
  static std::string OwnerText(StoredLogicalNetwork* network, LONG eid, LONG type) {
    LONG classId = -1, userId = -1, subId = -1;
    const HRESULT hr = network->ElementOwner(eid, type, &classId, &userId, &subId);
    if (hr == S_FALSE) return "-";
    return std::to_string(classId) + "/" + std::to_string(userId) + "/" + std::to_string(subId);
  }
  // The edges at a junction as "edge:flag" texts, in the network's order.
  static std::vector<std::string> EdgesAt(StoredLogicalNetwork* network, LONG junction) {
    LONG count = -1;
    EXPECT_EQ(network->JunctionEdgeCount(junction, &count), S_OK);
    std::vector<LONG> eids(size_t(std::max(count, LONG(0))));
    std::vector<SHORT> flags(eids.size());
    EXPECT_EQ(network->JunctionEdges(junction, count, eids.data(), flags.data()), S_OK);
    std::vector<std::string> edges;
    for (size_t i = 0; i < eids.size(); ++i) {
      LONG at = 0;
      SHORT flag = -1;
      EXPECT_EQ(network->JunctionEdgeAt(junction, LONG(i), &at, &flag), S_OK);
      EXPECT_EQ(at, eids[i]);
      EXPECT_EQ(flag, flags[i]);
      edges.push_back(std::to_string(eids[i]) + ":" + std::to_string(flags[i]));
    }
    return edges;
  }
  static std::vector<LONG> Walk(IEnumNetworkEID* list) {
    std::vector<LONG> eids;
    LONG eid = 0;
    list->Reset();
    while (list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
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
