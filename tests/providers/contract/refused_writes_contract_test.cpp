// Calls that write many rows, each refused by the database at a middle row, on each provider and in
// each context: alone, inside the caller's transaction, and inside an edit operation, which is then
// stopped, undone and redone, and whose session is saved. A refused call changes nothing: the stored
// rows, the rows the caller holds and what the workspace (its session) shows stay as before the call.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;

enum class Context { kAlone, kCallersTransaction, kEditOperation };

// Field positions of the wells and of the shares (the attributed relationship class's rows).
enum : LONG { kWellName = 1, kWellRank = 2 };

// The text of a value, telling its kind apart where two kinds could read alike.
std::string Text(const Variant& value) {
  switch (value.vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_BSTR: return "'" + Utf16ToUtf8(std::u16string(value.bstrVal, SysStringLen(value.bstrVal))) + "'";
    case VT_I2: return std::to_string(value.iVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_R8: return std::to_string(value.dblVal);
    default: return "?";
  }
}

// Every value of `row`, "|"-joined, or "deleted" for a row flagged deleted.
std::string RowText(IStoredRow* row) {
  VARIANT_BOOL deleted = VARIANT_FALSE;
  if (auto setup = As<IRowSetup>(row); setup && SUCCEEDED(setup->IsDeleted(&deleted)) && deleted) return "deleted";
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  EXPECT_EQ(row->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(fields->FieldCount(&count), S_OK);
  std::string text;
  for (LONG i = 0; i < count; ++i) {
    Variant value;
    EXPECT_EQ(row->GetValue(i, &value), S_OK) << Utf16ToUtf8(PendingError());
    text += (i ? "|" : "") + Text(value);
  }
  return text;
}

// Every row of `table` as RowText, sorted (by object ID, all of one digit here).
std::vector<std::string> Rows(IRowTable* table) {
  std::vector<std::string> rows;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IStoredRow> row;
  while (cursor && cursor->NextRow(row.Reset()) == S_OK) rows.push_back(RowText(row.Get()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

class RefusedWritesContractTest : public ProviderTest {
 protected:
  // What one case writes to: the site S-1 (Sites), the wells a..e (Wells: NAME, RANK 1..5, SITE_FK,
  // object IDs 1..5), a keyed class from the site to the wells and an attributed one (its rows
  // SITE_KEY, WELL_KEY, SHARE 0) relating the site to each well. Each case has its own, the names
  // ending in the case's number.
  struct Wells {
    std::string suffix;
    InterfacePtr<IRowTable> sites, wells;
    InterfacePtr<IObjectRow> site;
    InterfacePtr<IRelationshipClassAccess> keyed, shares;
  };

  Wells MakeWells(int number) {
    Wells made;
    made.suffix = std::to_string(number);
    made.sites = CreateTable(u"Sites", made.suffix,
                             MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SITE_ID", kFieldTypeString, 10}}));
    made.wells = CreateTable(u"Wells", made.suffix,
                             MakeFields({{u"OBJECTID", kFieldTypeOID},
                                         {u"NAME", kFieldTypeString, 10},
                                         {u"RANK", kFieldTypeSmallInteger},
                                         {u"SITE_FK", kFieldTypeString, 10}}));
    if (!made.sites || !made.wells) return made;
    Insert(made.sites.Get(), {Variant(), Variant(u"S-1")});
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
    for (int i = 0; i < 5; ++i) Insert(made.wells.Get(), {Variant(), Variant(names[i]), Variant(int32_t(i + 1))});
    InterfacePtr<IStoredRow> site;
    EXPECT_EQ(made.sites->GetRow(1, site.Reset()), S_OK);
    made.site = As<IObjectRow>(site);
    made.keyed = CreateClass(made, u"SiteWells", false);
    made.shares = CreateClass(made, u"SiteShares", true);
    if (!made.keyed || !made.shares) return made;
    EXPECT_EQ(As<IRowTable>(made.shares)->AddField(sqlite_test::NewField(u"SHARE", kFieldTypeDouble).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    for (LONG id = 1; id <= 5; ++id) {
      InterfacePtr<IStoredRow> well;
      EXPECT_EQ(made.wells->GetRow(id, well.Reset()), S_OK);
      for (const auto& relationshipClass : {made.keyed, made.shares}) {
        InterfacePtr<IRelationshipPair> pair;
        EXPECT_EQ(relationshipClass->RelateObjects(made.site.Get(), As<IObjectRow>(well).Get(), pair.Reset()), S_OK)
            << Utf16ToUtf8(PendingError());
      }
    }
    return made;
  }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const std::string& suffix,
                                      const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString((name + Utf8ToUtf16(suffix)).c_str()), fields.Get(), nullptr,
                                              nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // A one-to-many class from the sites to the wells: keyed by the wells' SITE_FK, or attributed (a
  // table of its own keyed by SITE_KEY and WELL_KEY).
  InterfacePtr<IRelationshipClassAccess> CreateClass(const Wells& made, const char16_t* name, bool attributed) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToMany)));
    settings->SetProperty(BString(u"IsComposite"), Variant(false));
    settings->SetProperty(BString(u"IsAttributed"), Variant(attributed));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"SITE_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(attributed ? u"SITE_KEY" : u"SITE_FK"));
    if (attributed) settings->SetProperty(BString(u"DestForeignKey"), Variant(u"WELL_KEY"));
    InterfacePtr<IUnknown> relationshipClass;
    EXPECT_EQ(Tables(workspace_)->CreateRelationshipClass(BString((name + Utf8ToUtf16(made.suffix)).c_str()),
                                                          made.sites.Get(), made.wells.Get(), settings.Get(),
                                                          relationshipClass.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(relationshipClass);
  }

  // Triggers, made past the provider, by which the database refuses to insert, update or delete a
  // row of `table` (lower case) whose `column` holds `value` (as text) before or after.
  void Refuse(const std::string& table, const std::string& column, const std::string& value) {
    std::string sqlite;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      const std::string old = "CAST(OLD." + column + " AS TEXT) = '" + value + "'";
      const std::string now = "CAST(NEW." + column + " AS TEXT) = '" + value + "'";
      const std::string when = event == std::string("INSERT") ? now : event == std::string("DELETE") ? old
                                                                                                    : old + " OR " + now;
      sqlite += "CREATE TRIGGER refuse_" + table + "_" + event + " BEFORE " + event + " ON " + table + " WHEN " +
                when + " BEGIN SELECT RAISE(ABORT, 'refused by the database'); END;";
    }
    RunPastTheProvider(sqlite, "CREATE OR REPLACE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS $$ "
                               "BEGIN IF (TG_OP <> 'INSERT' AND to_jsonb(OLD)->>TG_ARGV[0] = TG_ARGV[1]) OR (TG_OP "
                               "<> 'DELETE' AND to_jsonb(NEW)->>TG_ARGV[0] = TG_ARGV[1]) THEN RAISE EXCEPTION "
                               "'refused by the database'; END IF; RETURN COALESCE(NEW, OLD); END $$; CREATE "
                               "TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON " +
                                   table + " FOR EACH ROW EXECUTE FUNCTION refuse_row('" + column + "', '" + value +
                                   "')");
  }
  void Allow(const std::string& table) {
    RunPastTheProvider("DROP TRIGGER refuse_" + table + "_INSERT; DROP TRIGGER refuse_" + table +
                           "_UPDATE; DROP TRIGGER refuse_" + table + "_DELETE",
                       "DROP TRIGGER refuse ON " + table);
  }

  // The rows of the wells and of the shares as the case's objects read them (in the session, if
  // any), and as a fresh workspace reads them from the database.
  static std::vector<std::string> Shown(const Wells& made) {
    return Both(made.wells.Get(), As<IRowTable>(made.shares).Get());
  }
  std::vector<std::string> Stored(const Wells& made) {
    const auto fresh = Reopened();
    InterfacePtr<IRowTable> tables[2];
    const char16_t* names[] = {u"Wells", u"SiteShares"};
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(Tables(fresh)->OpenTable(BString((names[t] + Utf8ToUtf16(made.suffix)).c_str()), tables[t].Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      if (!tables[t]) return {};
    }
    return Both(tables[0].Get(), tables[1].Get());
  }
  static std::vector<std::string> Both(IRowTable* wells, IRowTable* shares) {
    std::vector<std::string> rows = Rows(wells);
    rows.push_back("shares:");
    for (const std::string& row : Rows(shares)) rows.push_back(row);
    return rows;
  }

  // The rows of `table` with object IDs 2..5 (the wells b..e, or their shares), each with `field`
  // put to `value` unless it is empty, as a set.
  static InterfacePtr<IObjectSet> HeldRows(IRowTable* table, const char16_t* field, const Variant& value) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (LONG id = 2; id <= 5; ++id) {
      InterfacePtr<IStoredRow> row;
      EXPECT_EQ(table->GetRow(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      if (!row) continue;
      if (value.vt != VT_EMPTY) {
        EXPECT_EQ(row->PutValue(sqlite_test::PositionIn(row.Get(), field), value), S_OK);
      }
      EXPECT_EQ(set->Add(row.Get()), S_OK);
    }
    return set;
  }
  static std::vector<std::string> HeldText(IObjectSet* held) {
    std::vector<std::string> texts;
    EXPECT_EQ(held->Reset(), S_OK);
    InterfacePtr<IUnknown> member;
    while (held->Next(member.Reset()) == S_OK && member) texts.push_back(RowText(As<IStoredRow>(member).Get()));
    return texts;
  }
};

// A call of the table below: what it writes to, the rows the caller holds for it (made once the
// context is open: in the session when editing), and the call itself.
struct RefusedCall {
  const char* name;
  bool inSession;  // an edit session holds it (a buffering cursor there writes each row at once)
  bool shares;     // refused at the share of well d, not at well d
  // The rows the cursor took (answering their IDs) are lost with the refusal, so that the caller's
  // transaction cannot commit as if they were written: its commit is refused.
  bool losesTakenRows;
  std::function<InterfacePtr<IObjectSet>(IRowTable* wells, IRowTable* shares)> held;
  std::function<HRESULT(IObjectSet* held, IRowTable* wells, IRelationshipClassAccess* keyed,
                        IRelationshipClassAccess* shares, IObjectRow* site)>
      call;
};

TEST_P(RefusedWritesContractTest, ARefusedWriteOfManyRowsChangesNoRowHeldRowOrSessionInAnyContext) {
  const auto wellsB2E = [](IRowTable* wells, IRowTable*) {
    return RefusedWritesContractTest::HeldRows(wells, u"RANK", Variant());
  };
  const auto rankedB2E = [](IRowTable* wells, IRowTable*) {
    return RefusedWritesContractTest::HeldRows(wells, u"RANK", Variant(int32_t(9)));
  };
  const auto ninthShares = [](IRowTable*, IRowTable* shares) {
    return RefusedWritesContractTest::HeldRows(shares, u"SHARE", Variant(9.0));
  };
  const auto rankNine = [](IRowTable* wells) {
    InterfacePtr<IRowValues> buffer;
    EXPECT_EQ(wells->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(buffer->PutValue(kWellRank, Variant(int32_t(9))), S_OK);
    return buffer;
  };
  const RefusedCall calls[] = {
      {"store of a set", true, false, false, rankedB2E,
       [](IObjectSet* held, IRowTable* wells, auto...) { return As<IClassRowWriter>(wells)->WriteSet(held); }},
      {"delete of a set", true, false, false, wellsB2E,
       [](IObjectSet* held, IRowTable* wells, auto...) { return As<IClassRowWriter>(wells)->WriteDeleteSet(held); }},
      {"delete of a set with its parts", true, false, false, wellsB2E,
       [](IObjectSet* held, IRowTable* wells, auto...) {
         return As<IClassSetOperations>(wells)->DeleteSetWithParts(held);
       }},
      {"update by filter", true, false, false, wellsB2E,
       [&](IObjectSet*, IRowTable* wells, auto...) {
         return wells->UpdateSearchedRows(Filter(u"NAME > 'a'").Get(), rankNine(wells).Get());
       }},
      {"delete by filter", true, false, false, wellsB2E,
       [](IObjectSet*, IRowTable* wells, auto...) { return wells->DeleteSearchedRows(Filter(u"NAME > 'a'").Get()); }},
      {"keyed unrelating", true, false, false, wellsB2E,
       [](IObjectSet*, IRowTable*, IRelationshipClassAccess* keyed, IRelationshipClassAccess*, IObjectRow* site) {
         return keyed->UnrelateAllOf(site);
       }},
      {"store of a set of relationship rows", true, true, false, ninthShares,
       [](IObjectSet* held, IRowTable*, IRelationshipClassAccess*, IRelationshipClassAccess* shares, IObjectRow*) {
         return As<IClassRowWriter>(shares)->WriteSet(held);
       }},
      {"unrelating through the class's table", true, true, false, wellsB2E,
       [](IObjectSet*, IRowTable*, IRelationshipClassAccess*, IRelationshipClassAccess* shares, IObjectRow* site) {
         return shares->UnrelateAllOf(site);
       }},
      {"flush of a buffering cursor", false, false, true, wellsB2E,
       [](IObjectSet*, IRowTable* wells, auto...) {
         InterfacePtr<IRowCursor> cursor;
         InterfacePtr<IRowValues> buffer;
         EXPECT_EQ(wells->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
         EXPECT_EQ(wells->CreateRowBuffer(buffer.Reset()), S_OK);
         for (const char16_t* name : {u"x", u"d", u"y"}) {
           EXPECT_EQ(buffer->PutValue(kWellName, Variant(name)), S_OK);
           Variant id;
           if (HRESULT hr = cursor->InsertRow(buffer.Get(), &id); FAILED(hr)) return hr;
         }
         return cursor->Flush();
       }},
  };
  auto editing = As<IWorkspaceEditing>(workspace_);
  int number = 0;
  for (const Context context : {Context::kAlone, Context::kCallersTransaction, Context::kEditOperation})
    for (const RefusedCall& c : calls) {
      if (context == Context::kEditOperation && !c.inSession) continue;
      SCOPED_TRACE(std::string(c.name) + (context == Context::kAlone                ? ", alone"
                                          : context == Context::kCallersTransaction ? ", in the caller's transaction"
                                                                                    : ", in an edit operation"));
      const Wells made = MakeWells(number++);
      ASSERT_TRUE(made.keyed && made.shares);
      auto shares = As<IRowTable>(made.shares);
      std::string refused[] = {"wells" + made.suffix, "siteshares" + made.suffix};
      if (context == Context::kEditOperation) {
        // A first operation edits well a and its share, so that the session has delta tables.
        ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(editing->StartEditOperation(), S_OK);
        for (const auto& [table, field, value] :
             {std::tuple{made.wells, u"RANK", Variant(int32_t(6))}, std::tuple{shares, u"SHARE", Variant(0.5)}}) {
          InterfacePtr<IStoredRow> row;
          ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
          ASSERT_EQ(row->PutValue(sqlite_test::PositionIn(row.Get(), field), value), S_OK);
          ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
        }
        ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
        for (std::string& table : refused) {
          const auto deltas = StoredTablesStartingWith("DELTA_" + table + "_");
          ASSERT_EQ(deltas.size(), 1u) << table;
          table = deltas[0];
        }
      }
      const std::vector<std::string> stored = Stored(made);
      Refuse(refused[c.shares ? 1 : 0], c.shares ? "well_key" : "name", c.shares ? "4" : "d");
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      if (context == Context::kCallersTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
        Insert(made.wells.Get(), {Variant(), Variant(u"f"), Variant(int32_t(6))});
      }
      if (context == Context::kEditOperation) {
        ASSERT_EQ(editing->StartEditOperation(), S_OK);
      }
      const auto held = c.held(made.wells.Get(), shares.Get());
      const std::vector<std::string> heldBefore = HeldText(held.Get()), shownBefore = Shown(made);

      EXPECT_TRUE(FAILED(c.call(held.Get(), made.wells.Get(), made.keyed.Get(), made.shares.Get(), made.site.Get())));
      EXPECT_FALSE(PendingError().empty());
      // A transaction that lost the rows a cursor took answers no statement on a database whose
      // refused statement spoils the transaction, until it is rolled back.
      if (!c.losesTakenRows || context != Context::kCallersTransaction || !traits_.failedWriteSpoilsTransaction) {
        EXPECT_EQ(HeldText(held.Get()), heldBefore) << "the rows the caller holds";
        EXPECT_EQ(Shown(made), shownBefore) << "what the workspace shows";
      }

      // The triggers go once the transaction or operation ended, which holds a file's write lock.
      if (context == Context::kCallersTransaction) {
        const HRESULT committed = transactions->CommitTransaction();
        VARIANT_BOOL open = VARIANT_FALSE;
        if (c.losesTakenRows) {
          EXPECT_TRUE(FAILED(committed));
          EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
          if (open) {
            EXPECT_EQ(transactions->AbortTransaction(), S_OK);
          }
        } else {
          EXPECT_EQ(committed, S_OK) << Utf16ToUtf8(PendingError());
        }
        Allow(refused[c.shares ? 1 : 0]);
        EXPECT_EQ(Stored(made), c.losesTakenRows ? stored : shownBefore) << "the caller's transaction";
      } else if (context == Context::kEditOperation) {
        EXPECT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
        Allow(refused[c.shares ? 1 : 0]);
        EXPECT_EQ(Shown(made), shownBefore) << "the operation stopped";
        for (const bool redo : {false, true}) {
          for (const auto& table : {made.wells, shares}) {
            auto sink = As<IEditSessionSink>(table);
            EXPECT_TRUE(SUCCEEDED(redo ? sink->Redo() : sink->Undo())) << Utf16ToUtf8(PendingError());
          }
          EXPECT_EQ(Shown(made), shownBefore) << (redo ? "redone" : "undone");
        }
        EXPECT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_EQ(Stored(made), shownBefore) << "saved";
      } else {
        Allow(refused[c.shares ? 1 : 0]);
        EXPECT_EQ(Stored(made), stored) << "stored";
      }
      SetErrorInfo(0, nullptr);
    }
}

KESTRUM_FOR_EACH_PROVIDER(RefusedWritesContractTest);

}  // namespace
