// The validation-rule records of the system-table dictionary. A stored rule has two rows: its
// common row in GDB_ValidRules (ID, ClassID, RuleType, RuleCategory, HelpString) and the row of its
// kind, whose RuleID is that ID: GDB_AttrRules (attribute rules, RuleType 1; FieldName names the
// field), GDB_RelRules (relationship rules, RuleType 5; ClassID is the relationship class) or
// GDB_JnConnRules (junction connectivity rules, keyed by edge class and subtype and junction class
// and subtype). These functions insert a common row, list the rule IDs of a class (or of one
// field), delete rules from both layers (the kind's rows first, the common rows second), delete the
// GDB_RelClasses rows of a class, and update and find a junction rule. Stateless free functions on
// the dictionary frame (dictionary_frame.h): the workspace first, result codes only, no error
// information raised; the provider's failures are passed on. A rule-ID list is decimal numbers
// joined by commas. The caller's thread.
#pragma once

#include "interfaces/rules.h"
#include "interfaces/workspace.h"
#include "ole/hresult.h"
#include "wendle/string.h"

// Inserts the GDB_ValidRules row of a new rule (ClassID, RuleType and RuleCategory as integers,
// HelpString as text; a null help text is stored empty); *newRuleId is the ID the database gave it.
// S_OK; E_POINTER for a null `newRuleId`; E_NOINTERFACE; kFieldNotFound for a missing column and
// E_FAIL for a value that cannot be put (nothing inserted either way); the failure of qualifying or
// opening the table, of making the buffer or the cursor, or of the insert (*newRuleId unwritten).
HRESULT InsertValidRuleRecord(IWorkspace* workspace, LONG classId, LONG ruleType, LONG ruleCategory, BSTR helpString,
                              LONG* newRuleId);

// Appends to *list the `ruleIdColumn` value of every row of `ruleTable` whose GDB_ValidRules row
// (`validRulesTable`) belongs to class `classId` and has type `ruleType`, a comma before each number
// but the first this call appends (what *list held is followed by no comma). Both tables are given
// qualified; the column bare. S_OK; E_POINTER for a null list; E_NOINTERFACE without
// IWorkspaceTableAccess; kFieldNotFound; the failure of making or evaluating the query or of reading
// or converting a value (*list unchanged then).
HRESULT ListRuleIDsOfClass(IWorkspace* workspace, const String& validRulesTable, const String& ruleTable,
                           const String& ruleIdColumn, LONG ruleType, LONG classId, String* list);

// ListRuleIDsOfClass for the attribute rules (RuleType 1) of class `classId` on the field
// `fieldName` of `attrRulesTable`: the field name compared ignoring case where the dialect's
// comparisons need its upper-case function, exactly otherwise. E_FAIL, nothing read, when
// `ruleIdColumn` is not RuleID; E_NOINTERFACE without ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; E_FAIL when the dialect's match cannot be had; else as ListRuleIDsOfClass.
HRESULT ListAttributeRuleIDsOfField(IWorkspace* workspace, const String& validRulesTable,
                                    const String& attrRulesTable, const String& ruleIdColumn, LONG classId,
                                    const String& fieldName, String* list);

// The deletes of rules: the rule IDs listed first (the attribute rules of a class, of one field of
// a class, or the rules of a relationship class), then "DELETE ... IN" over the kind's table and,
// when that succeeded, over GDB_ValidRules. S_OK without a statement when there is no rule;
// E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the failure of the listing; the first
// DELETE's failure (nothing of this call deleted) or the second's (the kind's rows deleted, the
// common rows kept).
HRESULT DeleteAttributeRulesOfClass(IWorkspace* workspace, LONG classId);
HRESULT DeleteAttributeRulesOfField(IWorkspace* workspace, LONG classId, const String& fieldName);
HRESULT DeleteRelationshipRules(IWorkspace* workspace, LONG relationshipClassId);

// Deletes the GDB_RelClasses rows whose OriginClassID is `classId`, then those whose DestClassID is.
// E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the first statement's failure (the
// second not run); else the second statement's result.
HRESULT DeleteRelationshipClassRecordsOfClass(IWorkspace* workspace, LONG classId);

// Writes the keys and cardinalities of `rule` to its GDB_JnConnRules row (RuleID = the rule's ID),
// and IsDefault (1 for VARIANT_TRUE, else 0) unless the workspace's release is 0.0.2 or 1.0.0, whose
// table lacks the column. E_POINTER for a null rule; E_NOINTERFACE without ISqlNameRules,
// ISystemTableNaming or IGeodatabaseReleaseInfo, or, at a release with IsDefault, for a rule without
// IJunctionConnectRuleDefault; the first failure of reading the rule or the release; else the
// statement's result.
HRESULT UpdateJunctionConnectivityRuleRecord(IWorkspace* workspace, IJunctionConnectRule* rule);

// Whether GDB_JnConnRules holds a row with the edge class, edge subtype, junction class and junction
// subtype of `rule` (cardinalities and IsDefault not compared) into *found, VARIANT_FALSE first.
// S_OK; E_POINTER for a null `found` or rule; E_NOINTERFACE; the failure of reading a key or of
// making the query; E_FAIL when it cannot be evaluated.
HRESULT FindJunctionConnectivityRule(IWorkspace* workspace, IJunctionConnectRule* rule, VARIANT_BOOL* found);
