// The quickstart's feature classes: wells made from the feature-class description's required fields
// and loaded with the write cache on, searched, locked and partly deleted as a set; hydrants with
// subtypes and their default values; parcels whose area and length fields follow their shapes.
#include <cstdio>
#include <string>
#include <utility>

#include "com/class_ids.h"
#include "dictionary/field_list_helpers.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/class_descriptions.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace quickstart {

namespace {

// The fields the feature-class description requires of a new feature class (object ID and shape,
// with the shape's spatial reference), with a NAME field added, and what else it says of the class.
struct WellsDefinition {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IUID> instanceClass;
  BString shapeField;
  LONG featureType = 0;
  LONG requiredCount = 0;
};

// The description's shape field holds polygons; the wells' one is made to hold points.
bool HoldPoints(WellsDefinition& wells) {
  LONG position = -1;
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> geometry;
  if (!Check(wells.fields->FindField(wells.shapeField, &position), "Finding the shape field") ||
      !Check(wells.fields->FieldAt(position, shape.Reset()), "Reading the shape field") ||
      !Check(shape->GeometryDefinition(geometry.Reset()), "Reading the shape's geometry definition"))
    return false;
  auto edit = InterfacePtr<IGeometryDefinitionEdit>::ConstructQuery(geometry);
  return edit && Check(edit->SetGeometryType(kGeometryPoint), "Making the shape field hold points");
}

bool DescribeWells(WellsDefinition& wells) {
  InterfacePtr<INewClassDescription> description;
  if (!Check(description.CreateInstance(CLSID_FeatureClassDescription, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating the feature-class description"))
    return false;
  auto generic = InterfacePtr<IGenericClassDescription>::ConstructQuery(description);
  auto shaped = InterfacePtr<IShapeClassDescription>::ConstructQuery(description);
  if (!generic || !shaped) return Check(E_NOINTERFACE, "Asking for a plain feature-class description");
  if (!Check(description->RequiredFields(wells.fields.Reset()), "Reading the required fields") ||
      !Check(description->InstanceClassID(wells.instanceClass.Reset()), "Reading the instance class") ||
      !Check(shaped->ShapeFieldName(&wells.shapeField), "Reading the shape field's name") ||
      !Check(shaped->FeatureType(&wells.featureType), "Reading the feature type") ||
      !Check(wells.fields->FieldCount(&wells.requiredCount), "Counting the required fields"))
    return false;
  std::printf("The feature-class description requires %d fields:", wells.requiredCount);
  for (LONG i = 0; i < wells.requiredCount; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    if (SUCCEEDED(wells.fields->FieldAt(i, field.Reset())) && SUCCEEDED(field->Name(&name)))
      std::printf(" %s", Utf8(name).c_str());
  }
  std::printf("\n");
  auto edit = InterfacePtr<IFieldListEdit>::ConstructQuery(wells.fields);
  return edit && HoldPoints(wells) &&
         Check(edit->AddField(NewField(u"NAME", kFieldTypeString, 20).Get()), "Adding the NAME field");
}

}  // namespace

// A feature class of wells created from the description's required fields, loaded with 400 point
// features (a grid of 20 by 20) with its write cache on, then searched with a box and a where clause.
bool LoadAndSearchWells(IWorkspaceTableAccess* access) {
  WellsDefinition definition;
  if (!DescribeWells(definition)) return false;
  InterfacePtr<IGeometryClass> wells;
  if (!Check(access->CreateFeatureClass(BString(u"Wells"), definition.fields.Get(), definition.instanceClass.Get(),
                                        nullptr, definition.featureType, definition.shapeField, nullptr, wells.Reset()),
             "Creating the feature class Wells"))
    return false;
  LONG nameField = -1;
  auto cache = InterfacePtr<IFeatureWriteCache>::ConstructQuery(wells);
  if (!Check(wells->FindField(BString(u"NAME"), &nameField), "Finding the NAME field") || !cache ||
      !Check(cache->BeginWriteCache(), "Starting the write cache"))
    return false;
  const int kWells = 400;
  for (int i = 0; i < kWells; ++i) {
    InterfacePtr<IFeatureRow> feature;
    InterfacePtr<IPointCoords> point;
    if (!Check(wells->CreateFeature(feature.Reset()), "Creating a well") ||
        !Check(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a point"))
      return false;
    point->PutCoords(i % 20, i / 20);
    const std::u16string name = u"Well " + Utf8ToUtf16(std::to_string(i + 1));
    if (!Check(feature->SetShape(InterfacePtr<IImportedGeometry>::ConstructQuery(point).Get()), "Placing a well") ||
        !Check(feature->PutValue(nameField, Variant(std::u16string_view(name))), "Naming a well") ||
        !Check(feature->Store(), "Storing a well"))
      return false;
  }
  if (!Check(cache->EndWriteCache(), "Ending the write cache")) return false;
  std::printf("Created the feature class Wells from them and a NAME field, and loaded %d wells with the write cache on\n",
              kWells);

  InterfacePtr<ISpatialRowFilter> filter;
  InterfacePtr<IImportedShape> box;
  if (!Check(filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a spatial filter") ||
      !Check(box.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a box"))
    return false;
  box->PutCoords(2.5, 2.5, 5.5, 4.5);
  filter->SetGeometry(box.Get());
  filter->SetSpatialRelation(1);  // intersects
  filter->SetWhereClause(BString(u"NAME <> 'Well 65'"));
  InterfacePtr<IFeatureRowCursor> cursor;
  if (!Check(wells->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()), "Searching the wells")) return false;
  std::printf("Wells in the box (2.5, 2.5)-(5.5, 4.5) but Well 65:\n");
  InterfacePtr<IFeatureRow> feature;
  while (cursor->NextFeature(feature.Reset()) == S_OK) {
    Variant name;
    InterfacePtr<IImportedGeometry> shape;
    double x = 0, y = 0;
    feature->GetValue(nameField, &name);
    if (SUCCEEDED(feature->Shape(shape.Reset())))
      if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape)) point->QueryCoords(&x, &y);
    std::printf("  %s at (%.0f, %.0f)\n", Utf8(name.bstrVal).c_str(), x, y);
  }
  return true;
}

namespace {

// The open class's shared schema lock raised to exclusive and changed back to shared: while it is
// exclusive, no other connection to the file can lock the class.
bool LockExclusively(IGeometryClass* featureClass) {
  auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(featureClass);
  if (!control) return Check(E_NOINTERFACE, "Asking for the schema lock");
  if (!Check(control->ChangeSchemaLock(kSchemaLockExclusive), "Changing the schema lock to exclusive") ||
      !Check(control->ChangeSchemaLock(kSchemaLockShared), "Changing the schema lock back to shared"))
    return false;
  std::printf("Raised the schema lock on Wells to exclusive and changed it back to shared\n");
  return true;
}

}  // namespace

// The Wells feature class opened again by name: its schema lock raised and lowered, the wells of
// the first row (y = 0) gathered in an object set and deleted through the class's set delete, the
// wells left counted, and the copy check asked.
bool LockAndDeleteWells(IWorkspaceTableAccess* access) {
  InterfacePtr<IGeometryClass> opened;
  if (!Check(access->OpenFeatureClass(BString(u"Wells"), opened.Reset()), "Opening the feature class Wells") ||
      !LockExclusively(opened.Get()))
    return false;
  auto wells = InterfacePtr<IRowTable>::ConstructQuery(opened);
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(opened);
  auto copyCheck = InterfacePtr<IDatasetCopyCheck>::ConstructQuery(opened);
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IObjectSet> objects;
  if (!wells || !sets || !copyCheck) return Check(E_NOINTERFACE, "Asking Wells for its set operations");
  if (!Check(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a filter") ||
      !Check(objects.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating an object set"))
    return false;
  filter->SetWhereClause(BString(u"OBJECTID <= 20"));
  InterfacePtr<IRowCursor> cursor;
  if (!Check(wells->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()), "Selecting wells")) return false;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) objects->Add(row.Get());
  cursor = nullptr;
  LONG selected = 0, left = 0;
  objects->Count(&selected);
  if (!Check(sets->DeleteSetWithParts(objects.Get()), "Deleting the set of wells") ||
      !Check(wells->RowCount(nullptr, &left), "Counting the wells"))
    return false;
  std::printf("Deleted the %d wells where OBJECTID <= 20 as one set; %d wells remain\n", selected, left);
  VARIANT_BOOL canCopy = VARIANT_FALSE;
  if (!Check(copyCheck->CanCopyDataset(&canCopy), "Asking whether Wells can be copied")) return false;
  std::printf("Wells can be copied: %s\n", canCopy == VARIANT_TRUE ? "yes" : "no");
  return true;
}

// A feature class of hydrants whose KIND field tells its subtypes apart: pillar (1, the default)
// and wall (2) hydrants, each with its own default PRESSURE, read back from the class.
bool SubtypeHydrants(IWorkspaceTableAccess* access) {
  WellsDefinition definition;
  if (!DescribeWells(definition)) return false;
  auto edit = InterfacePtr<IFieldListEdit>::ConstructQuery(definition.fields);
  if (!Check(edit->AddField(NewField(u"KIND", kFieldTypeSmallInteger).Get()), "Adding the KIND field") ||
      !Check(edit->AddField(NewField(u"PRESSURE", kFieldTypeDouble).Get()), "Adding the PRESSURE field"))
    return false;
  InterfacePtr<IGeometryClass> hydrants;
  if (!Check(access->CreateFeatureClass(BString(u"Hydrants"), definition.fields.Get(), definition.instanceClass.Get(),
                                        nullptr, definition.featureType, definition.shapeField, nullptr,
                                        hydrants.Reset()),
             "Creating the feature class Hydrants"))
    return false;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(hydrants);
  if (!subtypes || !Check(subtypes->SetSubtypeFieldName(BString(u"KIND")), "Choosing the subtype field") ||
      !Check(subtypes->AddSubtype(1, BString(u"Pillar")), "Adding the subtype Pillar") ||
      !Check(subtypes->AddSubtype(2, BString(u"Wall")), "Adding the subtype Wall") ||
      !Check(subtypes->SetDefaultSubtypeCode(1), "Choosing the default subtype") ||
      !Check(subtypes->SetDefaultValue(1, BString(u"PRESSURE"), Variant(6.0)), "Setting the pillar pressure") ||
      !Check(subtypes->SetDefaultValue(2, BString(u"PRESSURE"), Variant(4.5)), "Setting the wall pressure"))
    return false;
  LONG defaultCode = 0;
  subtypes->DefaultSubtypeCode(&defaultCode);
  std::printf("Hydrants has subtypes on KIND (default %d):\n", defaultCode);
  for (LONG code : {1, 2}) {
    BString name;
    Variant pressure;
    if (!Check(subtypes->SubtypeName(code, &name), "Reading a subtype's name") ||
        !Check(subtypes->DefaultValue(code, BString(u"PRESSURE"), &pressure), "Reading a default pressure"))
      return false;
    std::printf("  %d %s: default PRESSURE %.1f\n", code, Utf8(name).c_str(), pressure.dblVal);
  }
  return true;
}

InterfacePtr<IImportedGeometry> PointAt(double x, double y) {
  InterfacePtr<IPointCoords> point;
  if (FAILED(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS)) || FAILED(point->PutCoords(x, y)))
    return nullptr;
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
  InterfacePtr<IPointSequence> ring;
  if (FAILED(ring.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_SERVER_CONTEXTS))) return nullptr;
  for (auto [x, y] : {std::pair{xMin, yMin}, {xMin, yMax}, {xMax, yMax}, {xMax, yMin}, {xMin, yMin}}) {
    InterfacePtr<IPointCoords> point;
    if (FAILED(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS))) return nullptr;
    point->PutCoords(x, y);
    if (FAILED(ring->AddPoint(point.Get()))) return nullptr;
  }
  return InterfacePtr<IImportedGeometry>::ConstructQuery(ring);
}

namespace {

// A feature class of parcels: object ID, a polygon shape and the SHAPE_Length and SHAPE_Area fields
// the database derives from it.
InterfacePtr<IGeometryClass> CreateParcels(IWorkspaceTableAccess* access) {
  InterfacePtr<IGeometryClass> parcels;
  auto list = InterfacePtr<IFieldList>::ConstructQuery(ShapeFields(kGeometryPolygon));
  if (!Check(AddShapeAreaLengthFields(list.Get(), BString(u"SHAPE"), kGeometryPolygon), "Adding the area and length"))
    return parcels;
  Check(access->CreateFeatureClass(BString(u"Parcels"), list.Get(), nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                   parcels.Reset()),
        "Creating the feature class Parcels");
  return parcels;
}

// A parcel of shape `shape` created and stored; its object ID into *oid.
bool StoreParcel(IGeometryClass* parcels, IImportedGeometry* shape, LONG* oid) {
  InterfacePtr<IFeatureRow> parcel;
  return shape && Check(parcels->CreateFeature(parcel.Reset()), "Creating a parcel") &&
         Check(parcel->SetShape(shape), "Shaping a parcel") && Check(parcel->Store(), "Storing a parcel") &&
         Check(parcel->OID(oid), "Reading a parcel's object ID");
}

// The parcel's SHAPE_Area and SHAPE_Length, its current extent and its baseline extent (empty until
// the shape changes, then the extent as fetched until a store makes the stored one the baseline).
bool ReportParcel(IFeatureRow* parcel, const char* when) {
  Variant area, length;
  WKSEnvelope baseline{};
  InterfacePtr<IImportedShape> extent;
  auto control = InterfacePtr<IBaselineShapeControl>::ConstructQuery(parcel);
  if (!control || !Check(parcel->GetValue(3, &area), "Reading SHAPE_Area") ||
      !Check(parcel->GetValue(2, &length), "Reading SHAPE_Length") ||
      !Check(control->GetBaselineExtent(&baseline), "Reading the baseline extent") ||
      !Check(parcel->Extent(extent.Reset()), "Reading the extent"))
    return false;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  extent->XMin(&xMin);
  extent->YMin(&yMin);
  extent->XMax(&xMax);
  extent->YMax(&yMax);
  std::printf("  %s: SHAPE_Area %.1f, SHAPE_Length %.1f, extent (%.0f, %.0f)-(%.0f, %.0f), ", when, area.dblVal,
              length.dblVal, xMin, yMin, xMax, yMax);
  if (baseline.XMin > baseline.XMax) {
    std::printf("no baseline kept\n");
  } else {
    std::printf("baseline extent (%.0f, %.0f)-(%.0f, %.0f)\n", baseline.XMin, baseline.YMin, baseline.XMax,
                baseline.YMax);
  }
  return true;
}

}  // namespace

// Two parcels stored; the first fetched again, given a bigger rectangle and stored: SetShape keeps
// its area and length fields up to date, and the store makes the new extent the baseline.
bool ReshapeParcels(IWorkspaceTableAccess* access) {
  InterfacePtr<IGeometryClass> parcels = CreateParcels(access);
  LONG first = -1, second = -1;
  if (!parcels || !StoreParcel(parcels.Get(), Rectangle(0, 0, 10, 20).Get(), &first) ||
      !StoreParcel(parcels.Get(), Rectangle(10, 0, 30, 20).Get(), &second))
    return false;
  std::printf("Created the feature class Parcels with SHAPE_Length and SHAPE_Area, and stored parcels %d and %d\n",
              first, second);
  InterfacePtr<IFeatureRow> parcel;
  if (!Check(parcels->GetFeature(first, parcel.Reset()), "Fetching a parcel")) return false;
  std::printf("Parcel %d reshaped from (0, 0)-(10, 20) to (0, 0)-(10, 40):\n", first);
  return ReportParcel(parcel.Get(), "as fetched") &&
         Check(parcel->SetShape(Rectangle(0, 0, 10, 40).Get()), "Reshaping the parcel") &&
         ReportParcel(parcel.Get(), "reshaped") && Check(parcel->Store(), "Storing the parcel") &&
         ReportParcel(parcel.Get(), "stored");
}


}  // namespace quickstart
