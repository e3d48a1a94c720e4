// IRelationshipClassAccess: the one interface through which every relationship class is used, stored
// or in memory. It hands out the class's keys, ends, labels and settings, relates and unrelates
// objects of its two classes, finds related objects and holds the class's relationship rules.
// Beside it IRelClassEndpointNotify: the upkeep of a stored relationship class when its end classes
// close, are renamed or move, and the look-ups its relationship objects use; and IRelationshipPair,
// one relationship as the class hands it out.
// Below them the interfaces of the stored relationship classes' base (the key-field indexes, the
// shared steps of the version checks, the label and composite edits) and those of the relationship
// objects (set-up of simple and direct relationships, the key value of a direct one, the foreign
// keys of a relationship row).
// Texts handed out are new BSTRs the caller frees, interface pointers new references; a null
// out-pointer answers E_POINTER (IRelationshipPair: E_FAIL). A class is used by one thread at a time.
// Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IObjectClassSchema;        // interfaces/classes.h
struct IObjectRow;                // interfaces/rows.h
struct IRowFilter;                // interfaces/filters.h
struct IRuleEnumerator;           // interfaces/enumerators.h
struct IValidationRule;           // the validation rules' interface
struct IObjectSet;                // the object-set helper of the core utility library
struct IObjectArray;              // a caller's array of objects: count and element by index
struct IRelationshipPair;         // below
struct IRelationshipEnumerator;   // a walk over relationships
struct IRelatedObjectCollector;   // a cursor over the objects related to a set of objects
struct IRowValues;                // interfaces/rows.h
struct IRowCursor;                // interfaces/tables.h

// The notification setting of a relationship class (IRelationshipClassAccess::Notification): whether
// a change of an object is passed on to the objects related to it, from origin to destination
// (forward), back, or both ways.
inline constexpr LONG kNotificationNone = 1;
inline constexpr LONG kNotificationForward = 2;
inline constexpr LONG kNotificationBackward = 3;
inline constexpr LONG kNotificationBoth = 4;

// The cardinality of a relationship class (IRelationshipClassAccess::Cardinality).
inline constexpr LONG kCardinalityOneToOne = 1;
inline constexpr LONG kCardinalityOneToMany = 2;
inline constexpr LONG kCardinalityManyToMany = 3;

KES_INTERFACE(IRelationshipClassAccess, "8105eaee-96c1-4db0-ac3f-0eae2b078d3d");
struct IRelationshipClassAccess : IUnknown {
  // The four key fields: the origin's and destination's primary keys, and the fields that hold
  // them (in the destination class, or in the class's own table when it has one).
  virtual HRESULT OriginPrimaryKey(BSTR* name) = 0;
  virtual HRESULT DestPrimaryKey(BSTR* name) = 0;
  virtual HRESULT OriginForeignKey(BSTR* name) = 0;
  virtual HRESULT DestForeignKey(BSTR* name) = 0;
  // The ID of the class's GDB_RelClasses row.
  virtual HRESULT RelClassID(LONG* id) = 0;
  // The origin and destination classes, opened on first use and cached; a stored class answers
  // E_FAIL when the class cannot be opened or its key field is missing (the class is then still
  // handed out and cached).
  virtual HRESULT OpenOriginClass(IObjectClassSchema** originClass) = 0;
  virtual HRESULT OpenDestClass(IObjectClassSchema** destinationClass) = 0;
  // The feature dataset holding the class; null with S_OK for a stand-alone class.
  virtual HRESULT OpenContainingDataset(IUnknown** dataset) = 0;
  virtual HRESULT ForwardLabel(BSTR* label) = 0;
  virtual HRESULT BackwardLabel(BSTR* label) = 0;
  // 1 one to one, 2 one to many, 3 many to many.
  virtual HRESULT Cardinality(LONG* cardinality) = 0;
  // 1 none, 2 forward, 3 backward, 4 both.
  virtual HRESULT Notification(LONG* notification) = 0;
  virtual HRESULT IsAttributed(VARIANT_BOOL* attributed) = 0;
  virtual HRESULT IsComposite(VARIANT_BOOL* composite) = 0;
  // Relating, finding and unrelating two objects, given in either order (origin, destination):
  // what each kind of class stores and answers is its own (foreign keys, relationship rows).
  virtual HRESULT RelateObjects(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) = 0;
  virtual HRESULT FindRelationship(IObjectRow* origin, IObjectRow* destination,
                                   IRelationshipPair** relationship) = 0;
  virtual HRESULT UnrelateObjects(IObjectRow* origin, IObjectRow* destination) = 0;
  // The objects related to one object, its relationships, and unrelating it from all; then the same
  // for the objects of a set (the first object deciding the side), and the (object, related object)
  // pairs of a set.
  virtual HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) = 0;
  virtual HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) = 0;
  virtual HRESULT UnrelateAllOf(IObjectRow* object) = 0;
  virtual HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) = 0;
  virtual HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) = 0;
  virtual HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) = 0;
  virtual HRESULT UnrelateAllOfSet(IObjectSet* objects) = 0;
  // The class's relationship rules (RelationshipRule objects, rule type 5): a new enumerator over
  // a copy of the list; adding and removing a rule writes and deletes its stored rows.
  virtual HRESULT EnumRules(IRuleEnumerator** rules) = 0;
  virtual HRESULT AddRule(IValidationRule* rule) = 0;
  virtual HRESULT RemoveRule(IValidationRule* rule) = 0;
  // The objects related to `sources` (or to the objects of `objects`), selected by `filter` (may
  // be null).
  virtual HRESULT OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                                     IRelatedObjectCollector** related) = 0;
  virtual HRESULT OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter, VARIANT_BOOL option,
                                             IRelatedObjectCollector** related) = 0;
};

// The upkeep of a stored relationship class by the classes and datasets around it, and the look-ups
// of its relationship objects and enumerators. The object classes tell it when an end class goes
// away or is renamed, a feature dataset when the class moves in or out of it. Also called
// IRelationshipLookup, and IRelationshipClassDatasetLink where a feature dataset sets the class's
// dataset (MoveToFeatureDataset).
KES_INTERFACE(IRelClassEndpointNotify, "d2701fdb-2f47-4746-962c-ca13f63a01ca");
struct IRelClassEndpointNotify : IUnknown {
  // The origin (destination) class goes away: the class forgets its cached end class and that end's
  // key-field index, and opens the class again by name when next asked. S_OK.
  virtual HRESULT ForgetOriginClass() = 0;
  virtual HRESULT ForgetDestinationClass() = 0;
  // Writes the class's DatasetID (-1: no feature dataset) and keeps the name and ID. S_OK; E_FAIL.
  virtual HRESULT MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) = 0;
  // The origin and destination key texts of a relationship row (null for a NULL value).
  virtual HRESULT RowKeys(IRowValues* row, BSTR* originKey, BSTR* destinationKey) = 0;
  // The origin (destination) object of `relationship`, found by `key` (may be null).
  virtual HRESULT OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) = 0;
  virtual HRESULT DestinationObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) = 0;
  // A cursor over the rows that stand for the relationships of `object` (of the objects of
  // `objects`); S_FALSE without a cursor when no object has a key.
  virtual HRESULT RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) = 0;
  virtual HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) = 0;
  // The origin (destination) class was renamed: the class keeps `name` as its qualified name. S_OK.
  virtual HRESULT SetOriginClassName(BSTR name) = 0;
  virtual HRESULT SetDestinationClassName(BSTR name) = 0;
};
using IRelationshipLookup = IRelClassEndpointNotify;
using IRelationshipClassDatasetLink = IRelClassEndpointNotify;

// One relationship of a relationship class: its class and its two objects. Simple relationships and
// the rows of an attributed relationship class's own table answer it (so a stored row that answers
// it is a relationship row). A null out-pointer answers E_FAIL, not E_POINTER.
KES_INTERFACE(IRelationshipPair, "db868b03-2bb5-4f08-88b3-b7f5d66a4ca8");
struct IRelationshipPair : IUnknown {
  // The relationship class, with a reference. S_OK; E_FAIL.
  virtual HRESULT GetRelClass(IRelationshipClassAccess** relationshipClass) = 0;
  // The origin (destination) object. S_OK; E_FAIL when it cannot be found.
  virtual HRESULT GetOriginRow(IObjectRow** origin) = 0;
  virtual HRESULT GetDestRow(IObjectRow** destination) = 0;
};

// The (source object, related object) pairs of a set of objects in a relationship class
// (IRelationshipClassAccess::OpenRelatedObjectsOfSet and the related-object searches hand it out).
KES_INTERFACE(IRelatedObjectCollector, "77449c42-ae46-4d27-8d22-d1e6967d59e6");
struct IRelatedObjectCollector : IUnknown {
  // The next pair, each with a reference: S_OK; S_FALSE with both null at the end.
  virtual HRESULT Next(IObjectRow** source, IObjectRow** related) = 0;
  // The next Next answers the first pair. S_OK.
  virtual HRESULT Reset() = 0;
};

// The extension of a relationship class (the component its definition names), for the objects that
// ask it how to treat their relationships. Answered by relationship classes beside
// IRelationshipClassAccess.
KES_INTERFACE(IRelClassExtensionSource, "8dd07af3-4c79-4b5a-ad6b-6b5ea5dcd0a2");
struct IRelClassExtensionSource : IUnknown {
  // The extension with a new reference; S_OK with null when the class has none. E_POINTER.
  virtual HRESULT Extension(IUnknown** extension) = 0;
};

// Answered by a relationship-class extension (a client component) that chooses what becomes of the
// relationships of a feature being split: 1 or 2 go to the larger piece, 3 to the smaller, 4 to both,
// 5 are dropped, 6 are left alone.
KES_INTERFACE(IRelClassSplitPolicy, "b260e893-3611-4411-bdc4-ca1c243a0036");
struct IRelClassSplitPolicy : IUnknown {
  // *decides VARIANT_TRUE when SplitPolicy is to be asked.
  virtual HRESULT DecidesSplitPolicy(VARIANT_BOOL* decides) = 0;
  // `related` is the first object related to the feature; *policy comes in with the policy the
  // feature chose and may be changed.
  virtual HRESULT SplitPolicy(IObjectRow* related, IRelationshipClassAccess* relationshipClass, LONG* policy) = 0;
};

// The four key-field indexes of a stored relationship class: OriginPrimaryKey in the origin class,
// DestPrimaryKey in the destination class, OriginForeignKey (destination class, or the class's own
// table) and DestForeignKey (own table); -1 for one not found yet. The relationship rows of an
// attributed class ask their table for it.
KES_INTERFACE(IRelationshipKeyIndexes, "0ddf6508-489e-4c65-a0e7-a0e2fd9cbf63");
struct IRelationshipKeyIndexes : IUnknown {
  // Each non-null out-pointer receives its index; null ones are skipped. Always S_OK.
  virtual HRESULT KeyFieldIndexes(LONG* originPrimaryKey, LONG* destPrimaryKey, LONG* originForeignKey,
                                  LONG* destForeignKey) = 0;
};

// The shared steps of the checks a stored relationship class takes part in across the version
// workspaces of its workspace: which version the reads use, the work brackets of the two classes,
// the derived class's passes, and the hand-over of referenced object IDs to the other side's table.
KES_INTERFACE(IVersionCheckSupport, "d62c8fe9-aa31-486b-9ce4-4db2cb57d566");
struct IVersionCheckSupport : IUnknown {
  // Stores the version flag and opens both classes.
  virtual HRESULT SetVersionFlag(VARIANT_BOOL flag) = 0;
  // Opens (closes) the work of the origin class, then the destination class.
  virtual HRESULT BeginVersionCheck() = 0;
  // The derived class's check.
  virtual HRESULT RunVersionCheck() = 0;
  virtual HRESULT EndVersionCheck() = 0;
  // Hands the objects of the other side related to the `count` objects `objectIds` of class
  // `classId` to the other side's table.
  virtual HRESULT CheckReferencedObjects(LONG classId, LONG count, const LONG* objectIds) = 0;
  // The derived class's second pass.
  virtual HRESULT CompleteVersionCheck() = 0;
  // Releases the version tables.
  virtual HRESULT ReleaseVersionTables() = 0;
};

// The label and composite edits of a stored relationship class, each written to its GDB_RelClasses
// row when it changes.
KES_INTERFACE(IRelationshipClassSchemaEdit, "7c969819-96d9-40ef-9537-67e5c5ec71fb");
struct IRelationshipClassSchemaEdit : IUnknown {
  virtual HRESULT SetForwardLabel(BSTR label) = 0;
  virtual HRESULT SetBackwardLabel(BSTR label) = 0;
  virtual HRESULT SetIsComposite(VARIANT_BOOL composite) = 0;
};

// The set-up of a SimpleRelationship: its class and the row that carries the relationship's keys
// (IRelationshipLookup::RowKeys gives them). S_OK; E_FAIL when the class cannot give the keys.
KES_INTERFACE(ISimpleRelationshipSetup, "82ebda6b-2cc9-4a1c-98d6-3ac98f47a329");
struct ISimpleRelationshipSetup : IUnknown {
  virtual HRESULT Init(IRelationshipClassAccess* relationshipClass, IRowValues* row) = 0;
};

// A marker without operations: a relationship that holds its two objects directly.
KES_INTERFACE(IDirectRelationship, "331e35c2-5681-460b-9f90-6faeca64e10e");
struct IDirectRelationship : IUnknown {};

// The set-up of a SimpleDirectRelationship: its class and objects, held as given. Always S_OK.
KES_INTERFACE(IDirectRelationshipSetup, "0d68ec10-7e4e-4ac2-8534-977f8d322ed6");
struct IDirectRelationshipSetup : IUnknown {
  virtual HRESULT Init(IRelationshipClassAccess* relationshipClass, IObjectRow* origin, IObjectRow* destination) = 0;
};

// The key value a direct relationship keeps beside its objects: read (a copy; E_POINTER) and set
// (a copy of the argument replaces it).
KES_INTERFACE(IDirectRelationshipKey, "305a8e9d-69e1-4a2e-8b72-b3c8eecf4b9a");
struct IDirectRelationshipKey : IUnknown {
  virtual HRESULT KeyValue(VARIANT* value) = 0;
};
KES_INTERFACE(IDirectRelationshipKeySetup, "b1c926be-5704-4ea2-9b38-e4e17759e390");
struct IDirectRelationshipKeySetup : IUnknown {
  virtual HRESULT PutKeyValue(VARIANT value) = 0;
};

// A foreign key of a relationship row set by its class, also on a stored row: only the two
// foreign-key fields, never to NULL or EMPTY.
KES_INTERFACE(IRelationshipRowKeys, "f1a0dd58-3172-4f98-b485-098f87cd1283");
struct IRelationshipRowKeys : IUnknown {
  virtual HRESULT PutKeyValue(LONG fieldIndex, VARIANT value) = 0;
};

// Look-ups on the key map of a related-objects cursor (RelatedObjectsCursor): other source objects
// paired against the objects it has found, and the found objects of one object.
KES_INTERFACE(IRelatedObjectsLookup, "6382b286-60dd-4b00-a440-da3288218e71");
struct IRelatedObjectsLookup : IUnknown {
  // The objects of `sources` (of the source side) become the objects Next pairs, from the first; no
  // search runs. S_OK; S_FALSE for an empty array or a first element that is no object (the old
  // sources stay); E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT SetSourceObjects(IObjectArray* sources) = 0;
  // A new set of the found objects filed under the key of `object` (of the source side), in the
  // order filed. S_OK; S_FALSE with null when none is filed or `object` is no stored row; E_FAIL
  // when its key cannot be read; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT RelatedObjects(IObjectRow* object, IObjectSet** related) = 0;
};

// A walk over relationships of a relationship class (IRelationshipClassAccess::RelationshipsOf and
// RelationshipsOfSet hand it out).
KES_INTERFACE(IRelationshipEnumerator, "00186fa5-a364-4991-856f-a18405519425");
struct IRelationshipEnumerator : IUnknown {
  // The next relationship with a reference: S_OK; S_FALSE with null at the end. E_POINTER.
  virtual HRESULT Next(IRelationshipPair** relationship) = 0;
  // The next Next answers the first relationship again.
  virtual HRESULT Reset() = 0;
};

struct INameMoniker;  // interfaces/names.h

// IRelationshipClassAccess under a second ID: an in-memory relationship class (MemoryRelationshipClass)
// answers both with the same pointer, so that callers that need a class relating by key fields
// without a stored definition can ask for one. No operations of its own.
KES_INTERFACE(IMemoryRelationshipAccess, "5fae7d3c-9a72-4b6e-9bbf-921185f3c293");
struct IMemoryRelationshipAccess : IRelationshipClassAccess {};

// The set-up of an in-memory relationship class: `name`, the origin class and its key field, the
// destination class and its key field (the classes may be of different workspaces), the two labels
// and the cardinality. Calling it again replaces what an earlier call set up.
KES_INTERFACE(IMemoryRelationshipClassInit, "5af7f582-fda5-4ad0-a72d-69cf3f7d24df");
struct IMemoryRelationshipClassInit : IUnknown {
  virtual HRESULT Init(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField,
                       IObjectClassSchema* destinationClass, BSTR destinationKeyField, BSTR forwardLabel,
                       BSTR backwardLabel, LONG cardinality) = 0;
};

// The process's one maker of in-memory relationship classes: hands out the class it made earlier with
// the same definition, else a new one.
KES_INTERFACE(IMemoryRelationshipClassFactory, "c567875c-40e4-48c3-a67d-421b70c5ef47");
struct IMemoryRelationshipClassFactory : IUnknown {
  virtual HRESULT OpenMemoryRelationshipClass(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField,
                                              IObjectClassSchema* destinationClass, BSTR destinationKeyField,
                                              BSTR forwardLabel, BSTR backwardLabel, LONG cardinality,
                                              IRelationshipClassAccess** relationshipClass) = 0;
};

// The list of the classes a factory made: a class leaving it as it goes away.
KES_INTERFACE(IMemoryRelationshipClassRegistry, "7f1bc98d-abf7-4d06-a43f-7b946428876d");
struct IMemoryRelationshipClassRegistry : IUnknown {
  // Takes `relationshipClass` (this very pointer) out of the list. S_OK; S_FALSE when not listed.
  virtual HRESULT Forget(IRelationshipClassAccess* relationshipClass) = 0;
};

// The in-memory part of the name object of an in-memory relationship class: the names of the two
// classes, the labels and the key fields. Gets answer E_POINTER for a null out-pointer and hand out
// new references and new BSTRs; sets keep a reference (names) or a copy (texts, null as empty).
KES_INTERFACE(IMemoryRelationshipClassMoniker, "3f780ffd-e06b-429b-9bbc-796c957c4abb");
struct IMemoryRelationshipClassMoniker : IUnknown {
  virtual HRESULT OriginClassName(INameMoniker** name) = 0;
  virtual HRESULT SetOriginClassName(INameMoniker* name) = 0;
  virtual HRESULT DestinationClassName(INameMoniker** name) = 0;
  virtual HRESULT SetDestinationClassName(INameMoniker* name) = 0;
  virtual HRESULT ForwardLabel(BSTR* label) = 0;
  virtual HRESULT SetForwardLabel(BSTR label) = 0;
  virtual HRESULT BackwardLabel(BSTR* label) = 0;
  virtual HRESULT SetBackwardLabel(BSTR label) = 0;
  virtual HRESULT OriginKey(BSTR* field) = 0;
  virtual HRESULT SetOriginKey(BSTR field) = 0;
  virtual HRESULT DestinationKey(BSTR* field) = 0;
  virtual HRESULT SetDestinationKey(BSTR field) = 0;
};
