/*
 * Reads, finds and changes the rows of GDB_ObjectClasses, where each row ties a class's ID to its
 * name, class IDs, properties and dataset. Lookups first ask whether the workspace skips them,
 * then go to the object-class row cache where one is consulted, and otherwise split the name,
 * build a clause and read a cursor. Inserts fill a row buffer, the extension setter edits a row
 * through an update cursor, and the other changes are single SQL statements run by
 * ExecuteOnObjectClasses. The by-name setters resolve the ID first and hand it to their by-ID
 * twins. Nothing is kept between calls.
 */
#include "dictionary/object_class_records.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/filters.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "ole/object_creation.h"
#include "schema/sql_text.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using OC = GDB_ObjectClasses;

// The SaveObject element of `properties` in a new MemoryBlobStream, as a VT_UNKNOWN value: S_OK;
// E_FAIL when it cannot be written.
HRESULT SavedProperties(IUnknown* properties, Variant* value) {
  InterfacePtr<IStream> stream;
  // Attach takes over the reference that comes with the new stream, so the pointer releases it on
  // each way out. A null stream is caught by the test below before SaveObject could use it.
  stream.Attach(CreateMemoryStream());
  if (!stream || FAILED(SaveObject(properties, stream.Get(), TRUE))) return E_FAIL;
  *value = Variant(static_cast<IUnknown*>(stream.Get()));
  return S_OK;
}

// The class named by the text `text` holds (braced class ID or ProgID) can be created: S_OK; else
// kObjectClassInstanceNotCreated. The instance is released at once.
HRESULT CheckInstanceClass(const Variant& text) {
  CLSID clsid{};
  // The text member is read without a look at the type, so the caller must pass a VT_BSTR value;
  // SetObjectClassCLSID converts it beforehand. The text itself may still be null, which the next
  // line allows for.
  const BSTR value = text.bstrVal;
  // The first character decides the parser: "{0000..." is read as a class ID, "Library.Class"
  // looked up as a ProgID. Null or empty text takes the ProgID path and fails there.
  const HRESULT parsed = value && value[0] == u'{' ? CLSIDFromString(value, &clsid) : CLSIDFromProgID(value, &clsid);
  InterfacePtr<IUnknown> instance;
  // The parse result is tested first, so a failed parse never leads to creating an instance from
  // the class ID left unset.
  if (FAILED(parsed) || FAILED(instance.CreateInstance(clsid, nullptr, CLSCTX_ALL)))
    return kObjectClassInstanceNotCreated;
  return S_OK;
}

// The value to write to EXTCLSID for `extensionClassId` into *value: NULL without an extension
// (null object or null GUID), else the object's text after its class was created and run. S_OK;
// kObjectClassExtensionNotCreated; E_INVALIDARG for a value that is not text.
HRESULT ExtensionValue(IUID* extensionClassId, Variant* value, bool* present) {
  *present = false;
  *value = Variant();
  // NULL is set before the early returns, so a missing extension succeeds with a value that can be
  // written as it is, while *present stays false and tells the caller to drop the properties too.
  value->vt = VT_NULL;
  if (!extensionClassId) return S_OK;
  const Guid guid(extensionClassId);
  if (guid.IsNull()) return S_OK;
  InterfacePtr<IUnknown> extension;
  // Creating the object is not enough: it must also be brought to the running state and then
  // answer for IUnknown. A failure at any of the three steps stops the caller before it has opened
  // the table.
  if (FAILED(extension.CreateInstance(guid, nullptr, CLSCTX_ALL)) || FAILED(OleRun(extension.Get())) ||
      !InterfacePtr<IUnknown>::ConstructQuery(extension.Get()))
    return kObjectClassExtensionNotCreated;
  Variant text;
  // Unlike SetObjectClassCLSID, which converts the identifier's value to text, this accepts only a
  // value that already is text. On failure *value is still NULL and *present false.
  if (FAILED(extensionClassId->Value(&text)) || text.vt != VT_BSTR) return E_INVALIDARG;
  *value = std::move(text);
  *present = true;
  return S_OK;
}

// Runs the statement `compose(table)` gives for the qualified GDB_ObjectClasses: E_NOINTERFACE
// without the provider's name interfaces; else the statement's result.
template <class Compose>
HRESULT ExecuteOnObjectClasses(IWorkspace* workspace, Compose compose) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    const HRESULT hr = query.Open(workspace, OC::kTable);
    if (FAILED(hr)) return hr;
    // `compose` runs only once the table has been opened and its qualified name is known. The
    // result is passed on as it comes; rows touched are not counted here, so an ID without a row
    // gets no code of its own.
    return workspace->ExecuteSQL(BString(compose(query.Table())));
  });
}

// The ID-based setter `set` run on the class FindObjectClassID finds for `name`.
template <class Set>
HRESULT SetByName(IWorkspace* workspace, BSTR name, Set set) {
  LONG id = -1;
  HRESULT hr = FindObjectClassID(workspace, name, &id, nullptr);
  // S_FALSE leaves here as well as failures, so the setter never runs with the -1 that an
  // unsuccessful lookup leaves in `id`.
  if (hr != S_OK) return hr;
  hr = set(id);
  // Any success of the setter is turned into S_OK. S_FALSE from a by-name setter therefore comes
  // from the lookup alone, even though SetObjectClassExtension can itself answer S_FALSE.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

HRESULT ListObjectClassesOfDataset(IWorkspace* workspace, LONG datasetId, StringArray* names, BaseArray<LONG>* ids) {
  return ListNamedRowsOfDataset(workspace, OC::kTable, datasetId, names, ids);
}

HRESULT FindObjectClassID(IWorkspace* workspace, BSTR name, LONG* id, LONG* datasetId) {
  if (!id) return E_POINTER;
  *id = -1;
  if (datasetId) *datasetId = -1;
  // The skip flag is asked before the cache, so a workspace that skips lookups gets S_FALSE even
  // with a loaded cache.
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  if (auto cache = SystemTableCacheOf<IObjectClassesTableCache>(workspace, kObjectClassesCacheKind)) {
    // The cache has the last word: any answer but S_OK, failures included, becomes S_FALSE, and
    // SQL is not tried after it.
    return cache->FindByName(name, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, datasetId) == S_OK
               ? S_OK
               : S_FALSE;
  }
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, OC::kTable))) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String idColumn = query.Column(OC::ID), datasetColumn = query.Column(OC::DatasetID);
    // Only the table part is always compared. A name split into table "Roads" alone matches that
    // Name under every owner and database, and the first row is taken; with owner "ann" present,
    // Owner must match as well. The upper-case function serves the comparison ignoring case.
    const String where = NameMatchClause({{query.Column(OC::Name), parts.table, AbsentPart::kEmptyText},
                                          {query.Column(OC::DatabaseName), parts.database, AbsentPart::kNotCompared},
                                          parts.OwnerTerm(query.Column(OC::Owner), AbsentPart::kNotCompared)},
                                         NameMatch::kIgnoringCase, upperFunction);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    // DatasetID is fetched only when the caller wants it: the field list is then the two columns
    // joined by a comma, else the ID column alone.
    if (FAILED(query.NewQuery(datasetId ? idColumn + u"," + datasetColumn : idColumn, where, definition.Reset())))
      return E_FAIL;
    // A query that cannot be made is an error, but one that is made and cannot be evaluated counts
    // as the class not being found.
    if (FAILED(definition->Evaluate(cursor.Reset()))) return NotFoundForUnevaluatedQuery();
    return ReadIDOfFirstRow(cursor.Get(), idColumn, datasetColumn, id, datasetId);
  });
}

HRESULT GetObjectClassNameByID(IWorkspace* workspace, LONG classId, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  // As soon as a cache exists its answer is returned unchanged, failures too, unlike
  // FindObjectClassID, which folds them into S_FALSE.
  if (auto cache = SystemTableCacheOf<IObjectClassesTableCache>(workspace, kObjectClassesCacheKind))
    return cache->GetNameByID(classId, name);
  return GetQualifiedNameByID(workspace, BString(OC::kTable), classId, name);
}

HRESULT GetObjectClassModelName(IWorkspace* workspace, BSTR name, BSTR* modelName) {
  if (!modelName) return E_POINTER;
  *modelName = nullptr;
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, OC::kTable))) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    // The database part counts only together with an owner. Split into database "gdb" and table
    // "Roads" with no owner, the name is matched on Name alone; FindObjectClassID would compare
    // the database too.
    const BSTR databasePart = QualifiedNameParts::IsPresent(parts.owner) ? BSTR(parts.database) : nullptr;
    const String column = query.Column(OC::ModelName);
    // The match is exact, so no upper-case function is needed and an empty one is passed. "roads"
    // does not find "Roads" here unless the database itself compares without case.
    const String where = NameMatchClause({{query.Column(OC::Name), parts.table, AbsentPart::kEmptyText},
                                          parts.OwnerTerm(query.Column(OC::Owner), AbsentPart::kNotCompared),
                                          {query.Column(OC::DatabaseName), databasePart, AbsentPart::kNotCompared}},
                                         NameMatch::kExact, String());
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(column, where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
      return E_FAIL;
    LONG position = -1;
    // The column is located before any row is read, so a missing column is reported even when no
    // row matches.
    if (FAILED(hr = FindColumn(cursor.Get(), column, &position))) return hr;
    InterfacePtr<IStoredRow> row;
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return FAILED(hr) ? E_FAIL : S_FALSE;
    Variant value;
    if (FAILED(row->GetValue(position, &value))) return E_FAIL;
    // A class without a model name gives the same S_FALSE as a class that does not exist; callers
    // cannot tell the two apart from the code.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return S_FALSE;
    if (value.vt != VT_BSTR) return E_FAIL;
    return HandOutText(TextOf(value.bstrVal), modelName);
  });
}

HRESULT FindObjectClassByModelName(IWorkspace* workspace, BSTR modelName, StringArray* names) {
  if (!names) return E_POINTER;
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, OC::kTable))) return hr;
    InterfacePtr<IPropertyCollection> properties;
    if (FAILED(hr = workspace->ConnectionProperties(properties.Reset()))) return hr;
    Variant user;
    // The user is optional: with no property collection, no such property or a value that cannot
    // become text, `hasUser` is false and the search covers the classes of every owner.
    const bool hasUser = properties && SUCCEEDED(properties->GetProperty(kUserProperty, &user)) &&
                         SUCCEEDED(VariantChangeType(&user, &user, 0, VT_BSTR));
    // The order database, owner, name is shared by the field list, the positions found below and
    // AppendNameOfRow, so it must change in all of them together. The owner column is also picked
    // by its index 1 for the clause.
    const String columns[3] = {query.Column(OC::DatabaseName), query.Column(OC::Owner), query.Column(OC::Name)};
    String subFields, where;
    subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
    where.Format(u"%s = %s", query.Column(OC::ModelName), SqlTextLiteral(TextOf(modelName).View()));
    if (hasUser) {
      // The user owning the dictionary owns the records kept without owner too.
      const BString dictionaryOwner = query.DictionaryOwner();
      // This comparison ignores case while the Owner term itself is exact. With user "SDE" and
      // dictionary owner "sde", rows with a NULL Owner are accepted, but a row whose Owner is
      // "sde" is not matched by the exact term.
      const bool orNull = QualifiedNameParts::IsPresent(dictionaryOwner) &&
                          TextOf(user.bstrVal).CompareNoCase(TextOf(dictionaryOwner).View()) == 0;
      where += u" AND " + NameMatchClause({{columns[1], user.bstrVal, AbsentPart::kEmptyText, orNull}},
                                          NameMatch::kExact, String());
    }
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(subFields, where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
      return E_FAIL;
    LONG positions[3];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    // Names are appended as rows arrive, so those read before a failure stay in the caller's
    // array. The loop ends on S_FALSE, which becomes S_OK below even when no row came.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK)
      if (FAILED(AppendNameOfRow(query.Rules(), row.Get(), positions, names))) return E_FAIL;
    return FAILED(hr) ? E_FAIL : S_OK;
  });
}

HRESULT GetObjectClassDatasetID(IWorkspace* workspace, BSTR name, LONG* datasetId) {
  return GetDatasetIDByName(workspace, BString(OC::kTable), name, datasetId);
}

HRESULT InsertObjectClassRecord(IWorkspace* workspace, BSTR name, IUID* instanceClassId, IUID* extensionClassId,
                                IUnknown* extensionProperties, LONG datasetId, LONG* newId) {
  if (!instanceClassId || !newId) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableInsert insert;
    HRESULT hr = insert.Open(workspace, OC::kTable);
    if (FAILED(hr)) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = insert.Query().Split(name, &parts))) return hr;
    // Each put only fills the pending row; the table is written by the final Insert alone. That is
    // why every step before it may simply return on failure.
    auto put = [&](BSTR column, const VARIANT& value) { return insert.Put(column, value); };
    // A part missing from the name leaves its column unset instead of storing empty text, and the
    // lookups above then leave that part out of their comparison when given the same name.
    if (QualifiedNameParts::IsPresent(parts.database) &&
        FAILED(hr = put(OC::DatabaseName, Variant::FromBSTR(parts.database))))
      return hr;
    if (QualifiedNameParts::IsPresent(parts.owner) && FAILED(hr = put(OC::Owner, Variant::FromBSTR(parts.owner))))
      return hr;
    if (FAILED(hr = put(OC::Name, Variant::FromBSTR(parts.table)))) return hr;
    // The GUID is written as text without creating the class, so a class not registered on this
    // machine can still be recorded; SetObjectClassCLSID, by contrast, checks that first.
    if (FAILED(hr = put(OC::CLSID, Variant(Guid(instanceClassId).Text())))) return hr;
    if (extensionClassId && FAILED(hr = put(OC::EXTCLSID, Variant(Guid(extensionClassId).Text())))) return hr;
    if (extensionProperties) {
      Variant saved;
      if (FAILED(hr = SavedProperties(extensionProperties, &saved)) || FAILED(hr = put(OC::EXTPROPS, saved))) return hr;
    }
    Variant dataset;
    dataset.vt = VT_NULL;
    // Zero counts as a real dataset: 0 is stored as 0, while -1 or any other negative number
    // leaves the NULL set above.
    if (datasetId >= 0) dataset = Variant(int32_t(datasetId));
    if (FAILED(hr = put(OC::DatasetID, dataset))) return hr;
    return insert.Insert(newId);
  });
}

HRESULT SetObjectClassCLSID(IWorkspace* workspace, LONG classId, IUID* instanceClassId) {
  if (!instanceClassId) return E_FAIL;
  return AnswerOutOfMemory([&]() -> HRESULT {
    Variant text;
    if (FAILED(instanceClassId->Value(&text)) || FAILED(VariantChangeType(&text, &text, 0, VT_BSTR)))
      return kObjectClassInstanceNotCreated;
    // The check comes before the statement, so a class that cannot be created leaves the row
    // untouched.
    const HRESULT hr = CheckInstanceClass(text);
    if (FAILED(hr)) return hr;
    return ExecuteOnObjectClasses(workspace, [&](const String& table) {
      String statement;
      // One statement replaces the class and clears its extension. For class 12 it ends in "WHERE
      // ID = 12". A caller changing both must set the class first and the extension afterwards, or
      // the extension is lost.
      statement.Format(u"UPDATE %s SET %s = %s , %s = NULL, %s = NULL WHERE %s = %d", table, OC::CLSID,
                       SqlTextLiteral(TextOf(text.bstrVal).View()), OC::EXTCLSID, OC::EXTPROPS, OC::ID, classId);
      return statement;
    });
  });
}

HRESULT SetObjectClassCLSIDByName(IWorkspace* workspace, BSTR name, IUID* instanceClassId) {
  return SetByName(workspace, name, [&](LONG id) { return SetObjectClassCLSID(workspace, id, instanceClassId); });
}

HRESULT SetObjectClassExtension(IWorkspace* workspace, LONG classId, IUID* extensionClassId,
                                IUnknown* extensionProperties) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    Variant extension;
    bool present = false;
    // The extension is created and tested before the table is opened, so a class that fails to run
    // costs no cursor and no write.
    HRESULT hr = ExtensionValue(extensionClassId, &extension, &present);
    if (FAILED(hr)) return hr;
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, OC::kTable))) return hr;
    InterfacePtr<IRowTable> table;
    if (FAILED(hr = query.OpenTable(table.Reset()))) return hr;
    InterfacePtr<IRowFilter> filter;
    if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER))) return hr;
    String where;
    where.Format(u"%s = %d", OC::ID, classId);
    if (FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    // An update cursor is used in place of an UPDATE statement because the saved properties are a
    // stream object, which statement text could not carry.
    if (FAILED(hr = table->Update(filter.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
    // The end of the cursor comes back as S_FALSE, and that is the answer for an ID without a row.
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
    Variant properties;
    properties.vt = VT_NULL;
    // Properties are saved only beside a real extension. Given with a null object or null GUID
    // they are ignored, and both columns become NULL.
    if (present && extensionProperties && FAILED(SavedProperties(extensionProperties, &properties))) return E_FAIL;
    const String columns[2] = {TextOf(OC::EXTCLSID), TextOf(OC::EXTPROPS)};
    const Variant* values[2] = {&extension, &properties};
    for (int i = 0; i < 2; ++i) {
      LONG position = -1;
      if (FAILED(hr = FindColumn(cursor.Get(), columns[i], &position))) return hr;
      // The puts change the row in memory only. If the second column fails, the first is not
      // stored either, since UpdateRow runs after both.
      if (FAILED(row->PutValue(position, *values[i]))) return E_FAIL;
    }
    return FAILED(cursor->UpdateRow(row.Get())) ? E_FAIL : S_OK;
  });
}

HRESULT SetObjectClassExtensionByName(IWorkspace* workspace, BSTR name, IUID* extensionClassId,
                                      IUnknown* extensionProperties) {
  return SetByName(workspace, name, [&](LONG id) {
    return SetObjectClassExtension(workspace, id, extensionClassId, extensionProperties);
  });
}

HRESULT SetObjectClassDatasetID(IWorkspace* workspace, LONG classId, LONG datasetId) {
  return ExecuteOnObjectClasses(workspace, [&](const String& table) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", table, OC::DatasetID, SqlIdOrNull(datasetId), OC::ID,
                     classId);
    return statement;
  });
}

HRESULT RenameObjectClassRecord(IWorkspace* workspace, BSTR newName, LONG classId) {
  // -1 is what FindObjectClassID leaves when it finds nothing; passed on unchecked, it is stopped
  // here before any SQL.
  if (classId < 0) return E_UNEXPECTED;
  return ExecuteOnObjectClasses(workspace, [&](const String& table) {
    String statement;
    // The new name goes into Name whole, without being split, and Owner and DatabaseName stay as
    // they are. Pass the table part alone: lookups compare Name with that part, so a stored
    // "ann.Roads" would not match a search for table "Roads".
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", table, OC::Name, SqlTextLiteral(TextOf(newName).View()),
                     OC::ID, classId);
    return statement;
  });
}

HRESULT DeleteObjectClassRecord(IWorkspace* workspace, LONG classId) {
  if (classId < 0) return E_UNEXPECTED;
  return ExecuteOnObjectClasses(workspace, [&](const String& table) {
    String statement;
    // Only the row of this table is removed by the statement; anything else kept for the class is
    // the caller's concern.
    statement.Format(u"DELETE FROM %s WHERE %s = %d", table, OC::ID, classId);
    return statement;
  });
}
