// The quickstart's feature dataset and name objects: the feature dataset Water made with a spatial
// reference, the feature classes Pipes and Valves made in it (they take its spatial reference), the
// dataset renamed Utilities and the stand-alone feature class Meters (on the same spatial reference)
// taken into it, the dataset opened again through the workspace and its classes listed; then the
// workspace's name object saved into a memory stream and loaded into a new workspace name, from
// which the workspace, the table Towns and the dataset Utilities are opened again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/names.h"
#include "interfaces/properties.h"
#include "ole/stream.h"
#include "quickstart.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

// The coordinate system of `reference` and its XY grid (units per map unit, a metre here), as text.
std::string Describe(ISpatialReference* reference) {
  BString definition;
  double x = 0, y = 0, units = 0;
  auto grid = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!reference || FAILED(reference->Definition(&definition)) || !grid ||
      FAILED(grid->XYOriginAndUnits(&x, &y, &units)))
    return "no spatial reference";
  return Utf8(definition) + " on a grid of " + std::to_string(static_cast<int>(units)) + " units per metre";
}

// The feature dataset Water, recorded with `reference` and opened.
InterfacePtr<IFeatureDataset> CreateWater(IWorkspace* workspace, ISpatialReference* reference) {
  InterfacePtr<IFeatureDataset> water;
  Check(CreateFeatureDataset(workspace, u"Water", reference, water.Reset()), "Creating the feature dataset Water");
  return water;
}

// A feature class `name` of OBJECTID and a SHAPE holding `geometryType`, made in `dataset`: the
// shape field takes the dataset's spatial reference, read back from the new class.
bool CreateInDataset(IFeatureDataset* dataset, const char16_t* name, LONG geometryType) {
  InterfacePtr<IGeometryClass> made;
  if (!Check(dataset->CreateFeatureClassInDataset(BString(name), ShapeFields(geometryType).Get(), nullptr, nullptr, 1,
                                                  BString(u"SHAPE"), nullptr, made.Reset()),
             "Creating a feature class in Water"))
    return false;
  auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(made);
  InterfacePtr<ISpatialReference> reference;
  if (!extent || !Check(extent->SpatialReference(reference.Reset()), "Reading the class's spatial reference"))
    return false;
  std::printf("  %s, in %s\n", Utf16ToUtf8(name).c_str(), Describe(reference.Get()).c_str());
  return true;
}

// The stand-alone feature class Meters of points on `reference`, made through the workspace (an open
// class holds a shared schema lock, which taking it into a dataset raises and lowers).
InterfacePtr<IDataset> CreateMeters(IWorkspaceTableAccess* access, ISpatialReference* reference) {
  InterfacePtr<IFieldListEdit> fields = ShapeFields(kGeometryPoint);
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> definition;
  if (!fields || !Check(fields->FieldAt(1, shape.Reset()), "Reading the shape field") ||
      !Check(shape->GeometryDefinition(definition.Reset()), "Reading the shape's definition"))
    return nullptr;
  auto editable = InterfacePtr<IGeometryDefinitionEdit>::ConstructQuery(definition);
  auto list = InterfacePtr<IFieldList>::ConstructQuery(fields);
  InterfacePtr<IGeometryClass> meters;
  if (!editable || !list || !Check(editable->SetSpatialReference(reference), "Giving Meters its spatial reference") ||
      !Check(access->CreateFeatureClass(BString(u"Meters"), list.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                        nullptr, meters.Reset()),
             "Creating the feature class Meters"))
    return nullptr;
  return InterfacePtr<IDataset>::ConstructQuery(meters);
}

// The dataset Water opened through the workspace, renamed Utilities (IDataset::Rename), and the
// stand-alone class Meters taken into it through its intake interface.
bool RenameAndTakeIn(IWorkspaceTableAccess* access, ISpatialReference* reference) {
  InterfacePtr<IFeatureDataset> water;
  if (!Check(access->OpenFeatureDataset(BString(u"Water"), water.Reset()), "Opening the feature dataset Water") ||
      !Check(water->Rename(BString(u"Utilities")), "Renaming Water to Utilities"))
    return false;
  InterfacePtr<IDataset> meters = CreateMeters(access, reference);
  auto intake = InterfacePtr<IFeatureDatasetCreation>::ConstructQuery(water);
  if (!meters) return false;
  if (!intake || !Check(intake->AddDatasetToFeatureDataset(meters.Get()), "Taking Meters into Utilities"))
    return false;
  std::printf("Renamed Water to Utilities and took the stand-alone feature class Meters into it\n");
  return true;
}

// The dataset Utilities opened through the workspace, and its classes counted and listed through
// the class container's enumerator.
bool ListUtilities(IWorkspaceTableAccess* access) {
  InterfacePtr<IFeatureDataset> utilities;
  if (!Check(access->OpenFeatureDataset(BString(u"Utilities"), utilities.Reset()),
             "Opening the feature dataset Utilities"))
    return false;
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(utilities);
  InterfacePtr<IEnumDatasetClasses> classes;
  LONG count = 0;
  if (!container || !Check(container->ClassCount(&count), "Counting the classes of Utilities") ||
      !Check(container->Classes(classes.Reset()), "Listing the classes of Utilities"))
    return false;
  std::printf("Opened Utilities through the workspace; its %d classes:", count);
  InterfacePtr<IGeometryClass> member;
  for (const char* separator = " "; classes->Next(member.Reset()) == S_OK; separator = ", ") {
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(member);
    BString name;
    if (dataset && SUCCEEDED(dataset->Name(&name))) std::printf("%s%s", separator, Utf8(name).c_str());
  }
  std::printf("\n");
  return true;
}

// The name object `name` saved into `stream` (a memory stream); the bytes it took into *bytes.
bool SaveName(IUnknown* name, IStream* stream, uint32_t* bytes) {
  auto persist = InterfacePtr<IPersistStream>::ConstructQuery(name);
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(stream);
  if (!persist || !blob) return Check(E_NOINTERFACE, "Asking the name how it persists");
  return Check(persist->Save(stream, TRUE), "Saving a name object") && Check(blob->Size(bytes), "Measuring the saved name");
}

// A new name object of class `nameClass` loaded from the start of `stream`.
InterfacePtr<IPersistStream> LoadName(REFCLSID nameClass, IStream* stream) {
  InterfacePtr<IPersistStream> loading;
  const LARGE_INTEGER start{0};
  if (!Check(stream->Seek(start, STREAM_SEEK_SET, nullptr), "Rewinding the stream") ||
      !Check(loading.CreateInstance(nameClass, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a name object") ||
      !Check(loading->Load(stream), "Loading a name object"))
    return nullptr;
  return loading;
}

// `name` opened; prints `what` name it is, with the name and category of the dataset it opened.
bool OpenFromName(IUnknown* name, const char* what) {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
  InterfacePtr<IUnknown> opened;
  if (!moniker || !Check(moniker->Open(opened.Reset()), "Opening a name")) return false;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(opened);
  BString text, category;
  if (!dataset || !Check(dataset->Name(&text), "Reading an opened name") ||
      !Check(dataset->Category(&category), "Reading an opened category"))
    return false;
  std::printf("  %s: %s (%s)\n", what, Utf8(text).c_str(), Utf8(category).c_str());
  return true;
}

// A new name object of class `nameClass` for the dataset `datasetName` of the workspace
// `workspaceName`, opened as OpenFromName opens it.
bool OpenDatasetFromName(REFCLSID nameClass, const char16_t* datasetName, IWorkspaceName* workspaceName,
                         const char* what) {
  InterfacePtr<IDatasetMoniker> name;
  return Check(name.CreateInstance(nameClass, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a dataset name") &&
         Check(name->SetName(BString(datasetName)), "Naming the dataset") &&
         Check(name->SetWorkspaceName(workspaceName), "Giving the name its workspace") &&
         OpenFromName(name.Get(), what);
}

// Where the workspace name `name` leads, into *place: the path of a geodatabase file, or for a
// workspace on a server (which has no path) the database its connection properties name.
bool WhereNameLeads(IWorkspaceName* name, std::string* place) {
  BString path;
  if (!Check(name->PathName(&path), "Reading the loaded name's path")) return false;
  if (SysStringLen(path) != 0) {
    *place = Utf8(path);
    return true;
  }
  InterfacePtr<IPropertyCollection> properties;
  Variant database;
  if (!Check(name->ConnectionProperties(properties.Reset()), "Reading the loaded name's connection properties") ||
      !Check(properties->GetProperty(BString(u"DATABASE"), &database), "Reading the name's database") ||
      !Check(VariantChangeType(&database, &database, 0, VT_BSTR), "Reading the name's database as text"))
    return false;
  *place = "the database " + Utf8(database.bstrVal);
  return true;
}

}  // namespace

// The coordinate system of the dataset Water (UTM zone 31 north) on a grid of a millimetre.
InterfacePtr<ISpatialReference> WaterReference() {
  InterfacePtr<ISpatialReference> reference;
  if (!Check(reference.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating a spatial reference") ||
      !Check(reference->SetDefinition(BString(u"EPSG:32631")), "Choosing the coordinate system"))
    return nullptr;
  auto grid = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!grid || !Check(grid->SetXYOriginAndUnits(0, 0, 1000), "Setting the grid")) return nullptr;
  return reference;
}

bool BuildWaterDataset(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  InterfacePtr<ISpatialReference> reference = WaterReference();
  if (!reference) return false;
  {  // the dataset made is let go here, so that the workspace opens it anew below
    InterfacePtr<IFeatureDataset> water = CreateWater(workspace, reference.Get());
    if (!water) return false;
    std::printf("Created the feature dataset Water in %s, and in it the feature classes\n",
                Describe(reference.Get()).c_str());
    if (!CreateInDataset(water.Get(), u"Pipes", kGeometryPolyline) ||
        !CreateInDataset(water.Get(), u"Valves", kGeometryPoint))
      return false;
  }
  return RenameAndTakeIn(access, reference.Get()) && ListUtilities(access);
}

bool ReopenFromNames(IWorkspace* workspace) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  uint32_t bytes = 0;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  InterfacePtr<INameMoniker> saved;
  if (!stream || !dataset || !Check(dataset->FullName(saved.Reset()), "Reading the workspace's name object") ||
      !SaveName(saved.Get(), stream.Get(), &bytes))
    return false;
  auto name = InterfacePtr<IWorkspaceName>::ConstructQuery(LoadName(CLSID_WorkspaceName, stream.Get()));
  std::string place;
  if (!name || !WhereNameLeads(name.Get(), &place)) return false;
  std::printf(
      "Saved the workspace's name object into a memory stream (%u bytes) and loaded it into a new workspace\n"
      "name for %s; opened again from names:\n",
      bytes, place.c_str());
  return OpenFromName(name.Get(), "workspace name") &&
         OpenDatasetFromName(CLSID_TableName, u"Towns", name.Get(), "table name") &&
         OpenDatasetFromName(CLSID_FeatureDatasetName, u"Utilities", name.Get(), "feature-dataset name");
}

bool ListClassNames(IWorkspaceTableAccess* access) {
  InterfacePtr<IFeatureDataset> utilities;
  InterfacePtr<INameMoniker> datasetName;
  if (!Check(access->OpenFeatureDataset(BString(u"Utilities"), utilities.Reset()), "Opening Utilities") ||
      !Check(InterfacePtr<IDataset>::ConstructQuery(utilities)->FullName(datasetName.Reset()),
             "Reading the name object of Utilities"))
    return false;
  auto contents = InterfacePtr<IFeatureDatasetNameContents>::ConstructQuery(datasetName);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  if (!contents || !Check(contents->FeatureClassNames(names.Reset()), "Listing the feature-class names"))
    return false;
  std::printf("The feature classes of Utilities as names (geometry type):");
  InterfacePtr<IDatasetMoniker> name, kept;
  for (const char* separator = " "; names->Next(name.Reset()) == S_OK; separator = ", ") {
    BString text;
    LONG geometryType = 0;
    auto featureClassName = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(name);
    if (!Check(name->Name(&text), "Reading a name") || !featureClassName ||
        !Check(featureClassName->GeometryType(&geometryType), "Reading a name's geometry type"))
      return false;
    std::printf("%s%s (%d)", separator, Utf8(text).c_str(), geometryType);
    if (!kept) kept = name;
  }
  std::printf("\n");
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  uint32_t bytes = 0;
  if (!kept || !stream || !SaveName(kept.Get(), stream.Get(), &bytes)) return false;
  InterfacePtr<IPersistStream> loaded = LoadName(CLSID_FeatureClassName, stream.Get());
  if (!loaded) return false;
  std::printf("Saved the first of them into a memory stream (%u bytes), loaded it into a new name and opened it:\n",
              bytes);
  return OpenFromName(loaded.Get(), "feature-class name");
}

}  // namespace quickstart
