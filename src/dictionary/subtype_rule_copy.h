// The copies of a class's subtypes and attribute rules to another class, possibly in another
// workspace, as a class copy runs them beside CopyDefaultValues, CopyRelationshipRules and
// CopyFieldDefaultValues: the GDB_Subtypes rows (code and name) and the attribute rules (a
// GDB_ValidRules row of RuleType 1 with its GDB_AttrRules row), each under the destination class ID
// and new row IDs. The attribute-rule copy can rename domains on the way through the caller's
// IDomainNameTranslator (interfaces/domains.h). Stateless free functions; no transaction: the rows
// written before a failure stay. They raise no error information. The caller's thread.
#pragma once

#include "interfaces/domains.h"
#include "interfaces/workspace.h"

// Copies the GDB_Subtypes rows of class `sourceClassId` in `source` to `destination` as rows of
// class `destinationClassId`, SubtypeCode and SubtypeName as stored (CopyClassRows): the
// destination is opened only when the first source row arrives, and its rows go through one
// buffering insert cursor, flushed at the end. S_OK (the flush's result) when subtypes were copied;
// S_FALSE when the class has none (the destination untouched); E_NOINTERFACE for a workspace
// lacking ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound for a missing column; else the
// first failure of the provider (at once: the rows inserted before it are written when the cursor
// is released); E_OUTOFMEMORY.
HRESULT CopySubtypeRecords(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId);

// Copies the attribute rules of class `sourceClassId` in `source` to class `destinationClassId` in
// `destination`, one rule at a time in the order the query gives them: a GDB_ValidRules row (the
// destination class, RuleType, RuleCategory and HelpString as stored) and a GDB_AttrRules row
// (RuleID the new row's ID; Subtype, FieldName and DomainName as stored). Each rule opens both
// destination tables anew and releases them after its rows, which writes them (not flushed).
// With a `translator`, the domain name, as text, is translated before anything of its rule is
// written: the entry's name replaces it when it differs other than in letter case; a translator
// answering success without an entry keeps the source name. S_FALSE when the source rules are
// exhausted (also with none; the destination untouched then); E_FAIL when the source lacks
// IWorkspaceTableAccess or no query definition can be made; E_NOINTERFACE for a missing
// ISystemTableNaming or destination IWorkspaceTableAccess; DISP_E_TYPEMISMATCH for a domain name to
// translate that cannot become text (NULL); the failure of the translator or its entry; kFieldNotFound;
// else the first failure of the provider; E_OUTOFMEMORY. The rules before a failure stay, and a
// failing GDB_AttrRules insert leaves the GDB_ValidRules row of its rule.
HRESULT CopyAttributeRules(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId,
                           IDomainNameTranslator* translator);
