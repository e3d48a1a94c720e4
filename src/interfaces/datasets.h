// The feature classes of a dataset that holds classes (a feature dataset, a network, a topology),
// by position, ID or name, counted and enumerated (IClassContainer); and the deletion side of a
// dataset (IDeletableDataset). Class pointers handed out are new references; getters answer
// E_POINTER for a null out-pointer. Declarations only.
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

// The deletion side of a dataset (classes, relationship classes, networks, topologies): its
// dictionary records and stored data removed in two steps, and the deleted mark that every holder
// of the dataset reads (enumerators skip deleted members). Callers use the names; other pieces
// number the operations otherwise.
KES_INTERFACE(IDeletableDataset, "efecdb2e-3817-4da6-ac7b-b22065f6d815");
struct IDeletableDataset : IUnknown {
  // Deletes the dataset's dictionary records.
  virtual HRESULT DeleteClassRecords() = 0;
  // Drops the dataset's stored data (its table).
  virtual HRESULT DropDataset() = 0;
  // VARIANT_TRUE once the dataset is deleted. S_OK; E_POINTER.
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  // Drops the rows and values the dataset keeps in memory.
  virtual HRESULT DiscardCachedRows() = 0;
  // The dataset's ID (an object class's object-class ID). S_OK; E_POINTER.
  virtual HRESULT DatasetID(LONG* id) = 0;
  // Marks the dataset deleted without touching its records.
  virtual HRESULT MarkDeleted() = 0;
};
