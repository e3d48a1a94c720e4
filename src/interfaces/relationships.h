// IRelationshipClassAccess: the one interface through which every relationship class is used, stored
// or in memory. It hands out the class's keys, ends, labels and settings, relates and unrelates
// objects of its two classes, finds related objects and holds the class's relationship rules.
// Texts handed out are new BSTRs the caller frees, interface pointers new references; a null
// out-pointer answers E_POINTER. A class is used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IObjectClassSchema;        // interfaces/classes.h
struct IObjectRow;                // interfaces/rows.h
struct IRowFilter;                // interfaces/filters.h
struct IRuleEnumerator;           // interfaces/enumerators.h
struct IValidationRule;           // the validation rules' interface
struct IObjectSet;                // the object-set helper of the core utility library
struct IObjectArray;              // a caller's array of objects: count and element by index
struct IRelationshipPair;         // one relationship: its two objects (and its row when attributed)
struct IRelationshipEnumerator;   // a walk over relationships
struct IRelatedObjectCollector;   // a cursor over the objects related to a set of objects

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
  // The origin and destination classes, opened on first use.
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
  virtual HRESULT RelateObjects(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) = 0;
  virtual HRESULT FindRelationship(IObjectRow* origin, IObjectRow* destination,
                                   IRelationshipPair** relationship) = 0;
  virtual HRESULT UnrelateObjects(IObjectRow* origin, IObjectRow* destination) = 0;
  virtual HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) = 0;
  virtual HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) = 0;
  virtual HRESULT UnrelateAllOf(IObjectRow* object) = 0;
  virtual HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) = 0;
  virtual HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) = 0;
  virtual HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) = 0;
  virtual HRESULT UnrelateAllOfSet(IObjectSet* objects) = 0;
  // The class's relationship rules.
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
