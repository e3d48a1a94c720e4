// The quickstart's join: Towns joined to Schools through the stored relationship class TownSchools
// (a table of the joined rows, opened through the relationship query table factory), searched with
// a where clause naming fields of both tables, its rows printed.
#include <cstdio>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/filters.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

// The position of the joined field `name` in `table`, or -1.
LONG FieldOf(IRowTable* table, const char16_t* name) {
  LONG position = -1;
  table->FindField(BString(name), &position);
  return position;
}

}  // namespace

bool SearchJoin(IWorkspaceTableAccess* access) {
  InterfacePtr<IUnknown> opened;
  InterfacePtr<IRelQueryTableFactory> factory;
  InterfacePtr<IRelQueryTableSources> join;
  if (!Check(access->OpenRelationshipClass(BString(u"TownSchools"), opened.Reset()), "Opening TownSchools") ||
      !Check(factory.CreateInstance(CLSID_RelQueryTableFactory, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating the join factory"))
    return false;
  auto townSchools = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(opened);
  if (!townSchools ||
      !Check(factory->Open(townSchools.Get(), VARIANT_TRUE, nullptr, nullptr, BString(u"*"), VARIANT_FALSE,
                           VARIANT_FALSE, join.Reset()),
             "Joining Towns to Schools"))
    return false;
  auto table = InterfacePtr<IRowTable>::ConstructQuery(join);
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
  const char16_t* where = u"Towns.POP > 20000 OR Schools.NAME LIKE 'H%'";
  if (!table || !filter || !Check(filter->SetWhereClause(BString(where)), "Setting the where clause") ||
      !Check(table->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()), "Searching the join"))
    return false;
  const LONG town = FieldOf(table.Get(), u"Towns.NAME"), school = FieldOf(table.Get(), u"Schools.NAME");
  if (town < 0 || school < 0) return Check(E_FAIL, "Finding the joined fields");
  std::printf("Joined Towns to Schools through TownSchools; rows where %s:\n", Utf16ToUtf8(where).c_str());
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant townName, schoolName;
    row->GetValue(town, &townName);
    row->GetValue(school, &schoolName);
    std::printf("  %s: %s\n", Utf8(townName.bstrVal).c_str(), Utf8(schoolName.bstrVal).c_str());
  }
  return true;
}

}  // namespace quickstart
