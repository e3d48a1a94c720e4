// A program built against the installed library: creates a geodatabase file, makes a feature class
// of places in it, stores three point features and searches them by a where clause and by an envelope.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

// Ends the program with the step's name and code when a call fails.
void Check(HRESULT hr, const char* step) {
  if (SUCCEEDED(hr)) return;
  std::fprintf(stderr, "%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
  std::exit(1);
}

// A new object of the class `id`, asked for its interface I.
template <class I>
InterfacePtr<I> Create(const CLSID& id) {
  InterfacePtr<I> object;
  Check(object.CreateInstance(id, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating an object");
  return object;
}

// A field `name` of `type`; a shape field holds points.
InterfacePtr<IFieldDefinitionEdit> Field(const char16_t* name, LONG type) {
  auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
  field->SetName(BString(name));
  field->SetType(type);
  if (type == kFieldTypeGeometry) {
    auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    geometry->SetGeometryType(kGeometryPoint);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return field;
}

// Prints the NAME of every place the filter finds.
void Print(const char* what, IGeometryClass* places, IRowFilter* filter) {
  InterfacePtr<IFeatureRowCursor> cursor;
  Check(places->SearchFeatures(filter, VARIANT_FALSE, cursor.Reset()), "Searching the places");
  std::printf("%s:", what);
  for (InterfacePtr<IFeatureRow> place; cursor->NextFeature(place.Reset()) == S_OK;) {
    Variant name;
    place->GetValue(2, &name);
    std::printf(" %s", Utf16ToUtf8(name.bstrVal).c_str());
  }
  std::printf("\n");
}

int main() {
  std::filesystem::remove("places.geodatabase");
  auto factory = Create<IWorkspaceProviderFactory>(CLSID_SqliteWorkspaceFactory);
  InterfacePtr<IWorkspace> workspace;
  Check(factory->Create(BString(u"."), BString(u"places.geodatabase"), nullptr, nullptr), "Creating the file");
  Check(factory->OpenFromFile(BString(u"places.geodatabase"), 0, workspace.Reset()), "Opening the file");

  auto fields = Create<IFieldListEdit>(CLSID_Fields);
  fields->AddField(Field(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(Field(u"SHAPE", kFieldTypeGeometry).Get());
  fields->AddField(Field(u"NAME", kFieldTypeString).Get());
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IGeometryClass> places;
  Check(access->CreateFeatureClass(BString(u"Places"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(),
                                   nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, places.Reset()),
        "Creating the feature class");

  const struct { const char16_t* name; double x, y; } kPlaces[] = {{u"Harbour", 1, 1}, {u"Mill", 4, 2}, {u"Tower", 9, 7}};
  for (const auto& [name, x, y] : kPlaces) {
    InterfacePtr<IFeatureRow> place;
    Check(places->CreateFeature(place.Reset()), "Creating a feature");
    auto point = Create<IPointCoords>(CLSID_PointGeometry);
    point->PutCoords(x, y);
    Check(place->SetShape(InterfacePtr<IImportedGeometry>::ConstructQuery(point).Get()), "Placing it");
    Check(place->PutValue(2, Variant(name)), "Naming it");
    Check(place->Store(), "Storing it");
  }

  auto query = Create<IRowFilter>(CLSID_QueryFilter);
  query->SetWhereClause(BString(u"NAME LIKE '%r'"));
  Print("Places whose name ends in r", places.Get(), query.Get());

  auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  box->PutCoords(0, 0, 5, 5);
  auto area = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  area->SetGeometry(box.Get());
  area->SetSpatialRelation(1);  // intersects
  Print("Places in the box (0, 0)-(5, 5)", places.Get(), area.Get());
  return 0;
}
