// EdgeConnectivityRule: the creatable value object of an edge connectivity rule of a geometric
// network (rule type 2): edges of one class and subtype may connect to edges of another class and
// subtype through the junctions listed, one of which is the default junction. It checks nothing;
// the network fills it from and writes it to its rule records, and a class's validator keeps it among
// the class's rules. It holds at most 64 junctions (class ID, subtype), duplicates kept in the order
// added. Holds no references. Not copyable; the creator's thread.
#pragma once

#include <array>

#include "classes/validation_rule_on.h"
#include "com/object_base.h"
#include "interfaces/rules.h"

class EdgeConnectivityRule final
    : public ValidationRuleOn<ComObject<IEdgeConnectionRule, Via<IConnectivityRule, IEdgeConnectionRule>,
                                        Via<IValidationRule, IEdgeConnectionRule>>> {
 public:
  static constexpr LONG kMaxJunctions = 64;

  explicit EdgeConnectivityRule(IUnknown* outer) noexcept : ValidationRuleOn(outer, 1) {}

  // IValidationRule: category 1, rule ID -1 and an empty help string when new. RuleType: 2.
  HRESULT RuleType(LONG* type) override;

  // IEdgeConnectionRule. Getters: E_POINTER for a null out-pointer; every class ID and subtype is -1
  // when new. Setters store the value: S_OK.
  HRESULT DefaultJunctionClassID(LONG* id) override;
  HRESULT SetDefaultJunctionClassID(LONG id) override;
  HRESULT DefaultJunctionSubtype(LONG* subtype) override;
  HRESULT SetDefaultJunctionSubtype(LONG subtype) override;
  HRESULT FromEdgeClassID(LONG* id) override;
  HRESULT SetFromEdgeClassID(LONG id) override;
  HRESULT FromEdgeSubtype(LONG* subtype) override;
  HRESULT SetFromEdgeSubtype(LONG subtype) override;
  HRESULT ToEdgeClassID(LONG* id) override;
  HRESULT SetToEdgeClassID(LONG id) override;
  HRESULT ToEdgeSubtype(LONG* subtype) override;
  HRESULT SetToEdgeSubtype(LONG subtype) override;
  // The junctions. JunctionCount: E_POINTER. JunctionClassID, JunctionSubtype and Junction: E_POINTER
  // for a null out-pointer (Junction: either), E_INVALIDARG for an index outside 0 .. count - 1 (the
  // outputs untouched). AddJunction appends (class ID, subtype): S_OK; E_INVALIDARG when the rule
  // already holds 64 (unchanged). ContainsJunction: S_OK with TRUE when a junction has both values,
  // else FALSE; E_POINTER.
  HRESULT JunctionCount(LONG* count) override;
  HRESULT JunctionClassID(LONG index, LONG* id) override;
  HRESULT JunctionSubtype(LONG index, LONG* subtype) override;
  HRESULT AddJunction(LONG classId, LONG subtype) override;
  HRESULT ContainsJunction(LONG classId, LONG subtype, VARIANT_BOOL* contains) override;
  HRESULT Junction(LONG index, LONG* classId, LONG* subtype) override;

 private:
  ~EdgeConnectivityRule() override = default;
  bool InRange(LONG index) const noexcept { return index >= 0 && index < junctionCount_; }

  LONG fromEdgeClassId_ = -1;
  LONG fromEdgeSubtype_ = -1;
  LONG toEdgeClassId_ = -1;
  LONG toEdgeSubtype_ = -1;
  LONG defaultJunctionClassId_ = -1;
  LONG defaultJunctionSubtype_ = -1;
  std::array<LONG, kMaxJunctions> junctionClassIds_{};
  std::array<LONG, kMaxJunctions> junctionSubtypes_{};
  LONG junctionCount_ = 0;
};

ComObjectBase* CreateEdgeConnectivityRule(IUnknown* outer);
