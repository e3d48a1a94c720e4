// ComplexEdgeFeature: the chain's edits the network calls (ends detached and replaced, junctions
// inserted mid-span and attached, moved junctions followed).
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/complex_edge_feature.h"

namespace complex_edge_feature_edits_local {

constexpr LONG kEdgeElement = 2;

// A description of an edge element of feature (classId, userId) with `subId`.
HRESULT DescribeEdge(LONG classId, LONG userId, LONG subId, InterfacePtr<INetworkElementUserIds>* ids) {
  InterfacePtr<INetworkElementDescriptor> descriptor;
  HRESULT hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = descriptor->SetUserID(userId)) || FAILED(hr = descriptor->SetUserSubID(subId)) ||
      FAILED(hr = descriptor->SetUserClassID(classId)))
    return hr;
  return ids->QueryFrom(descriptor.Get());
}

// The logical network's interfaces an edit uses, with the edge element's owner and sub-ID base.
struct EditContext {
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<ILogicalNetworkSubElements> subElements;
  LONG classId = 0;
  LONG userId = 0;
  LONG base = 0;
};

HRESULT OpenEditContext(IUnknown* logical, LONG edgeEid, EditContext* context) {
  context->logical.QueryFrom(logical);
  context->elements.QueryFrom(logical);
  context->edit.QueryFrom(logical);
  context->subElements.QueryFrom(logical);
  if (!context->elements || !context->edit || !context->subElements) return E_NOINTERFACE;
  LONG subId = 0;
  HRESULT hr = context->elements->ElementOwner(edgeEid, kEdgeElement, &context->classId, &context->userId, &subId);
  if (FAILED(hr)) return hr;
  return context->subElements->SubIdBase(edgeEid, context->classId, context->userId, &context->base);
}

// Adds an edge element of the context's feature with sub ID base + `step` from `fromEid` to `toEid`.
HRESULT AddEdge(const EditContext& context, LONG step, LONG fromEid, LONG toEid) {
  InterfacePtr<INetworkElementUserIds> ids;
  HRESULT hr = DescribeEdge(context.classId, context.userId, context.base + step, &ids);
  LONG added = 0;
  return FAILED(hr) ? hr : context.edit->AddEdge(ids.Get(), fromEid, toEid, &added);
}

// The outer junctions of an ordered chain, whatever the direction of each element: a junction that
// two neighbouring elements share is struck out, and what is left at either end is the chain's end.
HRESULT ChainEnds(ILogicalNetworkEdit* edit, const std::vector<LONG>& chain, LONG* start, LONG* end) {
  if (chain.empty()) return E_FAIL;
  const size_t n = chain.size();
  std::vector<LONG> list(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    LONG a = 0, b = 0;
    const HRESULT hr = edit->EdgeJunctions(chain[i], &a, &b);
    if (FAILED(hr)) return hr;
    if (i == 0) {
      list[0] = a;
      list[1] = b;
      continue;
    }
    for (LONG value : {a, b}) {
      if (value == list[i]) list[i] = -list[i];
      else if (value == list[i - 1]) list[i - 1] = -list[i - 1];
      else list[i + 1] = value;
    }
  }
  if (n == 1) {
    *start = list[0];
    *end = list[1];
    return S_OK;
  }
  *start = list[0] > 0 ? list[0] : list[1];
  *end = list[n] > 0 ? list[n] : list[n - 1];
  return S_OK;
}

}  // namespace complex_edge_feature_edits_local

namespace edits_local = complex_edge_feature_edits_local;

HRESULT ComplexEdgeFeature::DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                                              VARIANT_BOOL detachTo) {
  return ReturnNotImplemented(edgeEid, fromEid, toEid, detachFrom, detachTo);
}
HRESULT ComplexEdgeFeature::FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                                               IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) {
  return ReturnNotImplemented(junction, oldPoint, newPoint, moved, group);
}
HRESULT ComplexEdgeFeature::InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) {
  return ReturnNotImplemented(point, junctionEid);
}
HRESULT ComplexEdgeFeature::AttachInteriorJunctionsAndStore() { return ReturnNotImplemented(); }
HRESULT ComplexEdgeFeature::AttachInteriorJunctions() { return ReturnNotImplemented(); }

HRESULT ComplexEdgeFeature::ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom,
                                               VARIANT_BOOL replaceTo, LONG newFromEid, LONG newToEid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  edits_local::EditContext context;
  if (SUCCEEDED(hr)) hr = edits_local::OpenEditContext(logical.Get(), edgeEid, &context);
  if (SUCCEEDED(hr)) hr = context.edit->DeleteElement(edgeEid, edits_local::kEdgeElement);
  if (SUCCEEDED(hr))
    hr = edits_local::AddEdge(context, 1, replaceFrom ? newFromEid : fromEid, replaceTo ? newToEid : toEid);
  if (FAILED(hr)) return hr;
  MarkNetworkAttributesPending();
  return StoreExistingRow();
}

HRESULT ComplexEdgeFeature::DetachAtJunction(LONG edgeEid, LONG junctionEid) {
  return ReplaceEdgeEnd(edgeEid, junctionEid, -1);
}

HRESULT ComplexEdgeFeature::ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = LogicalNetwork(&logical);
  edits_local::EditContext context;
  if (SUCCEEDED(hr)) hr = edits_local::OpenEditContext(logical.Get(), edgeEid, &context);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> ordered;
  std::vector<LONG> chain;
  if (FAILED(hr = EdgeElementsFor(context.subElements.Get(), context.classId, context.userId, ordered.Reset())))
    return hr;
  LONG eid = 0;
  while ((hr = ordered->Next(&eid)) == S_OK) chain.push_back(eid);
  if (FAILED(hr)) return hr;
  LONG start = 0, end = 0;
  if (FAILED(hr = edits_local::ChainEnds(context.edit.Get(), chain, &start, &end))) return hr;

  // At a chain end: the end element re-created on the replacement, or detached onto an orphan.
  auto replaceAtEnd = [&](LONG element, bool atFrom) {
    LONG f = 0, t = 0;
    HRESULT result = context.edit->EdgeJunctions(element, &f, &t);
    if (FAILED(result)) return result;
    const VARIANT_BOOL fromFlag = atFrom ? VARIANT_TRUE : VARIANT_FALSE;
    const VARIANT_BOOL toFlag = atFrom ? VARIANT_FALSE : VARIANT_TRUE;
    if (newJunctionEid == -1) return DetachElementEnds(edgeEid, f, t, fromFlag, toFlag);
    return ReplaceEdgeElement(edgeEid, f, t, fromFlag, toFlag, atFrom ? newJunctionEid : -1,
                              atFrom ? -1 : newJunctionEid);
  };
  LONG f1 = 0, t1 = 0, fL = 0, tL = 0;
  if (FAILED(hr = context.edit->EdgeJunctions(chain.front(), &f1, &t1)) ||
      FAILED(hr = context.edit->EdgeJunctions(chain.back(), &fL, &tL)))
    return hr;
  if (junctionEid == start) return replaceAtEnd(chain.front(), start == f1);
  if (junctionEid == end) return replaceAtEnd(chain.back(), end != tL);

  // An interior junction: the two elements meeting there become one, or two joined at the
  // replacement.
  size_t at = chain.size();
  LONG other = 0;
  for (size_t i = 0; i < chain.size() && at == chain.size(); ++i) {
    LONG f = 0, t = 0;
    if (FAILED(hr = context.edit->EdgeJunctions(chain[i], &f, &t))) return hr;
    if (t == junctionEid) other = f, at = i;
    else if (f == junctionEid) other = t, at = i;
  }
  if (at + 1 >= chain.size()) return ReportError(kInconsistentElements, &IID_IEdgeElementMaintenance, nullptr);
  LONG f = 0, t = 0;
  if (FAILED(hr = context.edit->EdgeJunctions(chain[at + 1], &f, &t))) return hr;
  const LONG far = f == junctionEid ? t : f;
  if (FAILED(hr = context.edit->DeleteElement(chain[at], edits_local::kEdgeElement)) ||
      FAILED(hr = context.edit->DeleteElement(chain[at + 1], edits_local::kEdgeElement)))
    return hr;
  if (newJunctionEid == -1) {
    if (FAILED(hr = edits_local::AddEdge(context, 1, other, far))) return hr;
    InterfacePtr<IJunctionFeatureAccess> junction;
    if (FAILED(hr = JunctionFeatureOf(logical.Get(), junctionEid, junction.Reset()))) return hr;
    auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(junction.Get());
    auto row = InterfacePtr<IRowStorage>::ConstructQuery(junction.Get());
    if (!sync || !row) return E_NOINTERFACE;
    sync->MarkNetworkAttributesPending();
    if (FAILED(hr = row->StoreExistingRow())) return hr;
  } else if (FAILED(hr = edits_local::AddEdge(context, 1, other, newJunctionEid)) ||
             FAILED(hr = edits_local::AddEdge(context, 2, newJunctionEid, far))) {
    return hr;
  }
  MarkNetworkAttributesPending();
  return StoreExistingRow();
}
