// The relationship rules of a relationship class as the system tables keep them: a GDB_ValidRules
// row of RuleType 5 whose ClassID is the relationship class, joined to the GDB_RelRules row whose
// RuleID is that row's ID (the origin and destination subtypes and cardinalities).
// LoadRelationshipRules turns them into RelationshipRule objects (created by class ID) from the
// workspace's row caches, or by SQL when it has none; CopyRelationshipRules copies them to another
// relationship class, possibly in another workspace. QueryClassRules, AppendColumnName,
// SearchRulesToCopy and RuleCopyInserts are the pieces other rule kinds share. Stateless free
// functions; the rule list is the caller's, appended to at its end and never cleared. They raise no
// error information. The caller's thread.
#pragma once

#include <span>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// Appends the rules of relationship class `relClassId` to `rules` (each with one reference the list
// owns), from the row caches when LoadCachedRelationshipRules answers, else by SQL. S_OK (also with
// no rule, and when GDB_RelClasses cannot be opened); E_POINTER for a null list; E_NOINTERFACE for
// a null workspace or one lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; the
// failure of qualifying a name, of the query, of reading a row, of creating a rule or of fetching
// the relationship class's GDB_RelClasses row; kFieldNotFound when a column is missing;
// E_OUTOFMEMORY. Rules appended before a failure stay.
HRESULT LoadRelationshipRules(IWorkspace* workspace, LONG relClassId, BaseArray<IRelationshipRuleDefinition*>* rules);

// The same from the caches of kinds 4, 5 and 6 alone (no SQL). A GDB_ValidRules row without a
// GDB_RelRules row is skipped; the class IDs stay -1 when the relationship class is not cached.
// S_OK; E_POINTER for a null list; E_FAIL when the workspace has no ISystemTableAccess or one of
// the three caches is not loaded; the failure of the enumeration or of creating a rule;
// kFieldNotFound; E_OUTOFMEMORY.
HRESULT LoadCachedRelationshipRules(IWorkspace* workspace, LONG relClassId,
                                    BaseArray<IRelationshipRuleDefinition*>* rules);

// Evaluates into *cursor the join of GDB_ValidRules with the system table `ruleTable` (its plain
// name; both qualified here) on ID = RuleID for the rules of class `classId`, reading `subFields`.
// The evaluation's answer; E_POINTER for a null access or cursor; E_NOINTERFACE when the access
// lacks ISqlNameRules or ISystemTableNaming; the failure of making the query definition or of
// qualifying a name; E_OUTOFMEMORY.
HRESULT QueryClassRules(IWorkspaceTableAccess* access, BSTR ruleTable, BSTR subFields, LONG classId,
                        IRowCursor** cursor);

// Copies the rules of relationship class `sourceId` of `source` to relationship class
// `destinationId` of `destination` under new rule IDs, keeping subtypes, cardinalities, category
// and help string (NULL stays NULL). The destination is opened only when the source has a rule.
// S_OK; S_FALSE when the source class has none; E_FAIL when the source lacks IWorkspaceTableAccess
// or no query definition can be made; E_NOINTERFACE for a missing ISystemTableNaming or
// destination IWorkspaceTableAccess; the failure of the query, of opening, reading or inserting
// (at once: what was inserted stays in the buffered cursors) or of the first failing flush;
// kFieldNotFound; E_OUTOFMEMORY.
HRESULT CopyRelationshipRules(IWorkspace* source, IWorkspace* destination, LONG sourceId, LONG destinationId);

// `column` behind `prefix` and "." (`column` alone when `prefix` is null or empty) into
// *prefixedName, and appended to *columnList, after ", " when the list is not empty. Throws
// std::bad_alloc.
void AppendColumnName(BSTR column, String* prefixedName, String* columnList, const char16_t* prefix);

// The rows a rule copy reads: the system table `ruleTable` (T1) joined to GDB_ValidRules (T2) on
// T2.ID = T1.RuleID for the rules of type `ruleType` of class `classId`, through a query
// definition of `source` evaluated into *cursor. Sub-fields (AppendColumnName): T1's
// `ruleColumns`, then T2's RuleType, RuleCategory and HelpString; their positions in the cursor into
// positions[0..ruleColumns.size() + 3) in that order. S_OK; E_FAIL when the source lacks
// IWorkspaceTableAccess or no query definition can be made; E_NOINTERFACE without
// ISystemTableNaming; the failure of qualifying a table or of the query; kFieldNotFound;
// E_OUTOFMEMORY.
HRESULT SearchRulesToCopy(IWorkspace* source, BSTR ruleTable, LONG ruleType, LONG classId,
                          std::span<const BSTR> ruleColumns, IRowCursor** cursor, LONG* positions) noexcept;

// The destination side of a rule copy: a buffering insert cursor and a row buffer on GDB_ValidRules
// and on a rule table, whose inserts write the rules of one class. A value made for one copy (or
// one rule of it); releasing it commits what its cursors wrote. Not copyable. The caller's thread.
class RuleCopyInserts {
 public:
  RuleCopyInserts() = default;
  RuleCopyInserts(const RuleCopyInserts&) = delete;
  RuleCopyInserts& operator=(const RuleCopyInserts&) = delete;

  // Opens GDB_ValidRules, then `ruleTable`, of `destination` (each a buffering insert cursor and a
  // row buffer), finds ClassID, RuleType, RuleCategory and HelpString in the first and RuleID and
  // `ruleColumns` in the second, and puts `destinationId` as ClassID for every insert. S_OK;
  // E_NOINTERFACE without ISystemTableNaming (asked first) or IWorkspaceTableAccess; the first
  // failure of opening; kFieldNotFound; E_OUTOFMEMORY. REQUIRES: not opened yet.
  HRESULT Open(IWorkspace* destination, LONG destinationId, BSTR ruleTable, std::span<const BSTR> ruleColumns) noexcept;

  // Inserts one rule from `values`, in SearchRulesToCopy's order (the rule columns, then RuleType,
  // RuleCategory, HelpString): the GDB_ValidRules row, then the rule row with the new row's ID as
  // RuleID. S_OK or the first failure of putting or inserting; a failing rule row leaves the
  // GDB_ValidRules row in place. REQUIRES: opened.
  HRESULT Insert(const Variant* values) noexcept;

  // Flushes GDB_ValidRules, then the rule table: the first failure. REQUIRES: opened.
  HRESULT Flush() noexcept;

 private:
  InterfacePtr<IRowCursor> validRules_, ruleRows_;
  InterfacePtr<IRowValues> validRow_, ruleRow_;
  LONG validPositions_[3] = {-1, -1, -1};  // RuleType, RuleCategory, HelpString
  LONG ruleIdPosition_ = -1;
  std::vector<LONG> rulePositions_;  // the rule columns
};
