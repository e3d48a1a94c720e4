// RepairFeatureWalk: the features of one network class, one at a time, as the repair tool's feature
// passes walk them. With positions, through the class's feature search of the object ID and shape
// fields; without, through the row search of the object ID field alone. Both searches recycle: a
// feature handed out is valid until the next call. A plain object a pass keeps while it walks one
// class; not copyable; one thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class RepairFeatureWalk {
 public:
  RepairFeatureWalk() = default;
  RepairFeatureWalk(const RepairFeatureWalk&) = delete;
  RepairFeatureWalk& operator=(const RepairFeatureWalk&) = delete;

  // Opens the search of `featureClass`. S_OK; E_NOINTERFACE for a class without row table; else the
  // failing call's HRESULT.
  HRESULT Open(IGeometryClass* featureClass, bool withPositions);
  // The next feature into `feature` (null at the end). S_OK, or the search's failure: a failed step
  // is answered, never taken for the end; E_UNEXPECTED before a successful Open.
  HRESULT Next(InterfacePtr<IFeatureRow>& feature);

 private:
  InterfacePtr<IFeatureRowCursor> features_;
  InterfacePtr<IRowCursor> rows_;
};
