// ILogicalNetworkTestControl: a test-only side of the stored logical networks, which no caller of
// the component uses. It breaks a network on purpose, in its tables and in the object's own state
// alike, so that consistency checks, repairs and dumps can be tested on networks they must mend:
// an element that loses its owner, a second feature given an element's EID, an edge end set to 0
// or to a junction that does not exist, a description row without its element or with another
// owner; and it switches roads that callers take: the chain order kept or not (the sub-element
// look-ups then answer as a component that keeps none), the edge description queries failing with
// E_OUTOFMEMORY, and ISchemaLockControl or IOptionalDatasetExtension hidden from QueryInterface.
// The breaks go around the checks of the ordinary operations and are not undone by edit
// sessions; a network they leave inconsistent may refuse to load again (E_UNEXPECTED).
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(ILogicalNetworkTestControl, "725c5723-15c6-4e8b-a03d-771a54b4ff18");
struct ILogicalNetworkTestControl : IUnknown {
  // The element keeps its EID but has no owner any more (ElementOwner answers class 0).
  virtual HRESULT DropElementOwner(LONG eid, LONG type) = 0;
  // The feature (classId, userId, subId) is also given element `eid` of `type` (two features then
  // share one EID); a description row is written for it.
  virtual HRESULT ShareElement(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) = 0;
  // Sets the from (atToEnd FALSE) or to end of edge `edge` to `junction`: 0, or an EID no
  // existing junction has.
  virtual HRESULT SetEdgeEnd(LONG edge, VARIANT_BOOL atToEnd, LONG junction) = 0;
  // Writes a description row (EID, type, owner) with no element behind it, or changes the owner
  // of the description row of an element.
  virtual HRESULT WriteDescription(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) = 0;
  // Whether the network keeps chain order (TRUE by default).
  virtual HRESULT KeepChainOrder(VARIANT_BOOL keep) = 0;
  // Whether the edge description queries answer E_OUTOFMEMORY (FALSE by default).
  virtual HRESULT FailEdgeQueries(VARIANT_BOOL fail) = 0;
  // Hides ISchemaLockControl (role 1) or IOptionalDatasetExtension (role 2) from QueryInterface,
  // or shows it again.
  virtual HRESULT HideRole(LONG role, VARIANT_BOOL hidden) = 0;
};
