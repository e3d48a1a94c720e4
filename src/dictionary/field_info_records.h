// The rows of GDB_FieldInfo: whether a field needs a row at all (a plain field has none), the rows
// of a new class's fields written, the row of one field replaced after its definition changed (the
// stored row first proven to describe the old definition, field_info_comparison.h) or deleted, the
// default value of a field split into the two stored columns, one field's stored default domain
// and default value, the default domains of a class's fields listed and written back, and a class's
// default values copied to a class of another geodatabase. Every name and text goes into SQL as a
// text literal (SqlTextLiteral) and every number in the shortest digits that read back equal, with
// "." (the platform's VariantChangeType); no function lets an exception out, and only
// DeleteFieldInfoRecord raises error information. A stored value that cannot become text answers
// DISP_E_TYPEMISMATCH. Stateless free functions; the caller's thread.
#pragma once

#include <cstdint>

#include "com/base_array.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"
#include "ole/variant.h"
#include "wendle/string_array.h"

// Whether `field` needs a row: *needs VARIANT_FALSE when the field is plain (alias and model name
// each equal to the name ignoring case, no domain, no default value, not subtype fixed, not
// required, editable), else VARIANT_TRUE. A field without a model name (no IAliasText) has its name
// as model name. Class ID -1 answers S_OK at once with *needs unwritten. S_OK; E_POINTER for a null
// field or out-pointer; the field's failure of reading. The workspace is not used.
HRESULT FieldNeedsFieldInfo(IWorkspace* workspace, LONG classId, IFieldDefinition* field, VARIANT_BOOL* needs);

// Splits `value` into the text and number columns of GDB_FieldInfo. A value that is not text
// first sets *text to VT_NULL (`useNull` VARIANT_TRUE) or the empty text. VT_NULL leaves *number
// VT_NULL; VT_I2, VT_I4, VT_R4 give it as VT_R8; VT_R8 and VT_DATE the same eight bytes as VT_R8;
// VT_BSTR copies the text into *text and gives *number VT_NULL (`useNull`) or 0.0. Any other type
// answers E_INVALIDARG with *text already set and *number unwritten. The outs are written without
// being cleared: the caller passes empty values. E_POINTER for a null out-pointer.
HRESULT SplitDefaultValue(VARIANT value, VARIANT_BOOL useNull, VARIANT* text, VARIANT* number);

// The stored default domain and default value of field `fieldName` of class `classId`, its row
// matched ignoring case. No row: *found VARIANT_FALSE, both outs VT_NULL. A row: *found
// VARIANT_TRUE, *domainName the stored DefaultDomainName as it comes, *defaultValue the stored
// DefaultValueString, or DefaultValueNumber when that text is NULL or empty. The outs are written
// without being cleared. S_OK; E_POINTER for a null out-pointer; E_NOINTERFACE for a workspace
// lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; E_FAIL when the query or the
// upper-case function cannot be had; the provider's failure of evaluating or reading.
HRESULT ReadFieldInfoRecord(IWorkspace* workspace, LONG classId, BSTR fieldName, VARIANT_BOOL* found,
                            VARIANT* domainName, VARIANT* defaultValue);

// Appends the default domains of class `classId`'s fields: each domain name once ignoring case to
// `domains` (AddNameOnce), the field's name to `fields` and the domain's position in `domains` to
// `domainIndexes` at the same position. Rows without a domain, or with an empty one, are skipped.
// Read from the workspace's field-information cache (kind 3) when it keeps one (a class it cannot
// enumerate appends nothing), else with SQL. S_OK; E_POINTER for a null list; E_NOINTERFACE;
// DISP_E_TYPEMISMATCH for a stored name that cannot become text (entries before it kept); the
// provider's failures; E_OUTOFMEMORY.
HRESULT ReadFieldDefaultDomains(IWorkspace* workspace, LONG classId, StringArray* domains, StringArray* fields,
                                BaseArray<int32_t>* domainIndexes);

// Writes the lists of ReadFieldDefaultDomains back to class `classId`: for each domain, from the
// last to the first, one UPDATE setting DefaultDomainName on the rows whose FieldName is one of the
// fields whose index names that domain (exact match, fields from the last to the first). A domain
// that no field names still gets its statement, with an empty IN list. S_OK (also for no domains);
// E_POINTER for a null list; E_NOINTERFACE; the first failing statement's answer, the statements
// before it executed.
HRESULT WriteFieldDefaultDomains(IWorkspace* workspace, LONG classId, const StringArray* domains,
                                 const StringArray* fields, const BaseArray<int32_t>* domainIndexes);

// Copies the default values of class `sourceClassId`'s rows in `source` to the rows of the same
// field names (exact match) of class `destinationClassId` in `destination`: a stored double into
// DefaultValueNumber, anything else, as text, into DefaultValueString. A field without a row in the
// destination gets none. The destination is touched only when the source has rows. S_OK;
// E_NOINTERFACE for a workspace lacking ISystemTableNaming (or the source IWorkspaceTableAccess);
// DISP_E_TYPEMISMATCH for a stored name or text that cannot become text; the first failure, the
// statements before it executed; E_OUTOFMEMORY.
HRESULT CopyFieldDefaultValues(IWorkspace* source, IWorkspace* destination, LONG sourceClassId,
                               LONG destinationClassId);

// Writes the rows of the fields of `fields` that need one (FieldNeedsFieldInfo), from the first
// field to the last, each through WriteFieldInfoRecord without object class or old field. Class ID
// -1 (no registered class) writes nothing and answers S_OK. S_OK (also for an empty list);
// E_POINTER for a null list; the first failure, the rows before it written.
HRESULT WriteFieldInfoRecords(IWorkspace* workspace, LONG classId, IFieldList* fields);

// Writes the row of `newField` of class `classId`, keyed by the name of `oldField` when given, else
// of `newField`; that name is also the FieldName written. A row stored under that name (matched
// ignoring case) is first deleted through DeleteFieldInfoRecord with `objectClass` and `oldField`;
// without an old field it answers E_FAIL and changes nothing. With `onlyIfNeeded` a plain new field
// gets no row (a row deleted before stays deleted). The row holds the new field's alias, model name,
// domain name (NULL without a domain), its default value split by SplitDefaultValue with use-NULL
// TRUE, and its three flags as 1 or 0. The insert's answer (S_OK); S_OK when no row is needed;
// E_POINTER for a null new field; E_NOINTERFACE for a workspace lacking ISystemTableNaming (or what
// ReadFieldInfoRecord needs); E_FAIL; DeleteFieldInfoRecord's failures (0x80040651 keeps the stored
// row); kFieldNotFound for a column GDB_FieldInfo lacks (nothing inserted); the field's, the
// domain's, SplitDefaultValue's and the provider's failures; E_OUTOFMEMORY. A failure after the
// delete leaves the field without a row.
HRESULT WriteFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                             IFieldDefinition* oldField, IFieldDefinition* newField, bool onlyIfNeeded);

// WriteFieldInfoRecord with `onlyIfNeeded` false.
HRESULT UpdateFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                              IFieldDefinition* oldField, IFieldDefinition* newField);

// Deletes the row of `field` of class `classId` (matched ignoring case) once CompareFieldInfoRecord
// proves that it describes the field. The DELETE's answer (S_OK); 0x80040651 (kFieldGeneralError),
// reported with IID_IClassSchemaChange, when the row differs (no row deleted); E_FAIL when no row is
// stored or the upper-case function cannot be had; E_POINTER for a null field; E_NOINTERFACE for a
// workspace lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; the comparison's
// other failures; E_OUTOFMEMORY.
HRESULT DeleteFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                              IFieldDefinition* field);
