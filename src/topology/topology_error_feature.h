// TopologyErrorFeature: the feature of a row of a topology's point, line or polygon error table,
// made by the error table's feature class (its instance class). A TopologyTableFeature (read-only
// to clients) that adds the read interface over the error columns and the topology's internal
// access to the stored rule ID and the exception flag. Used by one thread at a time, as every row.
#pragma once

#include "topology/topology_table_feature.h"

class TopologyErrorFeature final : public ComObjectOn<TopologyTableFeature, ITopologyErrorRow, ITopologyErrorRowEdit> {
 public:
  explicit TopologyErrorFeature(IUnknown* outer) noexcept : ComObjectOn(outer, true) {}

  // ---- ITopologyErrorRow. Every getter: E_POINTER for a null out-pointer. The integer columns
  // write -1 first, answer kRowDeleted for a deleted row, and fail with the conversion's code for a
  // value that is no integer (NULL). IsException: VARIANT_TRUE exactly when the column holds 1;
  // S_FALSE with VARIANT_FALSE for a deleted row. IsDeleted does not look at anything else.
  HRESULT ErrorID(LONG* id) override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT OriginOID(LONG* oid) override;
  HRESULT OriginClassID(LONG* id) override;
  HRESULT DestinationOID(LONG* oid) override;
  HRESULT DestinationClassID(LONG* id) override;
  HRESULT IsException(VARIANT_BOOL* exception) override;
  // Null first. S_FALSE with null when the stored rule ID is 0. Otherwise the rule of that ID of
  // the topology the error class belongs to (its topology ID, found through its feature dataset):
  // E_FAIL for a class without a topology, a topology its dataset does not have, or a rule the
  // topology does not hold; the failures of the calls made.
  HRESULT Rule(IValidationRule** rule) override;
  // -1 first; 0 with S_OK when the error has no rule; else Rule's failure.
  HRESULT RuleType(LONG* type) override;
  // 0 first; the geometry type of the shape; the shape read's failure; E_FAIL without a shape.
  HRESULT ShapeType(LONG* type) override;

  // ---- ITopologyErrorRowEdit. StoredRuleID: the raw "TopoRuleID" value, deleted or not.
  // SetIsException: 1 or 0 into "IsException" through the row writer; the row is not stored.
  HRESULT StoredRuleID(LONG* ruleId) override;
  HRESULT SetIsException(VARIANT_BOOL exception) override;

 private:
  // The integer column `name` of a row that is not deleted (the getters' common steps).
  HRESULT ReadLiveInteger(const OLECHAR* name, LONG* value) noexcept;
};
