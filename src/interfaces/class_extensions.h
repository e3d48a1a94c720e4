// A class extension and its go-between with its object class. An object class starts the extension
// named by its extension class ID through a ClassHelper (src/classes): the helper initialises the
// extension with itself (IHelperClassAccess), so that the extension reaches its class without
// keeping it alive, and shuts it down when the class lets it go. Extensions are client components
// (created by class ID) that implement IExtensionComponent. Interface pointers handed out are new
// references; getters answer E_POINTER for a null out-pointer. One thread at a time. Declarations
// only.
#pragma once

#include "ole/unknown.h"

struct IPropertyCollection;  // interfaces/properties.h
struct IRowTable;            // interfaces/tables.h
struct IHelperClassAccess;
struct IRelationshipClassAccess;  // interfaces/relationships.h
struct IObjectRow;                // interfaces/rows.h
struct IObjectSet;                // wendle/object_set.h
struct IImportedGeometry;         // geometry/geometry.h
struct IPointCoords;              // geometry/points.h

// Implemented by class extensions.
KES_INTERFACE(IExtensionComponent, "277d7086-8de9-421d-9e1f-e348735ffcc7");
struct IExtensionComponent : IUnknown {
  // Starts the extension for the class `helper` serves, with the extension's stored properties
  // (may be null). A failure leaves the extension unused.
  virtual HRESULT Init(IHelperClassAccess* helper, IPropertyCollection* properties) = 0;
  virtual HRESULT Shutdown() = 0;
};

// The extension's side of the helper.
KES_INTERFACE(IHelperClassAccess, "771902e2-034a-435b-b845-fa5911babd39");
struct IHelperClassAccess : IUnknown {
  // The served object class with a new reference; null (S_OK) before initialising and after
  // shutting down.
  virtual HRESULT Class(IRowTable** objectClass) = 0;
};

// The class's side of the helper.
KES_INTERFACE(IHelperClassSetup, "03d3a8ed-e6d5-46ad-b13e-633d6750aa77");
struct IHelperClassSetup : IUnknown {
  // Serves `objectClass` (held without a reference) and starts `extension` with this helper and
  // `properties`.
  virtual HRESULT Initialize(IRowTable* objectClass, IExtensionComponent* extension,
                             IPropertyCollection* properties) = 0;
  // The started extension with a new reference; null (S_OK) when none.
  virtual HRESULT Extension(IExtensionComponent** extension) = 0;
  // Shuts the extension down, lets it go and forgets the class. S_OK.
  virtual HRESULT Shutdown() = 0;
};

// Asked of a class extension when its class computes its behaviour flags: whether the class projects
// the shapes of features in another spatial reference into its own. An extension that does not
// answer it keeps its class from projecting them.
KES_INTERFACE(IExtensionShapeProjection, "8a978c6c-d008-42fa-b949-d12c55fac69b");
struct IExtensionShapeProjection : IUnknown {
  virtual HRESULT ProjectsForeignShapes(VARIANT_BOOL* projects) = 0;
};

// Asked of the extension of a class whose objects are about to be told that an object related to
// them through `relationshipClass` was created, changed, moved or rotated (or a set of them moved or
// rotated): the messaging class's side of related-object messaging. Optional: an extension that
// answers none of them changes nothing.
//
// Created: told instead of any object (a new object has no related objects yet).
KES_INTERFACE(IRelatedObjectCreateHook, "ad8900d1-ab4e-42e8-b202-757ee42410ee");
struct IRelatedObjectCreateHook : IUnknown {
  virtual HRESULT RelatedObjectCreated(IRelationshipClassAccess* relationshipClass, IObjectRow* created) = 0;
};

// Before the related objects are told: *send comes in VARIANT_TRUE; VARIANT_FALSE keeps every object
// of this relationship class (for the changed-set event: of this source object) from being told. A
// failure stops the messaging.
KES_INTERFACE(IRelatedObjectChangeHook, "a32db4a4-03e0-49c7-85eb-2272880f7c70");
struct IRelatedObjectChangeHook : IUnknown {
  virtual HRESULT BeforeNotifyChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                      VARIANT_BOOL* send) = 0;
  virtual HRESULT BeforeNotifyMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                    IImportedGeometry* offset, VARIANT_BOOL* send) = 0;
  virtual HRESULT BeforeNotifySetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* sources,
                                       IImportedGeometry* offset, VARIANT_BOOL* send) = 0;
  virtual HRESULT BeforeNotifyRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                      IPointCoords* origin, double angle, VARIANT_BOOL* send) = 0;
  virtual HRESULT BeforeNotifySetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* sources,
                                         IPointCoords* origin, double angle, VARIANT_BOOL* send) = 0;
};

// After a related object (or, for the set events, the set of related objects) was told. A failure
// stops the messaging.
KES_INTERFACE(IRelatedObjectNotifiedHook, "95ff5a57-2b7b-49f6-b620-b71cec194359");
struct IRelatedObjectNotifiedHook : IUnknown {
  virtual HRESULT AfterNotifyChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                     IUnknown* related) = 0;
  virtual HRESULT AfterNotifyMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                   IImportedGeometry* offset, IUnknown* related) = 0;
  virtual HRESULT AfterNotifySetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                      IObjectSet* sources, IImportedGeometry* offset) = 0;
  virtual HRESULT AfterNotifyRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                     IPointCoords* origin, double angle, IUnknown* related) = 0;
  virtual HRESULT AfterNotifySetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                        IObjectSet* sources, IPointCoords* origin, double angle) = 0;
};

struct IRowValues;  // interfaces/rows.h

// The checks a class extension adds to its class's validation (the class's validator asks it after
// its own checks). A row or field is valid when *message comes back null or empty; a non-empty
// message (a new BSTR the caller frees) makes it invalid. A failure ends the validation.
KES_INTERFACE(IClassExtensionValidation, "60934640-4535-4b6d-8694-b286950c39dc");
struct IClassExtensionValidation : IUnknown {
  virtual HRESULT ValidateRow(IRowValues* row, BSTR* message) = 0;
  virtual HRESULT ValidateField(IRowValues* row, BSTR fieldName, BSTR* message) = 0;
};
