/*
 * Stores, reads, renames, copies and deletes the metadata documents in GDB_UserMetadata. A row is
 * addressed by its name parts and dataset type, or for type 2 by the type alone; RowClause builds
 * that condition for reading, deleting and copying within a workspace. A row is replaced by
 * deleting it and inserting a new one, which WriteUserMetadata and ReplaceDestinationRow do inside
 * a transaction. The document travels as a stream: the writer saves it to memory, the reader loads
 * a new property set from the stored stream, and the copies pass the Xml value on without opening
 * it.
 */
#include "dictionary/user_metadata_records.h"

#include <iterator>
#include <string_view>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/stream.h"
#include "schema/sql_text.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using UM = GDB_UserMetadata;

// The dataset type whose rows are keyed by the type alone.
constexpr LONG kTypeKeyedByType = 2;

// A name part as a text value (an absent part is the empty text).
Variant TextValue(BSTR part) { return Variant(std::u16string_view(part ? part : u"", SysStringLen(part))); }

// The where clause of the rows of `name` and `datasetType` in `names`' qualified columns: DatasetType
// alone for type 2, else the complete name terms ignoring case followed by the DatasetType term.
// S_OK; E_FAIL when the upper-case function has no name (asked for every type); the split's failure.
HRESULT RowClause(const QualifiedStatementNames& names, BSTR name, LONG datasetType, String* clause) {
  String upper;
  HRESULT hr = names.UpperFunction(&upper);
  if (FAILED(hr)) return hr;
  String typeTerm;
  typeTerm.Format(u"%s = %d", names.Column(UM::DatasetType), datasetType);
  // The name is not split for type 2, so a name that cannot be split causes no failure here.
  if (datasetType == kTypeKeyedByType) {
    *clause = typeTerm;
    return S_OK;
  }
  QualifiedNameParts parts;
  if (FAILED(hr = names.SplitForLookup(name, &parts))) return hr;
  // The columns go in the order database, owner, table, here as in the AppendedNameClause calls
  // below.
  const String database = names.Column(UM::DatabaseName), owner = names.Column(UM::Owner),
               table = names.Column(UM::Name);
  *clause = CompleteNameClause(parts, {database, owner, table}, NameMatch::kIgnoringCase, upper) + u" AND " + typeTerm;
  return S_OK;
}

// The cursor over the ID and Xml (qualified) of the rows `where` selects.
HRESULT EvaluateRows(const SystemTableQuery& query, const String& where, IRowCursor** cursor) {
  String subFields;
  // The columns are selected by their qualified names, so callers must give ReadXml the same
  // qualified spelling to find Xml again.
  subFields.Format(u"%s, %s", query.Column(UM::ID), query.Column(UM::Xml));
  InterfacePtr<IQueryDefinition> definition;
  const HRESULT hr = query.NewQuery(subFields, where, definition.Reset());
  return FAILED(hr) ? hr : definition->Evaluate(cursor);
}

// The Xml value of `row`, a row of `cursor`, into *xml: S_OK; kFieldNotFound when the cursor lacks
// the column; the read's failure.
HRESULT ReadXml(IRowCursor* cursor, IStoredRow* row, const String& xmlColumn, Variant* xml) {
  LONG position = -1;
  const HRESULT hr = FindColumn(cursor, xmlColumn, &position);
  return FAILED(hr) ? hr : row->GetValue(position, xml);
}

// Puts DatabaseName and Owner (each only when that part is present) and Name through `put`
// (BSTR column, const VARIANT& value): S_OK or the first put's failure.
template <class Put>
HRESULT PutNameParts(Put put, const QualifiedNameParts& parts) {
  HRESULT hr = S_OK;
  // An absent part is skipped, not written as empty text, so its column stays unset. A name with
  // an owner but no database puts Owner and then Name; Name is put in every case, as empty text if
  // need be.
  if (QualifiedNameParts::IsPresent(parts.database) && FAILED(hr = put(UM::DatabaseName, TextValue(parts.database))))
    return hr;
  if (QualifiedNameParts::IsPresent(parts.owner) && FAILED(hr = put(UM::Owner, TextValue(parts.owner)))) return hr;
  return put(UM::Name, TextValue(parts.table));
}

// The DatasetType and Xml of the last row of `source` whose name matches every present part of
// `name` (bare columns, ignoring case), whatever its type. S_OK with both; S_FALSE for no row.
HRESULT ReadLastSourceRow(IWorkspace* source, BSTR name, Variant* type, Variant* xml) {
  SystemTableQuery query;
  HRESULT hr = query.Open(source, UM::kTable);
  if (FAILED(hr)) return hr;
  String upper;
  QualifiedNameParts parts;
  if (FAILED(hr = query.UpperFunction(&upper)) || FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
  // Index 0 is the type and 1 the Xml in `columns`, `positions` and `values` alike.
  const String columns[2] = {TextOf(UM::DatasetType), TextOf(UM::Xml)};
  const String database = TextOf(UM::DatabaseName), owner = TextOf(UM::Owner), table = TextOf(UM::Name);
  const String where = AppendedNameClause(parts, {database, owner, table}, NameMatch::kIgnoringCase, upper);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = query.NewQuery(columns[0] + u", " + columns[1], where, definition.Reset())) ||
      FAILED(hr = definition->Evaluate(cursor.Reset())))
    return hr;
  LONG positions[2];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  bool found = false;
  InterfacePtr<IStoredRow> row;
  // The loop runs to the end on purpose, each row overwriting the one before: with rows of type 5
  // and then 3, the answer is type 3 and its Xml.
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant values[2];
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, 2, values))) return hr;
    *type = values[0];
    *xml = values[1];
    found = true;
  }
  // The loop ends at the last row or on a failure. A failure may leave an earlier row in the
  // outputs, so the result has to be checked before they are used.
  if (FAILED(hr)) return hr;
  return found ? S_OK : S_FALSE;
}

// Replaces the row of `name` (qualified by `destination`) and the type `type` with one holding
// `type` and `xml`, through a buffering insert cursor, inside the destination's transaction.
HRESULT ReplaceDestinationRow(IWorkspace* destination, BSTR name, const Variant& type, const Variant& xml) {
  SystemTableQuery query;
  HRESULT hr = query.Open(destination, UM::kTable);
  if (FAILED(hr)) return hr;
  BString qualified;
  QualifiedNameParts parts;
  // The destination's own naming qualifies the name first, so the delete and the insert below
  // address the same row.
  if (FAILED(hr = query.Naming()->QualifyDatasetName(name, &qualified)) || FAILED(hr = query.Split(qualified, &parts)))
    return hr;
  DictionaryTransaction transaction;
  // The delete runs inside the transaction, so that a failing insert does not cost the destination
  // its old row.
  if (FAILED(hr = transaction.Begin(destination)) ||
      FAILED(hr = DeleteUserMetadataRecord(destination, qualified, StoredInteger(type))))
    return hr;
  {
    // This block ends the insert cursor and its buffer before the commit.
    InterfacePtr<IRowCursor> insert;
    InterfacePtr<IRowValues> buffer;
    if (FAILED(hr = OpenSystemTableInserter(destination, UM::kTable, insert.Reset(), buffer.Reset()))) return hr;
    // The three arrays run in parallel: a column added to one needs its entry at the same index in
    // the others.
    const BSTR columns[] = {UM::DatasetType, UM::Xml, UM::Name, UM::DatabaseName, UM::Owner};
    const Variant values[] = {type, xml, TextValue(parts.table), TextValue(parts.database), TextValue(parts.owner)};
    const bool present[] = {true, true, true, QualifiedNameParts::IsPresent(parts.database),
                            QualifiedNameParts::IsPresent(parts.owner)};
    for (size_t i = 0; i < std::size(columns); ++i) {
      // An absent database or owner is left out of the buffer instead of being stored as empty
      // text.
      if (!present[i]) continue;
      LONG position = -1;
      if (FAILED(hr = FindColumn(insert.Get(), TextOf(columns[i]), &position)) ||
          FAILED(hr = buffer->PutValue(position, values[i])))
        return hr;
    }
    // The cursor buffers its rows; flushing here brings a write failure to light while it can
    // still be returned and the commit withheld.
    if (FAILED(hr = insert->InsertRow(buffer.Get(), nullptr)) || FAILED(hr = insert->Flush())) return hr;
  }
  return transaction.Commit();
}

}  // namespace

HRESULT ReadUserMetadata(IWorkspace* workspace, BSTR name, LONG datasetType, IPropertyCollection** document) {
  if (!name || !document) return E_POINTER;
  *document = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, UM::kTable);
    String where;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr) || FAILED(hr = RowClause(query, name, datasetType, &where)) ||
        FAILED(hr = EvaluateRows(query, where, cursor.Reset())))
      return hr;
    InterfacePtr<IPersistStreamInit> persist;
    // The document object is created only once the query has succeeded, so a failing query hands
    // out nothing.
    if (FAILED(persist.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER)) || !persist) return E_FAIL;
    // `persist` and *document are two references to one object: what is loaded through the first
    // appears in the caller's document.
    if (FAILED(hr = persist->QueryInterface(IID_IPropertyCollection, reinterpret_cast<void**>(document)))) return hr;
    InterfacePtr<IStoredRow> row;
    // Without a row the document is initialised as empty, so a dataset that has no metadata yet
    // gives a usable document and not an error.
    if (cursor->NextRow(row.Reset()) != S_OK) return persist->InitNew();
    Variant xml;
    if (FAILED(hr = ReadXml(cursor.Get(), row.Get(), query.Column(UM::Xml), &xml))) return hr;
    // punkVal is a pointer only for these two types. Any other value, NULL included, yields no
    // stream and so E_FAIL.
    const bool object = xml.vt == VT_UNKNOWN || xml.vt == VT_DISPATCH;
    auto stream = InterfacePtr<IStream>::ConstructQuery(object ? xml.punkVal : nullptr);
    if (!stream) return E_FAIL;
    // `stream` holds its own reference, so the row's value can be let go before the load.
    xml.Clear();
    return persist->Load(stream.Get());
  });
}

HRESULT WriteUserMetadata(IWorkspace* workspace, BSTR name, LONG datasetType, IUnknown* document) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, UM::kTable);
    if (FAILED(hr)) return hr;
    InterfacePtr<IStream> stream;
    stream.Attach(CreateMemoryStream());
    auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(document);
    if (!stream || !persist) return E_FAIL;
    // The document is saved to memory before the transaction begins, so one that cannot save
    // itself leaves the table as it was. The rewind puts the stream at its start for whoever
    // stores it.
    if (FAILED(hr = persist->Save(stream.Get(), TRUE)) ||
        FAILED(hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)))
      return hr;
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(workspace))) return hr;
    // Removes the row to be replaced; for type 2 that is every row of the type, whatever its name.
    DeleteUserMetadataRecord(workspace, name, datasetType);
    {
      // Released before the commit; a failure returned here is aborted by the transaction.
      SystemTableInsert insert;
      QualifiedNameParts parts;
      LONG id = -1;
      // Adapts the insert to the callback PutNameParts expects; CopyUserMetadataRecord passes one
      // that fills a row buffer instead.
      auto put = [&](BSTR column, const VARIANT& value) { return insert.Put(column, value); };
      // The chain stops at the first failure. The insert must be open before anything is put, and
      // the name split before its parts are.
      if (FAILED(hr = insert.Open(workspace, UM::kTable)) || FAILED(hr = query.Split(name, &parts)) ||
          FAILED(hr = PutNameParts(put, parts)) || FAILED(hr = insert.Put(UM::DatasetType, Variant(int32_t(datasetType)))) ||
          FAILED(hr = insert.Put(UM::Xml, Variant(static_cast<IUnknown*>(stream.Get())))) ||
          FAILED(hr = insert.Insert(&id)))
        return hr;
    }
    return transaction.Commit();
  });
}

HRESULT DeleteUserMetadataRecord(IWorkspace* workspace, BSTR name, LONG datasetType) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, UM::kTable);
    String where;
    if (FAILED(hr) || FAILED(hr = RowClause(names, name, datasetType, &where))) return hr;
    // One statement removes all rows the clause matches. It opens no transaction itself:
    // WriteUserMetadata and ReplaceDestinationRow call it inside theirs, CopyUserMetadataRecord
    // without one.
    return workspace->ExecuteSQL(BString(u"DELETE FROM " + names.Table() + u" WHERE " + where));
  });
}

HRESULT RenameUserMetadataRecord(IWorkspace* workspace, BSTR oldName, LONG datasetType, BSTR newName) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    HRESULT hr = names.Open(workspace, UM::kTable);
    String upper;
    if (FAILED(hr) || FAILED(hr = names.UpperFunction(&upper))) return hr;
    // Rows of type 2 are found without their name, so a rename has nothing to change. The check
    // comes after the names are opened, so a failure there is answered for this type too.
    if (datasetType == kTypeKeyedByType) return S_OK;
    QualifiedNameParts oldParts, newParts;
    if (FAILED(hr = names.Split(oldName, &oldParts)) || FAILED(hr = names.Split(newName, &newParts))) return hr;
    const String database = names.Column(UM::DatabaseName), owner = names.Column(UM::Owner),
                 table = names.Column(UM::Name);
    // A missing table part becomes an empty view, and the length is taken from the string itself,
    // not from a terminator.
    const std::u16string_view newTable(newParts.table ? BSTR(newParts.table) : u"", newParts.table.Length());
    String statement;
    // Only the Name column is set; a database or owner in the new name is split off and not
    // written. The old name restricts the rows by its present parts only.
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s AND %s = %d", names.Table(), table, SqlTextLiteral(newTable),
                     AppendedNameClause(oldParts, {database, owner, table}, NameMatch::kIgnoringCase, upper),
                     names.Column(UM::DatasetType), datasetType);
    return workspace->ExecuteSQL(BString(statement));
  });
}

HRESULT CopyUserMetadataRecord(IWorkspace* workspace, BSTR name, LONG datasetType, BSTR secondName) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, UM::kTable);
    if (FAILED(hr)) return hr;
    // Type 2 rows are keyed by type alone, so both names would mean the same row, and the delete
    // below would remove the very document being copied.
    if (datasetType == kTypeKeyedByType) return S_OK;
    String where;
    Variant xml;
    {
      // The first row's Xml; the cursor is released before the rows change.
      InterfacePtr<IRowCursor> cursor;
      InterfacePtr<IStoredRow> row;
      // The source is read before anything is deleted. When it has no row, S_FALSE is returned
      // here and the second name keeps the document it has.
      if (FAILED(hr = RowClause(query, name, datasetType, &where)) ||
          FAILED(hr = EvaluateRows(query, where, cursor.Reset())) || (hr = cursor->NextRow(row.Reset())) != S_OK ||
          FAILED(hr = ReadXml(cursor.Get(), row.Get(), query.Column(UM::Xml), &xml)))
        return hr;
    }
    DeleteUserMetadataRecord(workspace, secondName, datasetType);
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> insert;
    QualifiedNameParts parts;
    if (FAILED(hr = query.OpenTable(table.Reset())) ||
        FAILED(hr = OpenBufferedInsert(table.Get(), buffer.Reset(), insert.Reset())) ||
        FAILED(hr = query.Split(secondName, &parts)))
      return hr;
    // Adapts the table and its row buffer to the callback PutNameParts expects.
    auto put = [&](BSTR column, const VARIANT& value) { return PutColumnValue(table.Get(), buffer.Get(), column, value); };
    LONG xmlPosition = -1;
    if (FAILED(hr = PutNameParts(put, parts)) || FAILED(hr = put(UM::DatasetType, Variant(int32_t(datasetType)))))
      return hr;
    // Xml is looked up here by its bare name in the table itself; a failed look-up and a negative
    // position both count as a missing column.
    if (FAILED(table->FindField(UM::Xml, &xmlPosition)) || xmlPosition < 0) return kFieldNotFound;
    if (FAILED(hr = buffer->PutValue(xmlPosition, xml))) return hr;
    // A failed insert is answered as E_FAIL whatever its own code was.
    return FAILED(insert->InsertRow(buffer.Get(), nullptr)) ? E_FAIL : S_OK;
  });
}

HRESULT CopyUserMetadataToWorkspace(IWorkspace* source, IWorkspace* destination, BSTR sourceName,
                                    BSTR destinationName) {
  // The two checks answer differently: a null workspace is E_POINTER, a null name E_INVALIDARG.
  if (!source || !destination) return E_POINTER;
  if (!sourceName || !destinationName) return E_INVALIDARG;
  return AnswerOutOfMemory([&]() -> HRESULT {
    Variant type, xml;
    const HRESULT hr = ReadLastSourceRow(source, sourceName, &type, &xml);
    // No matching source row is a success: S_FALSE becomes S_OK and the destination keeps what it
    // has.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    // The type comes from the source row, so only a destination row of that same type is replaced;
    // for type 2 the name plays no part in choosing it.
    return ReplaceDestinationRow(destination, destinationName, type, xml);
  });
}

// Aborts the transaction only when `started` is true and returns the abort's result; otherwise
// S_FALSE says that nothing was called. The pointer is checked first, so null gives E_POINTER even
// when nothing was started.
HRESULT CallOptionalHook(IWorkspaceTransactions* transactions, bool started) {
  if (!transactions) return E_POINTER;
  return started ? transactions->AbortTransaction() : S_FALSE;
}
