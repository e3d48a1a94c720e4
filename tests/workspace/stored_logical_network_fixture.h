// The fixture of the stored logical network tests: a network made in the test's geodatabase file
// and loaded again from a fresh workspace, elements added with their owners, and the readings the
// tests compare (owners as text, the edges at a junction, an EID list walked).
#pragma once

#include <string>
#include <vector>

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

  Network Make(const char16_t* name = u"Water_Net", LONG type = 1) {
    StoredLogicalNetwork* raw = nullptr;
    EXPECT_EQ(StoredLogicalNetwork::MakeNew(workspace_.Get(), BString(name), type, Variant(), Variant(), &raw), S_OK)
        << Utf16ToUtf8(PendingError());
    return Network(raw);
  }
  // The network released, the file reopened in a fresh workspace and the network loaded from it.
  Network Reload(Network network, const char16_t* name = u"Water_Net", LONG type = 1) {
    network.reset();
    Reopen();
    StoredLogicalNetwork* raw = nullptr;
    EXPECT_EQ(StoredLogicalNetwork::OpenExisting(workspace_.Get(), BString(name), type, &raw), S_OK)
        << Utf16ToUtf8(PendingError());
    return Network(raw);
  }
  HRESULT OpenNetwork(const char16_t* name, LONG type, Network* network) {
    StoredLogicalNetwork* raw = nullptr;
    const HRESULT hr = StoredLogicalNetwork::OpenExisting(workspace_.Get(), BString(name), type, &raw);
    network->reset(raw);
    return hr;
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
};

}  // namespace sqlite_test
