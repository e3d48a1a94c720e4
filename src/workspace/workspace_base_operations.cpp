// WorkspaceBase's further operations: the name checks before a dataset is made, the move to the
// workspace root, the object set, the questions about datasets, the change of a class's instance
// class or extension by name, the release reads, column-name delimiting and the full name.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "com/class_ids.h"
#include "dictionary/dataset_moves.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/release_checks.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"
#include "workspace/workspace_base.h"

namespace {

// The feature types of network feature classes (simple and complex junctions and edges).
constexpr LONG kFirstNetworkFeatureType = 7;
// Both bounds belong to the range: CanChangeDataset compares with >= and <=, so 7 and 10 count as
// network types while 6 and 11 do not.
constexpr LONG kLastNetworkFeatureType = 10;

// VARIANT_TRUE in *answer when the query over `query`'s table with `subFields` and `where` answers a
// row: S_OK; the failure of making or evaluating the query. The cursor is released before return.
HRESULT QueryAnswersARow(const SystemTableQuery& query, const String& subFields, const String& where,
                         VARIANT_BOOL* answer) {
  // The locals are destroyed in reverse order: the row first, then the cursor, then the definition
  // they came from.
  InterfacePtr<IQueryDefinition> definition;
  HRESULT hr = query.NewQuery(subFields, where, definition.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> cursor;
  hr = definition->Evaluate(cursor.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  // One row settles the question, so no more are fetched. Without a row *answer is left untouched,
  // so the caller must have set it to VARIANT_FALSE beforehand.
  if (cursor->NextRow(row.Reset()) == S_OK) *answer = VARIANT_TRUE;
  return S_OK;
}

// The name check of one system table: the table qualified and opened (a failure answered, or with
// `openFailureAnswersFalse` S_OK for "not in use"), the upper-case function (E_FAIL without it),
// then QueryAnswersARow over the ID column and the clause `where(query, upperFunction, &clause)`
// composes (its failure answered). E_OUTOFMEMORY, unreported.
template <class Where>
HRESULT NameCheck(IUnknown* workspace, BSTR systemTable, BSTR idColumn, bool openFailureAnswersFalse, Where where,
                  VARIANT_BOOL* inUse) {
  // The text building below can run out of memory. The wrapper turns that into a result code, so
  // no exception crosses the COM boundary.
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, systemTable);
    if (SUCCEEDED(hr)) {
      // The table is opened only to learn whether it can be; the pointer is dropped at the end of
      // this block and the query runs from `query`.
      InterfacePtr<IRowTable> table;
      hr = query.OpenTable(table.Reset());
    }
    // With the flag set, a table that cannot be opened counts as holding no names: S_OK goes back
    // and *inUse keeps the VARIANT_FALSE its caller stored.
    if (FAILED(hr)) return openFailureAnswersFalse ? S_OK : hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    String clause;
    hr = where(query, upperFunction, &clause);
    if (FAILED(hr)) return hr;
    // Only the ID column is requested, since the existence of a row is the whole answer.
    return QueryAnswersARow(query, query.Column(idColumn), clause, inUse);
  });
}

}  // namespace

// IDatasetNameUsage

HRESULT WorkspaceBase::IsDatasetNameInUse(LONG datasetType, BSTR name, VARIANT_BOOL* inUse) {
  // The name is tested first, so with both arguments null the answer is E_INVALIDARG; the two
  // checks called below test inUse first and would answer E_POINTER.
  if (!name) return E_INVALIDARG;
  if (!inUse) return E_POINTER;
  *inUse = VARIANT_FALSE;
  // Feature classes and tables share one check because the names of both are looked up in
  // GDB_ObjectClasses. Other types answer E_NOTIMPL with *inUse already VARIANT_FALSE.
  switch (datasetType) {
    case kDatasetTypeFeatureClass:
    case kDatasetTypeTable:
      return IsObjectClassNameInUse(name, inUse);
    case kDatasetTypeTopology:
      return IsTopologyNameInUse(name, inUse);
    default:
      return E_NOTIMPL;
  }
}

HRESULT WorkspaceBase::IsObjectClassNameInUse(BSTR name, VARIANT_BOOL* inUse) {
  if (!inUse) return E_POINTER;
  *inUse = VARIANT_FALSE;
  if (!name) return E_INVALIDARG;
  // The whole name against Name: a name given with owner or database parts matches no stored name.
  const auto where = [&](const SystemTableQuery& query, const String& upperFunction, String* clause) {
    const String nameColumn = query.Column(GDB_ObjectClasses::Name);
    *clause = NameMatchClause({{nameColumn, name, AbsentPart::kEmptyText}}, NameMatch::kIgnoringCase, upperFunction);
    return S_OK;
  };
  // The false makes a failure to open GDB_ObjectClasses an error for the caller, unlike the
  // topology check, which passes true.
  return NameCheck(static_cast<IWorkspace*>(this), GDB_ObjectClasses::kTable, GDB_ObjectClasses::ID, false, where,
                   inUse);
}

HRESULT WorkspaceBase::IsTopologyNameInUse(BSTR name, VARIANT_BOOL* inUse) {
  if (!inUse) return E_POINTER;
  *inUse = VARIANT_FALSE;
  if (!name) return E_INVALIDARG;
  VARIANT_BOOL hasTopologies = VARIANT_FALSE;
  // The release is asked before GDB_Topologies is touched. Where the test answers no, the method
  // returns here with *inUse VARIANT_FALSE and no query is made.
  const HRESULT hr = IsReleaseAtLeast(static_cast<IWorkspace*>(this), 1, 3, -1, &hasTopologies);
  if (FAILED(hr) || !hasTopologies) return hr;
  const auto where = [&](const SystemTableQuery& query, const String& upperFunction, String* clause) {
    QualifiedNameParts parts;
    // Unlike the object class check, this one splits the name and compares database, owner and
    // name with a column each, so a qualified name can match. A name that cannot be split ends the
    // check with that failure.
    const HRESULT split = query.SplitForLookup(name, &parts);
    if (FAILED(split)) return split;
    const String database = query.Column(GDB_Topologies::DatabaseName);
    const String owner = query.Column(GDB_Topologies::Owner);
    const String nameColumn = query.Column(GDB_Topologies::Name);
    *clause = CompleteNameClause(parts, {database, owner, nameColumn}, NameMatch::kIgnoringCase, upperFunction);
    return S_OK;
  };
  return NameCheck(static_cast<IWorkspace*>(this), GDB_Topologies::kTable, GDB_Topologies::ID, true, where, inUse);
}

// IDatasetContainerMove

HRESULT WorkspaceBase::MoveToWorkspaceRoot(IDataset* dataset) {
  const InterfacePtr<IWorkspace> self(static_cast<IWorkspace*>(this));  // alive through the move
  return MoveDatasetToWorkspaceRoot(self.Get(), dataset);
}

// IWorkspaceObjectSet

HRESULT WorkspaceBase::BeginObjectSet(IRowSet* rows, VARIANT_BOOL* begun) {
  if (!begun) return E_POINTER;
  *begun = VARIANT_FALSE;
  // One set at a time: while one is held, S_FALSE comes back with *begun VARIANT_FALSE and the
  // held set is unchanged. EndObjectSet must come before another can begin.
  if (objectSet_) return S_FALSE;
  // The set is filled in a local and becomes objectSet_ only once every Add has succeeded, so a
  // failure midway leaves no half-filled set behind. Null rows begin an empty set.
  InterfacePtr<IObjectSet> set;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  if (rows) {
    rows->Reset();
    InterfacePtr<IRowValues> row;
    while (rows->Next(row.Reset()) == S_OK && row) {
      auto object = InterfacePtr<IObjectRow>::ConstructQuery(row);
      // Rows that are not objects are passed over without an error: of three rows whose second
      // lacks IObjectRow, the first and third are added.
      if (!object) continue;
      hr = set->Add(object.Get());
      if (FAILED(hr)) break;
    }
    // The rewind comes before the test of hr, so the caller's row set is put back to its start
    // even when an Add failed.
    rows->Reset();
    if (FAILED(hr)) return hr;
  }
  objectSet_ = std::move(set);
  *begun = VARIANT_TRUE;
  return S_OK;
}

HRESULT WorkspaceBase::EndObjectSet() {
  // Ending without a set begun also answers S_OK. A caller that obtained the set from GetObjectSet
  // has its own reference and can go on using it.
  objectSet_.Release();
  return S_OK;
}

HRESULT WorkspaceBase::GetObjectSet(IObjectSet** set) {
  if (!set) return E_POINTER;
  *set = objectSet_.Get();
  // The caller receives a reference of its own and must release it. With no set begun the answer
  // is S_OK with a null *set, so success alone does not prove there is one.
  if (*set) (*set)->AddRef();
  return S_OK;
}

// IDataset

HRESULT WorkspaceBase::FullName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // The name object is prepared through its setup interface and handed out only when complete;
  // until the final query *name stays null.
  InterfacePtr<IWorkspaceNameSetup> setup;
  if (FAILED(setup.CreateInstance(CLSID_WorkspaceName, nullptr, CLSCTX_SERVER_CONTEXTS))) return E_FAIL;
  const HRESULT hr = GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    // InitializeName comes first, giving the object its path, connection properties and factory;
    // the category is then set on the same object through IWorkspaceName. A failure of either step
    // becomes E_FAIL.
    if (FAILED(setup->InitializeName(BString(path_), connectionProperties_.Get(), factory_.Get()))) return E_FAIL;
    auto workspaceName = InterfacePtr<IWorkspaceName>::ConstructQuery(setup);
    BString category;
    if (!workspaceName || FAILED(Category(&category)) || FAILED(workspaceName->SetCategory(category))) return E_FAIL;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // QueryInterface adds the caller's reference, so the object outlives `setup`, which releases its
  // own on return.
  return setup->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name));
}

// IWorkspaceDatasetMaintenance

HRESULT WorkspaceBase::IsRegisteredObjectClass(BSTR name, VARIANT_BOOL* registered) {
  if (!registered) return E_POINTER;
  *registered = VARIANT_FALSE;
  if (!name) return E_INVALIDARG;
  LONG id = -1;
  // Only S_OK from the lookup counts as registered. Every other result, failures included, reads
  // as not registered with S_OK, and the ID found is discarded.
  if (FindObjectClassID(static_cast<IWorkspace*>(this), name, &id, nullptr) == S_OK) *registered = VARIANT_TRUE;
  return S_OK;
}

// The refusals come first and return S_OK with *can still VARIANT_FALSE, so callers must read *can
// and not just the result. Ownership is considered last.
HRESULT WorkspaceBase::CanChangeDataset(INameMoniker* name, VARIANT_BOOL* can) {
  if (!name || !can) return E_POINTER;
  *can = VARIANT_FALSE;
  auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
  LONG type = 0;
  if (!dataset || FAILED(dataset->Type(&type))) return E_FAIL;
  if (type == kDatasetTypeFeatureClass) {
    // Network feature classes and the classes of a topology are changed through their owner.
    auto featureClass = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(name);
    LONG featureType = 0;
    // A feature type of 8 lies within 7 to 10 and is refused here; 11, or a type that cannot be
    // read, goes on to the topology question.
    if (featureClass && SUCCEEDED(featureClass->FeatureType(&featureType)) &&
        featureType >= kFirstNetworkFeatureType && featureType <= kLastNetworkFeatureType)
      return S_OK;
    auto topologyMember = InterfacePtr<IClassTopologyMoniker>::ConstructQuery(name);
    InterfacePtr<INameMoniker> topology;
    if (topologyMember && SUCCEEDED(topologyMember->OwningTopologyName(topology.Reset())) && topology) return S_OK;
  }
  VARIANT_BOOL required = VARIANT_FALSE;
  if (FAILED(RequiresDatasetOwnership(&required))) return E_FAIL;
  // Where ownership does not matter, the dataset may be changed without its name being read.
  if (!required) {
    *can = VARIANT_TRUE;
    return S_OK;
  }
  BString datasetName;
  if (FAILED(dataset->Name(&datasetName))) return S_OK;
  return AnswerOutOfMemory([&] {
    // S_FALSE and failures alike leave *can at VARIANT_FALSE: permission is given only on a
    // definite yes.
    if (IsOwnedByConnectedUser(static_cast<IWorkspace*>(this), TextOf(datasetName)) == S_OK) *can = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT WorkspaceBase::ObjectClassNameForID(LONG id, BSTR* name) {
  if (!name) return E_POINTER;
  // IDs are looked up per table, so the same number given to RelationshipClassNameForID is
  // searched in GDB_RelClasses instead and can yield another name.
  return GetQualifiedNameByID(static_cast<IWorkspace*>(this), GDB_ObjectClasses::kTable, id, name);
}

HRESULT WorkspaceBase::RelationshipClassNameForID(LONG id, BSTR* name) {
  if (!name) return E_POINTER;
  return GetQualifiedNameByID(static_cast<IWorkspace*>(this), GDB_RelClasses::kTable, id, name);
}

// IColumnNameDelimiting

HRESULT WorkspaceBase::DelimitColumnName(BSTR column, BSTR* delimited) {
  if (!delimited) return E_POINTER;
  return DelimitQualifiedColumnName(static_cast<IWorkspace*>(this), column, delimited);
}

// IClassRegistrationByName

HRESULT WorkspaceBase::SetInstanceClassByName(BSTR name, IUID* classId) {
  InterfacePtr<IObjectClassSchema> opened;
  // An opened class is changed through its own schema object. If it cannot be opened, that failure
  // is not reported and the class's record is changed by name below.
  if (SUCCEEDED(OpenClassByName(name, opened.Reset())) && opened) {
    InterfacePtr<IClassSchemaChange> change;
    // Once the class is open there is no falling back to the record: a missing IClassSchemaChange
    // or a failed alteration is the caller's answer.
    const HRESULT hr = change.QueryFrom(opened);
    return FAILED(hr) ? hr : change->AlterInstanceClsid(classId);
  }
  // The lambda captures name and classId by reference, which holds because it runs before this
  // call returns.
  return ChangeClassRecordByName(name, [&] {
    return SetObjectClassCLSIDByName(static_cast<IWorkspace*>(this), name, classId);
  });
}

HRESULT WorkspaceBase::SetClassExtensionByName(BSTR name, IUID* classId, IPropertyCollection* properties) {
  InterfacePtr<IObjectClassSchema> opened;
  // The same two ways as in SetInstanceClassByName, with the extension's properties carried along
  // in both.
  if (SUCCEEDED(OpenClassByName(name, opened.Reset())) && opened) {
    InterfacePtr<IClassSchemaChange> change;
    const HRESULT hr = change.QueryFrom(opened);
    return FAILED(hr) ? hr : change->AlterExtensionClsid(classId, properties);
  }
  return ChangeClassRecordByName(name, [&] {
    return SetObjectClassExtensionByName(static_cast<IWorkspace*>(this), name, classId, properties);
  });
}

// `change` is the record update to run under the lock. Every failure in here leaves through
// `failed`, so it is reported against IClassRegistrationByName before it is returned.
template <class Change>
HRESULT WorkspaceBase::ChangeClassRecordByName(BSTR name, Change change) {
  const auto failed = [](HRESULT code) { return ReportError(code, &IID_IClassRegistrationByName, nullptr); };
  // Nothing but the schema lock stands between a caller and the row: where datasets must belong to
  // the connected user, the name must be the user's.
  VARIANT_BOOL ownershipRequired = VARIANT_FALSE;
  HRESULT hr = RequiresDatasetOwnership(&ownershipRequired);
  if (FAILED(hr)) return failed(hr);
  if (ownershipRequired) {
    hr = AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(static_cast<IWorkspace*>(this), TextOf(name)); });
    // S_FALSE means the name belongs to another user. It needs its own test ahead of FAILED, which
    // would let it through as a success.
    if (hr == S_FALSE) return failed(kNotOwner);
    if (FAILED(hr)) return failed(hr);
  }
  // The ownership check is finished before the lock is requested, so a refused caller never takes
  // it. Success codes of the change are flattened to S_OK.
  hr = WhileSchemaLockExclusive(NameSchemaLock(this, name), RaiseFailure::kStops, change);
  return FAILED(hr) ? failed(hr) : S_OK;
}

// IGeodatabaseReleaseInfo

HRESULT WorkspaceBase::IsCurrentRelease(VARIANT_BOOL* current) {
  // The leading :: is required: inside the class the plain name finds this one-parameter member
  // and not the free function.
  return ::IsCurrentRelease(static_cast<IWorkspace*>(this), current);
}

HRESULT WorkspaceBase::MajorRelease(LONG* major) {
  if (!major) return E_POINTER;
  // ReadReleaseRecord fills all three numbers at once, so the two not wanted go into locals. From
  // a record of 3, 2 and 1 this answers 3, MinorRelease 2 and BugfixRelease 1.
  LONG minor = 0, bugfix = 0;
  return ReadReleaseRecord(static_cast<IWorkspace*>(this), major, &minor, &bugfix);
}

HRESULT WorkspaceBase::MinorRelease(LONG* minor) {
  if (!minor) return E_POINTER;
  LONG major = 0, bugfix = 0;
  // The record is read again on each call and nothing is cached between the three methods.
  return ReadReleaseRecord(static_cast<IWorkspace*>(this), &major, minor, &bugfix);
}

HRESULT WorkspaceBase::BugfixRelease(LONG* bugfix) {
  if (!bugfix) return E_POINTER;
  LONG major = 0, minor = 0;
  return ReadReleaseRecord(static_cast<IWorkspace*>(this), &major, &minor, bugfix);
}
