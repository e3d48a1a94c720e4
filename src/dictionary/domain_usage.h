// Persisted attribute domains by name: a domain's GDB_Domains record, its ID and kind, whether it
// may be deleted (owned by the connected user, used by no attribute rule and no field default),
// its deletion, its rewrite from an altered domain object, its ownership, and the classes that use
// it. The workspace's domain store (workspace/workspace_domain_store.h) calls CheckDomainDeletable,
// PurgeDomain and AlterDomainRecords; it in turn is reached through the workspace's
// IWorkspaceDomainStore. Names are matched exactly and go into SQL only as text literals.
// Stateless functions; the caller's thread.
//
// Reporting: ReadDomainRecord, AlterDomainRecords and CopyDomainProperties report the codes they
// answer through ReportError with IDomainErrorSource's ID; PurgeDomain reports a failed check with
// IWorkspaceDomainStore's; the others report nothing.
#pragma once

#include "interfaces/domains.h"
#include "interfaces/workspace.h"
#include "wendle/object_set.h"

// The GDB_Domains record named `name` (exact): its ID, owner (a new BSTR the caller frees; null
// when not text), domain type, field type and policies (integers as stored, 0 for NULL). S_OK;
// E_POINTER for a null out-pointer; E_NOINTERFACE; the failure of making the query; E_FAIL when it
// cannot be evaluated; the failure of the next-row call or of a read; kFieldNotFound;
// kDomainRecordNotFound (reported) when there is no such row. The outputs are written only with S_OK.
HRESULT ReadDomainRecord(IWorkspace* workspace, BSTR name, LONG* id, BSTR* owner, LONG* domainType, LONG* fieldType,
                         LONG* mergePolicy, LONG* splitPolicy);

// The ID (the domain type) of the GDB_Domains row named `name`: S_OK with it; S_FALSE when the
// workspace skips dictionary look-ups or the query cannot be evaluated; E_FAIL for no row or a value
// that cannot be read (and for a skip flag that cannot be read); kFieldNotFound; E_NOINTERFACE.
// The out value is written only with S_OK.
HRESULT FindDomainIDByName(IWorkspace* workspace, BSTR name, LONG* id);
HRESULT FindDomainTypeByName(IWorkspace* workspace, BSTR name, LONG* domainType);

// Deletes the GDB_Domains row named `name`: FindDomainIDByName into *id (left as the caller put it
// on S_FALSE; E_FAIL for its failure), then "DELETE ... WHERE ID = *id". ExecuteSQL's answer;
// E_NOINTERFACE.
HRESULT DeleteDomainRecord(IWorkspace* workspace, BSTR name, LONG* id);

// Whether the connected user owns `domain`: *owner starts FALSE. A domain kept without owner is
// the dictionary owner's (QualifiedStatementNames::DictionaryOwner; none for a file). With
// IConnectedDatabaseMarker on the workspace, ISystemTableNaming::IsConnectedUser of the domain's
// owner; else, when the connection property "USER" is text, the same; when it is not, TRUE exactly
// for an empty owner. S_OK; E_POINTER; the failure of reading the owner; kPropertyNotFound when the connection
// properties cannot be had; E_NOINTERFACE without ISystemTableNaming where it is asked;
// IsConnectedUser's failure.
HRESULT IsDomainOwner(IWorkspace* workspace, IAttributeDomain* domain, VARIANT_BOOL* owner);

// Whether the domain named `name` may be deleted (`ownerText` is not used): *deletable starts
// FALSE; S_OK with TRUE when the workspace's domain store has it, the connected user owns it and no
// GDB_AttrRules row nor GDB_FieldInfo default names it. E_POINTER; kDomainNotFound; kNotOwner;
// kDomainUsedByAttributeRule; kDomainUsedAsDefault; E_NOINTERFACE; the failure of FindDomain, of
// IsDomainOwner, of the rule query or of either next-row call; E_FAIL when the default query cannot
// be set or evaluated. Nothing is reported.
HRESULT CheckDomainDeletable(IWorkspace* workspace, BSTR ownerText, BSTR name, VARIANT_BOOL* deletable);

// Deletes the domain named `name` from the dictionary (`ownerText` is not used): CheckDomainDeletable
// (a failure reported with IWorkspaceDomainStore's ID), then the GDB_Domains row, then its kind's
// row. No transaction of its own: a failure of the second DELETE leaves the kind's row. S_OK (the
// last statement's answer); E_FAIL when the kind cannot be found; E_UNEXPECTED when the ID or the
// kind found is below 1; kDomainTypeUnknown for a kind other than 1 to 3; E_NOINTERFACE; the failure
// of a statement.
HRESULT PurgeDomain(IWorkspace* workspace, BSTR ownerText, BSTR name);

// Rewrites the stored domain of the altered `domain`'s name and refreshes the workspace's cached
// domain of that name (CopyDomainProperties) once the rows are written. Refusals, reported:
// kDomainNotFound (no record or no cached domain), kDomainOwnerMismatch (owners differ beyond
// letter case), kNotOwner, kDomainFieldTypeMismatch, kDomainTypeMismatch, kDomainTypeUnknown.
// The rows are replaced inside a transaction that this call ends only when it started it: within a
// caller's transaction the caller commits or aborts. A failure while replacing (E_NOTIMPL for a
// string domain) or committing aborts a transaction this call started, is reported and answered;
// the cached domain is refreshed only after that. Answers CopyDomainProperties' result, or the
// failure of a read, of FindDomain or of IsDomainOwner (unreported), E_FAIL when the transaction
// cannot start.
HRESULT AlterDomainRecords(IWorkspace* workspace, IAttributeDomain* domain);

// Copies description, merge and split policies and the kind's content (range limits, or every code
// after the target's own are deleted from the last) from `source` to `target`. S_OK (also when both
// are one object); E_POINTER; kDomainTypeMismatch (reported) when the target is not of the source's
// kind; the first failing read, set, delete or add (the codes added before it stay).
HRESULT CopyDomainProperties(IAttributeDomain* source, IAttributeDomain* target);

// A new ObjectSet (made by class ID) holding the tables of the classes that use the domain named
// `name`: those of its attribute rules, then those whose fields default to it (a class as often as
// it is met). *set starts null. S_OK; E_POINTER; the failure of making the set or of either step.
HRESULT ListClassesUsingDomain(IWorkspace* workspace, BSTR name, IObjectSet** set);
// Adds to `set` the table of each class with an attribute rule of the domain, opened by its bare
// stored Name (a class with two rules twice). S_OK; S_FALSE when no rule uses it (nothing added);
// E_POINTER for a null set; E_NOINTERFACE; kFieldNotFound; the failure of a query, a read, an
// OpenTable or Add (what was added stays).
HRESULT AddClassesUsingDomainInRules(IWorkspace* workspace, BSTR name, IObjectSet* set);
// Adds to `set` the table of each class having a field whose default domain is `name`, once per
// such field. S_OK; the failures as AddClassesUsingDomainInRules'.
HRESULT AddClassesUsingDomainAsDefault(IWorkspace* workspace, BSTR name, IObjectSet* set);
