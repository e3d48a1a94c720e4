// The enumerators that hand out snapshots of the library's objects: rules, features and the
// classes of a dataset. Declarations only. Most are ArrayEnumerator objects (src/com) that a rule,
// network or dataset accessor builds over the objects it collected; a dataset's class enumerator
// may also walk its container directly. Each enumerator holds its own references to what it lists.
//
// The element interfaces are declared, not defined, here: their families define them (rules,
// rows, classes). Next hands out the element through its own interface, so a caller uses what it
// gets without a QueryInterface; code that builds an enumerator includes the element's family.
#pragma once

#include "ole/unknown.h"

struct IValidationRule;
struct IFeatureRow;
struct IGeometryClass;
struct IRelationshipClassAccess;

// The protocol of every enumerator here:
//   Next(out): E_POINTER for a null out-pointer; otherwise *out is set to null first, then S_OK with
//   the next element and one reference for the caller, or S_FALSE at the end (again on every later
//   call until Reset).
//   Reset(): back to the first element, without reading the source again. S_OK.

KES_INTERFACE(IRuleEnumerator, "fb75d6fb-fbf6-4786-ba75-70a032d6bf26");
struct IRuleEnumerator : IUnknown {
  virtual HRESULT Next(IValidationRule** rule) = 0;
  virtual HRESULT Reset() = 0;
};

// Also called INetworkFeatureEnum by the network feature queries.
KES_INTERFACE(IFeatureEnumerator, "399e3b42-8eed-41e3-9d60-82572a9d513f");
struct IFeatureEnumerator : IUnknown {
  virtual HRESULT Next(IFeatureRow** feature) = 0;
  virtual HRESULT Reset() = 0;
};
using INetworkFeatureEnum = IFeatureEnumerator;

KES_INTERFACE(IRelationshipClassEnumerator, "30dc1405-5f38-461c-9617-614f309d559f");
struct IRelationshipClassEnumerator : IUnknown {
  virtual HRESULT Next(IRelationshipClassAccess** relationshipClass) = 0;
  virtual HRESULT Reset() = 0;
};

KES_INTERFACE(IEnumDatasetClasses, "73b6be37-0f0c-4aec-a20b-012ceaa25eb7");
struct IEnumDatasetClasses : IUnknown {
  virtual HRESULT Next(IGeometryClass** geometryClass) = 0;
  virtual HRESULT Reset() = 0;
};

struct IObjectClassSchema;  // interfaces/classes.h

// The object classes of a feature dataset (tables too), by position.
KES_INTERFACE(IEnumObjectClass, "4a2cd172-9465-4df3-bd6a-650938a9ab86");
struct IEnumObjectClass : IUnknown {
  virtual HRESULT Next(IObjectClassSchema** objectClass) = 0;
  virtual HRESULT Reset() = 0;
};
