// DirtyAreaFeature: the feature of a row of a topology's dirty-area table, made by that table's
// feature class (its instance class). A TopologyTableFeature (read-only to clients) that adds the
// retired flag: read through IDirtyAreaFeature, put by the dirty-area manager through
// IDirtyAreaFeatureEdit (into the row; the manager stores it through ITopologyRowWriter). Used by
// one thread at a time, as every row.
#pragma once

#include "topology/topology_table_feature.h"

class DirtyAreaFeature final : public ComObjectOn<TopologyTableFeature, IDirtyAreaFeature, IDirtyAreaFeatureEdit> {
 public:
  explicit DirtyAreaFeature(IUnknown* outer) noexcept : ComObjectOn(outer, false) {}

  // VARIANT_TRUE exactly when "IsRetired" holds 1 (the deleted flag is not consulted). S_OK;
  // E_POINTER; the column look-up's failure with VARIANT_FALSE.
  HRESULT IsRetired(VARIANT_BOOL* retired) override;
  // Puts 1 or 0 into "IsRetired" through the row writer; its answer. The row is not stored.
  HRESULT SetIsRetired(VARIANT_BOOL retired) override;
};
