// The stored form of a geometric network's connectivity rules: each rule has its common row in
// GDB_ValidRules (ClassID = the network's ID) and the row of its kind, whose RuleID is that row's ID:
// GDB_EdgeConnRules for an edge rule (the two edge pairs and the Junctions blob), GDB_JnConnRules for
// a junction rule (the edge and junction pairs, four cardinalities and, from release 1.1.0 on,
// IsDefault). These functions read a network's rules into new rule objects and write the row of a
// rule's kind; the network (geometric_network_rules.cpp) writes the common row through its
// composite-dataset helper and brackets its changes with a transaction. Stateless free functions;
// result codes only, no error information raised; the provider's failures are passed on. The
// caller's thread.
//
// The Junctions blob of an edge rule holding n junctions is 12 + 8n bytes of little-endian 32-bit
// fields: n, the default junction class ID, the default junction subtype, the n junction class IDs,
// then the n junction subtypes.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"

using EdgeRuleList = std::vector<InterfacePtr<IEdgeConnectionRule>>;
using JunctionRuleList = std::vector<InterfacePtr<IJunctionConnectRuleDefault>>;

// Appends to *rules an EdgeConnectivityRule for each GDB_EdgeConnRules row whose GDB_ValidRules row
// belongs to network `networkId`, in the order the query answers them. S_OK, also for none and when
// a rule table does not exist (a geodatabase without them has no rules; the provider's error
// information is cleared); E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; the failure of making or evaluating the query (kInvalidSql for tables
// whose columns do not fit), of reading or converting a value; E_FAIL for a Junctions value that
// is no blob or whose count is below 0 or above 64 or disagrees with its length (the rule not
// made); E_OUTOFMEMORY. On failure the rules appended before it stay appended.
HRESULT ReadEdgeConnectivityRules(IWorkspace* workspace, LONG networkId, EdgeRuleList* rules) noexcept;

// The same for the GDB_JnConnRules rows as JunctionConnectivityRule objects. IsDefault is read where
// the table has the column (any non-zero value is true; NULL false) and is false elsewhere. A stored
// value the rule object refuses (a cardinality out of range, a negative class ID) leaves that
// property at its initial -1.
HRESULT ReadJunctionConnectivityRules(IWorkspace* workspace, LONG networkId, JunctionRuleList* rules) noexcept;

// The Junctions blob bytes of `rule`. S_OK; the failure of reading the rule; E_OUTOFMEMORY.
HRESULT EncodeJunctionsBlob(IEdgeConnectionRule* rule, std::vector<uint8_t>* bytes) noexcept;

// Fills `rule`'s junction list and default junction from a Junctions value. S_OK; E_FAIL for a
// value that is no blob, or whose count is negative, above 64 or disagrees with its length, before
// anything is added; the failure of AddJunction.
HRESULT DecodeJunctionsBlob(const VARIANT& value, IEdgeConnectionRule* rule) noexcept;

// Inserts the GDB_EdgeConnRules row of `rule` under rule ID `ruleId` into `table` (the qualified
// GDB_EdgeConnRules, opened) through an insert cursor without buffering. S_OK; the failure of
// reading the rule, of making the cursor, the buffer or the blob, of putting the Junctions value or
// of the insert; kFieldNotFound for a table lacking a column; E_OUTOFMEMORY.
HRESULT InsertEdgeRuleRow(IRowTable* table, IEdgeConnectionRule* rule, LONG ruleId) noexcept;

// Inserts the GDB_JnConnRules row of `rule` under rule ID `ruleId` into `table` (opened), IsDefault
// as 1 or 0 where the table has the column. Results as InsertEdgeRuleRow.
HRESULT InsertJunctionRuleRow(IRowTable* table, IJunctionConnectRuleDefault* rule, LONG ruleId) noexcept;
