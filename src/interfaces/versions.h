// The provider's side of checks across version workspaces: the per-class change sets a versioning
// provider keeps for its classes and relationship tables, and the workspaces of the versions a check
// compares. Declarations only. The library calls them (the relationship classes' version checks, the topology's reconcile);
// a versioning provider answers them. SQLite keeps no versions: only test fakes answer them so far.
//
// The sets are the class's: their meaning belongs to the provider; callers fix only which sets they
// read and change, and in which order. Sets are handed out with a new reference; objects answering
// these interfaces belong to the thread that created them.
#pragma once

#include "interfaces/idsets.h"
#include "ole/unknown.h"

struct IWorkspace;  // interfaces/workspace.h
struct IRowTable;   // interfaces/tables.h
struct IRowFilter;  // interfaces/filters.h

// The change sets of one class (or relationship table) of a version workspace, and the work
// brackets and marks around a check. The first fourteen operations are the class's ID sets by
// position (set A is the first, set N the fourteenth); the same objects may answer the reconcile's
// change-set interface, whose first nine operations these restate.
KES_INTERFACE(IConnectivityBuildItem, "ca0eddc8-e4a4-49db-89f1-e995c1dbc7ed");
struct IConnectivityBuildItem : IUnknown {
  // Sets A to N, in this order.
  virtual HRESULT RowSetA(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetE(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetF(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetB(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetG(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetH(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetI(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetJ(IObjectIdSet** set) = 0;
  virtual HRESULT ConflictRowIds(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetK(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetL(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetM(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetN(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetO(IObjectIdSet** set) = 0;
  // The bracket of a check's work on the class.
  virtual HRESULT OpenWork() = 0;
  virtual HRESULT CloseWork() = 0;
  // An object of this class referred to by the other side of a relationship.
  virtual HRESULT AddRelatedObject(LONG oid) = 0;
  // Marks the objects of `ids` with `mark` (0 or 1).
  virtual HRESULT MarkObjects(LONG mark, IObjectIdSet* ids) = 0;
  // Whether the object (the pair of objects) is of change kind `kind`.
  virtual HRESULT TestObjectKind(LONG oid, LONG kind, VARIANT_BOOL* is) = 0;
  virtual HRESULT TestPairKind(LONG first, LONG second, LONG kind, VARIANT_BOOL* is) = 0;
  // The reconcile's difference sets of kinds 0, 2 and 1, in this order.
  virtual HRESULT SetDifferenceSetKind0(IObjectIdSet* ids) = 0;
  virtual HRESULT SetDifferenceSetKind2(IObjectIdSet* ids) = 0;
  virtual HRESULT SetDifferenceSetKind1(IObjectIdSet* ids) = 0;
  // The reconcile's brackets, and its element marks and state questions.
  virtual HRESULT PrepareReconcile() = 0;
  virtual HRESULT CompleteReconcile() = 0;
  virtual HRESULT MarkFeature(LONG userId) = 0;
  virtual HRESULT HasChangeState(LONG userId, LONG side, LONG kind, VARIANT_BOOL* has) = 0;
};

// Eight further ID sets of a class of a version workspace, A to H in this order.
KES_INTERFACE(IClassIdSets, "fd1f11d5-b794-4e1b-a8f2-42b140d3b2b0");
struct IClassIdSets : IUnknown {
  virtual HRESULT IdSetA(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetB(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetC(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetD(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetE(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetF(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetG(IObjectIdSet** set) = 0;
  virtual HRESULT IdSetH(IObjectIdSet** set) = 0;
};

// The workspaces of the versions a check or a reconcile compares, answered by a versioning
// workspace. What each version stands for is the provider's; a check reads the first two.
KES_INTERFACE(IReconcileWorkspaces, "68d3c444-525d-48fc-9908-68e1b650d148");
struct IReconcileWorkspaces : IUnknown {
  virtual HRESULT BaseWorkspace(IWorkspace** workspace) = 0;
  virtual HRESULT FirstSideWorkspace(IWorkspace** workspace) = 0;
  virtual HRESULT SecondSideWorkspace(IWorkspace** workspace) = 0;
  virtual HRESULT CurrentWorkspace(IWorkspace** workspace) = 0;
};
// The relationship classes' name: its first and second version workspaces are the first two.
using IVersionWorkspaces = IReconcileWorkspaces;
// The topology's name: its first, second and third related versions are the first three.
using IWorkspaceVersionAccess = IReconcileWorkspaces;

// The current version's workspace, asked of the object that answers IVersionWorkspaces.
KES_INTERFACE(IWorkspaceVersion, "71077d38-bff1-4f8b-be20-4dd15edb1519");
struct IWorkspaceVersion : IUnknown {
  virtual HRESULT CurrentWorkspace(IWorkspace** workspace) = 0;
};

// A log of replaced objects: each pair of an old object and the object that took its place, kept
// with a reference to each. S_OK.
KES_INTERFACE(IReplacementLog, "88e3ee0c-22b1-4532-ad67-4099cb7910a3");
struct IReplacementLog : IUnknown {
  virtual HRESULT AddPair(IUnknown* oldObject, IUnknown* newObject) = 0;
};

// The change sets of a feature class taking part in a version reconcile, answered by the class of a
// versioning provider beside IConnectivityBuildItem (whose first nine operations are the same sets),
// and the one row a conflict resolver asks the provider to settle. The geometric network's reconcile
// steps move IDs between the sets; the conflict resolvers read them. Sets are handed out with a new
// reference.
KES_INTERFACE(IReconcileClassChanges, "5c111a4f-d593-47ad-9b77-5c81104c7d16");
struct IReconcileClassChanges : IUnknown {
  virtual HRESULT RowSetA(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetE(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetF(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetB(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetG(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetH(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetI(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetJ(IObjectIdSet** set) = 0;
  // The IDs of the class's conflicting rows.
  virtual HRESULT ConflictRowIds(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetC(IObjectIdSet** set) = 0;
  virtual HRESULT RowSetD(IObjectIdSet** set) = 0;
  // Settles row `oid` in the provider's way (`flag` as the resolver was given it); the object it
  // hands out (may be null) is the caller's to release.
  virtual HRESULT ResolveRow(LONG oid, VARIANT_BOOL flag, IUnknown** object) = 0;
};

// A conflict resolver of network features, created by class ID by a versioning provider's reconcile
// (SimpleJunctionFeaturesConflictResolver, ComplexEdgeFeaturesConflictResolver). ResolveConflicts
// re-establishes, in the network of `classA` (the feature class in the version being repaired), the
// connectivity of its conflicting features that only the network of `classB` (the same class in the
// other version) has. Both classes must answer INetworkFeatureClass, else E_FAIL; `classA` must answer
// IReconcileClassChanges, else E_NOINTERFACE; the failure of a feature's reconnection or of
// ResolveRow ends the call (what was reconnected before stays). No error information is raised.
KES_INTERFACE(IReconcileConflictResolver, "7ef51f94-61d7-4c8b-b186-99a3dc75f656");
struct IReconcileConflictResolver : IUnknown {
  virtual HRESULT ResolveConflicts(IUnknown* classA, IUnknown* classB, VARIANT_BOOL flag) = 0;
};

// The object IDs a version comparison found, one at a time: S_OK with the next ID while IDs remain.
// `reserved` is 0.
KES_INTERFACE(IVersionDifferenceCursor, "36f16e09-3bb5-4cf8-852e-5fe2536082bb");
struct IVersionDifferenceCursor : IUnknown {
  virtual HRESULT Next(LONG* id, LONG reserved) = 0;
};

// The rows of a versioned table that differ from the same table in another version, by difference
// kind (0, 1 or 2; what each kind stands for is the provider's), read through `filter`.
KES_INTERFACE(IVersionedTableDifferences, "de565aba-882a-4d7d-94ca-f6ad7283280d");
struct IVersionedTableDifferences : IUnknown {
  virtual HRESULT Differences(IRowTable* otherVersionTable, LONG kind, IRowFilter* filter,
                              IVersionDifferenceCursor** ids) = 0;
};

// The three ID sets a table or class of a version workspace keeps for a reconcile: those its
// IConnectivityBuildItem setters were given, in the same order. Handed out with a new reference.
KES_INTERFACE(IReconcileIdSets, "543626aa-7c00-44aa-a0de-b67452266713");
struct IReconcileIdSets : IUnknown {
  virtual HRESULT FirstIdSet(IObjectIdSet** set) = 0;
  virtual HRESULT SecondIdSet(IObjectIdSet** set) = 0;
  virtual HRESULT ThirdIdSet(IObjectIdSet** set) = 0;
};

// The merge of a reconcile, answered by a versioning workspace: the difference sets of `table`
// (the current version's), with the caller's `argument` passed through unchanged.
KES_INTERFACE(IWorkspaceReconcile, "bb88bd47-8d8c-405f-a21b-3bc44c59fb1e");
struct IWorkspaceReconcile : IUnknown {
  virtual HRESULT ApplyDifferenceSets(IRowTable* table, IUnknown* argument, IObjectIdSet* first,
                                      IObjectIdSet* second, IObjectIdSet* third) = 0;
};
