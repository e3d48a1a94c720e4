#include "network/connectivity_rule_rows.h"

#include <array>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/fields.h"
#include "network/rule_pair.h"
#include "ole/error_info.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace rule_rows {

constexpr size_t kBlobHeaderBytes = 12;
constexpr int32_t kMostJunctions = 64;

uint32_t ReadLittleEndian(const uint8_t* bytes) noexcept {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void AppendLittleEndian(std::vector<uint8_t>& bytes, LONG value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// A stored number as a 32-bit integer: S_OK or the conversion's failure (NULL among them).
HRESULT StoredLong(const VARIANT& value, LONG* out) noexcept {
  if (value.vt == VT_I4) return *out = value.lVal, S_OK;
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *out = converted.lVal;
  VariantClear(&converted);
  return hr;
}

// Stored values as 32-bit integers, in order: S_OK or the first failure.
template <size_t N>
HRESULT StoredLongs(const Variant* values, std::array<LONG, N>& out) noexcept {
  for (size_t i = 0; i < N; ++i) {
    const HRESULT hr = StoredLong(values[i], &out[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The help text of a rule: a NULL text is an empty one.
BSTR StoredHelpText(const VARIANT& value) noexcept { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// The query joining the rows of `ruleTable` to their GDB_ValidRules rows of network `networkId`
// ("V.ClassID = id AND V.ID = R.RuleID"), evaluated into *rows. `subFields` composes the sub-fields
// from the two tables' names. S_OK; S_FALSE when a rule table does not exist (its error information
// cleared); E_NOINTERFACE; the failure of qualifying, making or evaluating the query.
template <class SubFields>
HRESULT EvaluateRuleJoin(IWorkspace* workspace, BSTR ruleTable, LONG networkId, SubFields subFields,
                         IRowCursor** rows) {
  SystemTableQuery rules;
  QualifiedStatementNames valid;
  HRESULT hr = rules.Open(workspace, ruleTable);
  if (FAILED(hr) || FAILED(hr = valid.Open(workspace, GDB_ValidRules::kTable))) return hr;
  String tables, where;
  tables.Format(u"%s, %s", rules.Table(), valid.Table());
  // Both rule tables key their rows by RuleID.
  where.Format(u"%s = %d AND %s = %s", valid.Column(GDB_ValidRules::ClassID), networkId,
               valid.Column(GDB_ValidRules::ID), rules.Column(GDB_EdgeConnRules::RuleID));
  InterfacePtr<IQueryDefinition> query;
  if (FAILED(hr = rules.NewQuery(subFields(rules, valid), where, query.Reset())) ||
      FAILED(hr = query->SetTables(BString(tables))))
    return hr;
  hr = query->Evaluate(rows);
  if (hr == kTableNotFound) {
    SetErrorInfo(0, nullptr);  // handled: a geodatabase without rule tables holds no rules
    return S_FALSE;
  }
  return FAILED(hr) ? hr : (*rows ? S_OK : E_FAIL);
}

// The columns of an edge rule as the edge query selects them, in the order they are read.
constexpr size_t kEdgeColumnCount = 8;

HRESULT EdgeRuleFromValues(const Variant (&values)[kEdgeColumnCount], IEdgeConnectionRule** made) {
  // RuleID, FromClassID, FromSubtype, ToClassID, ToSubtype; Junctions at 5; HelpString 6, RuleCategory 7.
  std::array<LONG, 5> keys{};
  LONG category = 0;
  HRESULT hr = StoredLongs(values, keys);
  if (FAILED(hr) || FAILED(hr = StoredLong(values[7], &category))) return hr;
  InterfacePtr<IEdgeConnectionRule> rule;
  if (FAILED(hr = rule.CreateInstance(CLSID_EdgeConnectivityRule, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  rule->SetID(keys[0]);
  rule->SetHelpString(StoredHelpText(values[6]));
  rule->SetCategory(category);
  rule->SetFromEdgeClassID(keys[1]);
  rule->SetFromEdgeSubtype(keys[2]);
  rule->SetToEdgeClassID(keys[3]);
  rule->SetToEdgeSubtype(keys[4]);
  if (FAILED(hr = DecodeJunctionsBlob(values[5], rule.Get()))) return hr;
  *made = rule.Detach();
  return S_OK;
}

// The junction-rule columns found by name in the "*" query, in the order they are read; IsDefault
// last, absent in older geodatabases.
const std::array<BSTR, 12> kJunctionColumns = {
    GDB_JnConnRules::RuleID,          GDB_ValidRules::HelpString,       GDB_ValidRules::RuleCategory,
    GDB_JnConnRules::EdgeClassID,     GDB_JnConnRules::EdgeSubtype,     GDB_JnConnRules::JunctionClassID,
    GDB_JnConnRules::JunctionSubtype, GDB_JnConnRules::EdgeMinCard,     GDB_JnConnRules::EdgeMaxCard,
    GDB_JnConnRules::JunctionMinCard, GDB_JnConnRules::JunctionMaxCard, GDB_JnConnRules::IsDefault};
constexpr size_t kIsDefault = 11;

// The positions of kJunctionColumns in `rows`, matched on their column parts (-1 where missing);
// kFieldNotFound when one of the first eleven is missing.
HRESULT FindJunctionColumns(IWorkspace* workspace, IRowCursor* rows, std::array<LONG, 12>& positions) {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = rows->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  for (size_t i = 0; i < positions.size(); ++i) {
    positions[i] = -1;
    if (FAILED(hr = fields->FindFieldByColumnName(rules.Get(), kJunctionColumns[i], &positions[i]))) return hr;
    if (positions[i] < 0 && i != kIsDefault) return kFieldNotFound;
  }
  return S_OK;
}

HRESULT JunctionRuleFromRow(IStoredRow* row, const std::array<LONG, 12>& positions,
                            IJunctionConnectRuleDefault** made) {
  Variant values[12];
  const size_t read = positions[kIsDefault] < 0 ? kIsDefault : kIsDefault + 1;
  HRESULT hr = ReadColumnValues(row, positions.data(), read, values);
  if (FAILED(hr)) return hr;
  LONG id = 0, category = 0;
  std::array<LONG, 8> keys{};  // EdgeClassID .. JunctionMaxCard
  if (FAILED(hr = StoredLong(values[0], &id)) || FAILED(hr = StoredLong(values[2], &category)) ||
      FAILED(hr = StoredLongs(values + 3, keys)))
    return hr;
  bool isDefault = false;
  if (read > kIsDefault && values[kIsDefault].vt != VT_NULL) {
    LONG stored = 0;
    if (FAILED(hr = StoredLong(values[kIsDefault], &stored))) return hr;
    isDefault = stored != 0;
  }
  InterfacePtr<IJunctionConnectRuleDefault> rule;
  if (FAILED(hr = rule.CreateInstance(CLSID_JunctionConnectivityRule, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  // A value the rule refuses keeps its initial -1; the refusal is no failure of the load.
  rule->SetID(id);
  rule->SetHelpString(StoredHelpText(values[1]));
  rule->SetCategory(category);
  rule->SetEdgeClassID(keys[0]);
  rule->SetEdgeSubtype(keys[1]);
  rule->SetJunctionClassID(keys[2]);
  rule->SetJunctionSubtype(keys[3]);
  rule->SetEdgeMinCard(keys[4]);
  rule->SetEdgeMaxCard(keys[5]);
  rule->SetJunctionMinCard(keys[6]);
  rule->SetJunctionMaxCard(keys[7]);
  rule->SetIsDefault(isDefault ? VARIANT_TRUE : VARIANT_FALSE);
  SetErrorInfo(0, nullptr);  // a refused cardinality reported itself
  *made = rule.Detach();
  return S_OK;
}

// An insert cursor without buffering and a row buffer of `table`, and the positions of `columns` in
// the cursor (-1 for a missing one when `lastOptional` and it is the last).
template <size_t N>
HRESULT OpenRuleInsert(IRowTable* table, const std::array<BSTR, N>& columns, bool lastOptional,
                       IRowCursor** cursor, IRowValues** buffer, std::array<LONG, N>& positions) {
  HRESULT hr = table->Insert(VARIANT_FALSE, cursor);
  if (FAILED(hr) || FAILED(hr = table->CreateRowBuffer(buffer))) return hr;
  for (size_t i = 0; i < N; ++i) {
    hr = FindColumn(*cursor, columns[i], &positions[i]);
    if (hr == kFieldNotFound && lastOptional && i + 1 == N) continue;
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// `values` put into `buffer` at `positions` (a position of -1, a column the table lacks, is left
// out): S_OK or the first failure, so that no rule row is written with a value missing.
template <size_t N>
HRESULT PutRuleValues(IRowValues* buffer, const std::array<LONG, N>& positions, const Variant (&values)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (positions[i] < 0) continue;
    const HRESULT hr = buffer->PutValue(positions[i], values[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A new blob value holding `bytes`.
HRESULT NewBlobValue(const std::vector<uint8_t>& bytes, Variant* value) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return E_OUTOFMEMORY;
  if (FAILED(WriteBytes(stream.Get(), bytes.data(), ULONG(bytes.size())))) return E_FAIL;
  *value = Variant(static_cast<IUnknown*>(stream.Get()));
  return S_OK;
}

// The edge-rule columns as the edge query selects them, in the order they are read: the rule row's
// six, then the help text and category of its GDB_ValidRules row.
const std::array<BSTR, 6> kEdgeRuleColumns = {GDB_EdgeConnRules::RuleID,    GDB_EdgeConnRules::FromClassID,
                                              GDB_EdgeConnRules::FromSubtype, GDB_EdgeConnRules::ToClassID,
                                              GDB_EdgeConnRules::ToSubtype,   GDB_EdgeConnRules::Junctions};
const std::array<BSTR, 2> kValidRuleColumns = {GDB_ValidRules::HelpString, GDB_ValidRules::RuleCategory};

// The columns of a written junction-rule row, IsDefault last.
const std::array<BSTR, 10> kJunctionRowColumns = {
    GDB_JnConnRules::RuleID,          GDB_JnConnRules::EdgeClassID,     GDB_JnConnRules::EdgeSubtype,
    GDB_JnConnRules::JunctionClassID, GDB_JnConnRules::JunctionSubtype, GDB_JnConnRules::EdgeMinCard,
    GDB_JnConnRules::EdgeMaxCard,     GDB_JnConnRules::JunctionMinCard, GDB_JnConnRules::JunctionMaxCard,
    GDB_JnConnRules::IsDefault};

// The query's sub-fields for the edge rules, and the qualified names of its columns into `columns`.
String EdgeRuleSubFields(const QualifiedStatementNames& edge, const QualifiedStatementNames& valid,
                         String (&columns)[kEdgeColumnCount]) {
  String list;
  for (size_t i = 0; i < kEdgeColumnCount; ++i) {
    columns[i] = i < kEdgeRuleColumns.size() ? edge.Column(kEdgeRuleColumns[i])
                                             : valid.Column(kValidRuleColumns[i - kEdgeRuleColumns.size()]);
    if (i) list += u", ";
    list += columns[i];
  }
  return list;
}

}  // namespace rule_rows

HRESULT ReadEdgeConnectivityRules(IWorkspace* workspace, LONG networkId, EdgeRuleList* rules) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    constexpr size_t kColumns = rule_rows::kEdgeColumnCount;
    String columns[kColumns];
    auto subFields = [&](const QualifiedStatementNames& edge, const QualifiedStatementNames& valid) {
      return rule_rows::EdgeRuleSubFields(edge, valid, columns);
    };
    InterfacePtr<IRowCursor> rows;
    HRESULT hr = rule_rows::EvaluateRuleJoin(workspace, GDB_EdgeConnRules::kTable, networkId, subFields, rows.Reset());
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    LONG positions[kColumns];
    if (FAILED(hr = FindColumns(rows.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      Variant values[kColumns];
      InterfacePtr<IEdgeConnectionRule> rule;
      if (FAILED(hr = ReadColumnValues(row.Get(), positions, kColumns, values)) ||
          FAILED(hr = rule_rows::EdgeRuleFromValues(values, rule.Reset())))
        return hr;
      rules->push_back(std::move(rule));
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT ReadJunctionConnectivityRules(IWorkspace* workspace, LONG networkId, JunctionRuleList* rules) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto everyColumn = [](const QualifiedStatementNames&, const QualifiedStatementNames&) { return String(u"*"); };
    InterfacePtr<IRowCursor> rows;
    HRESULT hr = rule_rows::EvaluateRuleJoin(workspace, GDB_JnConnRules::kTable, networkId, everyColumn, rows.Reset());
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    std::array<LONG, rule_rows::kJunctionColumns.size()> positions{};
    if (FAILED(hr = rule_rows::FindJunctionColumns(workspace, rows.Get(), positions))) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      InterfacePtr<IJunctionConnectRuleDefault> rule;
      if (FAILED(hr = rule_rows::JunctionRuleFromRow(row.Get(), positions, rule.Reset()))) return hr;
      rules->push_back(std::move(rule));
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT EncodeJunctionsBlob(IEdgeConnectionRule* rule, std::vector<uint8_t>* bytes) noexcept {
  using rule_rows::AppendLittleEndian;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG count = 0, defaultClassId = -1, defaultSubtype = -1;
    HRESULT hr = rule->JunctionCount(&count);
    if (FAILED(hr) || FAILED(hr = rule->DefaultJunctionClassID(&defaultClassId)) ||
        FAILED(hr = rule->DefaultJunctionSubtype(&defaultSubtype)))
      return hr;
    if (count < 0 || count > rule_rows::kMostJunctions) return E_FAIL;
    std::vector<LONG> classIds(static_cast<size_t>(count)), subtypes(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i)
      if (FAILED(hr = rule->Junction(i, &classIds[size_t(i)], &subtypes[size_t(i)]))) return hr;
    bytes->clear();
    bytes->reserve(rule_rows::kBlobHeaderBytes + 8 * size_t(count));
    AppendLittleEndian(*bytes, count);
    AppendLittleEndian(*bytes, defaultClassId);
    AppendLittleEndian(*bytes, defaultSubtype);
    for (LONG id : classIds) AppendLittleEndian(*bytes, id);
    for (LONG subtype : subtypes) AppendLittleEndian(*bytes, subtype);
    return S_OK;
  });
}

HRESULT DecodeJunctionsBlob(const VARIANT& value, IEdgeConnectionRule* rule) noexcept {
  using rule_rows::ReadLittleEndian;
  constexpr uint32_t kHeader = rule_rows::kBlobHeaderBytes;
  auto blob = value.vt == VT_UNKNOWN ? InterfacePtr<IMemoryBlobStream>::ConstructQuery(value.punkVal)
                                     : InterfacePtr<IMemoryBlobStream>();
  void* block = nullptr;
  uint32_t size = 0;
  if (!blob || FAILED(blob->GetBuffer(&block, &size)) || size < kHeader) return E_FAIL;
  // The count is checked against the rule's room and the blob's length before anything is added.
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t count = int32_t(ReadLittleEndian(bytes));
  if (count < 0 || count > rule_rows::kMostJunctions || size != kHeader + 8 * uint32_t(count)) return E_FAIL;
  const uint8_t* classIds = bytes + kHeader;
  const uint8_t* subtypes = classIds + 4 * size_t(count);
  for (int32_t i = 0; i < count; ++i) {
    const LONG classId = LONG(ReadLittleEndian(classIds + 4 * i));
    const HRESULT hr = rule->AddJunction(classId, LONG(ReadLittleEndian(subtypes + 4 * i)));
    if (FAILED(hr)) return hr;
  }
  rule->SetDefaultJunctionClassID(LONG(ReadLittleEndian(bytes + 4)));
  rule->SetDefaultJunctionSubtype(LONG(ReadLittleEndian(bytes + 8)));
  return S_OK;
}

HRESULT InsertEdgeRuleRow(IRowTable* table, IEdgeConnectionRule* rule, LONG ruleId) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::array<LONG, rule_rows::kEdgeRuleColumns.size()> positions{};
    RulePair from, to;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    std::vector<uint8_t> bytes;
    Variant junctions;
    HRESULT hr = rule_rows::OpenRuleInsert(table, rule_rows::kEdgeRuleColumns, false, cursor.Reset(), buffer.Reset(),
                                           positions);
    if (FAILED(hr) || FAILED(hr = EdgeRulePairs(rule, &from, &to)) || FAILED(hr = EncodeJunctionsBlob(rule, &bytes)) ||
        FAILED(hr = rule_rows::NewBlobValue(bytes, &junctions)))
      return hr;
    const Variant row[] = {int32_t(ruleId), int32_t(from.classId), int32_t(from.subtype),
                           int32_t(to.classId), int32_t(to.subtype), junctions};
    if (FAILED(hr = rule_rows::PutRuleValues(buffer.Get(), positions, row))) return hr;
    return cursor->InsertRow(buffer.Get(), nullptr);
  });
}

HRESULT InsertJunctionRuleRow(IRowTable* table, IJunctionConnectRuleDefault* rule, LONG ruleId) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    std::array<LONG, rule_rows::kJunctionRowColumns.size()> positions{};
    RulePair edge, junction;
    LONG cards[4] = {};
    VARIANT_BOOL isDefault = VARIANT_FALSE;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    HRESULT hr = rule_rows::OpenRuleInsert(table, rule_rows::kJunctionRowColumns, true, cursor.Reset(), buffer.Reset(),
                                           positions);
    if (FAILED(hr) || FAILED(hr = JunctionRulePairs(rule, &edge, &junction)) ||
        FAILED(hr = rule->EdgeMinCard(&cards[0])) || FAILED(hr = rule->EdgeMaxCard(&cards[1])) ||
        FAILED(hr = rule->JunctionMinCard(&cards[2])) || FAILED(hr = rule->JunctionMaxCard(&cards[3])) ||
        FAILED(hr = rule->IsDefault(&isDefault)))
      return hr;
    const Variant row[] = {int32_t(ruleId),    int32_t(edge.classId), int32_t(edge.subtype), int32_t(junction.classId),
                           int32_t(junction.subtype), int32_t(cards[0]), int32_t(cards[1]), int32_t(cards[2]),
                           int32_t(cards[3]), int32_t(isDefault != VARIANT_FALSE ? 1 : 0)};
    if (FAILED(hr = rule_rows::PutRuleValues(buffer.Get(), positions, row))) return hr;
    return cursor->InsertRow(buffer.Get(), nullptr);
  });
}
