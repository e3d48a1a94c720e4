/*
 * Loads the rules of a relationship class into rule objects and copies them to another class.
 * Loading tries the workspace's row caches first and falls back to an SQL join; both ways fill a
 * RuleValues per row and hand it to AppendRule. Copying reads the source through SearchRulesToCopy
 * and feeds each row to a RuleCopyInserts, which must be opened before the first insert and
 * flushed after the last. Both directions rely on one column order: the rule table's own columns
 * first, then the three copied GDB_ValidRules columns.
 */
#include "dictionary/relationship_rules.h"

#include <array>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using RuleList = BaseArray<IRelationshipRuleDefinition*>;

// The row-cache kinds of GDB_RelClasses, GDB_ValidRules and GDB_RelRules.
constexpr LONG kRelClassesKind = 4, kValidRulesKind = 5, kRelRulesKind = 6;

// The subtype and cardinality columns of GDB_RelRules, in the order of the cache's FindByRuleID.
const std::array<BSTR, 6> kCardinalityColumns = {GDB_RelRules::OriginSubtype, GDB_RelRules::OriginMinCard,
                                                 GDB_RelRules::OriginMaxCard, GDB_RelRules::DestSubtype,
                                                 GDB_RelRules::DestMinCard,   GDB_RelRules::DestMaxCard};
// The GDB_ValidRules columns a copy carries over.
const std::array<BSTR, 3> kCopiedRuleColumns = {GDB_ValidRules::RuleType, GDB_ValidRules::RuleCategory,
                                                GDB_ValidRules::HelpString};

// What a loaded rule is given.
struct RuleValues {
  LONG id = -1;
  // The pointer is good only while the Variant it was taken from is alive, so AppendRule has to
  // run in the same loop turn that read the row.
  BSTR helpString = nullptr;  // borrowed from the row read
  LONG category = 0;
  // Indexes 0 to 2 are the origin's subtype, minimum and maximum, 3 to 5 the destination's;
  // AppendRule picks its setters by these numbers.
  std::array<LONG, 6> cardinalities{};  // kCardinalityColumns' order
  // Both class IDs stay -1 when the cache path cannot find the relationship class; the rules are
  // still handed out then.
  LONG originClassId = -1;
  LONG destClassId = -1;
};

// A stored help string: the text of a text value, else null.
BSTR HelpStringOf(const VARIANT& value) noexcept { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// A new RelationshipRule given `values`, appended to `rules` with the reference the list owns.
HRESULT AppendRule(const RuleValues& values, RuleList* rules) {
  InterfacePtr<IRelationshipRuleDefinition> rule;
  const HRESULT hr = rule.CreateInstance(CLSID_RelationshipRule, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  const auto& c = values.cardinalities;
  rule->SetRuleID(values.id);
  rule->SetHelpString(values.helpString);
  rule->SetCategory(values.category);
  rule->SetDestinationSubtype(c[3]);
  rule->SetDestinationMinimumCardinality(c[4]);
  rule->SetDestinationMaximumCardinality(c[5]);
  rule->SetOriginSubtype(c[0]);
  rule->SetOriginMinimumCardinality(c[1]);
  rule->SetOriginMaximumCardinality(c[2]);
  rule->SetOriginClassID(values.originClassId);
  rule->SetDestinationClassID(values.destClassId);
  // The list takes the raw pointer and with it the reference. Detach comes after Add, so that if
  // Add throws, the smart pointer still releases the new object.
  rules->Add(rule.Get());
  rule.Detach();
  return S_OK;
}

// The origin and destination class IDs of the GDB_RelClasses row `relClassId` of `relClasses`
// into `values`.
HRESULT ReadRelClassEnds(IRowTable* relClasses, LONG relClassId, RuleValues* values) {
  // A lookup that succeeds but leaves the position negative counts as a missing column too, so
  // GetValue is not reached with a bad position.
  LONG origin = -1, dest = -1;
  if (FAILED(relClasses->FindField(GDB_RelClasses::OriginClassID, &origin)) || origin < 0 ||
      FAILED(relClasses->FindField(GDB_RelClasses::DestClassID, &dest)) || dest < 0)
    return kFieldNotFound;
  InterfacePtr<IStoredRow> row;
  Variant originId, destId;
  HRESULT hr = relClasses->GetRow(relClassId, row.Reset());
  if (FAILED(hr) || FAILED(hr = row->GetValue(origin, &originId)) || FAILED(hr = row->GetValue(dest, &destId)))
    return hr;
  // Written only after both reads succeeded, so a failure leaves the ends in the values untouched.
  values->originClassId = StoredInteger(originId);
  values->destClassId = StoredInteger(destId);
  return S_OK;
}

// The rules by SQL: GDB_ValidRules joined to GDB_RelRules, each row's class ends read from
// GDB_RelClasses.
HRESULT LoadRulesBySql(IWorkspace* workspace, LONG relClassId, RuleList* rules) {
  // These two serve here to spell the qualified column names; the join itself is built in
  // QueryClassRules, which opens its own pair.
  SystemTableQuery validRules, relRules;
  HRESULT hr = validRules.Open(workspace, GDB_ValidRules::kTable);
  if (FAILED(hr) || FAILED(hr = relRules.Open(workspace, GDB_RelRules::kTable))) return hr;
  InterfacePtr<IRowTable> relClasses;
  if (FAILED(OpenSystemTable(workspace, GDB_RelClasses::kTable, relClasses.Reset()))) {
    SetErrorInfo(0, nullptr);  // handled: a workspace without the table has no rules
    return S_OK;
  }
  // The sub-fields in the order read: ID, ClassID, HelpString, RuleCategory, then the six of
  // GDB_RelRules destination first.
  const std::array<String, 10> columns = {
      relRules.Column(GDB_RelRules::RuleID),        validRules.Column(GDB_ValidRules::ClassID),
      validRules.Column(GDB_ValidRules::HelpString), validRules.Column(GDB_ValidRules::RuleCategory),
      relRules.Column(GDB_RelRules::DestSubtype),   relRules.Column(GDB_RelRules::DestMinCard),
      relRules.Column(GDB_RelRules::DestMaxCard),   relRules.Column(GDB_RelRules::OriginSubtype),
      relRules.Column(GDB_RelRules::OriginMinCard), relRules.Column(GDB_RelRules::OriginMaxCard)};
  String subFields;
  for (const String& column : columns) {
    if (!subFields.IsEmpty()) subFields += u", ";
    subFields += column;
  }
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IRowCursor> cursor;
  // The relationship class ID is passed as the class ID, since GDB_ValidRules keeps it in its
  // ClassID column.
  hr = QueryClassRules(access.Get(), GDB_RelRules::kTable, BString(subFields), relClassId, cursor.Reset());
  // S_FALSE from the evaluation is taken as no rules and becomes S_OK, and the cursor is not
  // touched.
  if (hr == S_FALSE || FAILED(hr)) return FAILED(hr) ? hr : S_OK;
  std::array<LONG, 10> positions{};
  // Positions are looked up by the same qualified names that went into the sub-field list, so the
  // loop does not depend on how the cursor orders its fields.
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions.data()))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    // Declared inside the loop so that the text borrowed from read[2] outlives the AppendRule call
    // of this turn.
    std::array<Variant, 10> read;
    for (size_t i = 0; i < read.size(); ++i)
      if (FAILED(hr = row->GetValue(positions[i], &read[i]))) return hr;
    RuleValues values;
    values.id = StoredInteger(read[0]);
    values.helpString = HelpStringOf(read[2]);
    values.category = StoredInteger(read[3]);
    // The query lists the destination columns at 4 to 6 and the origin ones at 7 to 9, while the
    // values want the origin first: cardinalities[0] comes from read[7] and cardinalities[3] from
    // read[4]. Changing the column list means changing this table as well.
    const size_t fromRow[6] = {7, 8, 9, 4, 5, 6};  // kCardinalityColumns' order
    for (size_t i = 0; i < 6; ++i) values.cardinalities[i] = StoredInteger(read[fromRow[i]]);
    // The ends are fetched before the rule is created, so a failing GDB_RelClasses read appends
    // nothing for this row.
    if (FAILED(hr = ReadRelClassEnds(relClasses.Get(), StoredInteger(read[1]), &values)) ||
        FAILED(hr = AppendRule(values, rules)))
      return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

HRESULT LoadRelationshipRules(IWorkspace* workspace, LONG relClassId, RuleList* rules) {
  if (!rules) return E_POINTER;
  const HRESULT cached = LoadCachedRelationshipRules(workspace, relClassId, rules);
  // Success with an empty result is final as well: SQL runs only when the cache path fails, not
  // when it finds no rule.
  if (SUCCEEDED(cached)) return cached;
  return AnswerOutOfMemory([&] { return LoadRulesBySql(workspace, relClassId, rules); });
}

HRESULT LoadCachedRelationshipRules(IWorkspace* workspace, LONG relClassId, RuleList* rules) {
  if (!rules) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto relClasses = SystemTableCacheOf<IRelClassesTableCache>(workspace, kRelClassesKind);
    auto validRules = SystemTableCacheOf<IValidRulesTableCache>(workspace, kValidRulesKind);
    auto relRules = SystemTableCacheOf<IRelRulesTableCache>(workspace, kRelRulesKind);
    // Checked before anything is appended; the failure is what sends LoadRelationshipRules on to
    // SQL.
    if (!relClasses || !validRules || !relRules) return E_FAIL;
    RuleValues values;
    BString name;
    // The cache gives the ends by name only in this lookup, so the ID is first turned into a name.
    // A failure is not passed on: both IDs are set back to -1, in case the lookup had written one
    // of them.
    if (FAILED(relClasses->GetNameByID(relClassId, &name)) ||
        FAILED(relClasses->FindByName(name, nullptr, &values.originClassId, &values.destClassId, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr)))
      values.originClassId = values.destClassId = -1;
    InterfacePtr<IEnumSystemTableRow> rows;
    HRESULT hr = validRules->EnumByClass(relClassId, rows.Reset());
    if (FAILED(hr)) return hr;
    LONG positions[3] = {-1, -1, -1};  // ID, RuleCategory, HelpString
    const BSTR columns[3] = {GDB_ValidRules::ID, GDB_ValidRules::RuleCategory, GDB_ValidRules::HelpString};
    // The enumerator itself is asked for the columns, once for all rows; a negative position is
    // treated like a failed lookup.
    for (int i = 0; i < 3; ++i)
      if (FAILED(rows->FindField(columns[i], &positions[i])) || positions[i] < 0) return kFieldNotFound;
    InterfacePtr<IRowValues> row;
    while ((hr = rows->Next(row.Reset())) == S_OK) {
      Variant id, category, helpString;
      if (FAILED(hr = row->GetValue(positions[0], &id)) || FAILED(hr = row->GetValue(positions[1], &category)) ||
          FAILED(hr = row->GetValue(positions[2], &helpString)))
        return hr;
      // One RuleValues serves all rows: the class ends stay as set above the loop, while the
      // cardinalities, ID, category and help string are overwritten before each AppendRule.
      auto& c = values.cardinalities;
      hr = relRules->FindByRuleID(StoredInteger(id), &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
      // A rule row without cardinalities here is passed over, which matches the inner join of the
      // SQL path, where such a row does not appear either.
      if (hr == S_FALSE) continue;
      if (FAILED(hr)) return hr;
      values.id = StoredInteger(id);
      values.category = StoredInteger(category);
      values.helpString = HelpStringOf(helpString);
      if (FAILED(hr = AppendRule(values, rules))) return hr;
    }
    // The loop also ends on S_FALSE, the normal end of the rows, which is turned into S_OK.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT QueryClassRules(IWorkspaceTableAccess* access, BSTR ruleTable, BSTR subFields, LONG classId,
                        IRowCursor** cursor) {
  if (!access || !cursor) return E_POINTER;
  *cursor = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery validRules, ruleRows;
    HRESULT hr = validRules.Open(access, GDB_ValidRules::kTable);
    if (FAILED(hr) || FAILED(hr = ruleRows.Open(access, ruleTable))) return hr;
    // For class 12 the clause joins ID to RuleID and ends in ClassID = 12. It has no condition on
    // RuleType: the join with the rule table alone decides which kind of rule comes back. The
    // RuleID column name is used for whatever table is passed.
    String tables, where;
    tables.Format(u"%s, %s", validRules.Table(), ruleRows.Table());
    where.Format(u"%s = %s AND %s = %d", validRules.Column(GDB_ValidRules::ID), ruleRows.Column(GDB_RelRules::RuleID),
                 validRules.Column(GDB_ValidRules::ClassID), classId);
    InterfacePtr<IQueryDefinition> query;
    // The definition is made through the GDB_ValidRules helper, so both tables of the join are set
    // on it before it is evaluated.
    if (FAILED(hr = validRules.NewQuery(TextOf(subFields), where, query.Reset())) ||
        FAILED(hr = query->SetTables(BString(tables))))
      return hr;
    // The answer goes out unchanged, S_FALSE included; LoadRulesBySql tests for it.
    return query->Evaluate(cursor);
  });
}

HRESULT CopyRelationshipRules(IWorkspace* source, IWorkspace* destination, LONG sourceId, LONG destinationId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    // Nine positions: the six subtype and cardinality columns, then the three copied
    // GDB_ValidRules columns. The values array below has the same layout.
    std::array<LONG, 9> from{};
    HRESULT hr = SearchRulesToCopy(source, GDB_RelRules::kTable, kRuleTypeRelationship, sourceId, kCardinalityColumns,
                                   rows.Reset(), from.data());
    if (FAILED(hr)) return hr;
    RuleCopyInserts inserts;
    bool opened = false;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      // Opening waits for the first source row, so a class without rules leaves the destination
      // untouched and the function answers S_FALSE.
      if (!opened && FAILED(hr = inserts.Open(destination, destinationId, GDB_RelRules::kTable, kCardinalityColumns)))
        return hr;
      opened = true;
      std::array<Variant, 9> values;
      if (FAILED(hr = ReadColumnValues(row.Get(), from.data(), from.size(), values.data())) ||
          FAILED(hr = inserts.Insert(values.data())))
        return hr;
    }
    if (FAILED(hr)) return hr;
    // Flushing explicitly lets a failure of the buffered writes reach the caller as a result code.
    return opened ? inserts.Flush() : S_FALSE;
  });
}

HRESULT SearchRulesToCopy(IWorkspace* source, BSTR ruleTable, LONG ruleType, LONG classId,
                          std::span<const BSTR> ruleColumns, IRowCursor** cursor, LONG* positions) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(source);
    InterfacePtr<IQueryDefinition> query;
    if (!access || FAILED(access->CreateQueryDefinition(query.Reset()))) return E_FAIL;
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(source);
    if (!naming) return E_NOINTERFACE;
    BString rules, validRules;
    HRESULT hr = naming->QualifySystemTableName(ruleTable, &rules);
    if (FAILED(hr) || FAILED(hr = naming->QualifySystemTableName(GDB_ValidRules::kTable, &validRules))) return hr;
    String tables, subFields, where;
    // The aliases T1 and T2 keep the sub-fields and the clause independent of the qualified table
    // names; the positions are later found under the aliased names.
    tables.Format(u"%s T1,%s T2", TextOf(rules), TextOf(validRules));
    // Sized up front, as the loops write into fixed slots. With six rule columns, slots 0 to 5
    // hold T1 names and 6 to 8 hold T2 names, the order in which the positions are handed back.
    std::vector<String> names(ruleColumns.size() + kCopiedRuleColumns.size());
    for (size_t i = 0; i < ruleColumns.size(); ++i) AppendColumnName(ruleColumns[i], &names[i], &subFields, u"T1");
    for (size_t i = 0; i < kCopiedRuleColumns.size(); ++i)
      AppendColumnName(kCopiedRuleColumns[i], &names[ruleColumns.size() + i], &subFields, u"T2");
    // Every rule table keys its rows by RuleID, the ID of their GDB_ValidRules row.
    where.Format(u"T2.%s = %d AND T2.%s = %d AND T2.%s = T1.%s", GDB_ValidRules::RuleType, ruleType,
                 GDB_ValidRules::ClassID, classId, GDB_ValidRules::ID, GDB_RelRules::RuleID);
    // For a relationship rule (type 5) of class 12 the clause reads T2.RuleType = 5 AND T2.ClassID
    // = 12 AND T2.ID = T1.RuleID. Unlike QueryClassRules, it also filters by rule type.
    if (FAILED(hr = query->SetTables(BString(tables))) || FAILED(hr = query->SetSubFields(BString(subFields))) ||
        FAILED(hr = query->SetWhereClause(BString(where))) || FAILED(hr = query->Evaluate(cursor)))
      return hr;
    // A missing column is found only after the evaluation, so the caller can get a failure
    // together with an open cursor, which it still has to release.
    return FindColumns(*cursor, names, positions);
  });
}

HRESULT RuleCopyInserts::Open(IWorkspace* destination, LONG destinationId, BSTR ruleTable,
                              std::span<const BSTR> ruleColumns) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    if (!InterfacePtr<ISystemTableNaming>::ConstructQuery(destination)) return E_NOINTERFACE;
    // The size matters beyond the lookup below, which fills this storage: Insert uses it to tell
    // where the rule columns end and the copied ones begin.
    rulePositions_.assign(ruleColumns.size(), -1);
    LONG classIdPosition = -1;
    HRESULT hr = OpenSystemTableInserter(destination, GDB_ValidRules::kTable, validRules_.Reset(), validRow_.Reset());
    if (FAILED(hr) ||
        FAILED(hr = OpenSystemTableInserter(destination, ruleTable, ruleRows_.Reset(), ruleRow_.Reset())) ||
        FAILED(hr = FindColumn(validRules_.Get(), TextOf(GDB_ValidRules::ClassID), &classIdPosition)) ||
        FAILED(hr = FindColumns(validRules_.Get(), kCopiedRuleColumns, validPositions_)) ||
        FAILED(hr = FindColumn(ruleRows_.Get(), TextOf(GDB_RelRules::RuleID), &ruleIdPosition_)) ||
        FAILED(hr = FindColumns(ruleRows_.Get(), ruleColumns, rulePositions_.data())))
      return hr;
    // Put once here: Insert does not write this column and reuses the same row buffer, so the
    // value carries over to all inserted rows.
    return validRow_->PutValue(classIdPosition, Variant(int32_t(destinationId)));
  });
}

HRESULT RuleCopyInserts::Insert(const Variant* values) noexcept {
  // With six rule columns, values[0] to values[5] belong to the rule table and values[6] to
  // values[8] to GDB_ValidRules.
  const Variant* validValues = values + rulePositions_.size();
  HRESULT hr = S_OK;
  for (size_t i = 0; i < kCopiedRuleColumns.size(); ++i)
    if (FAILED(hr = validRow_->PutValue(validPositions_[i], validValues[i]))) return hr;
  Variant newId;
  // The GDB_ValidRules row has to go in first, because its insertion yields the new ID that ties
  // the rule row to it. The source's rule ID is not carried over.
  if (FAILED(hr = validRules_->InsertRow(validRow_.Get(), &newId)) ||
      FAILED(hr = ruleRow_->PutValue(ruleIdPosition_, newId)))
    return hr;
  // All rule columns are put again for each rule, so the reused buffer keeps no value of the rule
  // before.
  for (size_t i = 0; i < rulePositions_.size(); ++i)
    if (FAILED(hr = ruleRow_->PutValue(rulePositions_[i], values[i]))) return hr;
  return ruleRows_->InsertRow(ruleRow_.Get(), nullptr);
}

HRESULT RuleCopyInserts::Flush() noexcept {
  // Same order as the inserts. When this flush fails, the rule table is not flushed here.
  const HRESULT hr = validRules_->Flush();
  return FAILED(hr) ? hr : ruleRows_->Flush();
}

void AppendColumnName(BSTR column, String* prefixedName, String* columnList, const char16_t* prefix) {
  String name;
  if (prefix && *prefix) {
    name = prefix;
    name += u'.';
  }
  // With prefix T1, column RuleID and a list holding T1.A, the list becomes T1.A, T1.RuleID and
  // the single name T1.RuleID. The list is extended before the name is moved out, since the move
  // leaves it unusable.
  name += TextOf(column);
  if (!columnList->IsEmpty()) *columnList += u", ";
  *columnList += name;
  *prefixedName = std::move(name);
}
