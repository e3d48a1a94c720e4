// Whether the GDB_FieldInfo row of a field still describes the field, and the object class of a
// workspace found by its ID (whose subtype field that comparison exempts from the default-value
// test). The row is matched by the field's name exactly first, then ignoring case; names go into
// SQL only as text literals (SqlTextLiteral). No function raises error information or lets an
// exception out: a stored alias or model name that cannot become text answers DISP_E_TYPEMISMATCH.
// Stateless free functions; the caller's thread.
#pragma once

#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"

// Compares the row of `field` of class `classId` with the field, in this order, the first
// difference answering S_FALSE: the alias and the model name (ignoring case; the stored texts
// converted to text); the default domain (exactly, only when the field's domain has a non-empty
// name and the stored name is text); IsRequired, IsSubtypeFixed, IsEditable (a stored flag is true
// only as a VT_I4 other than 0); the default value (DefaultValueString for a text field,
// DefaultValueNumber against the default converted to a double otherwise). The class's subtype
// field passes the default-value test unless a stored text meets a default that is not text (text
// fields) or a stored number meets no default (other fields); the class is `objectClass`, or, when
// null and only when every other test passed, FindObjectClassByID's. A class that does not answer
// IClassSubtypes, or has no subtype field, exempts no field. S_OK when the row describes the field;
// S_FALSE when it differs; E_FAIL when there is no row, or the query or the upper-case function
// cannot be had; E_POINTER for a null field; E_NOINTERFACE for a workspace lacking ISqlNameRules,
// ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound for a column the row lacks;
// DISP_E_TYPEMISMATCH for a stored alias or model name that cannot become text; FindObjectClassByID's
// failure; the field's, the class's and the provider's failures; E_OUTOFMEMORY.
HRESULT CompareFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                               IFieldDefinition* field);

// The object class of ID `classId` into *objectClass (one reference): the first of the workspace's
// tables (DatasetsOfType 10), then of its feature classes (5), whose IObjectClassSchema answers that
// ID; then the first class that a feature dataset's (4) IClassContainer::ClassByID answers with
// S_OK. Datasets that answer no IObjectClassSchema (or IClassContainer), or fail to answer their
// ID, are passed over; an enumerator's Next ends the walk of its type at anything but S_OK. S_OK
// when found; E_FAIL when not (*objectClass null); E_POINTER for a null workspace or out-pointer;
// the failure of DatasetsOfType, answered at once.
HRESULT FindObjectClassByID(IWorkspace* workspace, LONG classId, IObjectClassSchema** objectClass);
