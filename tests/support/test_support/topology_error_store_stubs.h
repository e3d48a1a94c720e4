// TopologyErrorStoreStubs<Base>: every operation of ITopologyErrorStore answering E_NOTIMPL, for
// test doubles that stand in for a topology and fill only what their test calls. Base lists
// ITopologyErrorStore; a double derives from it and overrides the operations it answers.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/topology.h"

namespace test_support {

// Gives a test double a complete error store whose calls all fail, so that the double can be
// instantiated once the rest of Base's interfaces are implemented. Each method passes its
// arguments to ReturnNotImplemented and returns its result, so the treatment of output arguments
// is decided there and not here. The class keeps no state and takes over Base's constructors, so a
// double is built just as Base is. Since each method is marked override, a signature changed in
// the interface stops this from compiling until it is changed here too.
template <class Base>
class TopologyErrorStoreStubs : public Base {
 public:
  using Base::Base;
  HRESULT AddAreaError(LONG kind, ITopologyErrorRow* errorFeature) override { return ReturnNotImplemented(kind, errorFeature); }
  HRESULT FindAreaError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId, LONG destinationClassId, LONG destinationId, ITopologyErrorRow** errorFeature) override { return ReturnNotImplemented(ruleType, ruleId, kind, originClassId, originId, destinationClassId, destinationId, errorFeature); }
  HRESULT GetAreaErrorByID(LONG kind, LONG errorId, ITopologyErrorRow** errorFeature) override { return ReturnNotImplemented(kind, errorId, errorFeature); }
  // Does not go through FindAreaError: a double that answers one of the two lookups still fails
  // the other.
  HRESULT FindFeatureAreaError(LONG ruleType, LONG kind, LONG originClassId, LONG originId, ITopologyErrorRow** errorFeature) override { return ReturnNotImplemented(ruleType, kind, originClassId, originId, errorFeature); }
  HRESULT GetErrorTable(LONG kind, IGeometryClass** errorClass) override { return ReturnNotImplemented(kind, errorClass); }
  HRESULT SetErrorTag(LONG kind, LONG errorId, LONG tag) override { return ReturnNotImplemented(kind, errorId, tag); }
  HRESULT GetErrorTag(LONG kind, LONG errorId, LONG* tag) override { return ReturnNotImplemented(kind, errorId, tag); }
  // Stands apart from the pending-error calls below: a double that hands out an ID here must also
  // override those its test reaches, or they fail for that ID.
  HRESULT CreateError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId, LONG destinationClassId, LONG destinationId, LONG* errorId) override { return ReturnNotImplemented(ruleType, ruleId, kind, originClassId, originId, destinationClassId, destinationId, errorId); }
  HRESULT GetPendingError(LONG kind, LONG errorId, LONG* ruleType, LONG* ruleId, LONG* originClassId, LONG* originId, LONG* destinationClassId, LONG* destinationId) override { return ReturnNotImplemented(kind, errorId, ruleType, ruleId, originClassId, originId, destinationClassId, destinationId); }
  HRESULT DiscardPendingError(IGeometryClass* errorClass, LONG errorId) override { return ReturnNotImplemented(errorClass, errorId); }
  HRESULT CommitPendingError(LONG errorId, IImportedGeometry* shape) override { return ReturnNotImplemented(errorId, shape); }
  // The three mark operations share no record, so a double that needs marks to be read back
  // overrides them together.
  HRESULT IsFeatureMarked(LONG kind, LONG classId, LONG objectId, VARIANT_BOOL* marked) override { return ReturnNotImplemented(kind, classId, objectId, marked); }
  HRESULT MarkFeature(LONG kind, LONG classId, LONG objectId) override { return ReturnNotImplemented(kind, classId, objectId); }
  HRESULT UnmarkFeature(LONG kind, LONG classId, LONG objectId) override { return ReturnNotImplemented(kind, classId, objectId); }
  HRESULT ErrorShapeKinds(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) override { return ReturnNotImplemented(point, line, polygon); }
};

}  // namespace test_support
