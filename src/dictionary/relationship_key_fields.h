// The key fields of a relationship class and the attribute indexes on them: helpers that work on
// class objects rather than on system-table rows, called by the relationship-class objects, the
// topologies and the providers when a relationship class is made or changed.
// CheckRelationshipKeyFields tests that the key fields exist in the classes that hold them;
// EnsureRelationshipKeyIndexes gives each key field an attribute index in the table that holds it
// through EnsureAttributeIndex, the single-field index maker that other code calls too;
// AreClassesIndependent tells whether one class may be handled apart from another by the
// relationship classes that tie them. Stateless free functions; they raise no error information of
// their own (a provider's failure passed on keeps what the provider raised). The caller's thread.
//
// Where a key lives: the origin primary key in the origin class, the destination primary key in the
// destination class, the origin foreign key in the destination class; with an own table
// (HasOwnRelationshipTable, relationship_class_records.h) the origin and destination foreign keys
// live in the relationship class itself, whose table is its IRowTable (without an own table the
// destination foreign key is neither checked nor indexed). A class's schema (fields, indexes, adding an index) is reached through
// IRowTable, which every class and table answers; a class that does not answer it is E_NOINTERFACE.
#pragma once

#include "dictionary/relationship_class_records.h"
#include "ole/unknown.h"
#include "ole/variant.h"
#include "wendle/string.h"

struct IObjectClassSchema;        // interfaces/classes.h
struct IRelationshipClassAccess;  // interfaces/relationships.h
struct IWorkspace;                // interfaces/workspace.h

// Tests, in this order, that `originPrimaryKey` is a field of `originClass`, that `originForeignKey`
// is a field of `destClass` (only without an own table) and that `destPrimaryKey` is one of
// `destClass` (always). The classes are any interface of them; each is asked for IRowTable only when
// a key is looked up in it. *allFound is false first and true only with S_OK. S_OK all found;
// S_FALSE for a null or empty origin primary key or any key not found; E_POINTER for a null flag;
// E_NOINTERFACE for a class (or null) without IRowTable; a failing FindField's code.
HRESULT CheckRelationshipKeyFields(IUnknown* originClass, IUnknown* destClass, BSTR originPrimaryKey,
                                   BSTR destPrimaryKey, BSTR originForeignKey, LONG cardinality,
                                   VARIANT_BOOL attributed, bool* allFound);

// Gives every key of `relationshipClass` that is a non-empty text a non-unique attribute index in
// the table holding it (EnsureAttributeIndex), in the order origin primary key, origin foreign key,
// destination primary key, destination foreign key; every step runs whatever the earlier ones
// answered, and the indexes made stay. The keys, ends, cardinality and is-attributed are read first.
// S_OK; S_FALSE when a step failed, where kIndexExists on the own table's origin foreign key is no
// failure (the error information it raised is cleared: handled); E_POINTER for null; the failure of
// reading a key, an end, the cardinality or is-attributed (nothing made).
HRESULT EnsureRelationshipKeyIndexes(IRelationshipClassAccess* relationshipClass);

// Makes sure an index of `table` contains the field `fieldName`: when one already does (also one of
// several fields) S_OK and nothing changes; else a new index over that field alone is added, named
// "G", the class ID and the field name, cut to 16 UTF-16 units (one fewer where the cut would split a
// surrogate pair): G12ParcelKey, G1234Destination. `table` is any interface of a class, of a
// relationship class's own table or of a table that answers IRowTable. The class ID is the
// relationship class's (IRelationshipClassAccess::RelClassID) when `table` answers that, else its
// IObjectClassSchema::ObjectClassID. The index is unique as `unique` asks, except on a workspace
// (the table's IDataset::Workspace) that answers IMultiUserWorkspace; a table whose workspace cannot
// be had counts as not multi-user. The sort order is the Index default. S_OK; E_POINTER for a null
// table; E_NOINTERFACE for a table without IRowTable or, when an index is to be made, without both
// class interfaces; E_FAIL for a field that is not in the table; the failure of listing the indexes
// or fields, of making the Fields and Index objects, of reading the class ID or of AddIndex
// (kIndexExists for a name in use): nothing is added on failure. E_OUTOFMEMORY.
HRESULT EnsureAttributeIndex(IUnknown* table, BSTR fieldName, VARIANT_BOOL unique);

// The name EnsureAttributeIndex gives an index: "G", `classId` and `fieldName`, cut to 16 units but
// never inside a surrogate pair. Throws std::bad_alloc.
String AttributeIndexName(LONG classId, BSTR fieldName);

// Whether `b` may be handled apart from `a`: *independent is VARIANT_FALSE when a relationship class
// of `a` ties the two (origin and destination in either order, compared by ObjectClassID) and
// `strict` is set or it is composite, or, with `strict`, when `b` is the destination of any composite
// relationship class; else VARIANT_TRUE. `workspace` is not used. A walk over an enumerator ends at
// its first answer that is not S_OK with a class. S_OK; E_POINTER for a null class or flag; the
// failure of a class ID, of listing the relationship classes, of a Next, of opening an end or of
// reading is-composite, answered as it comes with *independent VARIANT_TRUE.
HRESULT AreClassesIndependent(IWorkspace* workspace, IObjectClassSchema* a, IObjectClassSchema* b,
                              VARIANT_BOOL strict, VARIANT_BOOL* independent);
