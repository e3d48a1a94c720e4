// The rules family: the interfaces through which the library builds and reads the validation rules
// a geodatabase keeps in GDB_ValidRules and its per-kind rule tables. Declarations only; the rule
// classes are created by class ID (src/com/class_ids.h). One thread.
#pragma once

#include "ole/unknown.h"

// How the dictionary fills a new relationship rule (class RelationshipRule): each setter stores its
// value and answers S_OK; SetHelpString copies the text (null allowed).
KES_INTERFACE(IRelationshipRuleDefinition, "57d66452-eb34-455e-a52c-0b7cb022255c");
struct IRelationshipRuleDefinition : IUnknown {
  virtual HRESULT SetRuleID(LONG id) = 0;
  virtual HRESULT SetHelpString(BSTR helpString) = 0;
  virtual HRESULT SetCategory(LONG category) = 0;
  virtual HRESULT SetOriginClassID(LONG classId) = 0;
  virtual HRESULT SetOriginSubtype(LONG subtype) = 0;
  virtual HRESULT SetOriginMinimumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetOriginMaximumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetDestinationClassID(LONG classId) = 0;
  virtual HRESULT SetDestinationSubtype(LONG subtype) = 0;
  virtual HRESULT SetDestinationMinimumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetDestinationMaximumCardinality(LONG cardinality) = 0;
};
