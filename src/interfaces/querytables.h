// The interfaces by which other subsystems recognise query tables and relationship query tables
// (tables defined by a query over other tables) and reach the table a join is built on, and the
// query-table factory through which query names open their tables. The query tables answer them;
// the selections, the walkers over them and the query names ask. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

// A marker without operations, answered by query tables and relationship query tables: a selection of
// such a table is kept outside the table's own workspace and searched by batches of IDs.
KES_INTERFACE(IQueryTableMarker, "459aa558-c36c-469b-ae7a-57fa997e5167");
struct IQueryTableMarker : IUnknown {};
using IQueryDerivedTable = IQueryTableMarker;

struct IRelationshipClassAccess;  // interfaces/relationships.h
struct IRowTable;                 // interfaces/tables.h
struct IStoredRow;                // interfaces/rows.h
struct IFieldList;                // interfaces/fields.h
struct IRowFilter;                // interfaces/filters.h
struct IQueryDefinition;          // interfaces/tables.h

// Answered by relationship query tables, and only by them: a table that answers it is a join, and
// nested joins are unwrapped through its source table. Each operation hands out its value with a
// new reference, null before the join is opened. S_OK; E_POINTER.
KES_INTERFACE(IRelQueryTableSource, "05dd8e17-2437-417d-9be4-ce1e798f81c3");
struct IRelQueryTableSource : IUnknown {
  // The table the join is built on.
  virtual HRESULT GetSourceTable(IUnknown** table) = 0;
  // The table joined to it.
  virtual HRESULT GetDestinationTable(IUnknown** table) = 0;
  // The relationship class over which the two are joined.
  virtual HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) = 0;
};
using IRelQueryTableSources = IRelQueryTableSource;

struct IQueryNameDefinition;  // interfaces/names.h
struct IFieldList;            // interfaces/fields.h
struct IRowTable;             // interfaces/tables.h
struct IRowValues;            // interfaces/rows.h

// The query-table factory (one shared instance, made by class ID): the query table of a query name,
// the one it has open for an equal name (same workspace, equal definition, key list and ID flag) or
// a new one; and the table's notice, when it goes, that the factory must forget it.
KES_INTERFACE(IQueryTableFactory, "d4f5b4cb-5afe-4a7d-9c28-dd330056237a");
struct IQueryTableFactory : IUnknown {
  // *table is the query table with a new reference. S_OK; E_POINTER; the table's setup failure.
  virtual HRESULT OpenQueryTable(IQueryNameDefinition* name, IUnknown** table) = 0;
  // S_OK whether or not `table` was remembered; E_POINTER.
  virtual HRESULT ForgetQueryTable(IUnknown* table) = 0;
};
using IQueryTableOpener = IQueryTableFactory;

// The one set-up step of a query table, made by the query-table factory: the dataset name (empty:
// the default name), the query name whose query it opens and the factory that made it.
KES_INTERFACE(IQueryTableSetup, "d9f05df7-517a-4423-b47e-55601cd2e8d8");
struct IQueryTableSetup : IUnknown {
  virtual HRESULT Initialize(BSTR name, IQueryNameDefinition* queryName, IQueryTableFactory* factory) = 0;
};

// The set-up of a query table's row: the field list and table it shows, whether field 0 is its
// virtual object ID, the source row it wraps and that virtual object ID.
KES_INTERFACE(IQueryTableRowSetup, "d8e18e07-e36f-4a8e-9663-57e51bd9737f");
struct IQueryTableRowSetup : IUnknown {
  virtual HRESULT Bind(IFieldList* fields, IRowTable* table, VARIANT_BOOL hasVirtualOid) = 0;
  virtual HRESULT SetSourceRow(IRowValues* row) = 0;
  virtual HRESULT GetSourceRow(IRowValues** row) = 0;
  virtual HRESULT SetVirtualOid(LONG oid) = 0;
};

// Three operations of a query table that nothing in the library calls: the first two answer
// E_NOTIMPL, the third a number (4).
KES_INTERFACE(IQueryTableAuxiliary, "1656b27f-9e61-482e-86c2-46c11496bdff");
struct IQueryTableAuxiliary : IUnknown {
  virtual HRESULT AuxiliaryOperation1(IUnknown* first, IUnknown* second) = 0;
  virtual HRESULT AuxiliaryOperation2(IUnknown* argument) = 0;
  virtual HRESULT AuxiliaryNumber(LONG* number) = 0;
};

// What a relationship query table tells of its join: whether it is an inner join (1) or keeps the
// source rows without a related row (0), the query definition of its join in the database (a copy;
// S_FALSE with null when the join runs in memory), the one member table holding a field (S_FALSE
// with null when none or both do), and whether it joins through a key index (VARIANT_TRUE).
KES_INTERFACE(IRelQueryTableInfo, "79342e83-9367-484e-92e5-d323c4da24c2");
struct IRelQueryTableInfo : IUnknown {
  virtual HRESULT GetIsInnerJoin(LONG* inner) = 0;
  virtual HRESULT GetDatabaseJoinDefinition(IQueryDefinition** definition) = 0;
  virtual HRESULT FindTableOfField(BSTR fieldName, IRowTable** table) = 0;
  virtual HRESULT GetHasKeyIndex(VARIANT_BOOL* hasIndex) = 0;
};

// The set-up of a join key index (querytables/join_key_index.h): the sides from the relationship
// class and the forward flag, the related rows `relatedFilter` selects (null: all). Called once:
// E_FAIL a second time.
KES_INTERFACE(IJoinKeyIndexSetup, "962c8c99-cb20-4086-b3c5-59515953334e");
struct IJoinKeyIndexSetup : IUnknown {
  virtual HRESULT Initialize(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                             IRowFilter* relatedFilter) = 0;
};

// The look-up of the index that keeps the related rows: the related row of the source row with the
// object ID `sourceOid`, with a new reference. S_OK; S_FALSE with null when it has none; E_FAIL for
// a negative ID; E_POINTER.
KES_INTERFACE(IJoinKeyRowLookup, "c4a924dd-3075-4144-a877-8abe5d633f4f");
struct IJoinKeyRowLookup : IUnknown {
  virtual HRESULT RelatedRow(LONG sourceOid, IStoredRow** row) = 0;
};

// The look-up of the index that keeps the related rows' object IDs: the related object ID of the
// source row `sourceOid`, -1 when it has none. S_OK; E_FAIL for a negative ID; E_POINTER.
KES_INTERFACE(IJoinKeyIdLookup, "d383c4d8-8e7d-4e33-92de-17744e7091de");
struct IJoinKeyIdLookup : IUnknown {
  virtual HRESULT RelatedObjectID(LONG sourceOid, LONG* relatedOid) = 0;
};

// The two rows behind a joined row (querytables/rel_query_row.h), with a new reference; the related
// row null when there is none. S_OK; E_POINTER.
KES_INTERFACE(IRelQueryRowParts, "e139b54e-dd0d-45c7-9312-3ed3d0f9261f");
struct IRelQueryRowParts : IUnknown {
  virtual HRESULT GetSourceRow(IStoredRow** row) = 0;
  virtual HRESULT GetRelatedRow(IStoredRow** row) = 0;
};

// Binds a joined row: its source row and related row (or null), whether the related row was looked
// for, the joined fields, the destination fields (used when there is no related row), the has-OID
// answer, the field map (`fieldCount` entries: a source field index, or source field count +
// destination field index) and the joined table. The first call binds everything; later calls only
// swap the two rows (a recycled row). S_OK; E_FAIL for a first call without a source row.
KES_INTERFACE(IRelQueryRowSetup, "e6052f3f-ecf6-47d5-b846-b826b6d4bab1");
struct IRelQueryRowSetup : IUnknown {
  virtual HRESULT Init(IStoredRow* sourceRow, IStoredRow* relatedRow, VARIANT_BOOL relatedLookedUp,
                       IFieldList* outputFields, IFieldList* destinationFields, VARIANT_BOOL hasOid,
                       const LONG* fieldMap, LONG fieldCount, IRowTable* table) = 0;
};

struct IObjectIdSelection;            // interfaces/selections.h
struct IRelationshipClassEnumerator;  // interfaces/enumerators.h
struct IWorkspace;                    // interfaces/workspace.h
struct IReplacementLog;               // interfaces/versions.h

// The list of open relationship query tables a factory keeps without holding them: a table leaves it
// as it goes away, passing its IRelQueryTableSources pointer. S_OK when listed; S_FALSE when not.
KES_INTERFACE(IRelQueryTableRegistry, "1d7c8519-2b9e-46af-a8ca-323d7159a6d0");
struct IRelQueryTableRegistry : IUnknown {
  virtual HRESULT Unregister(IUnknown* table) = 0;
};

// The set-up of a relationship query table (answered only by RelQueryTable), made and opened by the
// relationship query table factory. The seven open values travel in this order wherever they go.
KES_INTERFACE(IRelQueryTableSetup, "8ad7e864-7937-477a-ab2d-a361afdb708a");
struct IRelQueryTableSetup : IUnknown {
  // Opens the join of the source side (the origin class when `forward`, else the destination
  // class) with the other side: in the database, or in memory with or without a join key index.
  // `sourceFilter` selects the source fields and restricts every search; `sourceSelection` is kept
  // only; `destinationFields` lists the destination fields ("*" or empty: all); `keepUnmatched`
  // keeps source rows without a related row. S_OK; E_FAIL for a null class, a missing side or two
  // sides sharing a table (a class related to itself).
  virtual HRESULT OpenJoin(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                           IRowFilter* sourceFilter, IObjectIdSelection* sourceSelection, BSTR destinationFields,
                           VARIANT_BOOL noDatabaseJoin, VARIANT_BOOL keepUnmatched) = 0;
  // The source filter with a new reference (null when none). S_OK; E_POINTER.
  virtual HRESULT GetSourceFilter(IRowFilter** filter) = 0;
  // Replaces the source filter; nothing else is rebuilt. S_OK.
  virtual HRESULT PutSourceFilter(IRowFilter* filter) = 0;
  // The relationship classes of the innermost source table in `role`: its own answer.
  virtual HRESULT GetSourceRelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) = 0;
  // Keeps the factory's registry, told when the table goes. S_OK.
  virtual HRESULT PutRegistry(IRelQueryTableRegistry* registry) = 0;
};

// Re-points an open join whose members (or the classes of its in-memory relationship class) live
// in `oldWorkspace` at the same-named tables of `newWorkspace`, logging each replaced table to
// `log` (null: not logged). S_OK when a member was replaced; S_FALSE when none was, or when the
// relationship class cannot be had from the new workspace.
KES_INTERFACE(IRelQueryTableRepoint, "50184d85-d45e-4cbd-b5b1-5cc8981f9de6");
struct IRelQueryTableRepoint : IUnknown {
  virtual HRESULT ReplaceWorkspace(IWorkspace* oldWorkspace, IWorkspace* newWorkspace, IReplacementLog* log) = 0;
};

// The set-up of a relationship query cursor (querytables/rel_query_cursor.h), made only by the
// relationship query table: create, Init, Prepare, GetFieldMap, then SetIdList when the search came
// with object IDs and no filter.
KES_INTERFACE(IRelQueryCursorSetup, "8dda25db-776e-4f34-aa6a-3742b43ab4c0");
struct IRelQueryCursorSetup : IUnknown {
  // Keeps the join's relationship class, its key index (IJoinKeyRowLookup or IJoinKeyIdLookup; may
  // be null), the two members, the recycling flag, the join's source filter (its sub-fields choose
  // the source fields, its where clause joins every search; may be null), the destination
  // sub-fields ("*" or empty: all), the has-OID answer, the joined table its rows report, the
  // keep-unmatched flag (an outer join) and the batch limit; builds the joined fields. `reserved`
  // is not used. S_OK; E_POINTER without both members; the failure of making the field list.
  virtual HRESULT Init(IRelationshipClassAccess* relationshipClass, IUnknown* keyIndex, IRowTable* sourceTable,
                       IRowTable* destinationTable, VARIANT_BOOL recycling, IRowFilter* sourceFilter,
                       IUnknown* reserved, BSTR destinationSubFields, VARIANT_BOOL hasOid, IRowTable* joinedTable,
                       VARIANT_BOOL keepUnmatched, LONG batchLimit) = 0;
  // Splits the caller's filter (may be null) over the members and the in-memory test. S_OK; E_FAIL
  // when its where clause cannot be read or names a field the join lacks (filters unchanged);
  // E_UNEXPECTED before a successful Init.
  virtual HRESULT Prepare(IRowFilter* filter) = 0;
  // *map (freed first with CoTaskMemFree when not null) := a CoTaskMemAlloc'd copy of the field map
  // (per joined field: a source field index, or source field count + destination field index) and
  // *count its length. S_OK; E_POINTER; E_OUTOFMEMORY (*map null, *count 0).
  virtual HRESULT GetFieldMap(LONG** map, LONG* count) = 0;
  // Keeps a copy of `ids` (VT_ARRAY | VT_I4 object IDs): the source rows are then read by ID
  // (IRowTable::GetRows) instead of a search. S_OK; the copy's failure.
  virtual HRESULT SetIdList(VARIANT ids) = 0;
};

struct IRowCursor;  // interfaces/tables.h

// The set-up of the cursor a relationship query table hands out for reads by object ID
// (querytables/rel_query_id_list_cursor.h): the IDs (a VARIANT holding a VT_I4 array, followed
// through VT_BYREF; none: an empty list), the table searched for each batch of them, the batch size
// and the recycling flag of those searches. S_OK; E_POINTER without a table; E_INVALIDARG for an
// array of another element type or dimension; E_OUTOFMEMORY.
KES_INTERFACE(IRelQueryIdListCursorSetup, "0062aabb-fb60-4c11-abd8-bb1b790d9676");
struct IRelQueryIdListCursorSetup : IUnknown {
  virtual HRESULT Init(VARIANT ids, IRowTable* table, LONG batchSize, VARIANT_BOOL recycling) = 0;
};

// The set-up of the cursor of a join run in the database (querytables/rel_query_join_cursor.h): the
// database join table's cursor it reads and the relationship query table its rows report. S_OK;
// E_FAIL without an inner cursor.
KES_INTERFACE(IRelQueryJoinCursorSetup, "20e4681c-5416-4a46-b262-cbd8d3edf5b9");
struct IRelQueryJoinCursorSetup : IUnknown {
  virtual HRESULT Init(IRowCursor* innerCursor, IRowTable* table) = 0;
};

// The set-up of a row of a join run in the database (querytables/rel_query_join_row.h): the database
// join table's row it shows and the relationship query table it reports. S_OK.
KES_INTERFACE(IRelQueryJoinRowSetup, "2e5a72d1-f0d3-4544-814d-3c0058ac0d44");
struct IRelQueryJoinRowSetup : IUnknown {
  virtual HRESULT Init(IStoredRow* innerRow, IRowTable* table) = 0;
};

struct IObjectIdSelection;  // interfaces/selections.h
struct INameMoniker;        // interfaces/names.h

// The relationship query table factory (one shared instance, made by class ID): the open table of a
// join with the seven open values (relationship class, forward, source filter, source selection,
// destination fields, no-database-join and keep-unmatched flags, in this order), reused when an
// open table has equal values (the source selection not compared), else a new table opened with
// them. *table has a new reference. S_OK; E_POINTER; E_FAIL when no table can be made; the open's
// failure.
KES_INTERFACE(IRelQueryTableFactory, "da0f04e0-fb9e-40be-8cfb-0c8b99871706");
struct IRelQueryTableFactory : IUnknown {
  virtual HRESULT Open(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward, IRowFilter* sourceFilter,
                       IObjectIdSelection* sourceSelection, BSTR destinationFields, VARIANT_BOOL noDatabaseJoin,
                       VARIANT_BOOL keepUnmatched, IRelQueryTableSources** table) = 0;
};

// The values a relationship query table's name object records: the name of its relationship class
// and the six other open values. Each put is followed by its get. Puts keep a reference (objects;
// the same object again changes nothing) or a copy (texts, null as empty) and never fail; gets
// answer E_POINTER for a null out-pointer and hand out new references and new BSTRs.
KES_INTERFACE(IRelQueryTableMoniker, "e549c8d5-4fe6-4d5f-b318-8b4830c65e16");
struct IRelQueryTableMoniker : IUnknown {
  virtual HRESULT PutRelationshipClassName(INameMoniker* name) = 0;
  virtual HRESULT GetRelationshipClassName(INameMoniker** name) = 0;
  virtual HRESULT PutForward(VARIANT_BOOL forward) = 0;
  virtual HRESULT GetForward(VARIANT_BOOL* forward) = 0;
  virtual HRESULT PutSourceFilter(IRowFilter* filter) = 0;
  virtual HRESULT GetSourceFilter(IRowFilter** filter) = 0;
  virtual HRESULT PutSourceSelection(IObjectIdSelection* selection) = 0;
  virtual HRESULT GetSourceSelection(IObjectIdSelection** selection) = 0;
  virtual HRESULT PutDestinationFields(BSTR fields) = 0;
  virtual HRESULT GetDestinationFields(BSTR* fields) = 0;
  virtual HRESULT PutNoDatabaseJoin(VARIANT_BOOL noDatabaseJoin) = 0;
  virtual HRESULT GetNoDatabaseJoin(VARIANT_BOOL* noDatabaseJoin) = 0;
  virtual HRESULT PutKeepUnmatched(VARIANT_BOOL keepUnmatched) = 0;
  virtual HRESULT GetKeepUnmatched(VARIANT_BOOL* keepUnmatched) = 0;
};
