// The member classes of a geometric network or a topology, by the container's qualified name: the
// object classes whose GDB_FeatureClasses row names the network (GeomNetworkID) or whose
// GDB_TopoClasses row names the topology (TopologyID). Stateless free functions on the dictionary
// frame (dictionary_frame.h): one query over the container's table joined to the membership table
// and GDB_ObjectClasses, the container's name parts matched exactly as SQL text literals
// (SqlTextLiteral), system tables qualified by the provider. They raise no error information;
// failures of the provider are passed on. The caller's thread.
#pragma once

#include "interfaces/workspace.h"
#include "wendle/string_array.h"

// Appends to *names the qualified name of every object class of the geometric network `name`
// (GDB_GeomNetworks T1, GDB_FeatureClasses T2, GDB_ObjectClasses T3), in the order the query answers
// them. The network's row is found by exact name: Name always (an absent table part compared with
// the empty text), Owner and DatabaseName each equal to its part, or NULL when the part is absent.
// A class name is built by the dialect from its stored parts (a part that is no non-empty text is
// absent). S_OK, also when the network has no class or does not exist (nothing appended); E_POINTER
// for null names; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; kFieldNotFound for a column the cursor lacks; the failure of the split, of
// qualifying a table, of making or evaluating the query, of a next row or a read, of building a
// name (the entries before it stay appended); E_OUTOFMEMORY.
HRESULT ListNetworkClassNames(IWorkspace* workspace, BSTR name, StringArray* names);

// ListNetworkClassNames for the topology `name` (GDB_Topologies T1, GDB_TopoClasses T2,
// GDB_ObjectClasses T3).
HRESULT ListTopologyClassNames(IWorkspace* workspace, BSTR name, StringArray* names);
