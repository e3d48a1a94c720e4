/*
 * Reads the relationship-class rows of a workspace or of one feature dataset into memory through
 * one SQL query, then serves them by position. A Create call builds the object, and its Initialize
 * step settles the workspace name, gathers the excluded names and loads the rows, in that order,
 * since the load relies on the first two. Next for names builds a fresh name object from the entry
 * at the position; the other two Next overloads open what it gives. The three therefore advance
 * one shared position, and Reset rewinds it without querying again.
 */
#include "datasets/relationship_class_enumerator.h"

#include <array>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "datasets/dataset_face.h"
#include "datasets/extension_private_names.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "wendle/hand_out.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using RC = GDB_RelClasses;
using FD = GDB_FeatureDataset;

// The sixteen columns the load reads, in the order of the query's field list.
enum Column {
  kId, kDatabaseName, kOwner, kName, kOriginClassId, kDestClassId, kForwardLabel, kBackwardLabel, kCardinality,
  kNotification, kIsComposite, kIsAttributed, kOriginPrimaryKey, kDestPrimaryKey, kOriginForeignKey,
  kDestForeignKey, kColumnCount
};
// Each entry sits at the index its Column constant gives, because the field list, the cursor
// positions and the values read are all built by that index. A column added or moved here must be
// added or moved in the enum too, ahead of kColumnCount.
constexpr std::array<BSTR, kColumnCount> kColumns = {
    RC::ID,           RC::DatabaseName,  RC::Owner,        RC::Name,          RC::OriginClassID,    RC::DestClassID,
    RC::ForwardLabel, RC::BackwardLabel, RC::Cardinality, RC::Notification, RC::IsComposite,      RC::IsAttributed,
    RC::OriginPrimaryKey, RC::DestPrimaryKey, RC::OriginForeignKey, RC::DestForeignKey};

// A stored text, the empty text for NULL, an empty text or any other value.
String StoredTextOrEmpty(const VARIANT& value) { return TextOf(StoredTextOrNull(value)); }

// The record of one row's values.
RelationshipClassRecord RecordOf(const Variant (&values)[kColumnCount]) {
  RelationshipClassRecord record;
  record.id = StoredIdOrNone(values[kId]);
  record.databaseName = StoredTextOrEmpty(values[kDatabaseName]);
  record.owner = StoredTextOrEmpty(values[kOwner]);
  record.name = StoredTextOrEmpty(values[kName]);
  record.originClassId = StoredIdOrNone(values[kOriginClassId]);
  record.destClassId = StoredIdOrNone(values[kDestClassId]);
  record.forwardLabel = StoredTextOrEmpty(values[kForwardLabel]);
  record.backwardLabel = StoredTextOrEmpty(values[kBackwardLabel]);
  record.cardinality = StoredInteger(values[kCardinality]);
  record.notification = StoredInteger(values[kNotification]);
  // Any non-zero number becomes VARIANT_TRUE, so a stored 1 and a stored -1 both give -1.
  record.isComposite = StoredInteger(values[kIsComposite]) != 0 ? VARIANT_TRUE : 0;
  record.isAttributed = StoredInteger(values[kIsAttributed]) != 0 ? VARIANT_TRUE : 0;
  record.originPrimaryKey = StoredTextOrEmpty(values[kOriginPrimaryKey]);
  record.destPrimaryKey = StoredTextOrEmpty(values[kDestPrimaryKey]);
  record.originForeignKey = StoredTextOrEmpty(values[kOriginForeignKey]);
  record.destForeignKey = StoredTextOrEmpty(values[kDestForeignKey]);
  return record;
}

// The qualified name of a row: from DatabaseName, Owner and Name, each part present only when it is
// a non-empty text (BuildRecordName).
HRESULT QualifiedNameOf(ISqlNameRules* rules, const RelationshipClassRecord& record, String* name) {
  BString qualified;
  const BString database(record.databaseName), owner(record.owner);
  const HRESULT hr = BuildRecordName(rules, database, owner, BString(record.name), &qualified);
  if (SUCCEEDED(hr)) *name = TextOf(qualified);
  return hr;
}

// The opened workspace of `name`: E_FAIL without a name or without INameMoniker; the Open failure.
HRESULT OpenWorkspaceName(IWorkspaceName* name, InterfacePtr<IUnknown>& workspace) {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
  if (!moniker) return E_FAIL;
  return moniker->Open(workspace.Reset());
}

}  // namespace

RelationshipClassEnumerator::RelationshipClassEnumerator(const OLECHAR* category, bool namesMode, bool includeAll)
    : ComObjectOn(nullptr), namesMode_(namesMode), includeAll_(includeAll), category_(category) {}

// Making

HRESULT RelationshipClassEnumerator::CreateForFeatureDataset(IDatasetMoniker* featureDatasetName,
                                                             const OLECHAR* category, bool namesMode, REFIID iid,
                                                             void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<RelationshipClassEnumerator> made;
  made.Attach(NewComObject<RelationshipClassEnumerator>(category, namesMode, true));
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->InitializeForFeatureDataset(featureDatasetName);
  // The creation reference belongs to made and goes when it leaves scope, so the caller keeps just
  // the one QueryInterface adds; when that query fails, the enumerator is destroyed.
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT RelationshipClassEnumerator::CreateForWorkspace(IUnknown* workspace, const OLECHAR* category, bool namesMode,
                                                        bool includeAll, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<RelationshipClassEnumerator> made;
  made.Attach(NewComObject<RelationshipClassEnumerator>(category, namesMode, includeAll));
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->InitializeForWorkspace(workspace);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT RelationshipClassEnumerator::InitializeForFeatureDataset(IDatasetMoniker* featureDatasetName) {
  if (!featureDatasetName) return E_POINTER;
  // Held before the load, which takes its presence as the sign to restrict the rows to this
  // dataset; NameOf later puts the same object on the names it makes.
  featureDatasetName_.Assign(featureDatasetName);
  if (FAILED(featureDatasetName->WorkspaceName(workspaceName_.Reset())) || !workspaceName_) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  if (FAILED(OpenWorkspaceName(workspaceName_.Get(), opened))) return E_FAIL;
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(opened);
  // Exclusions come first because AddEntry tests each name against them as its row is read; names
  // excluded afterwards would not be taken out of entries_. A failure in either step, out of
  // memory included, is answered as E_FAIL.
  if (!workspace || FAILED(ExcludeExtensionClasses(workspace.Get())) || FAILED(LoadRelationshipClasses()))
    return E_FAIL;
  return S_OK;
}

HRESULT RelationshipClassEnumerator::InitializeForWorkspace(IUnknown* workspace) {
  if (!workspace) return E_POINTER;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  if (!dataset) return E_FAIL;
  InterfacePtr<INameMoniker> name;
  if (FAILED(dataset->FullName(name.Reset()))) return E_FAIL;
  // A name without IWorkspaceName leaves workspaceName_ null, which the load turns into E_FAIL
  // when it tries to open it.
  workspaceName_.QueryFrom(name);
  if (FAILED(ExcludeExtensionClasses(workspace)) || FAILED(LoadRelationshipClasses())) return E_FAIL;
  return S_OK;
}

// Exclusions and entries

HRESULT RelationshipClassEnumerator::ExcludeExtensionClasses(IUnknown* workspace) noexcept {
  return GuardOutOfMemory(IID_IRelationshipClassEnumerator, [&] {
    return AppendExtensionPrivateNames(workspace, kDatasetTypeRelationshipClass, &exclusions_);
  });
}

bool RelationshipClassEnumerator::IsExcluded(const String& name) const noexcept {
  return HoldsNameIgnoringCase(exclusions_, name);
}

HRESULT RelationshipClassEnumerator::AddEntry(const String& qualifiedName, const RelationshipClassRecord& record) noexcept {
  // S_FALSE is a success code, so the load's FAILED test passes over an excluded row and goes on
  // to the next.
  if (IsExcluded(qualifiedName)) return S_FALSE;
  return GuardOutOfMemory(IID_IRelationshipClassEnumerator, [&] {
    entries_.push_back({qualifiedName, record});
    return S_OK;
  });
}

// Needs no workspace object passed in, since it opens one through workspaceName_. Rows are
// appended to entries_ without clearing it or touching position_, so a second call adds the same
// rows again after the existing ones.
HRESULT RelationshipClassEnumerator::LoadRelationshipClasses() {
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = OpenWorkspaceName(workspaceName_.Get(), workspace);
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_FAIL;
  InterfacePtr<IQueryDefinition> query;
  if (FAILED(hr = access->CreateQueryDefinition(query.Reset()))) return hr;
  return GuardOutOfMemory(IID_IRelationshipClassEnumerator, [&]() -> HRESULT {
    // Both tables are resolved even when no feature dataset is held, so a failure for the
    // feature-dataset table ends a workspace-wide load too.
    QualifiedStatementNames relClasses, datasets;
    if (FAILED(relClasses.Open(workspace.Get(), RC::kTable)) || FAILED(datasets.Open(workspace.Get(), FD::kTable)))
      return E_NOINTERFACE;
    // These column texts serve twice, in the field list and in FindColumns below, so that the
    // cursor is searched for the same names the query asked for.
    std::array<String, kColumnCount> columns;
    for (size_t i = 0; i < columns.size(); ++i) columns[i] = relClasses.Column(kColumns[i]);
    String fields = columns[0];
    for (size_t i = 1; i < columns.size(); ++i) fields += u", " + columns[i];
    String tables = relClasses.Table(), where;
    // Three filters are possible. With a feature dataset, the two tables are joined on the
    // dataset's ID and its name parts narrow the join to that dataset. Without one, stand-alone
    // classes are those whose DatasetID is NULL; with includeAll_ the where text stays empty. For
    // example, of rows with DatasetID 4, NULL and 7, the dataset with ID 4 gets the first, the
    // stand-alone listing the second, and includeAll_ all three.
    if (featureDatasetName_) {
      BString name;
      QualifiedNameParts parts;
      if (FAILED(featureDatasetName_->Name(&name)) || FAILED(datasets.SplitForLookup(name, &parts))) return E_FAIL;
      const String f[4] = {datasets.Column(FD::ID), datasets.Column(FD::DatabaseName), datasets.Column(FD::Owner),
                           datasets.Column(FD::Name)};
      tables.Format(u"%s, %s", datasets.Table(), relClasses.Table());
      where.Format(u"%s = %s AND %s", f[0], relClasses.Column(RC::DatasetID),
                   CompleteNameClause(parts, {f[1], f[2], f[3]}, NameMatch::kExact, String()));
    } else if (!includeAll_) {
      where.Format(u"%s IS NULL", relClasses.Column(RC::DatasetID));
    }
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query->SetTables(BString(tables))) || FAILED(hr = query->SetSubFields(BString(fields))) ||
        FAILED(hr = query->SetWhereClause(BString(where))))
      return hr;
    if (FAILED(query->Evaluate(cursor.Reset()))) {
      NotFoundForUnevaluatedQuery();  // nothing to list; the provider's report is dropped
      return S_OK;
    }
    LONG positions[kColumnCount];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    // S_FALSE ends the loop as the end of the rows and becomes S_OK below.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      Variant values[kColumnCount];
      if (FAILED(ReadColumnValues(row.Get(), positions, kColumnCount, values))) return E_FAIL;
      const RelationshipClassRecord record = RecordOf(values);
      String qualifiedName;
      if (FAILED(hr = QualifiedNameOf(relClasses.Rules(), record, &qualifiedName)) ||
          FAILED(hr = AddEntry(qualifiedName, record)))
        return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

// The three faces

HRESULT RelationshipClassEnumerator::Next(IDatasetMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // With two entries, position_ goes 0, 1, 2 and the third call answers S_FALSE without moving it,
  // so further calls do the same until Reset.
  if (position_ >= LONG(entries_.size())) return S_FALSE;
  return NameOf(entries_[size_t(position_++)], name);
}

HRESULT RelationshipClassEnumerator::NameOf(const Entry& entry, IDatasetMoniker** name) const {
  InterfacePtr<IRelationshipClassMoniker> made;
  HRESULT hr = made.CreateInstance(CLSID_RelationshipClassName, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  // Of the record, just these four values go onto the name; class IDs, labels and keys stay in the
  // entry, which derived classes can read through Entries.
  const RelationshipClassRecord& record = entry.record;
  made->SetCardinality(record.cardinality);
  made->SetNotification(record.notification);
  made->SetIsComposite(record.isComposite);
  made->SetIsAttributed(record.isAttributed);
  auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(made);
  if (!moniker) return E_NOINTERFACE;
  hr = GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&] {
    HRESULT set = moniker->SetName(BString(entry.qualifiedName));
    return FAILED(set) ? set : moniker->SetCategory(BString(category_));
  });
  if (FAILED(hr)) return hr;
  hr = featureDatasetName_ ? made->SetFeatureDatasetName(featureDatasetName_.Get())
                           : moniker->SetWorkspaceName(workspaceName_.Get());
  if (FAILED(hr)) return hr;
  *name = moniker.Detach();
  return S_OK;
}

HRESULT RelationshipClassEnumerator::Next(IRelationshipClassAccess** relationshipClass) {
  // Calls the names overload directly, so it works in dataset mode as well, where the gate hides
  // that interface from QueryInterface.
  return NextOpenedAs([this](IDatasetMoniker** name) { return Next(name); }, relationshipClass);
}

HRESULT RelationshipClassEnumerator::Next(IDataset** dataset) {
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

HRESULT RelationshipClassEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

bool RelationshipClassEnumerator::InterfaceGateOpen(int gate) const noexcept {
  // Exactly one of these two gates is open for a given object, since both answers come from
  // namesMode_, which is fixed at construction.
  if (gate == kNamesGate) return namesMode_;
  if (gate == kDatasetsGate) return !namesMode_;
  return ComObjectOn::InterfaceGateOpen(gate);
}
