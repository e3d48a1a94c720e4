// The coded-value domains a geometric network gives the network fields of its member classes when
// it registers them: "EnabledDomain" (0 "False", 1 "True") on a class's enabled field and
// "AncillaryRoleDomain" (0 "None", 1 "Source", 2 "Sink") on the ancillary-role field of a junction
// class that holds sources and sinks. The domain is looked up in the workspace's domain store and
// added there (small-integer codes, field type 0) when missing; the field is then bound to it as a
// required field of fixed domain, its GDB_FieldInfo row written from the field before and after, and
// every subtype of the class given the same domain. Called by GeometricNetwork's registration; free
// functions without state, the caller's thread.
#pragma once

#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"

enum class NetworkFieldDomainKind { kEnabled, kAncillaryRole };

// Gives `field` (one of `featureClass`'s own field objects) the domain of `kind` in `workspace`:
// 1. the domain found by name, or made and added with its codes (the default value given the field
//    is then 1 for "EnabledDomain", 0 for "AncillaryRoleDomain");
// 2. for a domain found, the field's default value as an integer (16- and 32-bit integers as they
//    are, single and double truncated toward zero, anything else 0);
// 3. the GDB_FieldInfo row written from a copy with the domain, fixed domain, required and the
//    default (VT_I4); then the same set on `field` itself;
// 4. PropagateDomainToSubtypes.
// S_OK; E_POINTER for a null argument; E_NOINTERFACE for a workspace without IWorkspaceDomainStore
// or a field that cannot be changed or copied; the first failure of the store, the domain, the
// field-information writer or the class (what was done before it stays: a domain added stays added).
HRESULT ApplyNetworkFieldDomain(IWorkspace* workspace, IGeometryClass* featureClass, IFieldDefinition* field,
                                NetworkFieldDomainKind kind);

// Hands the domain and default value of `field` to every subtype of `featureClass`: a subtype whose
// domain for the field is the field's domain object already is left alone (its default value too);
// any other gets the domain (ISubtypeFieldDefaults::StoreDomain) and, when its default value for the
// field is null, the field's default value. A class without subtypes is given the attribute rule of
// the field and its domain (IClassRowValidation::PutFieldRule), as it keeps one per field. S_OK;
// E_POINTER for a null argument; E_NOINTERFACE for a class without IClassSubtypes or
// ISubtypeFieldDefaults; the first failure of the field or the class (subtypes before it keep their
// change).
HRESULT PropagateDomainToSubtypes(IGeometryClass* featureClass, IFieldDefinition* field);
