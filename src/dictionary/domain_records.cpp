/*
 * Writes a domain as two records: a GDB_Domains row, then a row in the table of its kind that
 * carries the same domain ID. The Insert functions for whole domains create the first row and pass
 * its new ID on to the kind's row; the Replace functions update the first row, then delete and
 * rewrite the second. Every insert ends in InsertRowOfColumns, while updates and deletes run as
 * SQL text. The steps are not undone here on failure, so a caller that needs both rows or neither
 * must bracket the call in a transaction.
 */
#include "dictionary/domain_records.h"

#include <cstdlib>
#include <initializer_list>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/coded_values_blob.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/rows.h"
#include "ole/object_creation.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// Holds a reference, not a copy: the VARIANT must outlive the insert. The callers therefore keep
// their values in named locals until InsertRowOfColumns returns.
struct ColumnValue {
  BSTR column;
  const VARIANT& value;
};

// One row of `columns` inserted into `table` through an insert cursor without buffering, each
// column found and put in turn; *id the new row's object ID when given. kFieldNotFound for a
// missing column; a refused value answers `refused`, or the buffer's own code when that is S_OK.
HRESULT InsertRowOfColumns(IRowTable* table, std::initializer_list<ColumnValue> columns, HRESULT refused, LONG* id) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = OpenBufferedInsert(table, buffer.Reset(), cursor.Reset());
  if (FAILED(hr)) return hr;
  for (const ColumnValue& column : columns) {
    // Starting at -1 makes a lookup that succeeds without setting a position count as a missing
    // column too.
    LONG position = -1;
    if (FAILED(table->FindField(column.column, &position)) || position < 0) return kFieldNotFound;
    // InsertDomainRow passes E_FAIL as `refused`, so whatever code the buffer gives becomes
    // E_FAIL; the kind rows pass S_OK and get the buffer's code unchanged. Either way the return
    // comes before InsertRow, so no partial row is written.
    if (FAILED(hr = buffer->PutValue(position, column.value))) return refused == S_OK ? hr : refused;
  }
  Variant newId;
  if (FAILED(hr = cursor->InsertRow(buffer.Get(), &newId))) return hr;
  // Reached only after a successful insert, so a failure leaves the caller's *id as it was.
  if (id) *id = StoredInteger(newId);
  return S_OK;
}

// The stored value of a domain's description: NULL when it has none (a null or empty text).
Variant DescriptionValue(BSTR description) {
  // SysStringLen answers 0 for a null BSTR as well as for an empty one, so one test covers both.
  if (SysStringLen(description) != 0) return Variant::FromBSTR(description);
  Variant null;
  null.vt = VT_NULL;
  return null;
}

// InsertDomainRecord, then `writeKindRow(id)` for the new ID (handed out first).
template <class WriteKindRow>
HRESULT InsertDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id, WriteKindRow writeKindRow) {
  if (!id) return E_POINTER;
  // A local takes the ID first, so *id does not change unless the GDB_Domains row was written.
  LONG newId = -1;
  const HRESULT hr = InsertDomainRecord(workspace, domain, &newId);
  if (FAILED(hr)) return hr;
  *id = newId;
  // A failure from here on leaves the GDB_Domains row in place, with its ID already in *id.
  return writeKindRow(newId);
}

// UpdateDomainRecord, then the rows of `domainId` in `kindTable` deleted and `writeKindRow()` run.
template <class WriteKindRow>
HRESULT ReplaceDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId, BSTR kindTable,
                             BSTR domainIdColumn, WriteKindRow writeKindRow) {
  // The update goes first: if it fails, the kind's row has not been touched.
  HRESULT hr = UpdateDomainRecord(workspace, domain, domainId);
  if (FAILED(hr)) return hr;
  // The old row must go before the new one is written, since writing only inserts and would
  // otherwise leave two rows for the domain. For domainId 7 the condition ends in "= 7". If the
  // later write fails, the old row is already deleted, and only the caller's transaction can bring
  // it back.
  hr = ExecuteOnSystemTable(workspace, kindTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(domainIdColumn), domainId);
    return statement;
  });
  return FAILED(hr) ? hr : writeKindRow();
}

}  // namespace

HRESULT InsertRangeDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id) {
  // Asked before any write, so a domain of another kind is refused without leaving a GDB_Domains
  // row behind. The smart pointer also keeps the interface alive while the lambda uses it.
  auto range = InterfacePtr<IRangeDomain>::ConstructQuery(domain);
  if (!range) return E_FAIL;
  return InsertDomainRecords(workspace, domain, id,
                             [&](LONG newId) { return WriteRangeDomainRow(workspace, range.Get(), newId); });
}

HRESULT InsertCodedValueDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id) {
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  if (!codes) return E_FAIL;
  return InsertDomainRecords(workspace, domain, id,
                             [&](LONG newId) { return WriteCodedDomainRow(workspace, codes.Get(), newId); });
}

HRESULT InsertStringDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG* id) {
  auto format = InterfacePtr<IStringDomain>::ConstructQuery(domain);
  if (!format) return E_FAIL;
  // The lambda runs after the GDB_Domains row exists. Failing to open the string table or to read
  // the format therefore still leaves that first row written.
  return InsertDomainRecords(workspace, domain, id, [&](LONG newId) {
    return AnswerOutOfMemory([&]() -> HRESULT {
      InterfacePtr<IRowTable> table;
      HRESULT hr = OpenSystemTable(workspace, GDB_StringDomains::kTable, table.Reset());
      if (FAILED(hr)) return hr;
      BString text;
      if (FAILED(hr = format->Format(&text))) return hr;
      return InsertStringDomainRow(table.Get(), newId, text);
    });
  });
}

HRESULT InsertDomainRecord(IWorkspace* workspace, IAttributeDomain* domain, LONG* id) {
  if (!domain || !id) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr = OpenSystemTable(workspace, GDB_Domains::kTable, table.Reset());
    if (FAILED(hr)) return hr;
    BString name, owner, description;
    LONG domainType = 0, fieldType = 0, mergePolicy = 0, splitPolicy = 0;
    // The chain stops at the first failed read with its code in hr. All reads come before the
    // insert, so a domain that cannot be read in full writes nothing.
    if (FAILED(hr = domain->Name(&name)) || FAILED(hr = domain->Owner(&owner)) ||
        FAILED(hr = domain->Description(&description)) || FAILED(hr = domain->DomainType(&domainType)) ||
        FAILED(hr = domain->FieldType(&fieldType)) || FAILED(hr = domain->MergePolicy(&mergePolicy)) ||
        FAILED(hr = domain->SplitPolicy(&splitPolicy)))
      return hr;
    return InsertDomainRow(table.Get(), name, owner, description, domainType, fieldType, mergePolicy, splitPolicy,
                           id);
  });
}

HRESULT InsertDomainRow(IRowTable* table, BSTR name, BSTR owner, BSTR description, LONG domainType, LONG fieldType,
                        LONG mergePolicy, LONG splitPolicy, LONG* id) {
  if (!table || !id) return E_POINTER;
  return AnswerOutOfMemory([&] {
    // An absent description becomes VT_NULL through DescriptionValue, whereas name and owner are
    // passed on without that step.
    const Variant nameValue = Variant::FromBSTR(name), ownerValue = Variant::FromBSTR(owner),
                  descriptionValue = DescriptionValue(description);
    const Variant domainTypeValue(int32_t{domainType}), fieldTypeValue(int32_t{fieldType}),
        mergeValue(int32_t{mergePolicy}), splitValue(int32_t{splitPolicy});
    return InsertRowOfColumns(table,
                              {{GDB_Domains::DomainName, nameValue},
                               {GDB_Domains::Owner, ownerValue},
                               {GDB_Domains::Description, descriptionValue},
                               {GDB_Domains::DomainType, domainTypeValue},
                               {GDB_Domains::FieldType, fieldTypeValue},
                               {GDB_Domains::MergePolicy, mergeValue},
                               {GDB_Domains::SplitPolicy, splitValue}},
                              E_FAIL, id);
  });
}

HRESULT UpdateDomainRecord(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId) {
  if (!domain) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, GDB_Domains::kTable);
    if (FAILED(hr)) return hr;
    BString description;
    LONG mergePolicy = 0, splitPolicy = 0;
    if (FAILED(hr = domain->Description(&description)) || FAILED(hr = domain->MergePolicy(&mergePolicy)) ||
        FAILED(hr = domain->SplitPolicy(&splitPolicy)))
      return hr;
    // Without a description the statement gets the bare word NULL, which sets the column to SQL
    // null; a quoted literal would store text instead.
    const String descriptionText =
        SysStringLen(description) == 0 ? String(u"NULL") : SqlTextLiteral(TextOf(description).View());
    String statement;
    // With no description, policies 1 and 2 and domainId 7, the assignments read "= NULL , ... =
    // 1, ... = 2" and the condition "= 7". Name, owner and types are left out, so changes to them
    // in the domain object are not stored.
    statement.Format(u"UPDATE %s SET %s = %s , %s = %d, %s = %d WHERE %s = %d", names.Table(),
                     names.Column(GDB_Domains::Description), descriptionText,
                     names.Column(GDB_Domains::MergePolicy), mergePolicy, names.Column(GDB_Domains::SplitPolicy),
                     splitPolicy, names.Column(GDB_Domains::ID), domainId);
    return workspace->ExecuteSQL(BString(statement));
  });
}

HRESULT ReplaceRangeDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId) {
  auto range = InterfacePtr<IRangeDomain>::ConstructQuery(domain);
  if (!range) return E_FAIL;
  // The same domainId serves the DELETE and the new row, so the link to the GDB_Domains row
  // survives the rewrite.
  return ReplaceDomainRecords(workspace, domain, domainId, GDB_RangeDomains::kTable, GDB_RangeDomains::DomainID,
                              [&] { return WriteRangeDomainRow(workspace, range.Get(), domainId); });
}

HRESULT ReplaceCodedDomainRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainId) {
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  if (!codes) return E_FAIL;
  return ReplaceDomainRecords(workspace, domain, domainId, GDB_CodedDomains::kTable, GDB_CodedDomains::DomainID,
                              [&] { return WriteCodedDomainRow(workspace, codes.Get(), domainId); });
}

HRESULT ReplaceStringDomainRecords() { return E_NOTIMPL; }

HRESULT WriteRangeDomainRow(IWorkspace* workspace, IRangeDomain* domain, LONG domainId) {
  if (!domain) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr = OpenSystemTable(workspace, GDB_RangeDomains::kTable, table.Reset());
    if (FAILED(hr)) return hr;
    Variant minValue, maxValue;
    // Both limits are read before the insert and handed on as the domain gave them, without
    // conversion here.
    if (FAILED(hr = domain->MinValue(&minValue)) || FAILED(hr = domain->MaxValue(&maxValue))) return hr;
    return InsertRangeDomainRow(table.Get(), domainId, minValue, maxValue);
  });
}

HRESULT WriteCodedDomainRow(IWorkspace* workspace, IUnknown* domain, LONG domainId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr = OpenSystemTable(workspace, GDB_CodedDomains::kTable, table.Reset());
    if (FAILED(hr)) return hr;
    // The parameter is a plain IUnknown, so the interface is asked for again even though the
    // callers in this file already pass an ICodedValueSet.
    auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
    if (!codes) return E_FAIL;
    uint32_t size = 0;
    void* block = nullptr;
    hr = EncodeCodedValues(codes.Get(), &size, &block);
    if (FAILED(hr)) return hr;
    // A value that does not convert to the blob's type: a blob with zeros in its place would not
    // be the domain, so no row is written.
    if (hr != S_OK) return E_FAIL;
    InterfacePtr<IMemoryBlobStream> stream;
    // Until AttachBuffer succeeds the block belongs to this function, so a failure to create the
    // stream or to attach must free it. After success the stream owns the block, and freeing it
    // here as well would release it twice.
    if (FAILED(stream.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(stream->AttachBuffer(block, size, -1))) {
      std::free(block);
      return E_FAIL;
    }
    // The blob travels to the row buffer as an object: the variant holds the stream's IUnknown,
    // not the bytes.
    return InsertCodedDomainRow(table.Get(), domainId, Variant(static_cast<IUnknown*>(stream.Get())));
  });
}

HRESULT InsertRangeDomainRow(IRowTable* table, LONG domainId, const VARIANT& minValue, const VARIANT& maxValue) {
  if (!table) return E_POINTER;
  return AnswerOutOfMemory([&] {
    const Variant id(int32_t{domainId});
    // S_OK as `refused` lets the buffer's own code through, for instance when a limit does not
    // suit its column. The null id drops the new row's object ID, since kind rows are found by
    // DomainID.
    return InsertRowOfColumns(table,
                              {{GDB_RangeDomains::DomainID, id},
                               {GDB_RangeDomains::MinValue, minValue},
                               {GDB_RangeDomains::MaxValue, maxValue}},
                              S_OK, nullptr);
  });
}

HRESULT InsertCodedDomainRow(IRowTable* table, LONG domainId, const VARIANT& codedValues) {
  if (!table) return E_POINTER;
  return AnswerOutOfMemory([&] {
    const Variant id(int32_t{domainId});
    return InsertRowOfColumns(
        table, {{GDB_CodedDomains::DomainID, id}, {GDB_CodedDomains::CodedValues, codedValues}}, S_OK, nullptr);
  });
}

HRESULT InsertStringDomainRow(IRowTable* table, LONG domainId, BSTR format) {
  if (!table) return E_POINTER;
  return AnswerOutOfMemory([&] {
    // The format goes in as it is: unlike a domain's description, an empty one is not turned into
    // NULL here.
    const Variant id(int32_t{domainId}), formatValue = Variant::FromBSTR(format);
    return InsertRowOfColumns(
        table, {{GDB_StringDomains::DomainID, id}, {GDB_StringDomains::Format, formatValue}}, S_OK, nullptr);
  });
}
