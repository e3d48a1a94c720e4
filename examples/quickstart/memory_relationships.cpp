// The quickstart's in-memory relationship: a table Markets whose TOWN field names a town, related to
// the table Towns by its NAME field through a relationship class that exists only in memory (the
// process's shared MemoryRelationshipClassFactory makes it; nothing is written to the geodatabase),
// and the markets of one town found through it.
#include <cstdio>
#include <utility>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

// The table Markets (OBJECTID, TOWN, DAY) with a market day of two towns.
InterfacePtr<IObjectClassSchema> CreateMarkets(IWorkspaceTableAccess* access) {
  InterfacePtr<IFieldListEdit> fields;
  InterfacePtr<IRowTable> table;
  fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!fields) return nullptr;
  // The order of these three calls sets the positions the rest of the code uses: OBJECTID 0, TOWN
  // 1, DAY 2. The PutValue calls below and the GetValue(2) in RelateInMemory depend on it, so a
  // field added before DAY means changing those numbers too.
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"TOWN", kFieldTypeString, 40).Get());
  fields->AddField(NewField(u"DAY", kFieldTypeString, 12).Get());
  if (!Check(access->CreateTable(BString(u"Markets"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                                 nullptr, nullptr, table.Reset()),
             "Creating the table Markets"))
    return nullptr;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!Check(table->Insert(VARIANT_TRUE, cursor.Reset()), "Opening an insert cursor") ||
      !Check(table->CreateRowBuffer(buffer.Reset()), "Creating a row buffer"))
    return nullptr;
  // One row buffer serves all three inserts: each pass overwrites both TOWN and DAY, so nothing
  // carries over from the row before. A column added to the table has to be put in each pass as
  // well, or it would keep its earlier value. Position 0 is left alone.
  for (auto [town, day] : {std::pair{u"Aldmere", u"Monday"}, std::pair{u"Corvey", u"Saturday"},
                           std::pair{u"Aldmere", u"Thursday"}}) {
    Variant id;
    if (!Check(buffer->PutValue(1, Variant(town)), "Setting the town") ||
        !Check(buffer->PutValue(2, Variant(day)), "Setting the day") ||
        !Check(cursor->InsertRow(buffer.Get(), &id), "Inserting a market"))
      return nullptr;
  }
  // Flushed and checked before the table is handed back, so that a failed write ends here instead
  // of showing up later as markets missing from the relationship.
  if (!Check(cursor->Flush(), "Flushing the markets")) return nullptr;
  return InterfacePtr<IObjectClassSchema>::ConstructQuery(table);
}

// The first row of `objectClass` that `where` selects, as an object; null when none.
InterfacePtr<IObjectRow> FirstRow(IObjectClassSchema* objectClass, const char16_t* where) {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(objectClass);
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
  // The order of the tests matters: the cursor is used only once Search has succeeded. Nothing is
  // reported here, and null stands for a failure as well as for no match, so the caller has to
  // print the error.
  if (!table || !filter || FAILED(filter->SetWhereClause(BString(where))) ||
      FAILED(table->Search(filter.Get(), VARIANT_FALSE, cursor.Reset())) || cursor->NextRow(row.Reset()) != S_OK)
    return nullptr;
  return InterfacePtr<IObjectRow>::ConstructQuery(row);
}

}  // namespace

// Towns must already be there with a row for Aldmere, while Markets is created on the way. Only
// the relationship lives in memory: Markets is a table of the workspace, and nothing here removes
// it.
bool RelateInMemory(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> towns;
  if (!Check(access->OpenTable(BString(u"Towns"), towns.Reset()), "Opening the table Towns")) return false;
  auto townClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(towns);
  auto markets = CreateMarkets(access);
  InterfacePtr<IMemoryRelationshipClassFactory> factory;
  InterfacePtr<IRelationshipClassAccess> townMarkets;
  // Towns goes in first with its key NAME and Markets second with TOWN, matching the one-to-many
  // cardinality: one town, Aldmere, has two markets. Swapping the sides would turn that round.
  if (!townClass || !markets ||
      !Check(factory.CreateInstance(CLSID_MemoryRelationshipClassFactory, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating the memory relationship class factory") ||
      !Check(factory->OpenMemoryRelationshipClass(BString(u"TownMarkets"), townClass.Get(), BString(u"NAME"),
                                                  markets.Get(), BString(u"TOWN"), BString(u"holds"),
                                                  BString(u"held in"), kCardinalityOneToMany, townMarkets.Reset()),
             "Opening the in-memory relationship class"))
    return false;
  auto aldmere = FirstRow(townClass.Get(), u"NAME = 'Aldmere'");
  InterfacePtr<IObjectSet> related;
  if (!aldmere) return Check(E_FAIL, "Finding the town Aldmere");
  if (!Check(townMarkets->RelatedObjectsOf(aldmere.Get(), related.Reset()), "Finding the markets of Aldmere"))
    return false;
  std::printf("Related Towns.NAME to Markets.TOWN in memory; the markets of Aldmere:\n");
  InterfacePtr<IUnknown> member;
  // The set hands out plain IUnknown members, so each is queried for its row values before DAY is
  // read. Of the three markets, Monday and Thursday carry TOWN 'Aldmere' and are the ones
  // expected; Saturday belongs to Corvey.
  while (related->Next(member.Reset()) == S_OK) {
    auto market = InterfacePtr<IRowValues>::ConstructQuery(member);
    Variant day;
    if (market && SUCCEEDED(market->GetValue(2, &day))) std::printf("  %s\n", Utf8(day.bstrVal).c_str());
  }
  return true;
}

}  // namespace quickstart
