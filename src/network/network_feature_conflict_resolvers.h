// The conflict resolvers of network features: creatable objects (CLSID_ComplexEdgeFeaturesConflictResolver,
// CLSID_SimpleJunctionFeaturesConflictResolver) that a versioning provider's reconcile makes by class
// ID, calls once with one network feature class opened in two versions, and releases. Each compares
// the connectivity of the class's conflicting features in the two versions' logical networks and
// re-establishes, in the first version (class A), what only the second (class B) has:
//   - ComplexEdgeFeaturesConflictResolver (class A: complex edges): each junction that a conflicting
//     edge has in B but not in A, of a simple junction class whose first row set (RowSetA with the
//     flag set, else RowSetB) holds it, is reconnected through its feature's Connect;
//   - SimpleJunctionFeaturesConflictResolver (class A: simple junctions): for a conflicting junction
//     whose shape is the same in both versions, each edge at it in B but not in A, of an edge class
//     whose second row set (RowSetD with the flag set, else RowSetC) holds it, is handed to that
//     class's ResolveRow with the flag.
// They change connectivity only through the features and the provider, and raise no error
// information. A call starts from nothing: the references and lists of an earlier call are let go
// first. Members without IReconcileClassChanges, a feature missing in one version and an edge of a
// class that is no member are passed over. One thread (the creator's).
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/versions.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"

class NetworkFeatureConflictResolver : public ComObject<IReconcileConflictResolver> {
 public:
  // IReconcileConflictResolver. S_OK; E_FAIL for a class without INetworkFeatureClass, E_NOINTERFACE
  // for a class A without IReconcileClassChanges (both before anything changes); the failure of a
  // network look-up before the walk, of ConflictRowIds, or of a feature's Connect or ResolveRow in it
  // (what was reconnected before stays). Other failures inside the walk pass the feature over.
  HRESULT ResolveConflicts(IUnknown* classA, IUnknown* classB, VARIANT_BOOL flag) override;

 protected:
  explicit NetworkFeatureConflictResolver(IUnknown* outer) : ComObjectOn(outer) {}

  // One version's class with its network and logical network.
  struct Version {
    InterfacePtr<IGeometryClass> featureClass;
    InterfacePtr<IUnknown> network;
    InterfacePtr<ILogicalNetwork> logical;
    InterfacePtr<ILogicalNetworkTopology> topology;
    InterfacePtr<ILogicalNetworkSubElements> chains;
    HRESULT Open(IUnknown* featureClass);
  };
  // A member class of class A's network that the resolver works with, and its row set.
  struct Member {
    LONG classId = 0;
    InterfacePtr<IGeometryClass> featureClass;
    InterfacePtr<IReconcileClassChanges> changes;
    InterfacePtr<IObjectIdSet> rows;
  };

  // Whether a member class of `featureType` is one this resolver works with.
  virtual bool IsMemberType(LONG featureType) const = 0;
  // The member's row set for `flag`.
  virtual HRESULT RowSetOf(IReconcileClassChanges* changes, VARIANT_BOOL flag, IObjectIdSet** rows) const = 0;
  // Resolves conflicting feature `oid` of class A.
  virtual HRESULT ResolveConflict(LONG oid, VARIANT_BOOL flag) = 0;

  // The member of `classId`, or null.
  const Member* FindMember(LONG classId) const;
  // Whether the member of `classId` exists and its row set holds `userId`.
  const Member* MemberHolding(LONG classId, LONG userId) const;

  Version a_, b_;
  LONG classAId_ = 0;

 private:
  void Clear();
  HRESULT LoadMembers(VARIANT_BOOL flag);

  std::vector<Member> members_;
  InterfacePtr<IObjectIdSet> conflicts_;
};

class ComplexEdgeFeaturesConflictResolver final : public NetworkFeatureConflictResolver {
 public:
  explicit ComplexEdgeFeaturesConflictResolver(IUnknown* outer) : NetworkFeatureConflictResolver(outer) {}

 private:
  bool IsMemberType(LONG featureType) const override { return featureType == 7; }
  HRESULT RowSetOf(IReconcileClassChanges* changes, VARIANT_BOOL flag, IObjectIdSet** rows) const override;
  HRESULT ResolveConflict(LONG oid, VARIANT_BOOL flag) override;
};

class SimpleJunctionFeaturesConflictResolver final : public NetworkFeatureConflictResolver {
 public:
  explicit SimpleJunctionFeaturesConflictResolver(IUnknown* outer) : NetworkFeatureConflictResolver(outer) {}

 private:
  bool IsMemberType(LONG featureType) const override { return featureType == 8 || featureType == 10; }
  HRESULT RowSetOf(IReconcileClassChanges* changes, VARIANT_BOOL flag, IObjectIdSet** rows) const override;
  HRESULT ResolveConflict(LONG oid, VARIANT_BOOL flag) override;
  // Whether the junction's shape is the same in both versions (false when either is missing).
  bool SameShapeInBoth(LONG oid);
};

// The object map's creation functions.
ComObjectBase* CreateComplexEdgeFeaturesConflictResolver(IUnknown* outer);
ComObjectBase* CreateSimpleJunctionFeaturesConflictResolver(IUnknown* outer);
