// The tables keyed by topology rule type that the rule object and the topology consult: which codes a
// rule accepts, which error tables can hold errors of a type, and whether an error of a type is
// identified by its destination feature as well as its origin feature. Rule type codes are plain
// integers; -1 stands for "no type" (a new rule) or "any rule" (a query). Constant data, any thread.
#pragma once

#include "ole/unknown.h"

// Whether a rule accepts `ruleType`: 1, 3, 4, 5, 7, 8, 10, 13, 15, 19, 20, 21, 22, 26, 28, 29, 31
// and 37 to 44.
bool IsValidTopologyRuleType(LONG ruleType) noexcept;

// The error tables that can hold errors of `ruleType`: point, line, polygon. -1 and 0 (errors that
// mark deleted features of any shape) give all three; a type outside the table gives point only and
// E_FAIL. E_POINTER, nothing written, when an out-pointer is null.
HRESULT ErrorShapeKindsOfRuleType(LONG ruleType, VARIANT_BOOL* point, VARIANT_BOOL* line,
                                  VARIANT_BOOL* polygon) noexcept;

// Whether errors of `ruleType` are identified by origin and destination features (their queries
// match the destination columns too): false for 1, 4, 5, 7, 10, 13, 15, 21, 26, 29, 31, 37 to 40,
// 42, 43 and 44; true for every other value. S_OK; E_POINTER for a null out-pointer.
HRESULT RuleTypeMatchesDestination(LONG ruleType, VARIANT_BOOL* matches) noexcept;

// Whether a rule of `ruleType` names a destination class of its own: false for the origin-only
// types 1, 3, 19, 20, 21, 22, 39, 40, 41 and 44, whose destination is the origin class; true for
// every other value.
bool RuleTypeHasDestination(LONG ruleType) noexcept;

// Whether a rule of `ruleType` relates two different classes (4, 5, 7, 8, 26, 28, 38): the same
// class on both sides then needs two different specified subtypes.
bool RuleTypeNeedsDistinctClasses(LONG ruleType) noexcept;

// Whether classes of shape types `originShape` and `destinationShape` (1 point, 3 polyline,
// 4 polygon) fit `ruleType`. A type outside the valid set fits any shapes.
bool RuleTypeFitsShapes(LONG ruleType, LONG originShape, LONG destinationShape) noexcept;
