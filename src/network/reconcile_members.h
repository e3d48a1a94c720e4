// ReconcileMembers: the member classes of a geometric network during one pass of a version
// reconcile, in member order: each class's object-class ID, feature type and element type (the
// class-type table), its IConnectivityBuildItem (the element collection, which the change-state
// questions of CompositeDatasetHelper take) and the class itself. A reconcile step fills one on the
// stack (GeometricNetwork::LoadReconcileMembers) and drops it at its end; it holds one reference per
// class and per item. Not copyable. One thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/versions.h"
#include "network/composite_dataset_helper.h"

class ReconcileMembers {
 public:
  struct Member {
    LONG classId = 0;
    LONG featureType = 0;  // 7 simple junction, 8 simple edge, 9 complex junction, 10 complex edge
    LONG elementType = 0;  // 1 for junction classes, 2 for edge classes, 0 otherwise
    InterfacePtr<IGeometryClass> featureClass;
  };

  ReconcileMembers() = default;
  ReconcileMembers(const ReconcileMembers&) = delete;
  ReconcileMembers& operator=(const ReconcileMembers&) = delete;
  ~ReconcileMembers();

  // Appends every member class of `container` (count, then class by index). S_OK; the failure of a
  // read; E_NOINTERFACE for a class without IConnectivityBuildItem (what was appended stays).
  HRESULT Load(IClassContainer* container);

  // The position of `classId` among the members (the first from the start), -1 when absent.
  LONG Find(LONG classId) const noexcept { return collection.Find(classId); }
  LONG Count() const noexcept { return LONG(members.size()); }
  const Member& At(LONG index) const { return members[size_t(index)]; }
  IConnectivityBuildItem* Item(LONG index) const { return collection.items[index]; }
  const ElementCollection& Collection() const noexcept { return collection; }

 private:
  ElementCollection collection;
  std::vector<Member> members;
};

// Reports 0x80040507 against IGeometricNetworkAccess: without a detail text, or with `prefix`
// followed by "ClassID = %d  FeatureID = %d". Answers the code.
HRESULT ReportReconcileInconsistency();
HRESULT ReportReconcileInconsistency(const char* prefix, LONG classId, LONG userId);
