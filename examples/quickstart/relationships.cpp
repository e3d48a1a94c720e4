// The quickstart's relationship class: a table of schools whose TOWN field names a town of Towns,
// the stored one-to-many relationship class TownSchools made through the workspace between them,
// schools related to their towns through it, and the schools of one town found again.
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

// The table Schools: object ID, NAME and TOWN (the name of its town, written by the relationship).
InterfacePtr<IRowTable> CreateSchools(IWorkspaceTableAccess* access) {
  InterfacePtr<IFieldListEdit> fields;
  InterfacePtr<IRowTable> schools;
  if (!Check(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the school fields"))
    return schools;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"NAME", kFieldTypeString, 40).Get());
  fields->AddField(NewField(u"TOWN", kFieldTypeString, 40).Get());
  Check(access->CreateTable(BString(u"Schools"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                            nullptr, nullptr, schools.Reset()),
        "Creating the table Schools");
  return schools;
}

// The relationship class TownSchools from Towns (key NAME) to Schools (foreign key TOWN), one to
// many, recorded in GDB_RelClasses by the workspace.
InterfacePtr<IRelationshipClassAccess> CreateTownSchools(IWorkspaceTableAccess* access, IRowTable* towns,
                                                         IRowTable* schools) {
  InterfacePtr<IPropertyCollection> settings;
  InterfacePtr<IRelationshipClassAccess> townSchools;
  if (!Check(settings.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the settings"))
    return townSchools;
  settings->SetProperty(BString(u"Cardinality"), Variant(int32_t{kCardinalityOneToMany}));
  settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"NAME"));
  settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"TOWN"));
  settings->SetProperty(BString(u"ForwardLabel"), Variant(u"has school"));
  InterfacePtr<IUnknown> made;
  if (Check(access->CreateRelationshipClass(BString(u"TownSchools"), towns, schools, settings.Get(), made.Reset()),
            "Creating the relationship class TownSchools"))
    townSchools.QueryFrom(made);
  return townSchools;
}

// The stored object `oid` of `table`, or null.
InterfacePtr<IObjectRow> ObjectOf(IRowTable* table, LONG oid) {
  InterfacePtr<IStoredRow> row;
  Check(table->GetRow(oid, row.Reset()), "Reading an object");
  return InterfacePtr<IObjectRow>::ConstructQuery(row);
}

// A new school `name` related to `town`.
bool AddSchool(IRelationshipClassAccess* townSchools, IRowTable* schools, IObjectRow* town, const char16_t* name) {
  InterfacePtr<IStoredRow> school;
  if (!Check(schools->CreateRow(school.Reset()), "Creating a school") ||
      !Check(school->PutValue(1, Variant(name)), "Naming a school") || !Check(school->Store(), "Storing a school"))
    return false;
  InterfacePtr<IRelationshipPair> relationship;
  return Check(townSchools->RelateObjects(town, InterfacePtr<IObjectRow>::ConstructQuery(school).Get(),
                                          relationship.Reset()),
               "Relating a school to its town");
}

}  // namespace

bool RelateTownsAndSchools(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> towns;
  if (!Check(access->OpenTable(BString(u"Towns"), towns.Reset()), "Opening the table Towns")) return false;
  auto schools = CreateSchools(access);
  if (!schools) return false;
  auto townSchools = CreateTownSchools(access, towns.Get(), schools.Get());
  auto aldmere = ObjectOf(towns.Get(), 1), corvey = ObjectOf(towns.Get(), 3);
  if (!townSchools || !aldmere || !corvey ||
      !AddSchool(townSchools.Get(), schools.Get(), aldmere.Get(), u"Hill School") ||
      !AddSchool(townSchools.Get(), schools.Get(), corvey.Get(), u"Bridge School") ||
      !AddSchool(townSchools.Get(), schools.Get(), aldmere.Get(), u"River School"))
    return false;
  std::printf("Created the relationship class TownSchools (Towns NAME to Schools TOWN) and related 3 schools\n");
  InterfacePtr<IObjectSet> related;
  if (!Check(townSchools->RelatedObjectsOf(aldmere.Get(), related.Reset()), "Finding the schools of Aldmere"))
    return false;
  std::string names;
  InterfacePtr<IUnknown> member;
  while (related->Next(member.Reset()) == S_OK) {
    Variant name;
    if (auto school = InterfacePtr<IRowValues>::ConstructQuery(member); school && SUCCEEDED(school->GetValue(1, &name)))
      names += (names.empty() ? "" : ", ") + Utf8(name.bstrVal);
  }
  std::printf("Schools of Aldmere, found through TownSchools: %s\n", names.c_str());
  return true;
}

}  // namespace quickstart
