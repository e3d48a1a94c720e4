// The detached copy of an object class's definition: IClassSnapshotSetup fills it, IClassSnapshotRead
// (also called IClassSnapshot) reads it back. An object class makes one through IClassSnapshotSource
// and restores itself from one (ObjectClassBase::RestoreFromSnapshot). The feature-class part (from
// the feature type on) is answered only by a snapshot made for a feature class: such a snapshot also
// answers the same two tables under the feature-class interface IDs below, which is how a reader
// tells the two kinds apart. Setters copy what they are given (class IDs into new class-ID objects,
// the other objects through IDuplicable) and answer S_OK, S_FALSE for a null object; getters answer
// E_POINTER for a null out-pointer, hand texts out as new BSTRs and objects as new references (not
// copies); a list item getter sets its out to null first and answers DISP_E_BADINDEX outside
// 0..count-1. In both tables the subtype field comes before the object-ID field. One thread at a
// time. Declarations only; the library's snapshot is classes/object_class_snapshot.h.
#pragma once

#include "ole/unknown.h"

struct IUID;                 // wendle/uid.h
struct IPropertyCollection;  // interfaces/properties.h
struct IFieldList;           // interfaces/fields.h
struct IQueryDefinition;     // interfaces/tables.h

KES_INTERFACE(IClassSnapshotRead, "a1934e83-b114-466a-b721-d0eec9494981");
struct IClassSnapshotRead : IUnknown {
  virtual HRESULT ClassID(LONG* classId) = 0;
  // The dataset name, the alias name and the model name.
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT AliasName(BSTR* name) = 0;
  virtual HRESULT ModelName(BSTR* name) = 0;
  // The instance and extension class IDs as class-ID objects (the extension's null for none).
  virtual HRESULT InstanceClassID(IUID** classId) = 0;
  virtual HRESULT ExtensionClassID(IUID** classId) = 0;
  virtual HRESULT ExtensionProperties(IPropertyCollection** properties) = 0;
  // Index (-1 for none) and name of the subtype field, then of the object-ID field; both outs required.
  virtual HRESULT SubtypeField(LONG* index, BSTR* name) = 0;
  virtual HRESULT OidField(LONG* index, BSTR* name) = 0;
  virtual HRESULT Fields(IFieldList** fields) = 0;
  // The query definition (null when none was set, or what was set could not be copied as one).
  virtual HRESULT QueryDefinition(IQueryDefinition** definition) = 0;
  // The names of the relationship classes in which the class is the origin, then the destination.
  virtual HRESULT OriginNameCount(LONG* count) = 0;
  virtual HRESULT OriginName(LONG index, BSTR* name) = 0;
  virtual HRESULT DestinationNameCount(LONG* count) = 0;
  virtual HRESULT DestinationName(LONG index, BSTR* name) = 0;
  // The feature-class part: feature type, geometry type, the shape field, the area and length fields
  // (index -1 for none), the geometric network ID and the graph ID.
  virtual HRESULT FeatureType(LONG* type) = 0;
  virtual HRESULT ShapeType(LONG* type) = 0;
  virtual HRESULT ShapeField(LONG* index, BSTR* name) = 0;
  virtual HRESULT AreaField(LONG* index, BSTR* name) = 0;
  virtual HRESULT LengthField(LONG* index, BSTR* name) = 0;
  virtual HRESULT NetworkID(LONG* id) = 0;
  virtual HRESULT GraphID(LONG* id) = 0;
};
using IClassSnapshot = IClassSnapshotRead;

KES_INTERFACE(IClassSnapshotSetup, "96ace9ba-5545-4d8b-b2fb-c807402640ab");
struct IClassSnapshotSetup : IUnknown {
  virtual HRESULT SetClassID(LONG classId) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT SetAliasName(BSTR name) = 0;
  virtual HRESULT SetModelName(BSTR name) = 0;
  // Keep a new class-ID object holding the given one's GUID. S_OK; S_FALSE for null (the field null);
  // the failure of reading the GUID or of making the object (the field null).
  virtual HRESULT SetInstanceClassID(IUID* classId) = 0;
  virtual HRESULT SetExtensionClassID(IUID* classId) = 0;
  // Keep copies made through IDuplicable: an object without it (or whose copy does not answer the
  // field's interface) leaves the field null. S_OK; S_FALSE for null.
  virtual HRESULT SetExtensionProperties(IPropertyCollection* properties) = 0;
  virtual HRESULT SetSubtypeField(LONG index, BSTR name) = 0;
  virtual HRESULT SetOidField(LONG index, BSTR name) = 0;
  // As SetExtensionProperties.
  virtual HRESULT SetFields(IFieldList* fields) = 0;
  // Any object: a copy is kept when it answers IDuplicable and its copy answers IQueryDefinition (an
  // object class hands in its row-IO object, IClassRowIO::DerivedClassReference).
  virtual HRESULT SetQueryDefinition(IUnknown* definition) = 0;
  // A null name adds nothing (S_OK).
  virtual HRESULT AddOriginName(BSTR name) = 0;
  virtual HRESULT AddDestinationName(BSTR name) = 0;
  virtual HRESULT SetFeatureType(LONG type) = 0;
  virtual HRESULT SetShapeType(LONG type) = 0;
  virtual HRESULT SetShapeField(LONG index, BSTR name) = 0;
  virtual HRESULT SetAreaField(LONG index, BSTR name) = 0;
  virtual HRESULT SetLengthField(LONG index, BSTR name) = 0;
  virtual HRESULT SetNetworkID(LONG id) = 0;
  virtual HRESULT SetGraphID(LONG id) = 0;
};

// The same tables under the feature-class interface IDs, answered only by a feature-class snapshot
// (each Ex interface is the same table as the one it derives from).
KES_INTERFACE(IFeatureClassSnapshotRead, "2e3c95f7-6c41-42a4-9b18-f44be43cbd18");
struct IFeatureClassSnapshotRead : IClassSnapshotRead {};
KES_INTERFACE(IFeatureClassSnapshotReadEx, "ae93f7c6-2ab0-4910-bdcd-64e23b9b7403");
struct IFeatureClassSnapshotReadEx : IFeatureClassSnapshotRead {};
KES_INTERFACE(IFeatureClassSnapshotSetup, "fc5ebf8b-fdf1-4021-b3ed-8b2cf3c7f3d3");
struct IFeatureClassSnapshotSetup : IClassSnapshotSetup {};
KES_INTERFACE(IFeatureClassSnapshotSetupEx, "c09503e4-64b5-4fa7-9b56-5bdec6160d6c");
struct IFeatureClassSnapshotSetupEx : IFeatureClassSnapshotSetup {};
using IFeatureClassSnapshot = IFeatureClassSnapshotRead;
using IFeatureClassSnapshotEx = IFeatureClassSnapshotReadEx;
