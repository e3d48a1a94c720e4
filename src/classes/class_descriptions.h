// The five class descriptions: what a new table, feature class or network feature class must look
// like (interfaces/class_descriptions.h). ObjectClassDescription describes tables,
// FeatureClassDescription simple feature classes (polygons), and SimpleJunctionClassDescription,
// SimpleEdgeClassDescription and ComplexEdgeClassDescription the network feature classes. Each is
// creatable by its class ID and listed in the component category "VORN GeoObject Class
// Descriptions". A description holds nothing a client can change: its answers are those of its
// class's ClassDescriptionData, the display name read from the module's string table on every ask.
// An object is used by one thread at a time.
#pragma once

#include "com/object_base.h"
#include "interfaces/class_descriptions.h"
#include "ole/unknown.h"

// What one description class answers.
struct ClassDescriptionData {
  UINT nameTextId;               // the display name's string-table ID
  const CLSID* instanceClassId;  // the class ID of the objects of a class of the kind
  LONG featureType;              // 1 simple, 7 to 10 network features; 0 for a table
  LONG shapeGeometryType;        // 1 point, 3 polyline, 4 polygon; 0 for a table
  const OLECHAR* ancillaryRoleFieldName;  // network descriptions: the role field ("" for none); null for others
};

// The INewClassDescription of every description, on the object base with the description's
// further interfaces `More`.
template <class... More>
class ObjectClassDescriptionOn : public ComObject<INewClassDescription, More...> {
 public:
  // Name: the display name, from the resource module. AliasName: the model name (no alias is ever
  // set). ModelName: empty. ReservedFlag: VARIANT_FALSE. InstanceClassID: a new UID object holding
  // the instance class ID. ExtensionClassID: null, as no description names an extension.
  // RequiredFields: a new field list, see RequiredDescriptionFields. All: S_OK; E_POINTER;
  // E_OUTOFMEMORY (the out value null).
  HRESULT Name(BSTR* name) override;
  HRESULT AliasName(BSTR* name) override { return ModelName(name); }
  HRESULT ModelName(BSTR* name) override;
  HRESULT ReservedFlag(VARIANT_BOOL* flag) override;
  HRESULT InstanceClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT RequiredFields(IFieldList** fields) override;

 protected:
  ObjectClassDescriptionOn(IUnknown* outer, const ClassDescriptionData& data) noexcept
      : ComObject<INewClassDescription, More...>(outer), data_(data) {}

  const ClassDescriptionData& data_;
};

// The IShapeClassDescription of the feature-class and network descriptions.
template <class... More>
class FeatureClassDescriptionOn : public ObjectClassDescriptionOn<IShapeClassDescription, More...> {
 public:
  // FeatureType: the description's feature type. ShapeFieldName: "SHAPE". S_OK; E_POINTER;
  // E_OUTOFMEMORY.
  HRESULT FeatureType(LONG* featureType) override;
  HRESULT ShapeFieldName(BSTR* name) override;

 protected:
  using ObjectClassDescriptionOn<IShapeClassDescription, More...>::ObjectClassDescriptionOn;
};

class ObjectClassDescription final : public ObjectClassDescriptionOn<IGenericClassDescription> {
 public:
  explicit ObjectClassDescription(IUnknown* outer) noexcept;
};

class FeatureClassDescription final : public FeatureClassDescriptionOn<IGenericClassDescription> {
 public:
  explicit FeatureClassDescription(IUnknown* outer) noexcept;
};

// The three network descriptions: INetworkClassDescription besides, no IGenericClassDescription.
class NetworkClassDescription : public FeatureClassDescriptionOn<INetworkClassDescription> {
 public:
  // EnabledFieldName: "Enabled". AncillaryRoleFieldName: "AncillaryRole" for junctions, empty for
  // edges. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT EnabledFieldName(BSTR* name) override;
  HRESULT AncillaryRoleFieldName(BSTR* name) override;

 protected:
  using FeatureClassDescriptionOn::FeatureClassDescriptionOn;
};

class SimpleJunctionClassDescription final : public NetworkClassDescription {
 public:
  explicit SimpleJunctionClassDescription(IUnknown* outer) noexcept;
};

class SimpleEdgeClassDescription final : public NetworkClassDescription {
 public:
  explicit SimpleEdgeClassDescription(IUnknown* outer) noexcept;
};

class ComplexEdgeClassDescription final : public NetworkClassDescription {
 public:
  explicit ComplexEdgeClassDescription(IUnknown* outer) noexcept;
};

// The required fields of a class described by `data`, as a new Fields list in *fields:
// "OBJECTID" (object ID); for feature and network descriptions "SHAPE" (geometry of the
// description's shape geometry type, one spatial-index grid of size 1000, a spatial reference whose
// XY grid has the false origin (-10000, -10000) and 100000 units); for network descriptions
// "Enabled" and, when it names one, the ancillary-role field (small integers). Every field is
// required and fixed per subtype; only the object ID is neither nullable nor editable. Failures of
// the field and geometry components are not looked at. S_OK; E_POINTER; the failure to make the
// list (*fields null).
HRESULT RequiredDescriptionFields(const ClassDescriptionData& data, IFieldList** fields) noexcept;

ComObjectBase* CreateObjectClassDescription(IUnknown* outer);
ComObjectBase* CreateFeatureClassDescription(IUnknown* outer);
ComObjectBase* CreateSimpleJunctionClassDescription(IUnknown* outer);
ComObjectBase* CreateSimpleEdgeClassDescription(IUnknown* outer);
ComObjectBase* CreateComplexEdgeClassDescription(IUnknown* outer);
