// Quickstart: a short tour of what Kestrum does so far, in four files read in the tour's order.
// This one creates objects through the class table, converts a value, writes and reads a registry
// setting, saves an object into a stream and loads it back, reports a failure through the library's
// error manager, and creates a geodatabase (a file in the current folder, or with --postgres a
// database on a PostgreSQL server), reports the release its system tables record, makes a feature
// table whose rows it writes, searches, selects, sorts and summarises, and registers it as an object class found again by name; then it adds a coded-value
// domain to the geodatabase, lists its domains and checks values against it.
// feature_classes.cpp then creates a feature class from the feature-class description's required
// fields, loads point features into it with the write cache on and searches them, raises its schema
// lock to exclusive and back, deletes a set of its features through the class's set delete
// and asks whether it can be copied, gives a feature class subtypes, and makes a feature class of
// parcels whose area and length fields follow their shapes. Back here, the tour validates a row
// against a range domain, renames a table, and deletes a table through the workspace.
// feature_datasets.cpp follows: a feature dataset with a spatial reference and two feature classes
// made in it, opened again and listed, and the workspace's name object saved, loaded and used to
// open the workspace, a table and the dataset again. relationships.cpp relates schools to the
// towns of Towns through a stored relationship class and lists the schools of one town; then
// memory_relationships.cpp relates the towns to a table of markets through a relationship class
// kept in memory, query_tables.cpp opens a query over two tables as a query table, joins.cpp joins
// Towns to Schools through TownSchools and searches the join, metadata.cpp describes Towns, and last
// edit_session.cpp edits a table in an edit session of the workspace: operations, an undo, a search
// of the edited view, the save and its change log; geometric_network.cpp follows with a utility
// network of manholes and sewers, its classes and rules read back from the geodatabase opened
// again, then the network and topology files; replicas.cpp ends the tour with a replica of Towns for a child geodatabase,
// registered there, found by name, its datasets listed and its parent's connection text printed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/object_class_records.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/properties.h"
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
#include "ole/object_creation.h"
#include "ole/variant.h"
#include "common/sql_quoting.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_workspace.h"
#include "quickstart.h"
#include "sqlite/sqlite_workspace.h"
#include "statistics/statistics.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"
#include "wendle/reg_key.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace quickstart {

std::string Utf8(BSTR text) { return Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

bool Check(HRESULT hr, const char* step) {
  if (SUCCEEDED(hr)) return true;
  std::printf("%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
  return false;
}

InterfacePtr<IFieldDefinitionEdit> NewField(const char16_t* name, LONG type, LONG length, LONG geometryType) {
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

InterfacePtr<IFieldListEdit> ShapeFields(LONG geometryType) {
  InterfacePtr<IFieldListEdit> fields;
  if (FAILED(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS))) return fields;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry, 0, geometryType).Get());
  return fields;
}

std::string MemberName(IClassContainer* members, LONG classId) {
  InterfacePtr<IGeometryClass> member;
  BString name;
  auto dataset = SUCCEEDED(members->ClassByID(classId, member.Reset())) ? InterfacePtr<IDataset>::ConstructQuery(member)
                                                                        : InterfacePtr<IDataset>();
  if (!dataset || FAILED(dataset->Name(&name))) return "class " + std::to_string(classId);
  return Utf8(name);
}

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

TourDatabase& Tour() {
  static TourDatabase tour;
  return tour;
}

namespace {

// Sets the text property `name` unless `value` is null or empty (libpq's defaults then apply).
void SetText(IPropertyCollection* properties, const char16_t* name, const char* value) {
  if (value && *value) properties->SetProperty(BString(name), Variant(Utf8ToUtf16(value).c_str()));
}

// Drops the database `name` of an earlier tour from the PostgreSQL server of the KESTRUM_PG_*
// environment, if there is one; a failure (a session still on it) is reported.
bool DropEarlierDatabase(const char16_t* name) {
  const auto text = [](const char* variable) { return std::string(std::getenv(variable) ? std::getenv(variable) : ""); };
  const PgConnectionSettings server{text("KESTRUM_PG_HOST"), text("KESTRUM_PG_PORT"), text("KESTRUM_PG_DATABASE"),
                                    text("KESTRUM_PG_USER"), ""};
  std::unique_ptr<PgConnection> connection;
  return Check(PgConnection::Connect(server, IID_IWorkspaceProviderFactory, &connection), "Reaching the server") &&
         Check(connection->Execute(u"DROP DATABASE IF EXISTS " + QuoteIdentifier(name), IID_IWorkspaceProviderFactory),
               "Dropping the earlier tour's database");
}

// Where the new geodatabase `name` is made: Create's folder and name, and the DATABASE it is opened
// by. A file in the current folder, or a database on the PostgreSQL server of the KESTRUM_PG_*
// environment, set in `properties` (the password from libpq's environment or password file, never
// from here); an earlier tour's is replaced.
struct Creation {
  std::u16string folder, name, database;
};
Creation PrepareCreation(const char16_t* name, IPropertyCollection* properties) {
  if (Tour().postgres) {
    SetText(properties, u"HOST", std::getenv("KESTRUM_PG_HOST"));
    SetText(properties, u"PORT", std::getenv("KESTRUM_PG_PORT"));
    SetText(properties, u"USER", std::getenv("KESTRUM_PG_USER"));
    SetText(properties, u"DATABASE", std::getenv("KESTRUM_PG_DATABASE"));
    DropEarlierDatabase(name);  // Create then says what stands in the way
    return {u"", name, name};
  }
  Creation creation{Utf8ToUtf16(std::filesystem::current_path().string()), std::u16string(name) + u".geodatabase", {}};
  creation.database = creation.folder + u"/" + creation.name;
  std::error_code ignored;
  std::filesystem::remove(Utf16ToUtf8(creation.database), ignored);
  return creation;
}

}  // namespace

InterfacePtr<IWorkspace> CreateGeodatabase(const char16_t* name) {
  InterfacePtr<IWorkspaceProviderFactory> factory;
  InterfacePtr<IPropertyCollection> properties;
  InterfacePtr<IWorkspace> workspace;
  CLSID factoryId{};
  const char16_t* progId = Tour().postgres ? u"Kestrum.PostgresWorkspaceFactory" : u"Kestrum.SqliteWorkspaceFactory";
  if (!Check(CLSIDFromProgID(progId, &factoryId), "Finding the factory") ||
      !Check(factory.CreateInstance(factoryId, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the factory") ||
      !Check(properties.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the properties"))
    return workspace;
  const Creation creation = PrepareCreation(name, properties.Get());
  if (!Check(factory->Create(BString(creation.folder.c_str()), BString(creation.name.c_str()), properties.Get(), nullptr),
             "Creating the geodatabase") ||
      !Check(properties->SetProperty(BString(u"DATABASE"), Variant(creation.database.c_str())), "Naming the geodatabase") ||
      !Check(factory->Open(properties.Get(), 0, workspace.Reset()), "Opening the geodatabase"))
    return workspace;
  std::printf("Created the geodatabase %s %s\n", Tour().postgres ? "database" : "file",
              Utf16ToUtf8(creation.database).c_str());
  return workspace;
}

HRESULT CreateFeatureDataset(IWorkspace* workspace, const char16_t* name, ISpatialReference* reference,
                             IFeatureDataset** dataset) {
  if (auto* file = dynamic_cast<SqliteWorkspace*>(workspace))
    return file->CreateFeatureDataset(BString(name), reference, dataset);
  if (auto* server = dynamic_cast<PgWorkspace*>(workspace))
    return server->CreateFeatureDataset(BString(name), reference, dataset);
  return E_NOINTERFACE;
}

InterfacePtr<IWorkspace> OpenAgain(IWorkspace* workspace) {
  InterfacePtr<IWorkspaceProviderFactory> factory;
  InterfacePtr<IPropertyCollection> properties;
  InterfacePtr<IWorkspace> reopened;
  if (Check(workspace->ConnectionProperties(properties.Reset()), "Reading the connection properties") &&
      Check(workspace->WorkspaceFactory(factory.Reset()), "Reading the workspace factory"))
    Check(factory->Open(properties.Get(), 0, reopened.Reset()), "Opening the geodatabase again");
  return reopened;
}

namespace {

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

// A table of towns written and searched with a where clause, then the tour of the geodatabase.
bool UseGeodatabase() {
  InterfacePtr<IWorkspace> workspace = CreateGeodatabase(u"quickstart");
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
         ValidateSounding(workspace.Get(), access.Get()) && RenameTable(access.Get()) &&
         DeleteTable(workspace.Get(), access.Get()) && BuildWaterDataset(workspace.Get(), access.Get()) &&
         ReopenFromNames(workspace.Get()) && ListClassNames(access.Get()) && RelateTownsAndSchools(access.Get()) &&
         RelateInMemory(access.Get()) &&
         OpenQueryTable(workspace.Get(), access.Get()) && SearchJoin(access.Get()) && DescribeTowns(access.Get()) &&
         EditRepairs(workspace.Get(), access.Get()) && BuildGeometricNetwork(workspace.Get()) &&
         BuildComplexNetwork(workspace.Get()) &&
         BuildTopology(workspace.Get()) && ReplicateTowns(workspace.Get(), access.Get());
}

}  // namespace
}  // namespace quickstart

// `quickstart` makes the tour's geodatabases as files in the current folder (SQLite);
// `quickstart --postgres` makes them as databases on the PostgreSQL server that KESTRUM_PG_HOST,
// KESTRUM_PG_PORT, KESTRUM_PG_USER and KESTRUM_PG_DATABASE name (scripts/pg-server exports them).
int main(int argc, char** argv) {
  using namespace quickstart;
  if (argc > 2 || (argc == 2 && std::string(argv[1]) != "--postgres")) {
    std::printf("usage: quickstart [--postgres]\n");
    return 2;
  }
  Tour().postgres = argc == 2;
  InterfacePtr<IUID> uid;
  bool ok = CreateObject(uid) && ConvertValue() && UseRegistry() && RoundTrip(uid.Get()) && ShowError() &&
            UseGeodatabase();
  return ok ? 0 : 1;
}
