// The records of attribute domains: a domain's GDB_Domains row and the row of its kind in
// GDB_RangeDomains, GDB_CodedDomains (the CodedValues blob, coded_values_blob.h) or
// GDB_StringDomains. The workspace's domain store inserts new domains through the three
// Insert...DomainRecords functions; domain alteration (domain_usage.h) rewrites them through the
// Replace... functions inside its transaction. None of these opens a transaction: a failure after
// the first statement leaves what was written. Stateless functions over the workspace's provider
// interfaces; the caller's thread. The domain objects are read through IAttributeDomain and their
// kind's interface (IRangeDomain, ICodedValueSet, IStringDomain).
#pragma once

#include <cstdint>

#include "interfaces/domains.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"

// A new domain's records: its GDB_Domains row (InsertDomainRecord), then its kind's row with the
// new ID. *id receives the ID the provider gave the GDB_Domains row as soon as that row is written,
// so also when the kind's row then fails. S_OK; E_FAIL for a domain without its kind's interface
// (before anything is written); the failure of InsertDomainRecord (nothing more written); the
// failure of writing the kind's row (the GDB_Domains row stays).
HRESULT InsertRangeDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id);
HRESULT InsertCodedValueDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id);
HRESULT InsertStringDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id);

// The GDB_Domains row of `domain` (name, owner, description, domain type, field type, merge and
// split policies read through IAttributeDomain) inserted through InsertDomainRow; *id its new ID.
// S_OK; E_NOINTERFACE for a workspace lacking the naming or table access; the failure of opening
// the table, of a read or of InsertDomainRow.
HRESULT InsertDomainRecord(IWorkspace* workspace, IAttributeDomain* domain, LONG* id);
// One row inserted into the open GDB_Domains `table` (an insert cursor without buffering), the
// columns found and put in the order of the arguments (a null or empty description stored as NULL:
// the domain has none); *id the object ID the insert answers. S_OK;
// kFieldNotFound for a missing column (nothing inserted); E_FAIL when the row buffer refuses a
// value; the provider's failure.
HRESULT InsertDomainRow(IRowTable* table, BSTR name, BSTR owner, BSTR description, LONG domainType, LONG fieldType,
                        LONG mergePolicy, LONG splitPolicy, LONG* id);

// Rewrites the description and the two policies of the GDB_Domains row `domainId` with one UPDATE
// (the description an SQL text literal, NULL for none); name, owner and types stay. S_OK;
// E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the failure of a read;
// IWorkspace::ExecuteSQL's answer.
HRESULT UpdateDomainRecord(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId);

// UpdateDomainRecord, then the kind's row of `domainId` deleted and written again from the domain.
// S_OK; E_FAIL for a domain without the kind's interface (nothing written); E_NOINTERFACE; the
// first failure (what was written before it stays).
HRESULT ReplaceRangeDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId);
HRESULT ReplaceCodedDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId);
// A string domain's records cannot be replaced: E_NOTIMPL, nothing done.
HRESULT ReplaceStringDomainRecords();

// The GDB_RangeDomains row of `domainId` with the domain's minimum and maximum as it hands them
// out: S_OK; E_POINTER for a null domain; the failure of qualifying or opening the table, of a read
// or of InsertRangeDomainRow.
HRESULT WriteRangeDomainRow(IWorkspace* workspace, IRangeDomain* domain, LONG domainId);
// The GDB_CodedDomains row of `domainId` with the domain's CodedValues blob, a MemoryBlobStream
// owning the encoded block. S_OK; E_FAIL for a domain without ICodedValueSet, a stream that cannot
// be made or take the block, and when a value does not convert to the blob's type (EncodeCodedValues
// S_FALSE: no row is written); the failure of opening the table, of EncodeCodedValues or of
// InsertCodedDomainRow.
HRESULT WriteCodedDomainRow(IWorkspace* workspace, IUnknown* domain, LONG domainId);

// One row inserted into an open kind table (an insert cursor without buffering). S_OK;
// kFieldNotFound for a missing column; the row buffer's or the provider's failure.
HRESULT InsertRangeDomainRow(IRowTable* table, LONG domainId, const VARIANT& minValue, const VARIANT& maxValue);
HRESULT InsertCodedDomainRow(IRowTable* table, LONG domainId, const VARIANT& codedValues);
HRESULT InsertStringDomainRow(IRowTable* table, LONG domainId, BSTR format);
