// The records of a geometric network's logical side: its weights (GDB_NetWeights), the fields its
// weights are read from (GDB_NetWeightAsocs), its member classes (GDB_NetClasses) and the
// connectivity rules of its classes (GDB_ValidRules rows of RuleType 2 with their GDB_EdgeConnRules
// row, of RuleType 3 with their GDB_JnConnRules row). A tool copying a network between two
// geodatabases calls the copies once it has made the destination network and its classes, with the
// destination IDs and its copy map (ITransferContext) of the source classes; ListNetworkWeightIDs
// names the weights whose tables the geometric-network records list. Stateless free functions
// built on the dictionary frame (dictionary_frame.h); no transaction brackets a copy, so the rows
// inserted before a failure stay (written when the buffering insert cursors are released). Object
// and rule IDs are never copied: the destination gives new ones. They raise no error information.
// The caller's thread.
//
// A class ID a copied record names is mapped through the copy map (MapDatasetID, dataset type 5)
// before anything of that record is written; a record naming a class the map does not hold is left
// out, whole: a connectivity rule gets neither its GDB_ValidRules row nor its rule row.
//
// The Junctions value of an edge rule is a blob of little-endian 32-bit fields: the count n, the
// default junction class ID, the default junction subtype, n junction class IDs, n junction
// subtypes (12 + 8n bytes). Its copy maps the n + 1 class IDs in a copy of the bytes; the count and
// the subtypes stay as they were.
#pragma once

#include "com/base_array.h"
#include "interfaces/workspace.h"
#include "wendle/transfer_context.h"

// Copies the GDB_NetWeights rows of network `sourceNetworkId` of `source` (Name, WeightID,
// WeightType, BitGateSize) as rows of network `destinationNetworkId` of `destination`. The
// destination is opened only when the first row arrives. S_OK (the flush's answer) when rows were
// copied; S_FALSE when the network has none; E_NOINTERFACE for a workspace lacking
// ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound for a missing column; the first
// failure of qualifying, opening, searching, reading or inserting; E_OUTOFMEMORY.
HRESULT CopyNetworkWeightRecords(IWorkspace* source, IWorkspace* destination, LONG sourceNetworkId,
                                 LONG destinationNetworkId);

// The same for the GDB_NetWeightAsocs rows (WeightID, TableName, FieldName).
HRESULT CopyNetworkWeightAssociationRecords(IWorkspace* source, IWorkspace* destination, LONG sourceNetworkId,
                                            LONG destinationNetworkId);

// Copies the GDB_NetClasses rows of network `sourceNetworkId` of `source` (ClassID mapped,
// EnabledField, AncillaryRole, AncillaryField as stored) as rows of network `destinationNetworkId`
// of `destination`; a row whose class `mapping` does not hold is left out. The destination is opened
// before the first row is read. S_OK (the flush's answer), also without rows; E_POINTER for a null
// mapping (nothing opened); E_NOINTERFACE; kFieldNotFound; the first failure of qualifying, opening,
// searching, reading, mapping (MapDatasetID) or inserting; E_OUTOFMEMORY.
HRESULT CopyNetworkClassRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                LONG sourceNetworkId, LONG destinationNetworkId);

// Copies the edge connectivity rules of class `sourceClassId` of `source` to class
// `destinationClassId` of `destination`: per rule a new GDB_ValidRules row (RuleType 2, RuleCategory
// and HelpString as stored) and a GDB_EdgeConnRules row under its new ID (FromClassID and ToClassID
// mapped, the subtypes as stored, Junctions with its class IDs mapped). A rule naming a class
// `mapping` does not hold is left out. The destination is opened only when the first rule arrives.
// S_FALSE when the rules are exhausted (also after rules were copied); E_POINTER for a null
// mapping; E_FAIL when the source lacks IWorkspaceTableAccess or no query definition can be made;
// E_NOINTERFACE without ISystemTableNaming (either side) or the destination's IWorkspaceTableAccess;
// DISP_E_TYPEMISMATCH for a Junctions value that is no blob and E_UNEXPECTED for one whose size is
// not 12 + 8n bytes (nothing written for that rule); kFieldNotFound; the first failure of the query,
// of reading, mapping, inserting or flushing; E_OUTOFMEMORY. A failing rule row leaves the
// GDB_ValidRules row inserted for it.
HRESULT CopyEdgeConnectivityRuleRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                        LONG sourceClassId, LONG destinationClassId);

// The same for the junction connectivity rules (RuleType 3, GDB_JnConnRules: EdgeClassID and
// JunctionClassID mapped; the subtypes, the four cardinalities and IsDefault as stored). IsDefault is
// read when the source's GDB_JnConnRules has it (a query that cannot be evaluated with it is made
// again without it, the error information of the first cleared) and written when both sides have
// it. Results as CopyEdgeConnectivityRuleRecords, without the Junctions codes.
HRESULT CopyJunctionConnectivityRuleRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                            LONG sourceClassId, LONG destinationClassId);

// Appends to *weightIds the WeightID of each GDB_NetWeights row of network `networkId`, in the
// order the search answers them, each converted to a 32-bit integer when it is not VT_I4. The list
// ends at the first next-row answer other than S_OK. S_OK; E_POINTER for a null list;
// E_NOINTERFACE; kFieldNotFound; the failure of qualifying, opening, searching, reading or
// converting a value (the IDs before it stay appended); E_OUTOFMEMORY. A list over caller storage
// that is full throws the array's misuse exception.
HRESULT ListNetworkWeightIDs(IWorkspace* workspace, LONG networkId, BaseArray<LONG>* weightIds);
