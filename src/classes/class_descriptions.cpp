/*
 * Describes five kinds of class (plain object, feature, and three network features) and builds the
 * list of fields each must start with. The kinds differ only in a constant ClassDescriptionData,
 * which each constructor passes to its base and the shared template methods read through data_.
 * RequiredFields hands that data to RequiredDescriptionFields, which makes each field with
 * NewRequiredField; a geometry field also gets a geometry definition and a spatial reference. The
 * objects are built anew on each call and nothing is kept between calls.
 */
#include "classes/class_descriptions.h"

#include <new>

#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/module.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/uid.h"

namespace {

// Used both for the field that is built and for ShapeFieldName's answer, so the two cannot drift
// apart.
constexpr OLECHAR kShapeFieldName[] = u"SHAPE";

// Feature types and the geometry types of their shapes.
constexpr LONG kSimpleFeature = 1, kSimpleJunctionFeature = 7, kSimpleEdgeFeature = 8, kComplexEdgeFeature = 10;
constexpr LONG kPointShape = 1, kPolylineShape = 3, kPolygonShape = 4;

// A shape geometry type of 0 means no SHAPE field, and a null last member means no network fields,
// so this class requires OBJECTID alone.
constexpr ClassDescriptionData kObjectClass = {2, &CLSID_Object, 0, 0, nullptr};
constexpr ClassDescriptionData kFeatureClass = {3, &CLSID_Feature, kSimpleFeature, kPolygonShape, nullptr};
constexpr ClassDescriptionData kSimpleJunctionClass = {4, &CLSID_SimpleJunctionFeature, kSimpleJunctionFeature,
                                                       kPointShape, u"AncillaryRole"};
constexpr ClassDescriptionData kSimpleEdgeClass = {5, &CLSID_SimpleEdgeFeature, kSimpleEdgeFeature, kPolylineShape,
                                                   u""};
constexpr ClassDescriptionData kComplexEdgeClass = {7, &CLSID_ComplexEdgeFeature, kComplexEdgeFeature,
                                                    kPolylineShape, u""};

// One required field: required and fixed per subtype; nullable and editable as given.
struct RequiredField {
  const OLECHAR* name;
  LONG type;
  // One flag drives both SetIsNullable and ForceEditable, so a field here is either both or
  // neither.
  bool nullableAndEditable;
};
constexpr RequiredField kObjectIdField = {u"OBJECTID", kFieldTypeOID, false};
constexpr RequiredField kShapeField = {kShapeFieldName, kFieldTypeGeometry, true};
constexpr RequiredField kEnabledField = {u"Enabled", kFieldTypeSmallInteger, true};

// The shape field's spatial reference: a new one whose XY grid starts at (-10000, -10000) with
// 100000 units per map unit; null when it cannot be made.
InterfacePtr<ISpatialReference> NewShapeSpatialReference() noexcept {
  auto reference = InterfacePtr<ISpatialReference>::ConstructCreate(CLSID_SpatialReference, nullptr,
                                                                    CLSCTX_SERVER_CONTEXTS);
  // The grid step is 1/100000 = 0.00001 map units, and coordinate 0 lies (0 + 10000) * 100000 =
  // 1000000000 units from the origin. A reference that lacks this interface is returned with the
  // grid it was made with.
  if (auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference))
    precision->SetXYOriginAndUnits(-10000.0, -10000.0, 100000.0);
  return reference;
}

// A new geometry definition of `geometryType` with one grid of size 1000 and the shape spatial
// reference; null when it cannot be made. The setters' answers are not looked at.
InterfacePtr<IGeometryDefinition> NewShapeGeometryDefinition(LONG geometryType) noexcept {
  auto edit = InterfacePtr<IGeometryDefinitionEdit>::ConstructCreate(CLSID_GeometryDef, nullptr,
                                                                     CLSCTX_SERVER_CONTEXTS);
  if (!edit) return nullptr;
  edit->SetGeometryType(geometryType);
  // The count is set before the size, since SetGridSize addresses a grid by its index, here 0.
  edit->SetGridCount(1);
  edit->SetGridSize(0, 1000.0);
  // The temporary pointer releases its reference when this statement ends, so only a reference
  // taken by the definition keeps the object alive.
  edit->SetSpatialReference(NewShapeSpatialReference().Get());
  return InterfacePtr<IGeometryDefinition>::ConstructQuery(edit);
}

// A new field as `field` describes it (the geometry definition given to a geometry field); null
// when it cannot be made. The setters' answers are not looked at.
InterfacePtr<IFieldDefinition> NewRequiredField(const RequiredField& field, LONG shapeGeometryType) noexcept {
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructCreate(CLSID_Field, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!edit) return nullptr;
  const VARIANT_BOOL flexible = field.nullableAndEditable ? VARIANT_TRUE : VARIANT_FALSE;
  edit->SetName(BString(field.name));
  edit->SetType(field.type);
  edit->SetIsNullable(flexible);
  edit->SetIsRequired(VARIANT_TRUE);
  edit->SetIsSubtypeFixed(VARIANT_TRUE);
  // Editability is set through a separate interface; a field object that does not answer it keeps
  // its own setting. For OBJECTID the flag is FALSE, which forces it to be not editable.
  if (auto flags = InterfacePtr<IFieldExtraFlags>::ConstructQuery(edit)) flags->ForceEditable(flexible);
  // Only a geometry field reads shapeGeometryType, so callers pass 0 for the others.
  if (field.type == kFieldTypeGeometry)
    edit->SetGeometryDefinition(NewShapeGeometryDefinition(shapeGeometryType).Get());
  return InterfacePtr<IFieldDefinition>::ConstructQuery(edit);
}

}  // namespace

HRESULT RequiredDescriptionFields(const ClassDescriptionData& data, IFieldList** fields) noexcept {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  InterfacePtr<IFieldListEdit> edit;
  const HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  const bool feature = data.shapeGeometryType != 0;
  // The list is sized first because SetField fills existing positions, while AddField below
  // appends. OBJECTID is therefore at 0 and SHAPE, when there is one, at 1.
  edit->SetFieldCount(feature ? 2 : 1);
  edit->SetField(0, NewRequiredField(kObjectIdField, 0).Get());
  if (feature) edit->SetField(1, NewRequiredField(kShapeField, data.shapeGeometryType).Get());
  // The pointer and its text are tested separately: a non-null name brings the Enabled field, and
  // only a non-empty one adds a field of that name. The simple junction class thus gets OBJECTID,
  // SHAPE, Enabled and AncillaryRole, in that order.
  if (data.ancillaryRoleFieldName) {
    edit->AddField(NewRequiredField(kEnabledField, 0).Get());
    if (*data.ancillaryRoleFieldName)
      edit->AddField(NewRequiredField({data.ancillaryRoleFieldName, kFieldTypeSmallInteger, true}, 0).Get());
  }
  *fields = InterfacePtr<IFieldList>::ConstructQuery(edit).Detach();
  // Detach passed the reference to the caller, who must release it; a null result means the new
  // list did not answer IFieldList.
  return *fields ? S_OK : E_NOINTERFACE;
}

// ObjectClassDescriptionOn

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  try {
    // The name is read from the module's string table on every call. Building the String can
    // throw, and the catch below keeps the exception from crossing the COM interface.
    return HandOutText(String(data_.nameTextId, GetResourceModule()), name);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::ModelName(BSTR* name) {
  return HandOutText(u"", name);
}

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::ReservedFlag(VARIANT_BOOL* flag) {
  return HandOutFlag(false, flag);
}

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::InstanceClassID(IUID** classId) {
  return HandOutClassId(*data_.instanceClassId, classId);
}

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::ExtensionClassID(IUID** classId) {
  // Answers a null class ID, so callers must test the pointer before using it. The template
  // argument is spelled out because a bare nullptr has no IUID* type to deduce.
  return HandOutValue<IUID*>(nullptr, classId);
}

template <class... More>
HRESULT ObjectClassDescriptionOn<More...>::RequiredFields(IFieldList** fields) {
  return RequiredDescriptionFields(data_, fields);
}

// FeatureClassDescriptionOn and NetworkClassDescription

template <class... More>
HRESULT FeatureClassDescriptionOn<More...>::FeatureType(LONG* featureType) {
  // this-> is required: data_ belongs to a base that depends on the template arguments, and an
  // unqualified name would not be looked up there.
  return HandOutValue(this->data_.featureType, featureType);
}

template <class... More>
HRESULT FeatureClassDescriptionOn<More...>::ShapeFieldName(BSTR* name) {
  return HandOutText(kShapeFieldName, name);
}

// Takes the name from the same constant that builds the field, so a rename in kEnabledField
// reaches both.
HRESULT NetworkClassDescription::EnabledFieldName(BSTR* name) { return HandOutText(kEnabledField.name, name); }

HRESULT NetworkClassDescription::AncillaryRoleFieldName(BSTR* name) {
  return HandOutText(data_.ancillaryRoleFieldName, name);
}

// The member bodies are in this source file, so the combinations used elsewhere must be
// instantiated here; a new one without its line fails at link time. These lines must follow the
// definitions, since only members already defined are instantiated.
template class ObjectClassDescriptionOn<IGenericClassDescription>;
template class ObjectClassDescriptionOn<IShapeClassDescription, IGenericClassDescription>;
template class ObjectClassDescriptionOn<IShapeClassDescription, INetworkClassDescription>;
template class FeatureClassDescriptionOn<IGenericClassDescription>;
template class FeatureClassDescriptionOn<INetworkClassDescription>;

// The five classes

ObjectClassDescription::ObjectClassDescription(IUnknown* outer) noexcept : ObjectClassDescriptionOn(outer, kObjectClass) {}
// Each constructor only chooses its constant; to change what a kind of class reports or requires,
// edit the constant.
FeatureClassDescription::FeatureClassDescription(IUnknown* outer) noexcept
    : FeatureClassDescriptionOn(outer, kFeatureClass) {}
SimpleJunctionClassDescription::SimpleJunctionClassDescription(IUnknown* outer) noexcept
    : NetworkClassDescription(outer, kSimpleJunctionClass) {}
SimpleEdgeClassDescription::SimpleEdgeClassDescription(IUnknown* outer) noexcept
    : NetworkClassDescription(outer, kSimpleEdgeClass) {}
ComplexEdgeClassDescription::ComplexEdgeClassDescription(IUnknown* outer) noexcept
    : NetworkClassDescription(outer, kComplexEdgeClass) {}

// These factories differ only in the class they make; outer is the controlling object under COM
// aggregation, null for an object that stands alone.
ComObjectBase* CreateObjectClassDescription(IUnknown* outer) { return CreateComObject<ObjectClassDescription>(outer); }
ComObjectBase* CreateFeatureClassDescription(IUnknown* outer) { return CreateComObject<FeatureClassDescription>(outer); }
ComObjectBase* CreateSimpleJunctionClassDescription(IUnknown* outer) {
  return CreateComObject<SimpleJunctionClassDescription>(outer);
}
ComObjectBase* CreateSimpleEdgeClassDescription(IUnknown* outer) {
  return CreateComObject<SimpleEdgeClassDescription>(outer);
}
ComObjectBase* CreateComplexEdgeClassDescription(IUnknown* outer) {
  return CreateComObject<ComplexEdgeClassDescription>(outer);
}
