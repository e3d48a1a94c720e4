// The records of a move trace taken class by class, as the connected edits and the move use them:
// ForEachRecordFeature fetches the features a class's records name with one call and hands each to
// the caller. Header-only; no state.
#pragma once

#include <algorithm>
#include <vector>

#include "network/geometric_network.h"

namespace move_trace_grouping {

// Every feature a cursor hands out, read to its end before any of them is used (a visit may move
// or store features the cursor has still to hand out).
inline HRESULT ReadFeatures(IFeatureRowCursor* cursor, std::vector<InterfacePtr<IFeatureRow>>* features) {
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) features->push_back(feature);
  return FAILED(hr) ? hr : S_OK;
}

// Calls `visit(classId, feature)` for the features of `records`, class by class in the order of
// each class's first untaken record: the object IDs of all that class's records (each once) are
// marked taken and fetched with one GetFeaturesByOids call, read to the end before the visits.
// Serves junction and edge records alike. S_OK; the first failure of a fetch or of `visit`.
template <class Record, class Visit>
HRESULT ForEachRecordFeature(GeometricNetwork& network, std::vector<Record>& records, Visit visit) {
  for (size_t first = 0; first < records.size(); ++first) {
    if (records[first].taken) continue;
    const LONG classId = records[first].classId;
    std::vector<LONG> oids;
    for (size_t k = first; k < records.size(); ++k) {
      if (records[k].taken || records[k].classId != classId) continue;
      records[k].taken = true;
      if (std::find(oids.begin(), oids.end(), records[k].oid) == oids.end()) oids.push_back(records[k].oid);
    }
    InterfacePtr<IFeatureRowCursor> cursor;
    std::vector<InterfacePtr<IFeatureRow>> features;
    HRESULT hr = network.GetFeaturesByOids(classId, static_cast<LONG>(oids.size()), oids.data(), cursor.Reset());
    if (SUCCEEDED(hr) && !cursor) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = ReadFeatures(cursor.Get(), &features);
    for (size_t f = 0; SUCCEEDED(hr) && f < features.size(); ++f) hr = visit(classId, features[f].Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace move_trace_grouping
