// RulePair: one (class ID, subtype) that a connectivity rule names, an edge pair or a junction
// pair, and the reads of a rule's pairs. Rules match pairs exactly; no value stands for every
// subtype. Plain values and stateless inline functions; any thread that may use the rule.
#pragma once

#include "interfaces/rules.h"

struct RulePair {
  LONG classId = -1;
  LONG subtype = -1;
  friend bool operator==(const RulePair&, const RulePair&) = default;
};

// The from and to edge pairs of an edge rule: S_OK or the first failing read.
inline HRESULT EdgeRulePairs(IEdgeConnectionRule* rule, RulePair* from, RulePair* to) noexcept {
  HRESULT hr = rule->FromEdgeClassID(&from->classId);
  if (SUCCEEDED(hr)) hr = rule->FromEdgeSubtype(&from->subtype);
  if (SUCCEEDED(hr)) hr = rule->ToEdgeClassID(&to->classId);
  if (SUCCEEDED(hr)) hr = rule->ToEdgeSubtype(&to->subtype);
  return hr;
}

// The edge and junction pairs of a junction rule: S_OK or the first failing read.
inline HRESULT JunctionRulePairs(IJunctionConnectRule* rule, RulePair* edge, RulePair* junction) noexcept {
  HRESULT hr = rule->EdgeClassID(&edge->classId);
  if (SUCCEEDED(hr)) hr = rule->EdgeSubtype(&edge->subtype);
  if (SUCCEEDED(hr)) hr = rule->JunctionClassID(&junction->classId);
  if (SUCCEEDED(hr)) hr = rule->JunctionSubtype(&junction->subtype);
  return hr;
}

// The junction pair at `index` of an edge rule's junction list: S_OK or the read's failure.
inline HRESULT ListedJunction(IEdgeConnectionRule* rule, LONG index, RulePair* junction) noexcept {
  return rule->Junction(index, &junction->classId, &junction->subtype);
}
