// ComplexFeatureDoubles: until the complex network features come, the rows of complex edge and
// complex junction classes are made under their class IDs (ComplexEdgeFeature, ComplexJunctionFeature)
// by stand-ins that wrap a plain Feature (aggregated, as the network features do) and answer the
// complex interfaces the network calls: IComplexEdgeAccess and IComplexFeatureEdges (with
// IEdgeFeatureAccess) for edges, IComplexJunctionAccess for junctions. They answer from the holder's
// script and note the network's calls in it. Registered for the holder's lifetime as shadow
// registrations. Needs the library (src/com, src/rows). The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "com/class_factory.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "ole/object_creation.h"
#include "rows/inner_feature.h"

namespace test_support {

// What the doubles answer and what they heard.
struct ComplexFeatureScript {
  // IComplexFeatureEdges::EdgeAtPoint: this element (S_OK) for every point.
  LONG edgeAtPoint = 0;
  // IComplexJunctionAccess::JunctionAtPoint: this element, or this failure when it is one.
  LONG junctionAtPoint = 0;
  HRESULT junctionAtPointResult = S_OK;
  // IComplexEdgeAccess::InsertJunctionAtPoint calls: (edge's object ID, x, y, junction element).
  struct Insertion {
    LONG oid;
    double x, y;
    LONG junction;
    bool operator==(const Insertion&) const = default;
  };
  std::vector<Insertion> insertions;
};

class ComplexFeatureDoubles final {
 public:
  ComplexFeatureDoubles() {
    Current() = &script;
    edgeFactory_ = new ClassFactory(&NewDouble<ComplexEdgeDouble>);
    junctionFactory_ = new ClassFactory(&NewDouble<ComplexJunctionDouble>);
    EXPECT_EQ(CoRegisterClassObject(CLSID_ComplexEdgeFeature, edgeFactory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW,
                                    &edgeCookie_),
              S_OK);
    EXPECT_EQ(CoRegisterClassObject(CLSID_ComplexJunctionFeature, junctionFactory_, CLSCTX_INPROC_SERVER,
                                    KES_REGCLS_SHADOW, &junctionCookie_),
              S_OK);
  }
  ~ComplexFeatureDoubles() {
    if (edgeCookie_) {
      EXPECT_EQ(CoRevokeClassObject(edgeCookie_), S_OK);
    }
    EXPECT_EQ(CoRevokeClassObject(junctionCookie_), S_OK);
    edgeFactory_->Release();
    junctionFactory_->Release();
    Current() = nullptr;
  }
  // Gives the complex edge class ID back to the real ComplexEdgeFeature.
  void UseRealEdges() {
    if (edgeCookie_) {
      EXPECT_EQ(CoRevokeClassObject(std::exchange(edgeCookie_, 0)), S_OK);
    }
  }
  ComplexFeatureDoubles(const ComplexFeatureDoubles&) = delete;
  ComplexFeatureDoubles& operator=(const ComplexFeatureDoubles&) = delete;

  ComplexFeatureScript script;

 private:
  static ComplexFeatureScript*& Current() {
    static ComplexFeatureScript* current = nullptr;
    return current;
  }

  // The plain feature inside, under the double's identity.
  template <class... Interfaces>
  class InnerFeatureDouble : public ComObject<Interfaces...> {
   public:
    explicit InnerFeatureDouble(IUnknown* outer) : ComObject<Interfaces...>(outer) {}
    HRESULT FinalConstruct() noexcept override {
      return AggregateInnerFeature(this->OuterUnknown(), &inner_, &row_);
    }

   protected:
    HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
      if (!inner_) return ComObject<Interfaces...>::QueryOtherInterface(iid, out);
      return inner_->QueryInterface(iid, out);
    }
    IFeatureRow* Row() const noexcept { return row_; }

   private:
    InterfacePtr<IUnknown> inner_;
    IFeatureRow* row_ = nullptr;  // not counted: the aggregation rule
  };

  class ComplexEdgeDouble final
      : public InnerFeatureDouble<IComplexEdgeAccess, IComplexFeatureEdges, IEdgeFeatureAccess> {
   public:
    explicit ComplexEdgeDouble(IUnknown* outer) : InnerFeatureDouble(outer) {}
    // IComplexEdgeAccess: the insertion noted; the rest not used by the network's paths.
    HRESULT InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) override {
      auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
      double x = 0, y = 0;
      LONG oid = -1;
      if (!coords || FAILED(coords->QueryCoords(&x, &y)) || FAILED(Row()->OID(&oid))) return E_INVALIDARG;
      Current()->insertions.push_back({oid, x, y, junctionEid});
      return S_OK;
    }
    HRESULT ChainJunctionCount(LONG*) override { return E_NOTIMPL; }
    HRESULT ChainJunctionAt(LONG, IJunctionFeatureAccess**) override { return E_NOTIMPL; }
    HRESULT ShapeBetweenPoints(IImportedGeometry*, IImportedGeometry*, IImportedGeometry**) override {
      return E_NOTIMPL;
    }
    HRESULT ElementShapeByEID(LONG, IImportedGeometry**) override { return E_NOTIMPL; }
    HRESULT AttachInteriorJunctionsAndStore() override { return E_NOTIMPL; }
    // IComplexFeatureEdges: the scripted element at any point.
    HRESULT CountEdges(LONG*) override { return E_NOTIMPL; }
    HRESULT EdgeAtPoint(IImportedGeometry*, LONG* eid) override {
      *eid = Current()->edgeAtPoint;
      return S_OK;
    }
    HRESULT EdgeEnabled(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetEdgeEnabled(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
    // IEdgeFeatureAccess: answered (the network asks for it) but not used on complex edges.
    HRESULT DetachElementEnds(LONG, LONG, LONG, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT DetachAtJunction(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT ElementShapeBySubId(LONG, IImportedGeometry**) override { return E_NOTIMPL; }
    HRESULT FromEndEID(LONG*) override { return E_NOTIMPL; }
    HRESULT FromEndFeature(IJunctionFeatureAccess**) override { return E_NOTIMPL; }
    HRESULT ToEndEID(LONG*) override { return E_NOTIMPL; }
    HRESULT ToEndFeature(IJunctionFeatureAccess**) override { return E_NOTIMPL; }
    HRESULT EndJunctionEIDs(IEnumNetworkEID**) override { return E_NOTIMPL; }
    HRESULT FollowJunctionMove(IJunctionFeatureAccess*, IImportedGeometry*, IImportedGeometry*, IObjectSet*,
                               IUnknown*) override {
      return E_NOTIMPL;
    }
  };

  class ComplexJunctionDouble final : public InnerFeatureDouble<IComplexJunctionAccess> {
   public:
    explicit ComplexJunctionDouble(IUnknown* outer) : InnerFeatureDouble(outer) {}
    HRESULT JunctionAtPoint(IImportedGeometry*, LONG* eid) override {
      *eid = Current()->junctionAtPoint;
      return Current()->junctionAtPointResult;
    }
    HRESULT AuxiliaryObject(VARIANT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT ExternalEdgeCount(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ExternalEdge(LONG, LONG, IEdgeFeatureAccess**) override { return E_NOTIMPL; }
    HRESULT InternalTopology(LONG*) override { return E_NOTIMPL; }
    HRESULT SetInternalTopology(LONG) override { return E_NOTIMPL; }
    HRESULT ApplyRotation(double) override { return E_NOTIMPL; }
    HRESULT CustomLookup(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT NetworkJunctionCount(LONG*) override { return E_NOTIMPL; }
    HRESULT SetJunctionElementCount(LONG) override { return E_NOTIMPL; }
  };

  template <class T>
  static ComObjectBase* NewDouble(IUnknown* outer) {
    return NewComObject<T>(outer);
  }

  ClassFactory* edgeFactory_ = nullptr;
  ClassFactory* junctionFactory_ = nullptr;
  DWORD edgeCookie_ = 0;
  DWORD junctionCookie_ = 0;
};

}  // namespace test_support
