// The attribute rules of an object class as the system tables keep them: a GDB_ValidRules row of
// RuleType 1 whose ClassID is the class, joined to the GDB_AttrRules row (RuleID, Subtype,
// FieldName, DomainName) whose RuleID is that row's ID. ListAttributeRuleDomains lists the domains
// those rules use; AddNameOnce and FindNameNoCase keep a caller's name list free of names that
// differ only in letter case (the field-information code shares them). Stateless free functions;
// the name list is the caller's, appended to at its end and never reordered. They raise no error
// information. The caller's thread.
#pragma once

#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// Appends to `names` every domain name the attribute rules of class `classId` use that the list
// does not hold yet ignoring case (AddNameOnce), in the order the query gives the rows. A value
// that is not text is converted to text; one that cannot be (NULL) skips its row. S_OK (also with
// no rule); E_POINTER for a null list; E_NOINTERFACE for a null workspace or one lacking
// ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; the failure of qualifying a system
// table; E_FAIL when the query definition cannot be made; the failure of evaluating the query or of
// reading a row; kFieldNotFound when the cursor lacks DomainName; E_OUTOFMEMORY. Names appended
// before a failure stay.
HRESULT ListAttributeRuleDomains(IWorkspace* workspace, LONG classId, StringArray* names);

// The index of `name` in `names` (FindNameNoCase), or, when absent, of its copy appended at the
// end. Throws std::bad_alloc.
LONG AddNameOnce(const String& name, StringArray* names);

// The highest index of `names` whose entry equals `name` ignoring case (CompareNoCase); -1 when
// none does.
LONG FindNameNoCase(const String& name, const StringArray& names);
