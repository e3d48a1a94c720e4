#include "dictionary/network_records.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/relationship_rules.h"
#include "interfaces/rules.h"
#include "ole/error_info.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using Edge = GDB_EdgeConnRules;
using Junction = GDB_JnConnRules;

const std::array<BSTR, 4> kWeightColumns = {GDB_NetWeights::Name, GDB_NetWeights::WeightID,
                                            GDB_NetWeights::WeightType, GDB_NetWeights::BitGateSize};
const std::array<BSTR, 3> kWeightAssociationColumns = {GDB_NetWeightAsocs::WeightID, GDB_NetWeightAsocs::TableName,
                                                       GDB_NetWeightAsocs::FieldName};
// ClassID first: the one mapped.
const std::array<BSTR, 4> kNetClassColumns = {GDB_NetClasses::ClassID, GDB_NetClasses::EnabledField,
                                              GDB_NetClasses::AncillaryRole, GDB_NetClasses::AncillaryField};

// The rule columns of each kind in the order they are read; IsDefault, which older files lack, last.
const std::array<BSTR, 5> kEdgeRuleColumns = {Edge::FromClassID, Edge::FromSubtype, Edge::ToClassID, Edge::ToSubtype,
                                              Edge::Junctions};
const std::array<BSTR, 9> kJunctionRuleColumns = {
    Junction::EdgeClassID,     Junction::EdgeSubtype,     Junction::EdgeMinCard,
    Junction::EdgeMaxCard,     Junction::JunctionClassID, Junction::JunctionSubtype,
    Junction::JunctionMinCard, Junction::JunctionMaxCard, Junction::IsDefault};

// What a connectivity-rule copy needs to know of one kind of rule.
struct RuleKind {
  BSTR table;
  LONG ruleType;
  std::span<const BSTR> columns;
  std::array<size_t, 2> classIdColumns;  // indexes into `columns` of the class IDs mapped
  std::optional<size_t> junctionsColumn;  // the Junctions blob, whose class IDs are mapped
  bool lastColumnOptional;               // IsDefault: read and written only where the table has it
};

const RuleKind kEdgeRules{Edge::kTable, kRuleTypeEdgeConnectivity, kEdgeRuleColumns, {0, 2}, 4, false};
const RuleKind kJunctionRules{Junction::kTable, kRuleTypeJunctionConnectivity, kJunctionRuleColumns, {0, 4}, std::nullopt, true};

// The fields of a Junctions blob: count, default class ID, default subtype, then the class IDs.
constexpr size_t kJunctionsHeaderBytes = 12;
constexpr size_t kDefaultJunctionClassOffset = 4;

uint32_t ReadLittleEndian(const uint8_t* bytes) noexcept {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLittleEndian(uint8_t* bytes, uint32_t value) noexcept {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// The class ID at `offset` of `bytes` replaced by its copy's: S_OK; S_FALSE when unmapped; a failure.
HRESULT MapClassIDAt(ITransferContext* mapping, std::vector<uint8_t>& bytes, size_t offset) noexcept {
  Variant id(int32_t(ReadLittleEndian(&bytes[offset])));
  LONG mapped = -1;
  const HRESULT hr = MapDatasetID(mapping, id, kDatasetTypeFeatureClass, &mapped);
  if (hr == S_OK) WriteLittleEndian(&bytes[offset], uint32_t(mapped));
  return hr;
}

// A new blob value holding `bytes`: S_OK or E_OUTOFMEMORY (the failure of attaching).
HRESULT NewBlobValue(const std::vector<uint8_t>& bytes, Variant* value) noexcept {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(stream.Get());
  if (!blob) return E_OUTOFMEMORY;
  void* block = bytes.empty() ? nullptr : std::malloc(bytes.size());
  if (!bytes.empty() && !block) return E_OUTOFMEMORY;
  if (block) std::memcpy(block, bytes.data(), bytes.size());
  const HRESULT hr = blob->AttachBuffer(block, uint32_t(bytes.size()), -1);
  if (FAILED(hr)) {
    std::free(block);
    return hr;
  }
  *value = Variant(static_cast<IUnknown*>(stream.Get()));
  return S_OK;
}

// The Junctions value `value` with its n + 1 class IDs mapped, as a new blob into *mapped (the
// source's bytes untouched). S_OK; S_FALSE when a class is unmapped; DISP_E_TYPEMISMATCH for a
// value that is no blob; E_UNEXPECTED for a blob of another size than 12 + 8n bytes; the failure of
// mapping. Throws std::bad_alloc.
HRESULT MapJunctionsBlob(ITransferContext* mapping, const VARIANT& value, Variant* mapped) {
  auto blob = value.vt == VT_UNKNOWN ? InterfacePtr<IMemoryBlobStream>::ConstructQuery(value.punkVal)
                                     : InterfacePtr<IMemoryBlobStream>();
  void* block = nullptr;
  uint32_t size = 0;
  if (!blob || FAILED(blob->GetBuffer(&block, &size))) return DISP_E_TYPEMISMATCH;
  if (size < kJunctionsHeaderBytes) return E_UNEXPECTED;
  const auto* source = static_cast<const uint8_t*>(block);
  const int32_t count = int32_t(ReadLittleEndian(source));
  if (count < 0 || size != kJunctionsHeaderBytes + 8 * uint64_t(count)) return E_UNEXPECTED;
  std::vector<uint8_t> bytes(source, source + size);
  HRESULT hr = MapClassIDAt(mapping, bytes, kDefaultJunctionClassOffset);
  for (size_t i = 0; hr == S_OK && i < size_t(count); ++i)
    hr = MapClassIDAt(mapping, bytes, kJunctionsHeaderBytes + 4 * i);
  return hr == S_OK ? NewBlobValue(bytes, mapped) : hr;
}

// The class IDs of one rule in `values` (the kind's columns as read) replaced by their copies':
// S_OK; S_FALSE when one is unmapped (values partly replaced); a failure. Throws std::bad_alloc.
HRESULT MapRuleClassIDs(ITransferContext* mapping, const RuleKind& kind, Variant* values) {
  for (size_t column : kind.classIdColumns) {
    LONG mapped = -1;
    const HRESULT hr = MapDatasetID(mapping, values[column], kDatasetTypeFeatureClass, &mapped);
    if (hr != S_OK) return hr;
    values[column] = Variant(int32_t(mapped));
  }
  if (!kind.junctionsColumn) return S_OK;
  Variant junctions;
  const HRESULT hr = MapJunctionsBlob(mapping, values[*kind.junctionsColumn], &junctions);
  if (hr == S_OK) values[*kind.junctionsColumn] = std::move(junctions);
  return hr;
}

// The destination side of a rule copy opened into *inserts with the first `ruleColumns` of the
// kind's columns; with the optional last column among them, opened again without it when the
// destination's rule table lacks a column. *written: the rule columns it writes. S_OK or
// RuleCopyInserts::Open's failure.
HRESULT OpenRuleInserts(IWorkspace* destination, LONG destinationClassId, const RuleKind& kind, size_t ruleColumns,
                        std::optional<RuleCopyInserts>* inserts, size_t* written) {
  *written = ruleColumns;
  HRESULT hr = inserts->emplace().Open(destination, destinationClassId, kind.table, kind.columns.first(ruleColumns));
  if (hr != kFieldNotFound || !kind.lastColumnOptional || ruleColumns != kind.columns.size()) return hr;
  *written = ruleColumns - 1;
  return inserts->emplace().Open(destination, destinationClassId, kind.table, kind.columns.first(*written));
}

// The copy of the rules of one kind (see CopyEdgeConnectivityRuleRecords).
HRESULT CopyConnectivityRules(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                              LONG sourceClassId, LONG destinationClassId, const RuleKind& kind) {
  if (!mapping) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // SearchRulesToCopy's positions: the rule columns, then RuleType, RuleCategory and HelpString.
    constexpr size_t kCommonColumns = 3;
    size_t ruleColumns = kind.columns.size();
    std::vector<LONG> found(ruleColumns + kCommonColumns, -1);
    InterfacePtr<IRowCursor> rows;
    HRESULT hr = SearchRulesToCopy(source, kind.table, kind.ruleType, sourceClassId, kind.columns, rows.Reset(),
                                   found.data());
    if (FAILED(hr) && kind.lastColumnOptional) {
      SetErrorInfo(0, nullptr);  // handled: a file without the optional column
      --ruleColumns;
      hr = SearchRulesToCopy(source, kind.table, kind.ruleType, sourceClassId, kind.columns.first(ruleColumns),
                             rows.Reset(), found.data());
    }
    if (FAILED(hr)) return hr;
    std::optional<RuleCopyInserts> inserts;
    size_t written = 0;
    std::vector<LONG> read;  // the positions of the values written, in RuleCopyInserts::Insert's order
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      if (!inserts) {
        if (FAILED(hr = OpenRuleInserts(destination, destinationClassId, kind, ruleColumns, &inserts, &written)))
          return hr;
        read.assign(found.begin(), found.begin() + written);
        read.insert(read.end(), found.begin() + ruleColumns, found.begin() + ruleColumns + kCommonColumns);
      }
      std::vector<Variant> values(read.size());
      if (FAILED(hr = ReadColumnValues(row.Get(), read.data(), read.size(), values.data()))) return hr;
      if ((hr = MapRuleClassIDs(mapping, kind, values.data())) == S_FALSE) continue;
      if (FAILED(hr) || FAILED(hr = inserts->Insert(values.data()))) return hr;
    }
    if (FAILED(hr)) return hr;
    if (inserts && FAILED(hr = inserts->Flush())) return hr;
    return S_FALSE;
  });
}

}  // namespace

HRESULT CopyNetworkWeightRecords(IWorkspace* source, IWorkspace* destination, LONG sourceNetworkId,
                                 LONG destinationNetworkId) {
  return CopyClassRows(source, destination, GDB_NetWeights::kTable, GDB_NetWeights::NetworkID, kWeightColumns,
                       sourceNetworkId, destinationNetworkId);
}

HRESULT CopyNetworkWeightAssociationRecords(IWorkspace* source, IWorkspace* destination, LONG sourceNetworkId,
                                            LONG destinationNetworkId) {
  return CopyClassRows(source, destination, GDB_NetWeightAsocs::kTable, GDB_NetWeightAsocs::NetworkID,
                       kWeightAssociationColumns, sourceNetworkId, destinationNetworkId);
}

HRESULT CopyNetworkClassRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                LONG sourceNetworkId, LONG destinationNetworkId) {
  if (!mapping) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    using NC = GDB_NetClasses;
    constexpr size_t kCount = std::tuple_size_v<decltype(kNetClassColumns)>;
    LONG from[kCount], to[kCount];
    InterfacePtr<IRowCursor> rows, insert;
    InterfacePtr<IRowValues> buffer;
    HRESULT hr = SearchClassRows(source, NC::kTable, NC::NetworkID, kNetClassColumns, sourceNetworkId, rows.Reset(),
                                 from);
    if (FAILED(hr) || FAILED(hr = OpenClassRowsInsert(destination, NC::kTable, NC::NetworkID, kNetClassColumns,
                                                      destinationNetworkId, insert.Reset(), buffer.Reset(), to)))
      return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      Variant values[kCount];
      LONG classId = -1;
      if (FAILED(hr = ReadColumnValues(row.Get(), from, kCount, values))) return hr;
      if ((hr = MapDatasetID(mapping, values[0], kDatasetTypeFeatureClass, &classId)) == S_FALSE) continue;
      if (FAILED(hr)) return hr;
      values[0] = Variant(int32_t(classId));
      for (size_t i = 0; i < kCount; ++i)
        if (FAILED(hr = buffer->PutValue(to[i], values[i]))) return hr;
      if (FAILED(hr = insert->InsertRow(buffer.Get(), nullptr))) return hr;
    }
    return FAILED(hr) ? hr : insert->Flush();
  });
}

HRESULT CopyEdgeConnectivityRuleRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                        LONG sourceClassId, LONG destinationClassId) {
  return CopyConnectivityRules(mapping, source, destination, sourceClassId, destinationClassId, kEdgeRules);
}

HRESULT CopyJunctionConnectivityRuleRecords(ITransferContext* mapping, IWorkspace* source, IWorkspace* destination,
                                            LONG sourceClassId, LONG destinationClassId) {
  return CopyConnectivityRules(mapping, source, destination, sourceClassId, destinationClassId, kJunctionRules);
}

HRESULT ListNetworkWeightIDs(IWorkspace* workspace, LONG networkId, BaseArray<LONG>* weightIds) {
  if (!weightIds) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    const BSTR columns[] = {GDB_NetWeights::WeightID};
    LONG position = -1;
    InterfacePtr<IRowCursor> rows;
    HRESULT hr = SearchClassRows(workspace, GDB_NetWeights::kTable, GDB_NetWeights::NetworkID, columns, networkId,
                                 rows.Reset(), &position);
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while (rows->NextRow(row.Reset()) == S_OK) {
      Variant id;
      if (FAILED(hr = row->GetValue(position, &id))) return hr;
      if (id.vt != VT_I4 && FAILED(hr = VariantChangeType(&id, &id, 0, VT_I4))) return hr;
      weightIds->Add(id.lVal);
    }
    return S_OK;
  });
}
