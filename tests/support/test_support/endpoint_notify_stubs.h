// EndpointNotifyStubs<Base>: every operation of IRelClassEndpointNotify but MoveToFeatureDataset
// answering E_NOTIMPL, for relationship-class doubles that a feature dataset or a move takes in and
// that fill only the feature-dataset setter. Base lists IRelClassEndpointNotify. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/relationships.h"

namespace test_support {

template <class Base>
class EndpointNotifyStubs : public Base {
 public:
  HRESULT ForgetOriginClass() override { return ReturnNotImplemented(); }
  HRESULT ForgetDestinationClass() override { return ReturnNotImplemented(); }
  HRESULT RowKeys(IRowValues* r, BSTR* o, BSTR* d) override { return ReturnNotImplemented(r, o, d); }
  HRESULT OriginObjectOf(IRelationshipPair* r, BSTR k, IObjectRow** o) override {
    return ReturnNotImplemented(r, k, o);
  }
  HRESULT DestinationObjectOf(IRelationshipPair* r, BSTR k, IObjectRow** o) override {
    return ReturnNotImplemented(r, k, o);
  }
  HRESULT RelationshipRowsForObject(IObjectRow* o, IRowCursor** r) override { return ReturnNotImplemented(o, r); }
  HRESULT RelationshipRowsForObjectSet(IObjectSet* o, IRowCursor** r) override { return ReturnNotImplemented(o, r); }
  HRESULT SetOriginClassName(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT SetDestinationClassName(BSTR n) override { return ReturnNotImplemented(n); }

 protected:
  using Base::Base;
};

}  // namespace test_support
