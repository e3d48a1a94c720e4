/*
 * Validation rules live in two layers, a common row in GDB_ValidRules and a row in a table per
 * kind, and this code inserts, lists, deletes, updates and finds them with SQL or row cursors
 * built for the given workspace. Listing is the shared step: a query over the kind's table,
 * filtered by an EXISTS on the common table, yields a comma-joined ID text, and each rule delete
 * feeds that text to one DELETE per layer. The junction functions read a rule object's properties
 * first and then update or look up its row by those values. No state is kept between calls, and no
 * transaction is opened here, so a caller wanting several steps to stand or fall together must
 * provide one.
 */
#include "dictionary/validation_rule_records.h"

#include <array>
#include <utility>

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/release_checks.h"
#include "interfaces/workspace_services.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using VR = GDB_ValidRules;
using JR = GDB_JnConnRules;

// The rule IDs of `ruleTable` (as "T1") whose rows `where` selects, appended to *list: the query
// definition over "<ruleTable> T1" with the single sub-field "T1.<ruleIdColumn>".
HRESULT AppendRuleIds(IWorkspace* workspace, const String& ruleTable, const String& ruleIdColumn, const String& where,
                      String* list) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  // The T1 prefix has to agree in three places: the alias given to SetTables, the where clause
  // from OwnRulesClause, and this name, which both selects the column and tells AppendIdsOfCursor
  // which value to read. For the column RuleID it is T1.RuleID.
  const String subField = u"T1." + ruleIdColumn;
  InterfacePtr<IQueryDefinition> query;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = access->CreateQueryDefinition(query.Reset());
  // Evaluate comes last because it runs the definition as filled in so far. The chain stops at the
  // first failure, so the list is not touched unless the cursor was opened.
  if (FAILED(hr) || FAILED(hr = query->SetTables(BString(ruleTable + u" T1"))) ||
      FAILED(hr = query->SetSubFields(BString(subField))) || FAILED(hr = query->SetWhereClause(BString(where))) ||
      FAILED(hr = query->Evaluate(cursor.Reset())))
    return hr;
  return AppendIdsOfCursor(cursor.Get(), subField, list);
}

// The where clause of the rules whose GDB_ValidRules row (T2) has `ruleType` and `classId`, and,
// when `term` is not empty, whose row also satisfies it.
String OwnRulesClause(const String& validRulesTable, const String& ruleIdColumn, LONG ruleType, LONG classId,
                      const String& term) {
  // For type 1, class 7 and no term the inner condition reads T2.RuleType = 1 AND T1.RuleID =
  // T2.ID AND T2.ClassID = 7. EXISTS keeps the outer query on one table, so a rule row comes back
  // at most once. The term is joined with a plain AND and no parentheses, so it must hold together
  // as an AND operand.
  String where;
  where.Format(u"EXISTS (SELECT * FROM %s T2 WHERE T2.%s = %d AND T1.%s = T2.%s AND T2.%s = %d%s%s)", validRulesTable,
               VR::RuleType, ruleType, ruleIdColumn, VR::ID, VR::ClassID, classId, term.IsEmpty() ? u"" : u" AND ",
               term);
  return where;
}

// The two-layer delete: `collect(validRules, ruleTable, &ids)` lists the rule IDs (both tables
// qualified), then the rows of `ruleTable` and of GDB_ValidRules with those IDs are deleted, in that
// order.
template <class Collect>
HRESULT DeleteRules(IWorkspace* workspace, BSTR ruleTable, Collect collect) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    // Both names are qualified before anything is listed or deleted, so a failure on either one
    // leaves both tables as they were.
    QualifiedStatementNames rules, validRules;
    HRESULT hr = rules.Open(workspace, ruleTable);
    if (FAILED(hr) || FAILED(hr = validRules.Open(workspace, VR::kTable))) return hr;
    // The IDs must be in hand before the first DELETE, because the listing needs the rule's row in
    // both tables. With "4,9" collected, the kind's rows with RuleID 4 and 9 go first, then the
    // common rows with ID 4 and 9.
    String ids;
    if (FAILED(hr = collect(validRules.Table(), rules.Table(), &ids))) return hr;
    // Every rule table names the ID of its common row RuleID.
    if (FAILED(hr = DeleteRowsWithIds(workspace, rules.Table(), TextOf(GDB_AttrRules::RuleID), ids))) return hr;
    return DeleteRowsWithIds(workspace, validRules.Table(), TextOf(VR::ID), ids);
  });
}

// The four keys of a junction rule, in the order they are read and compared.
struct JunctionRuleKeys {
  LONG edgeClassId = -1, edgeSubtype = -1, junctionClassId = -1, junctionSubtype = -1;
};

// The first failing getter ends the reading and leaves the later keys at -1. Both callers return
// on that failure, so a partly read set of keys never reaches a statement.
HRESULT ReadKeys(IJunctionConnectRule* rule, JunctionRuleKeys* keys) {
  HRESULT hr = rule->EdgeClassID(&keys->edgeClassId);
  if (SUCCEEDED(hr)) hr = rule->EdgeSubtype(&keys->edgeSubtype);
  if (SUCCEEDED(hr)) hr = rule->JunctionClassID(&keys->junctionClassId);
  if (SUCCEEDED(hr)) hr = rule->JunctionSubtype(&keys->junctionSubtype);
  return hr;
}

// The columns and values of a junction rule's update: the keys and cardinalities in GDB_JnConnRules'
// order (IsDefault appended by the caller). The rule ID into *ruleId. The first failing read.
using JunctionRuleColumn = std::pair<BSTR, LONG>;
HRESULT ReadRuleColumns(IJunctionConnectRule* rule, LONG* ruleId, std::array<JunctionRuleColumn, 8>* columns) {
  JunctionRuleKeys keys;
  // The slots are edge minimum, edge maximum, junction minimum and junction maximum. The column
  // list below picks them by position, so reads and slots must change together.
  LONG cards[4] = {-1, -1, -1, -1};
  HRESULT hr = rule->ID(ruleId);
  if (SUCCEEDED(hr)) hr = ReadKeys(rule, &keys);
  if (SUCCEEDED(hr)) hr = rule->EdgeMinCard(&cards[0]);
  if (SUCCEEDED(hr)) hr = rule->EdgeMaxCard(&cards[1]);
  if (SUCCEEDED(hr)) hr = rule->JunctionMinCard(&cards[2]);
  if (SUCCEEDED(hr)) hr = rule->JunctionMaxCard(&cards[3]);
  // The columns are filled only after every read has succeeded, while the rule ID was already
  // written by the first one. The name in each pair is a plain BSTR borrowed from the table's
  // constants and must not be freed.
  if (FAILED(hr)) return hr;
  *columns = {{{JR::EdgeClassID, keys.edgeClassId},
               {JR::EdgeSubtype, keys.edgeSubtype},
               {JR::EdgeMinCard, cards[0]},
               {JR::EdgeMaxCard, cards[1]},
               {JR::JunctionClassID, keys.junctionClassId},
               {JR::JunctionSubtype, keys.junctionSubtype},
               {JR::JunctionMinCard, cards[2]},
               {JR::JunctionMaxCard, cards[3]}}};
  return S_OK;
}

// Whether the workspace's GDB_JnConnRules has IsDefault: every release but 0.0.2 and 1.0.0, the
// first two known ones. The failure of reading the release.
HRESULT HasIsDefaultColumn(IWorkspace* workspace, bool* has) {
  auto release = InterfacePtr<IGeodatabaseReleaseInfo>::ConstructQuery(workspace);
  if (!release) return E_NOINTERFACE;
  LONG major = 0, minor = 0, bugfix = 0;
  HRESULT hr = release->MajorRelease(&major);
  if (SUCCEEDED(hr)) hr = release->MinorRelease(&minor);
  if (SUCCEEDED(hr)) hr = release->BugfixRelease(&bugfix);
  if (FAILED(hr)) return hr;
  // The test relies on the two releases without the column standing at positions 0 and 1 of the
  // lookup. Release 1.0.0 gives 1 and so false; any other answer of the lookup counts as having
  // the column.
  const LONG index = LookupReleaseIndex(major, minor, bugfix);
  *has = index != 0 && index != 1;
  return S_OK;
}

// The IsDefault value of `rule`: 1 for VARIANT_TRUE, else 0. E_NOINTERFACE without the interface;
// the read's failure.
HRESULT ReadIsDefault(IJunctionConnectRule* rule, LONG* value) {
  auto full = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(rule);
  if (!full) return E_NOINTERFACE;
  // Only the exact value VARIANT_TRUE, which is -1, becomes 1. Another nonzero value, such as 1,
  // is stored as 0.
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  const HRESULT hr = full->IsDefault(&isDefault);
  if (FAILED(hr)) return hr;
  *value = isDefault == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}

}  // namespace

HRESULT InsertValidRuleRecord(IWorkspace* workspace, LONG classId, LONG ruleType, LONG ruleCategory, BSTR helpString,
                              LONG* newRuleId) {
  // Checked before the table is opened, so no row is inserted whose ID could not be handed back.
  if (!newRuleId) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableInsert insert;
    HRESULT hr = insert.Open(workspace, VR::kTable);
    if (FAILED(hr) || FAILED(hr = insert.Put(VR::ClassID, Variant(int32_t(classId)))) ||
        FAILED(hr = insert.Put(VR::RuleType, Variant(int32_t(ruleType)))) ||
        FAILED(hr = insert.Put(VR::RuleCategory, Variant(int32_t(ruleCategory)))) ||
        FAILED(hr = insert.Put(VR::HelpString, Variant(WideTextOf(helpString)))))
      return hr;
    // No value is put for the ID column, since the database assigns it. The caller needs the
    // returned number as the RuleID of the kind's row.
    return insert.Insert(newRuleId);
  });
}

HRESULT ListRuleIDsOfClass(IWorkspace* workspace, const String& validRulesTable, const String& ruleTable,
                           const String& ruleIdColumn, LONG ruleType, LONG classId, String* list) {
  if (!list) return E_POINTER;
  return AnswerOutOfMemory([&] {
    return AppendRuleIds(workspace, ruleTable, ruleIdColumn,
                         OwnRulesClause(validRulesTable, ruleIdColumn, ruleType, classId, String()), list);
  });
}

HRESULT ListAttributeRuleIDsOfField(IWorkspace* workspace, const String& validRulesTable,
                                    const String& attrRulesTable, const String& ruleIdColumn, LONG classId,
                                    const String& fieldName, String* list) {
  if (!list) return E_POINTER;
  if (ruleIdColumn.View() != GDB_AttrRules::RuleID.View()) return E_FAIL;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // Opened only for the dialect's way of matching names. The query itself uses the table name
    // the caller passed.
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, GDB_AttrRules::kTable);
    if (FAILED(hr)) return hr;
    NameMatch match;
    String upperFunction;
    if (FAILED(names.DialectMatch(&match, &upperFunction))) return E_FAIL;
    const String column = TextOf(GDB_AttrRules::FieldName);
    const BString field(fieldName);
    // The column goes in without an alias although the term lands inside the subquery on T2.
    // GDB_ValidRules has no FieldName column, so the name resolves to the outer T1 row.
    const String term = NameMatchClause({{column, field, AbsentPart::kEmptyText}}, match, upperFunction);
    return AppendRuleIds(workspace, attrRulesTable, ruleIdColumn,
                         OwnRulesClause(validRulesTable, ruleIdColumn, kRuleTypeAttribute, classId, term), list);
  });
}

HRESULT DeleteAttributeRulesOfClass(IWorkspace* workspace, LONG classId) {
  // Capturing by reference is sound because DeleteRules calls the lambda before it returns.
  return DeleteRules(workspace, GDB_AttrRules::kTable, [&](const String& validRules, const String& rules, String* ids) {
    return ListRuleIDsOfClass(workspace, validRules, rules, TextOf(GDB_AttrRules::RuleID), kRuleTypeAttribute,
                              classId, ids);
  });
}

HRESULT DeleteAttributeRulesOfField(IWorkspace* workspace, LONG classId, const String& fieldName) {
  return DeleteRules(workspace, GDB_AttrRules::kTable, [&](const String& validRules, const String& rules, String* ids) {
    return ListAttributeRuleIDsOfField(workspace, validRules, rules, TextOf(GDB_AttrRules::RuleID), classId,
                                       fieldName, ids);
  });
}

// The ID must be that of the relationship class itself, not of its origin or destination class,
// because it is compared with ClassID in the common row.
HRESULT DeleteRelationshipRules(IWorkspace* workspace, LONG relationshipClassId) {
  return DeleteRules(workspace, GDB_RelRules::kTable, [&](const String& validRules, const String& rules, String* ids) {
    return ListRuleIDsOfClass(workspace, validRules, rules, TextOf(GDB_RelRules::RuleID), kRuleTypeRelationship,
                              relationshipClassId, ids);
  });
}

HRESULT DeleteRelationshipClassRecordsOfClass(IWorkspace* workspace, LONG classId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, GDB_RelClasses::kTable);
    if (FAILED(hr)) return hr;
    // A class related to itself has its ID in both columns; the first pass removes that row and
    // the second simply finds nothing left of it.
    for (BSTR column : {BSTR(GDB_RelClasses::OriginClassID), BSTR(GDB_RelClasses::DestClassID)}) {
      String statement;
      statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), column, classId);
      if (FAILED(hr = workspace->ExecuteSQL(BString(statement)))) return hr;
    }
    return hr;
  });
}

HRESULT UpdateJunctionConnectivityRuleRecord(IWorkspace* workspace, IJunctionConnectRule* rule) {
  if (!rule) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, JR::kTable);
    LONG ruleId = -1;
    std::array<JunctionRuleColumn, 8> columns;
    bool hasIsDefault = false;
    // The rule and the release are read in full before any SQL is built, so a failing getter
    // leaves the stored row unchanged.
    if (FAILED(hr) || FAILED(hr = ReadRuleColumns(rule, &ruleId, &columns)) ||
        FAILED(hr = HasIsDefaultColumn(workspace, &hasIsDefault)))
      return hr;
    LONG isDefault = 0;
    if (hasIsDefault && FAILED(hr = ReadIsDefault(rule, &isDefault))) return hr;
    String terms, statement;
    // The separator goes before each term except the first, giving for example EdgeClassID = 3,
    // EdgeSubtype = 0. The values are integers, so they need no quoting.
    auto add = [&](BSTR column, LONG value) {
      String term;
      term.Format(u"%s = %d", column, value);
      terms += terms.IsEmpty() ? term : u", " + term;
    };
    for (const auto& [column, value] : columns) add(column, value);
    if (hasIsDefault) add(JR::IsDefault, isDefault);
    // The number of rows changed is not examined, so success does not prove that a row with this
    // rule ID existed.
    statement.Format(u"UPDATE %s SET %s WHERE %s = %d", names.Table(), terms, JR::RuleID, ruleId);
    return workspace->ExecuteSQL(BString(statement));
  });
}

HRESULT FindJunctionConnectivityRule(IWorkspace* workspace, IJunctionConnectRule* rule, VARIANT_BOOL* found) {
  if (!found) return E_POINTER;
  *found = VARIANT_FALSE;
  if (!rule) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, JR::kTable);
    JunctionRuleKeys keys;
    if (FAILED(hr) || FAILED(hr = ReadKeys(rule, &keys))) return hr;
    String where;
    where.Format(u"%s = %d AND %s = %d AND %s = %d AND %s = %d", query.Column(JR::EdgeClassID), keys.edgeClassId,
                 query.Column(JR::EdgeSubtype), keys.edgeSubtype, query.Column(JR::JunctionClassID),
                 keys.junctionClassId, query.Column(JR::JunctionSubtype), keys.junctionSubtype);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(u"*", where, definition.Reset()))) return hr;
    // A failure here is reported as E_FAIL whatever the provider answered, whereas failures of the
    // earlier steps are passed on with their own codes.
    if (FAILED(definition->Evaluate(cursor.Reset()))) return E_FAIL;
    // One row is enough, so duplicates make no difference. Only S_OK from NextRow counts as a row;
    // any other answer leaves the result at VARIANT_FALSE, and the function still returns S_OK.
    InterfacePtr<IStoredRow> row;
    *found = cursor->NextRow(row.Reset()) == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
