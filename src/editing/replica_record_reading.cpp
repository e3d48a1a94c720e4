// Reading GDB_Replicas rows back by name and by ID (replica_records.h).
#include <array>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/dictionary_frame.h"
#include "editing/connection_info.h"
#include "editing/replica_records.h"
#include "ole/bstr.h"
#include "schema/sql_text.h"
#include "wendle/persistence.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace replica_record_reading {

using Replicas = GDB_Replicas;

// The columns read, in the order of the out values: ID, Name, Owner, Version, ParentID, RepDate,
// DefQuery, RepGuid, RepCInfo, Role.
constexpr std::array<BSTR, 10> kColumns = {Replicas::ID,       Replicas::Name,    Replicas::Owner,    Replicas::Version,
                                           Replicas::ParentID, Replicas::RepDate, Replicas::DefQuery, Replicas::RepGuid,
                                           Replicas::RepCInfo, Replicas::Role};
enum Column { kId, kName, kOwner, kVersion, kParentId, kDate, kDefinition, kGuid, kConnection, kRole };

// The only class a stored description may restore as.
constexpr CLSID kDescriptionClasses[] = {CLSID_ReplicaDescription};

bool IsNothing(const VARIANT& value) { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

// *out = a copy of a stored text (null for NULL or a value that is no text); nothing for a null out.
HRESULT HandOutStoredText(const VARIANT& value, BSTR* out) {
  if (!out) return S_OK;
  *out = nullptr;
  if (value.vt != VT_BSTR || !value.bstrVal) return S_OK;
  *out = SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal));
  return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T>
void HandOutStored(T value, T* out) {
  if (out) *out = value;
}

DATE StoredDate(const VARIANT& value) { return value.vt == VT_DATE ? value.date : StoredDouble(value); }

// The low 16 bits of a stored type, sign-extended.
LONG StoredType(const VARIANT& value) { return LONG(int16_t(StoredInteger(value) & 0xFFFF)); }

// The stream a stored DefQuery holds: S_OK (null for NULL); E_FAIL when the value holds no stream.
HRESULT StoredStream(const VARIANT& value, InterfacePtr<IStream>* stream) {
  *stream = nullptr;
  if (IsNothing(value)) return S_OK;
  if (value.vt != VT_UNKNOWN || FAILED(stream->QueryFrom(value.punkVal))) return E_FAIL;
  return S_OK;
}

// The workspace name a stored connection text names, as IUnknown (null for NULL or an empty text):
// S_OK or the failure of GetWorkspaceFromConnectionString; nothing for a null out.
HRESULT ConnectionOf(const VARIANT& value, IUnknown** connection) {
  if (!connection) return S_OK;
  *connection = nullptr;
  if (value.vt != VT_BSTR || !value.bstrVal || !*value.bstrVal) return S_OK;
  InterfacePtr<IWorkspaceName> name;
  const HRESULT hr = GDBReplicationUtil::GetWorkspaceFromConnectionString(value.bstrVal, name.Reset());
  if (FAILED(hr)) return hr;
  return name->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(connection));
}

// The first row of `query`'s cursor and its values at the positions of `columns`: S_OK; E_FAIL
// without a row (or, with `evaluationFails`, when the query cannot be evaluated); kFieldNotFound.
template <class Columns>
HRESULT FirstRowValues(IQueryDefinition* query, const Columns& columns, bool evaluationFails, Variant* values) {
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = query->Evaluate(cursor.Reset());
  if (FAILED(hr)) return evaluationFails ? E_FAIL : hr;
  LONG positions[kColumns.size()];
  InterfacePtr<IStoredRow> row;
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions)) || FAILED(hr = cursor->NextRow(row.Reset())))
    return hr;
  if (hr != S_OK || !row) return E_FAIL;
  return ReadColumnValues(row.Get(), positions, kColumns.size(), values);
}

// The out values common to both readers.
HRESULT HandOutCommon(const Variant* values, OLECHAR** owner, OLECHAR** version, LONG* parentId, DATE* date,
                      OLECHAR** guid, IUnknown** connection, vornReplicaType* type) {
  HRESULT hr;
  if (FAILED(hr = HandOutStoredText(values[kOwner], owner)) ||
      FAILED(hr = HandOutStoredText(values[kVersion], version)))
    return hr;
  HandOutStored(StoredInteger(values[kParentId]), parentId);
  HandOutStored(StoredDate(values[kDate]), date);
  if (FAILED(hr = HandOutStoredText(values[kGuid], guid)) || FAILED(hr = ConnectionOf(values[kConnection], connection)))
    return hr;
  HandOutStored(StoredType(values[kRole]), type);
  return S_OK;
}

}  // namespace replica_record_reading

HRESULT RestoreStoredReplicaDescription(const VARIANT& stored, IUnknown** description) {
  if (!description) return E_POINTER;
  *description = nullptr;
  InterfacePtr<IStream> stream;
  HRESULT hr = replica_record_reading::StoredStream(stored, &stream);
  if (FAILED(hr) || !stream) return hr;
  if (FAILED(hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr))) return hr;
  return LoadObject(reinterpret_cast<void**>(description), IID_IUnknown, stream.Get(), nullptr,
                    replica_record_reading::kDescriptionClasses);
}

namespace GDBReplicationUtil {

LONG ReadReplicaRecord(IWorkspace* workspace, OLECHAR* name, LONG* id, OLECHAR** owner, OLECHAR** version,
                       LONG* parentId, DATE* date, IUnknown** description, OLECHAR** guid, IUnknown** connection,
                       vornReplicaType* type) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, GDB_Replicas::kTable);
    if (FAILED(hr)) return hr;
    std::array<String, replica_record_reading::kColumns.size()> columns;
    String subFields;
    for (size_t i = 0; i < replica_record_reading::kColumns.size(); ++i) {
      columns[i] = query.Column(replica_record_reading::kColumns[i]);
      subFields += (i ? u", " : u"") + columns[i];
    }
    String where;
    where.Format(u"%s = %s", columns[replica_record_reading::kName], SqlTextLiteral(name ? name : u""));
    InterfacePtr<IQueryDefinition> definition;
    Variant values[replica_record_reading::kColumns.size()];
    if (FAILED(hr = query.NewQuery(subFields, where, definition.Reset())) ||
        FAILED(hr = replica_record_reading::FirstRowValues(definition.Get(), columns, true, values)))
      return hr;
    replica_record_reading::HandOutStored(StoredInteger(values[replica_record_reading::kId]), id);
    if (FAILED(
            hr = replica_record_reading::HandOutCommon(values, owner, version, parentId, date, guid, connection, type)))
      return hr;
    if (!description) return S_OK;
    InterfacePtr<IUnknown> restored;
    if (FAILED(hr = RestoreStoredReplicaDescription(values[replica_record_reading::kDefinition], restored.Reset())))
      return hr;
    *description = restored.Detach();
    return S_OK;
  });
}

LONG ReadReplicaRecordByID(IWorkspace* workspace, LONG id, OLECHAR** name, OLECHAR** owner, OLECHAR** version,
                           LONG* parentId, DATE* date, IUnknown** description, OLECHAR** guid, IUnknown** connection,
                           vornReplicaType* type) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, GDB_Replicas::kTable);
    if (FAILED(hr)) return hr;
    String where;
    where.Format(u"%s = %d", GDB_Replicas::ID, id);
    InterfacePtr<IQueryDefinition> definition;
    Variant values[replica_record_reading::kColumns.size()];
    if (FAILED(hr = query.NewQuery(String(u"*"), where, definition.Reset())) ||
        FAILED(hr = replica_record_reading::FirstRowValues(definition.Get(), replica_record_reading::kColumns, false,
                                                           values)) ||
        FAILED(hr = replica_record_reading::HandOutStoredText(values[replica_record_reading::kName], name)) ||
        FAILED(
            hr = replica_record_reading::HandOutCommon(values, owner, version, parentId, date, guid, connection, type)))
      return hr;
    if (!description) return S_OK;
    InterfacePtr<IStream> stream;
    if (FAILED(hr = replica_record_reading::StoredStream(values[replica_record_reading::kDefinition], &stream)))
      return hr;
    *description = InterfacePtr<IUnknown>::ConstructQuery(stream).Detach();
    return S_OK;
  });
}

}  // namespace GDBReplicationUtil
