// GeometricNetworkStubs<Base>: every operation of IGeometricNetworkAccess answering E_NOTIMPL, for
// test doubles that stand in for a geometric network and fill only what their test calls (the
// object classes' tests hand a network class one that gives out a logical-network double). Base
// lists IGeometricNetworkAccess; a double derives from it and overrides the operations it answers.
// NetworkMaintenanceStubs<Base> does the same for the INetworkMaintenance operations after the first
// four, which such doubles answer themselves. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/network.h"

namespace test_support {

// Fills the virtual operations of two wide network interfaces with failing answers, so that a test
// double compiles while overriding only a few of them. Each template sits between Base and the
// double: calls through an interface pointer reach the double's override if there is one, and the
// body here otherwise. Overrides therefore belong in the class derived from the stubs; one written
// in Base would be hidden by the stub of the same name. The two templates share no operation
// names, so a double of both interfaces can nest them, one as the Base of the other. Neither keeps
// any state.
template <class Base>
class GeometricNetworkStubs : public Base {
 public:
  // The parameters are handed to the helper, which counts as using them and so keeps
  // unused-parameter warnings away. `override` is checked when the template is instantiated: a
  // Base without this operation, or a signature changed in the interface but not here, stops the
  // build of the double instead of quietly adding a new function.
  HRESULT AddFeature(IFeatureRow* f) override { return ReturnNotImplemented(f); }
  HRESULT AddNetworkClass(IGeometryClass* c, BSTR e, LONG k, BSTR a) override { return ReturnNotImplemented(c, e, k, a); }
  HRESULT DeleteFeatures(IObjectSet* f) override { return ReturnNotImplemented(f); }
  HRESULT GetOwnerFeatureDataset(IFeatureDataset** d) override { return ReturnNotImplemented(d); }
  HRESULT GetConnectedEdits(IFeatureRow* f, IObjectSet* s, IUnknown* m, IUnknown** e) override {
    return ReturnNotImplemented(f, s, m, e);
  }
  // The VARIANT and the BSTR come in by value but, as COM has it for input parameters, still
  // belong to the caller: an override may read them, must copy what it keeps, and must not clear
  // or free them.
  HRESULT OpenNetworkWithoutKeyword(IDataset* d, LONG i, BSTR n, VARIANT p, VARIANT_BOOL c) override {
    return ReturnNotImplemented(d, i, n, p, c);
  }
  HRESULT ReservedOperation(IUnknown** o) override { return ReturnNotImplemented(o); }
  HRESULT SplitEdgeAtPoint(IFeatureRow* e, IImportedGeometry* p, IObjectSet** n) override {
    return ReturnNotImplemented(e, p, n);
  }
  HRESULT MoveFeatures(IObjectSet* f, LONG k, IUnknown* p) override { return ReturnNotImplemented(f, k, p); }
  // The getter and the setter are independent stubs. A double whose test sets the value and reads
  // it back has to override both and hold the value itself.
  HRESULT ReshapeSetting(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT SetReshapeSetting(VARIANT_BOOL r) override { return ReturnNotImplemented(r); }
  HRESULT GetAncillaryJunctionClasses(LONG k, IEnumDatasetClasses** c) override { return ReturnNotImplemented(k, c); }
  HRESULT SetFlowSourcesAndSinks() override { return ReturnNotImplemented(); }
  HRESULT FlowOperation(VARIANT a) override { return ReturnNotImplemented(a); }
  HRESULT GetMemberClassesOfType(LONG t, IEnumDatasetClasses** c) override { return ReturnNotImplemented(t, c); }
  HRESULT CreateOrphanJunction(IImportedGeometry* l, LONG* e, ISimpleJunctionAccess** j) override {
    return ReturnNotImplemented(l, e, j);
  }
  HRESULT FindEdgeElementAt(IImportedGeometry* g, LONG* e) override { return ReturnNotImplemented(g, e); }
  HRESULT GetChangeObserver(IUnknown** o) override { return ReturnNotImplemented(o); }
  HRESULT SetChangeObserver(IUnknown* o) override { return ReturnNotImplemented(o); }
  HRESULT FindJunctionElementAt(IImportedGeometry* g, LONG* e) override { return ReturnNotImplemented(g, e); }
  // An override gives the caller a reference of its own, by COM's rule for returned interfaces, so
  // it must AddRef the object before storing the pointer; otherwise the caller's Release takes
  // away a reference the double still counts on.
  HRESULT GetLogicalNetwork(IUnknown** n) override { return ReturnNotImplemented(n); }
  HRESULT GetNetworkType(LONG* t) override { return ReturnNotImplemented(t); }
  HRESULT GetOrphanJunctionClass(IGeometryClass** c) override { return ReturnNotImplemented(c); }
  HRESULT AddConnectivityRule(IValidationRule* r) override { return ReturnNotImplemented(r); }
  HRESULT RemoveConnectivityRule(IValidationRule* r) override { return ReturnNotImplemented(r); }
  HRESULT EnumConnectivityRules(IRuleEnumerator** r) override { return ReturnNotImplemented(r); }
  HRESULT EnumConnectivityRulesOfSubtype(LONG c, LONG s, IRuleEnumerator** r) override {
    return ReturnNotImplemented(c, s, r);
  }
  HRESULT FindNetworkFeaturesAt(IImportedGeometry* p, LONG t, IFeatureEnumerator** f) override {
    return ReturnNotImplemented(p, t, f);
  }
  HRESULT GetEdgeElementByEID(LONG e, IUnknown** o) override { return ReturnNotImplemented(e, o); }
  HRESULT GetJunctionElementByEID(LONG e, IUnknown** o) override { return ReturnNotImplemented(e, o); }
  HRESULT GetNetworkFeatureByRef(IUnknown* r, IUnknown** f) override { return ReturnNotImplemented(r, f); }
  HRESULT ConnectJunction(ISimpleJunctionAccess* j, LONG e, IImportedGeometry* s, VARIANT_BOOL c) override {
    return ReturnNotImplemented(j, e, s, c);
  }
  HRESULT AbsorbJunction(ISimpleJunctionAccess* k, LONG e, IUnknown* a) override { return ReturnNotImplemented(k, e, a); }

 protected:
  using Base::Base;
};

// The first four INetworkMaintenance operations get no body from this template, so the double has
// to supply them. The constructors inherited below keep the access they have in Base, although the
// using-declaration stands under `protected`; a double can thus pass its arguments straight
// through to Base.
template <class Base>
class NetworkMaintenanceStubs : public Base {
 public:
  // Since nothing is remembered between calls, EndReconcile answers the same with or without a
  // BeginReconcile before it. A test of the order of these steps needs overrides that record the
  // calls.
  HRESULT BeginReconcile(VARIANT_BOOL s) override { return ReturnNotImplemented(s); }
  HRESULT PrepareClasses() override { return ReturnNotImplemented(); }
  HRESULT ClassifyChanges() override { return ReturnNotImplemented(); }
  HRESULT CompleteClasses() override { return ReturnNotImplemented(); }
  HRESULT MarkConnectedFeatures(LONG c, LONG n, LONG* u) override { return ReturnNotImplemented(c, n, u); }
  HRESULT RebuildElements() override { return ReturnNotImplemented(); }
  HRESULT EndReconcile() override { return ReturnNotImplemented(); }
  HRESULT ProcessTransformGroup(IUnknown* g, LONG m, IUnknown* d) override { return ReturnNotImplemented(g, m, d); }
  HRESULT AttachNetworkClass(IGeometryClass* c) override { return ReturnNotImplemented(c); }
  HRESULT ElementsOfFeature(LONG c, LONG u, IEnumNetworkEID** e, IEnumNetworkEID** j) override {
    return ReturnNotImplemented(c, u, e, j);
  }
  HRESULT DumpFeatureConnectivity(BSTR f) override { return ReturnNotImplemented(f); }
  HRESULT DumpElementStates(BSTR f) override { return ReturnNotImplemented(f); }
  HRESULT DumpLogicalNetwork(BSTR f) override { return ReturnNotImplemented(f); }
  HRESULT ConnectComplexJunctionEdges(IUnknown* j) override { return ReturnNotImplemented(j); }
  HRESULT FeaturesInExtent(IImportedShape* e, IImportedGeometry* p, double d, LONG t, IFeatureEnumerator** f) override {
    return ReturnNotImplemented(e, p, d, t, f);
  }
  HRESULT TwoPointGeometry(IImportedGeometry* a, IImportedGeometry* b, IImportedGeometry** g) override {
    return ReturnNotImplemented(a, b, g);
  }
  HRESULT ReattachComplexJunction(IUnknown* j) override { return ReturnNotImplemented(j); }
  HRESULT RepairConnectivityInArea(IUnknown* t, IUnknown* a, IUnknown* l, VARIANT_BOOL c, VARIANT_BOOL s) override {
    return ReturnNotImplemented(t, a, l, c, s);
  }
  // The one stub that succeeds. S_OK is 0, while E_NOTIMPL is 0x80004001, negative as an HRESULT,
  // so a caller testing SUCCEEDED carries on after this call but stops at the other stubs.
  HRESULT NoOperation() override { return S_OK; }
  HRESULT ReclassifyDeletedJunctions() override { return ReturnNotImplemented(); }

 protected:
  using Base::Base;
};

}  // namespace test_support
