// Quickstart: a short tour of what Kestrum does so far. It creates objects through the class table,
// converts a value, writes and reads a registry setting, saves an object into a stream and loads it
// back, reports a failure through the library's error manager, and creates a geodatabase file in the
// current folder, reports the release its system tables record, makes a feature table whose rows it
// writes, searches, selects, sorts and summarises, and registers it as an object class found again
// by name; then it adds a coded-value domain to the geodatabase, lists its domains and checks values
// against it, creates a feature class from the feature-class description's required fields, loads
// point features into it with the write cache on and searches them, takes and gives back an
// exclusive schema lock on it, deletes a set of its features through the class's set delete and
// asks whether it can be copied, makes a feature class of parcels whose area and length fields follow
// their shapes, validates a row against a range domain, renames a table, and deletes a table
// through the workspace.
#include <cstdio>
#include <filesystem>
#include <string>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/object_class_records.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/class_descriptions.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/sorting.h"
#include "interfaces/statistics.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "interfaces/workspace_services.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/variant.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "statistics/statistics.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/persistence.h"
#include "wendle/reg_key.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {


std::string Utf8(BSTR text) { return Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

bool Check(HRESULT hr, const char* step) {
  if (SUCCEEDED(hr)) return true;
  std::printf("%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
  return false;
}

// A UID object made through the class table, holding a new identifier.
bool CreateObject(InterfacePtr<IUID>& uid) {
  if (!Check(uid.CreateInstance(CLSID_UID, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a UID object")) return false;
  if (!Check(uid->Generate(), "Generating an identifier")) return false;
  VARIANT text;
  VariantInit(&text);
  if (!Check(uid->Value(&text), "Reading the identifier")) return false;
  std::printf("Created a UID object through the class table: %s\n", Utf8(text.bstrVal).c_str());
  VariantClear(&text);
  return true;
}

// Text to a number and back, with "." whatever the process locale.
bool ConvertValue() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"1234.5");
  bool ok = Check(VariantChangeType(&value, &value, 0, VT_R8), "Converting text to a number");
  if (ok) std::printf("Converted the text \"1234.5\" to the number %.1f\n", value.dblVal);
  ok = ok && Check(VariantChangeType(&value, &value, 0, VT_I4), "Rounding to an integer");
  if (ok) std::printf("Rounded it half to even: %d\n", value.lVal);
  VariantClear(&value);
  return ok;
}

// A value written under the user's hive and read back.
bool UseRegistry() {
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, u"Software\\VORN\\Quickstart") != ERROR_SUCCESS ||
      key.SetStringValue(u"Greeting", u"Hello from Kestrum") != ERROR_SUCCESS) {
    std::printf("Writing the registry failed\n");
    return false;
  }
  OLECHAR text[64];
  ULONG units = 64;
  if (key.QueryStringValue(u"Greeting", text, &units) != ERROR_SUCCESS) {
    std::printf("Reading the registry failed\n");
    return false;
  }
  std::printf("Read back from the registry: %s\n", Utf16ToUtf8(text).c_str());
  return true;
}

// The object saved into a memory stream and loaded again as a new object.
bool RoundTrip(IUID* original) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return Check(E_OUTOFMEMORY, "Creating a stream");
  if (!Check(SaveObject(original, stream.Get(), TRUE), "Saving the object")) return false;
  LARGE_INTEGER start{0};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  InterfacePtr<IUID> copy;
  if (!Check(LoadObject(reinterpret_cast<void**>(copy.Reset()), IID_IUID, stream.Get(), nullptr), "Loading it"))
    return false;
  VARIANT_BOOL equal = VARIANT_FALSE;
  copy->IsEqual(original, &equal);
  std::printf("Saved the object into a stream and loaded it back: %s\n", equal == VARIANT_TRUE ? "equal" : "different");
  return equal == VARIANT_TRUE;
}

// A failure reported through the error manager, read back as the thread's error information.
bool ShowError() {
  HRESULT code = ReportError(E_INVALIDARG, &IID_IUID, u"the quickstart passed a bad argument");
  InterfacePtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) {
    std::printf("No error information was left\n");
    return false;
  }
  BString description, source;
  info->GetDescription(&description);
  info->GetSource(&source);
  std::printf("Reported 0x%08X: \"%s\" (source \"%s\")\n", static_cast<unsigned>(code), Utf8(description).c_str(),
              Utf8(source).c_str());
  return true;
}

// One field of the quickstart's table.
InterfacePtr<IFieldDefinitionEdit> NewField(const char16_t* name, LONG type, LONG length = 0,
                                            LONG geometryType = kGeometryPoint) {
  InterfacePtr<IFieldDefinitionEdit> field;
  if (FAILED(field.CreateInstance(CLSID_Field, nullptr, CLSCTX_SERVER_CONTEXTS))) return field;
  field->SetName(BString(name));
  field->SetType(type);
  if (length) field->SetLength(length);
  if (type == kFieldTypeGeometry) {
    InterfacePtr<IGeometryDefinitionEdit> geometry;
    geometry.CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_SERVER_CONTEXTS);
    if (geometry) geometry->SetGeometryType(geometryType);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return field;
}

// The fields of a table of towns: object ID, name, population and location.
InterfacePtr<IFieldList> TownFields() {
  InterfacePtr<IFieldListEdit> fields;
  fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!fields) return nullptr;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"NAME", kFieldTypeString, 40).Get());
  fields->AddField(NewField(u"POP", kFieldTypeInteger).Get());
  fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry).Get());
  return InterfacePtr<IFieldList>::ConstructQuery(fields);
}

// A new geodatabase file in the current folder (an earlier one of the quickstart is replaced).
InterfacePtr<IWorkspace> CreateGeodatabase() {
  const char* fileName = "quickstart.geodatabase";
  std::error_code ignored;
  std::filesystem::remove(fileName, ignored);
  InterfacePtr<IWorkspaceProviderFactory> factory;
  InterfacePtr<IWorkspace> workspace;
  if (!Check(factory.CreateInstance(CLSID_SqliteWorkspaceFactory, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the factory"))
    return workspace;
  const std::u16string folder = Utf8ToUtf16(std::filesystem::current_path().string());
  if (!Check(factory->Create(BString(folder.c_str()), BString(u"quickstart.geodatabase"), nullptr, nullptr),
             "Creating the geodatabase"))
    return workspace;
  const std::u16string path = folder + u"/quickstart.geodatabase";
  Check(factory->OpenFromFile(BString(path.c_str()), 0, workspace.Reset()), "Opening the geodatabase");
  if (workspace) std::printf("Created the geodatabase file %s\n", Utf16ToUtf8(path).c_str());
  return workspace;
}

// The release of the geodatabase layout, read from the first row of its GDB_Release table.
bool ReportRelease(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> table;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  if (!Check(access->OpenTable(GDB_Release::kTable, table.Reset()), "Opening the release table") ||
      !Check(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), "Searching the release table"))
    return false;
  if (cursor->NextRow(row.Reset()) != S_OK) return Check(E_FAIL, "Reading the release");
  LONG numbers[3] = {0, 0, 0};
  const BSTR columns[3] = {GDB_Release::Major, GDB_Release::Minor, GDB_Release::Bugfix};
  for (int i = 0; i < 3; ++i) {
    LONG position = -1;
    Variant value;
    if (!Check(table->FindField(columns[i], &position), "Finding a release column") ||
        !Check(row->GetValue(position, &value), "Reading a release number"))
      return false;
    numbers[i] = value.lVal;
  }
  std::printf("The geodatabase records its release: %d.%d.%d\n", numbers[0], numbers[1], numbers[2]);
  return true;
}

// Writes one town through an insert cursor.
bool InsertTown(IRowTable* table, const char16_t* name, int32_t population, double x, double y) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IPointCoords> point;
  if (!Check(table->CreateRowBuffer(buffer.Reset()), "Creating a row buffer") ||
      !Check(table->Insert(VARIANT_TRUE, cursor.Reset()), "Opening an insert cursor") ||
      !Check(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a point"))
    return false;
  point->PutCoords(x, y);
  Variant shape(InterfacePtr<IUnknown>::ConstructQuery(point).Get());
  if (!Check(buffer->PutValue(1, Variant(name)), "Setting the name") ||
      !Check(buffer->PutValue(2, Variant(population)), "Setting the population") ||
      !Check(buffer->PutValue(3, shape), "Setting the location"))
    return false;
  Variant id;
  if (!Check(cursor->InsertRow(buffer.Get(), &id), "Inserting a row") || !Check(cursor->Flush(), "Flushing")) return false;
  return true;
}

// The towns of a where clause kept as a selection, read back sorted by population, and the
// statistics of their populations.
bool SelectSortSummarise(IRowTable* table) {
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<ISelectionSetControl> control;
  filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
  control.CreateInstance(CLSID_FileSelection, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!filter || !control) return Check(E_OUTOFMEMORY, "Creating a selection");
  filter->SetWhereClause(BString(u"POP > 500"));
  if (!Check(control->InitFromFilter(table, filter.Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr),
             "Selecting"))
    return false;
  auto selection = InterfacePtr<IObjectIdSelection>::ConstructQuery(control);
  LONG count = 0;
  selection->Count(&count);
  std::printf("Selected %d towns where POP > 500\n", count);

  InterfacePtr<IRowSorter> sorter;
  sorter.CreateInstance(CLSID_TableSort, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!sorter) return Check(E_OUTOFMEMORY, "Creating a sorter");
  sorter->SetTable(table);
  sorter->SetSelectionSet(selection.Get());
  sorter->SetSortFields(BString(u"POP"));
  sorter->SetAscending(BString(u"POP"), VARIANT_FALSE);
  InterfacePtr<IRowCursor> sorted;
  if (!Check(sorter->Sort(nullptr), "Sorting") || !Check(sorter->GetSortedRows(sorted.Reset()), "Reading sorted rows"))
    return false;
  std::printf("Sorted by population, largest first:\n");
  InterfacePtr<IStoredRow> row;
  while (sorted->NextRow(row.Reset()) == S_OK) {
    Variant name, population;
    row->GetValue(1, &name);
    row->GetValue(2, &population);
    std::printf("  %s (%d)\n", Utf8(name.bstrVal).c_str(), population.lVal);
  }

  InterfacePtr<IValueStatistics> statistics;
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IStatisticsResults> results;
  statistics.CreateInstance(CLSID_DataStatistics, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!statistics) return Check(E_OUTOFMEMORY, "Creating the statistics");
  if (!Check(selection->Search(nullptr, VARIANT_FALSE, rows.Reset()), "Searching the selection")) return false;
  statistics->SetFieldName(BString(u"POP"));
  statistics->SetCursor(rows.Get());
  if (!Check(statistics->GetStatistics(results.Reset()), "Computing statistics")) return false;
  double minimum = 0, maximum = 0, mean = 0;
  results->Minimum(&minimum);
  results->Maximum(&maximum);
  results->Mean(&mean);
  std::printf("Population of the selected towns: minimum %.0f, maximum %.0f, mean %.1f\n", minimum, maximum, mean);
  return true;
}

// The table Towns, registered in GDB_ObjectClasses by its creation as a plain object class (its rows
// of class Object), found again by name.
bool RegisterTowns(IWorkspace* workspace) {
  LONG found = -1;
  if (FindObjectClassID(workspace, BString(u"Towns"), &found, nullptr) != S_OK)
    return Check(E_FAIL, "Finding the object class");
  std::printf("Found the object class Towns by name: ID %d\n", found);
  return true;
}

// A coded-value domain of town sizes added to the geodatabase, then every domain it holds listed.
bool AddAndListDomains(IWorkspace* workspace) {
  InterfacePtr<IAttributeDomain> domain;
  if (!Check(domain.CreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a domain"))
    return false;
  domain->SetName(BString(u"TownSize"));
  domain->SetFieldType(kFieldTypeInteger);
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  codes->AddCode(Variant(int32_t{1}), BString(u"Village"));
  codes->AddCode(Variant(int32_t{2}), BString(u"Town"));
  codes->AddCode(Variant(int32_t{3}), BString(u"City"));
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  LONG id = -1;
  if (!store || !Check(store->AddDomain(domain.Get(), &id), "Adding the domain")) return false;
  std::printf("Added the coded-value domain TownSize with 3 codes as domain %d\n", id);
  InterfacePtr<IDomainEnumerator> domains;
  if (!Check(store->EnumDomains(domains.Reset()), "Listing the domains")) return false;
  std::printf("Domains of the geodatabase:\n");
  InterfacePtr<IAttributeDomain> listed;
  while (domains->Next(listed.Reset()) == S_OK) {
    BString name;
    LONG type = 0, count = 0;
    listed->Name(&name);
    listed->DomainType(&type);
    if (auto values = InterfacePtr<ICodedValueSet>::ConstructQuery(listed)) values->CodeCount(&count);
    std::printf("  %s (type %d, %d codes)\n", Utf8(name).c_str(), type, count);
  }
  return true;
}

// The stored domain TownSize found by name and asked which values are its members: a code, a value
// that is no code, a code written as text (converted to the codes' type), a null (a member of every
// domain) and a text that is no number (it cannot be converted, so the check ends with S_FALSE).
bool CheckTownSizes(IWorkspace* workspace) {
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  InterfacePtr<IAttributeDomain> domain;
  if (!store || store->FindDomain(BString(u"TownSize"), domain.Reset()) != S_OK)
    return Check(E_FAIL, "Finding the domain TownSize");
  Variant null;
  null.vt = VT_NULL;
  const struct {
    const char* shown;
    Variant value;
  } values[] = {{"2", Variant(int32_t{2})},
                {"7", Variant(int32_t{7})},
                {"\"3\"", Variant(u"3")},
                {"null", null},
                {"\"big\"", Variant(u"big")}};
  std::printf("Members of TownSize:\n");
  for (const auto& value : values) {
    VARIANT_BOOL member = VARIANT_FALSE;
    const HRESULT hr = domain->MemberOf(value.value, &member);
    if (!Check(hr, "Checking a value against the domain")) return false;
    std::printf("  %s: %s (0x%08X)\n", value.shown, member == VARIANT_TRUE ? "member" : "not a member",
                static_cast<unsigned>(hr));
  }
  return true;
}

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

// An exclusive schema lock on the feature class, taken and given back. A class opens without a
// lock, and a class holding none cannot change it, so the class's own step takes it exclusively
// first; the lock is then changed to shared, to exclusive again and back to shared, and released.
bool LockExclusively(IGeometryClass* featureClass) {
  auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(featureClass);
  auto steps = InterfacePtr<ISchemaLockImpl>::ConstructQuery(featureClass);
  if (!control || !steps) return Check(E_NOINTERFACE, "Asking for the schema lock");
  if (!Check(steps->AcquireLock(kSchemaLockExclusive), "Taking the exclusive schema lock") ||
      !Check(control->ChangeSchemaLock(kSchemaLockShared), "Changing the schema lock to shared") ||
      !Check(control->ChangeSchemaLock(kSchemaLockExclusive), "Changing the schema lock to exclusive") ||
      !Check(control->ChangeSchemaLock(kSchemaLockShared), "Changing the schema lock back to shared") ||
      !Check(steps->ReleaseLock(), "Releasing the schema lock"))
    return false;
  std::printf("Took an exclusive schema lock on Wells, changed it to shared, to exclusive and back to shared, "
              "and released it\n");
  return true;
}

// The Wells feature class opened again by name: its schema lock taken and released, the wells of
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

// The rectangle (xMin, yMin)-(xMax, yMax) as a polygon of one ring.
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

// A feature class of parcels: object ID, a polygon shape and the SHAPE_Length and SHAPE_Area fields
// the database derives from it.
InterfacePtr<IGeometryClass> CreateParcels(IWorkspaceTableAccess* access) {
  InterfacePtr<IGeometryClass> parcels;
  InterfacePtr<IFieldListEdit> fields;
  if (!Check(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the parcel fields"))
    return parcels;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry, 0, kGeometryPolygon).Get());
  auto list = InterfacePtr<IFieldList>::ConstructQuery(fields);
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

// A table of soundings whose DEPTH is bound to the range domain Depths (0 to 500): a row stored with
// a depth outside it, then asked whether it is valid.
bool ValidateSounding(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  InterfacePtr<IFieldListEdit> fields;
  InterfacePtr<IAttributeDomain> depths;
  if (!Check(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the sounding fields") ||
      !Check(depths.CreateInstance(CLSID_RangeDomain, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a range domain"))
    return false;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"DEPTH", kFieldTypeDouble).Get());
  depths->SetName(BString(u"Depths"));
  depths->SetFieldType(kFieldTypeDouble);
  auto limits = InterfacePtr<IRangeDomain>::ConstructQuery(depths);
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  if (!limits || !store) return Check(E_NOINTERFACE, "Asking for the range and the domain store");
  limits->SetMinValue(Variant(0.0));
  limits->SetMaxValue(Variant(500.0));
  LONG id = -1;
  InterfacePtr<IRowTable> soundings;
  if (!Check(store->AddDomain(depths.Get(), &id), "Adding the domain Depths") ||
      !Check(access->CreateTable(BString(u"Soundings"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                                 nullptr, nullptr, soundings.Reset()),
             "Creating the table Soundings"))
    return false;
  auto schema = InterfacePtr<IClassSchemaChange>::ConstructQuery(soundings);
  if (!schema || !Check(schema->AlterFieldDomain(BString(u"DEPTH"), depths.Get()), "Binding DEPTH to Depths"))
    return false;
  std::printf("Added the range domain Depths (0 to 500) as domain %d and bound the DEPTH field of Soundings to it\n",
              id);
  InterfacePtr<IStoredRow> row;
  LONG oid = -1;
  if (!Check(soundings->CreateRow(row.Reset()), "Creating a sounding") ||
      !Check(row->PutValue(1, Variant(730.0)), "Setting the depth") || !Check(row->Store(), "Storing the sounding") ||
      !Check(row->OID(&oid), "Reading the sounding's object ID"))
    return false;
  auto validation = InterfacePtr<IRowValidation>::ConstructQuery(row);
  BString message;
  VARIANT_BOOL valid = VARIANT_TRUE;
  if (!validation || !Check(validation->Validate(&message, &valid), "Validating the sounding")) return false;
  std::printf("Stored sounding %d with DEPTH 730; valid: %s, \"%s\"\n", oid, valid == VARIANT_TRUE ? "yes" : "no",
              Utf8(message).c_str());
  return valid == VARIANT_FALSE;
}

// A scratch table made, renamed and deleted through its own IDataset; the names it answers before and
// after the rename.
bool RenameTable(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> table;
  if (!Check(access->CreateTable(BString(u"Draft"), TownFields().Get(), nullptr, nullptr, nullptr, table.Reset()),
             "Creating the table Draft"))
    return false;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  BString oldName, newName;
  if (!dataset) return Check(E_NOINTERFACE, "Asking Draft for its dataset");
  if (!Check(dataset->Name(&oldName), "Reading the table's name") ||
      !Check(dataset->Rename(BString(u"Notes")), "Renaming the table") ||
      !Check(dataset->Name(&newName), "Reading the table's new name"))
    return false;
  std::printf("Renamed the table %s to %s\n", Utf8(oldName).c_str(), Utf8(newName).c_str());
  if (!Check(dataset->Delete(), "Deleting the table Notes")) return false;
  std::printf("Deleted the table Notes through its own dataset\n");
  return true;
}

// A scratch table made and deleted through the workspace's dataset deletion.
bool DeleteTable(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> table;
  if (!Check(access->CreateTable(BString(u"Scratch"), TownFields().Get(), nullptr, nullptr, nullptr, table.Reset()),
             "Creating the table Scratch"))
    return false;
  table = nullptr;
  auto deletion = InterfacePtr<IDatasetDeletion>::ConstructQuery(workspace);
  if (!deletion || !Check(deletion->DeleteDataset(BString(u"Scratch"), kDatasetTypeTable), "Deleting the table"))
    return false;
  const HRESULT opened = access->OpenTable(BString(u"Scratch"), table.Reset());
  SetErrorInfo(0, nullptr);
  std::printf("Created and deleted the table Scratch; opening it now answers 0x%08X\n", static_cast<unsigned>(opened));
  return FAILED(opened);
}

// A table of towns written and searched with a where clause.
bool UseGeodatabase() {
  InterfacePtr<IWorkspace> workspace = CreateGeodatabase();
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IFieldList> fields = TownFields();
  if (!access || !fields) return Check(E_FAIL, "Preparing the table");
  if (!ReportRelease(access.Get())) return false;
  InterfacePtr<IRowTable> table;
  if (!Check(access->CreateTable(BString(u"Towns"), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
             "Creating the table"))
    return false;
  if (!InsertTown(table.Get(), u"Aldmere", 12500, 4.5, 51.2) || !InsertTown(table.Get(), u"Brackwater", 830, 5.1, 52.0) ||
      !InsertTown(table.Get(), u"Corvey", 40210, 6.3, 50.7))
    return false;
  std::printf("Created the table Towns and wrote 3 rows\n");
  InterfacePtr<IRowFilter> filter;
  filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!filter) return Check(E_OUTOFMEMORY, "Creating a filter");
  filter->SetWhereClause(BString(u"POP > 1000"));
  InterfacePtr<IRowCursor> cursor;
  if (!Check(table->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()), "Searching")) return false;
  std::printf("Towns with more than 1000 people:\n");
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant name, population;
    row->GetValue(1, &name);
    row->GetValue(2, &population);
    std::printf("  %s (%d)\n", Utf8(name.bstrVal).c_str(), population.lVal);
  }
  return SelectSortSummarise(table.Get()) && RegisterTowns(workspace.Get()) && AddAndListDomains(workspace.Get()) &&
         CheckTownSizes(workspace.Get()) && LoadAndSearchWells(access.Get()) && LockAndDeleteWells(access.Get()) &&
         SubtypeHydrants(access.Get()) && ReshapeParcels(access.Get()) &&
         ValidateSounding(workspace.Get(), access.Get()) && RenameTable(access.Get()) && DeleteTable(workspace.Get(), access.Get());
}

}  // namespace

int main() {
  InterfacePtr<IUID> uid;
  bool ok = CreateObject(uid) && ConvertValue() && UseRegistry() && RoundTrip(uid.Get()) && ShowError() &&
            UseGeodatabase();
  return ok ? 0 : 1;
}
