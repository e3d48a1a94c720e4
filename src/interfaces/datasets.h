// The feature classes of a dataset that holds classes (a feature dataset, a network, a topology),
// by position, ID or name, counted and enumerated. Class pointers handed out are new references;
// getters answer E_POINTER for a null out-pointer. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IGeometryClass;       // interfaces/classes.h
struct IEnumDatasetClasses;  // interfaces/enumerators.h

KES_INTERFACE(IClassContainer, "a86a248a-afa3-4083-8017-a40e696a3b1a");
struct IClassContainer : IUnknown {
  // The class at `index` (from 0); E_INVALIDARG out of range.
  virtual HRESULT ClassAt(LONG index, IGeometryClass** featureClass) = 0;
  // The member class with object-class ID `classId`, or named `name`; E_INVALIDARG when none is.
  virtual HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) = 0;
  virtual HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) = 0;
  virtual HRESULT ClassCount(LONG* count) = 0;
  virtual HRESULT Classes(IEnumDatasetClasses** classes) = 0;
};
