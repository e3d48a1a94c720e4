// The quickstart's query-table step: a query joining the table Towns to a table of mayors opened as
// a query table through its query name, its rows numbered from a key field, and printed.
#include <cstdio>
#include <utility>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

// A table Mayors (OBJECTID, TOWN, MAYOR) holding one mayor for each of two towns.
bool CreateMayors(IWorkspaceTableAccess* access) {
  InterfacePtr<IFieldListEdit> fields;
  if (!Check(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the mayor fields"))
    return false;
  // The order of these calls fixes the positions used below: OBJECTID is 0, TOWN is 1 and MAYOR is
  // 2.
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"TOWN", kFieldTypeString, 40).Get());
  fields->AddField(NewField(u"MAYOR", kFieldTypeString, 40).Get());
  InterfacePtr<IRowTable> mayors;
  if (!Check(access->CreateTable(BString(u"Mayors"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                                 nullptr, nullptr, mayors.Reset()),
             "Creating the table Mayors"))
    return false;
  // The town texts must equal NAME values of Towns, since the query joins on them. UseGeodatabase
  // writes Aldmere, Brackwater and Corvey; Brackwater gets no mayor here, so the join leaves it
  // out.
  for (const auto& [town, mayor] : {std::pair{u"Aldmere", u"R. Holt"}, std::pair{u"Corvey", u"J. Ames"}}) {
    InterfacePtr<IStoredRow> row;
    if (!Check(mayors->CreateRow(row.Reset()), "Creating a mayor") || !Check(row->PutValue(1, Variant(town)), "Town") ||
        !Check(row->PutValue(2, Variant(mayor)), "Mayor") || !Check(row->Store(), "Storing the mayor"))
      return false;
  }
  return true;
}

}  // namespace

// Needs the table Towns to exist already; Mayors is made here first because the query names both
// tables.
bool OpenQueryTable(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  if (!CreateMayors(access)) return false;
  InterfacePtr<IQueryDefinition> query;
  if (!Check(access->CreateQueryDefinition(query.Reset()), "Creating a query")) return false;
  query->SetTables(BString(u"Towns, Mayors"));
  query->SetSubFields(BString(u"Towns.NAME,Towns.POP,Mayors.MAYOR"));
  // This equality is the join itself. Without it every town would be paired with every mayor:
  // three towns and two mayors would give 6 rows instead of 2.
  query->SetWhereClause(BString(u"Towns.NAME = Mayors.TOWN"));
  InterfacePtr<IQueryNameDefinition> name;
  InterfacePtr<INameMoniker> workspaceName;
  if (!Check(name.CreateInstance(CLSID_TableQueryName, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a query name") ||
      !Check(InterfacePtr<IDataset>::ConstructQuery(workspace)->FullName(workspaceName.Reset()),
             "Naming the workspace"))
    return false;
  // The moniker is another interface of the same name object, so the name and workspace set
  // through it, and the query and key set through `name`, all describe the one object that is
  // opened below. They have to be set before Open.
  auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
  moniker->SetName(BString(u"Town mayors"));
  moniker->SetWorkspaceName(InterfacePtr<IWorkspaceName>::ConstructQuery(workspaceName).Get());
  name->SetQueryDefinition(query.Get());
  name->SetPrimaryKey(BString(u"Mayors.MAYOR"));  // a text key: the rows are numbered from 0
  InterfacePtr<IUnknown> opened;
  if (!Check(InterfacePtr<INameMoniker>::ConstructQuery(name)->Open(opened.Reset()), "Opening the query table"))
    return false;
  auto table = InterfacePtr<IRowTable>::ConstructQuery(opened);
  InterfacePtr<IRowCursor> cursor;
  // No filter is passed, so the query's own where clause decides which rows come back.
  if (!table || !Check(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), "Searching the query table"))
    return false;
  std::printf("The query table Town mayors (Towns joined to Mayors):\n");
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    // Declared inside the loop, so no value of one row is carried over into the next.
    LONG oid = -1;
    Variant town, population, mayor;
    row->OID(&oid);
    // Positions 1 to 3 follow the order of the subfields: NAME, POP, MAYOR. The row's number is
    // read through OID instead.
    row->GetValue(1, &town);
    row->GetValue(2, &population);
    row->GetValue(3, &mayor);
    // The population is taken from lVal because TownFields makes POP an integer field; the two
    // names are text and come from bstrVal.
    std::printf("  OID %d: %s (%d), mayor %s\n", oid, Utf8(town.bstrVal).c_str(), population.lVal,
                Utf8(mayor.bstrVal).c_str());
  }
  return true;
}

}  // namespace quickstart
