/*
 * Builds a list of feature-class entries for one feature dataset or a workspace and hands them out
 * one by one as name objects or opened datasets. An Initialize call comes first, as it sets the
 * workspace name that OpenWorkspace needs. For a feature dataset it also fills the list:
 * AppendClassRows joins the system tables, LinkTopologies attaches topology names by class ID, and
 * RemoveExtensionPrivateClasses drops classes private to extensions. For a workspace the entries
 * come from LoadFeatureClasses or AddEntry. Next turns the entry at position_ into a new name
 * object through BuildName.
 */
#include "datasets/catalog_name_enumerator.h"

#include <algorithm>
#include <utility>

#include "com/class_ids.h"
#include "datasets/dataset_face.h"
#include "datasets/extension_private_names.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace {

using OC = GDB_ObjectClasses;
using FC = GDB_FeatureClasses;
using FD = GDB_FeatureDataset;

// The eight columns of the class query, in the order of its sub-fields.
enum ClassColumn {
  // The values index the columns, positions and values arrays of AppendClassRows, so this order,
  // the columns array and its sub-field format change together. kClassColumns stays last: counting
  // from 0 it comes out as 8, the size of those arrays.
  kClassDatabaseName, kClassOwner, kClassName, kClassModelName, kClassId, kClassFeatureType, kClassShapeField,
  kClassGeometryType, kClassColumns
};

// The dataset type of the private datasets the loader leaves out: feature classes.
constexpr LONG kPrivateFeatureClassType = kDatasetTypeFeatureClass;

// A stored text, a NULL (or any value that is no text) as empty. Throws std::bad_alloc.
String TextOrEmpty(const VARIANT& value) {
  String text;
  if (FAILED(StoredValueAsText(value, &text))) text.Empty();
  return text;
}

// `value` as a 32-bit integer into *number: S_OK or the conversion's failure.
HRESULT Int32Of(const VARIANT& value, LONG* number) noexcept {
  if (value.vt == VT_I4) {
    *number = value.lVal;
    return S_OK;
  }
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *number = converted.lVal;
  VariantClear(&converted);
  return hr;
}

// The name `topologies` hands out whose ITopologyIDHolder holds `topologyId`, as its INameMoniker,
// in *found (empty when none does). The list is reset first; names without the interfaces are passed
// over. S_OK or the failure of Reset.
HRESULT FindTopologyName(IDatasetMonikerEnumerator* topologies, LONG topologyId, InterfacePtr<INameMoniker>& found) {
  found = nullptr;
  HRESULT hr = topologies->Reset();
  if (FAILED(hr)) return hr;
  InterfacePtr<IDatasetMoniker> name;
  // A name that matches by ID but has no INameMoniker does not end the search. The loop runs until
  // Next answers something other than S_OK, so a failing Next looks the same as a topology that is
  // not listed.
  while (topologies->Next(name.Reset()) == S_OK) {
    auto holder = InterfacePtr<ITopologyIDHolder>::ConstructQuery(name);
    LONG id = -1;
    if (holder && SUCCEEDED(holder->TopologyID(&id)) && id == topologyId) {
      found = InterfacePtr<INameMoniker>::ConstructQuery(name);
      if (found) return S_OK;
    }
  }
  return S_OK;
}

// The where clause that picks the classes of the feature dataset named by `parts`: the joins, then
// the database and owner parts through the upper-case function `upper` (the database part only
// with an owner part), the table part as written. Every part is an SQL text literal. Throws
// std::bad_alloc.
String FeatureDatasetClause(const QualifiedStatementNames& datasets, const QualifiedStatementNames& classes,
                            const QualifiedStatementNames& features, const QualifiedNameParts& parts,
                            const String& upper) {
  String clause;
  // The joins tie each class to its dataset row and its feature-class row; without them the query
  // would combine every row of one table with every row of the others.
  clause.Format(u"%s = %s AND %s = %s", datasets.Column(FD::ID), classes.Column(OC::DatasetID),
                classes.Column(OC::ID), features.Column(FC::ObjectClassID));
  const bool owner = QualifiedNameParts::IsPresent(parts.owner);
  const String databaseColumn = datasets.Column(FD::DatabaseName);
  const String ownerColumn = datasets.Column(FD::Owner);
  const String nameColumn = datasets.Column(FD::Name);
  // Without an owner part the database term gets a null and is left out too. The result can then
  // be empty, and the test below keeps a stray AND out of the clause.
  const String upperParts =
      NameMatchClause({{databaseColumn, owner ? BSTR(parts.database) : nullptr, AbsentPart::kNotCompared},
                       parts.OwnerTerm(ownerColumn, AbsentPart::kNotCompared)},
                      NameMatch::kIgnoringCase, upper);
  if (!upperParts.IsEmpty()) clause += u" AND " + upperParts;
  return clause + u" AND " +
         NameMatchClause({{nameColumn, parts.table, AbsentPart::kEmptyText}}, NameMatch::kExact, String());
}

}  // namespace

CatalogNameEnumerator::CatalogNameEnumerator(IUnknown* outer) noexcept : ComObjectOn(outer) {}

HRESULT CatalogNameEnumerator::InitializeForFeatureDataset(IDatasetMoniker* featureDatasetName, const String& category,
                                                           uint8_t flag) noexcept {
  if (!featureDatasetName) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    featureDatasetName_ = InterfacePtr<IDatasetMoniker>(featureDatasetName);
    category_ = category;
    flag_ = flag;
    HRESULT hr = featureDatasetName->WorkspaceName(workspaceName_.Reset());
    if (FAILED(hr)) return hr;
    auto info = InterfacePtr<IFeatureDatasetNameInfo>::ConstructQuery(featureDatasetName);
    if (!info) return E_NOINTERFACE;
    VARIANT_BOOL listsItself = VARIANT_FALSE;
    if (FAILED(hr = info->ListsItself(&listsItself))) return hr;
    if (listsItself == VARIANT_TRUE) {
      // The one entry carries the values a new FeatureClassName holds, so that Next reads an
      // entry like any other.
      BString name;
      if (FAILED(hr = featureDatasetName->Name(&name))) return hr;
      CatalogNameEntry entry;
      entry.name = TextOf(name);
      entries_.push_back(std::move(entry));
      return S_OK;
    }
    // The order matters: loading also links the topologies, and LinkTopologies fails when a class
    // of a membership has no entry, as could happen had the private classes been removed first.
    // Whatever goes wrong here is reported as E_FAIL.
    if (FAILED(LoadFeatureClasses()) || FAILED(RemoveExtensionPrivateClasses())) return E_FAIL;
    return S_OK;
  });
}

// Records the workspace's name and the settings but loads no entries. With featureDatasetName_
// unset, AppendClassRows lists the classes outside feature datasets and BuildName makes the
// workspace their parent.
HRESULT CatalogNameEnumerator::InitializeForWorkspace(IUnknown* workspace, const String& category,
                                                      uint8_t flag) noexcept {
  if (!workspace) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    category_ = category;
    flag_ = flag;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
    InterfacePtr<INameMoniker> name;
    if (!dataset || FAILED(dataset->FullName(name.Reset()))) return E_FAIL;
    workspaceName_ = InterfacePtr<IWorkspaceName>::ConstructQuery(name);
    return workspaceName_ ? S_OK : E_FAIL;
  });
}

// Opens the workspace from its stored name for one operation; the enumerator keeps only the name,
// not the open workspace. A success that yields no object counts as E_FAIL, so callers can use the
// pointer without a test.
HRESULT CatalogNameEnumerator::OpenWorkspace(InterfacePtr<IUnknown>& workspace) const {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName_);
  if (!moniker) return E_FAIL;
  const HRESULT hr = moniker->Open(workspace.Reset());
  if (FAILED(hr)) return hr;
  return workspace ? S_OK : E_FAIL;
}

// Appends to whatever entries_ already holds: it is not emptied first, so a second call would list
// the classes twice, and entries read before a failure remain. Topologies are linked only within a
// feature dataset, and after the rows, because LinkTopologies looks entries up by class ID.
HRESULT CatalogNameEnumerator::LoadFeatureClasses() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IUnknown> workspace;
    HRESULT hr = OpenWorkspace(workspace);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = AppendClassRows(workspace.Get()))) return hr;
    return featureDatasetName_ ? LinkTopologies(workspace.Get()) : S_OK;
  });
}

HRESULT CatalogNameEnumerator::AppendClassRows(IUnknown* workspace) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_FAIL;
  InterfacePtr<IQueryDefinition> query;
  HRESULT hr = access->CreateQueryDefinition(query.Reset());
  if (FAILED(hr)) return hr;
  QualifiedStatementNames classes, features, datasets;
  if (FAILED(hr = classes.Open(workspace, OC::kTable)) || FAILED(hr = features.Open(workspace, FC::kTable))) return hr;
  const String columns[kClassColumns] = {classes.Column(OC::DatabaseName), classes.Column(OC::Owner),
                                    classes.Column(OC::Name),         classes.Column(OC::ModelName),
                                    classes.Column(OC::ID),           features.Column(FC::FeatureType),
                                    features.Column(FC::ShapeField),  features.Column(FC::GeometryType)};
  String subFields, tables, where, upper;
  subFields.Format(u"%s, %s, %s, %s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4],
                   columns[5], columns[6], columns[7]);
  if (FAILED(classes.UpperFunction(&upper))) return E_FAIL;
  // Without a feature dataset the query takes the classes whose dataset ID is NULL, those that
  // stand alone in the workspace; otherwise the dataset table joins in and its name narrows the
  // rows.
  if (!featureDatasetName_) {
    tables.Format(u"%s, %s", classes.Table(), features.Table());
    where.Format(u"%s = %s AND %s IS NULL", classes.Column(OC::ID), features.Column(FC::ObjectClassID),
                 classes.Column(OC::DatasetID));
  } else {
    if (FAILED(hr = datasets.Open(workspace, FD::kTable))) return hr;
    tables.Format(u"%s, %s, %s", classes.Table(), features.Table(), datasets.Table());
    BString name;
    if (FAILED(featureDatasetName_->Name(&name))) return E_FAIL;
    QualifiedNameParts parts;
    if (FAILED(hr = datasets.SplitForLookup(name, &parts))) return hr;
    where = FeatureDatasetClause(datasets, classes, features, parts, upper);
  }
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = query->SetSubFields(BString(subFields))) || FAILED(hr = query->SetTables(BString(tables))) ||
      FAILED(hr = query->SetWhereClause(BString(where))))
    return hr;
  if (FAILED(query->EvaluateRecycling(VARIANT_TRUE, cursor.Reset())) || !cursor) {
    NotFoundForUnevaluatedQuery();  // no classes to list: not a failure
    return S_OK;
  }
  LONG positions[kClassColumns];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant values[kClassColumns];
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, kClassColumns, values))) return hr;
    BString qualified;
    if (FAILED(hr = BuildRecordName(classes.Rules(), StoredTextOrNull(values[kClassDatabaseName]),
                                    StoredTextOrNull(values[kClassOwner]), StoredTextOrNull(values[kClassName]),
                                    &qualified)))
      return hr;
    CatalogNameEntry entry;
    entry.name = TextOf(qualified);
    entry.modelName = TextOrEmpty(values[kClassModelName]);
    entry.shapeField = TextOrEmpty(values[kClassShapeField]);
    // Missing text was taken as empty above, but a number that cannot be converted ends the load:
    // LinkTopologies and BuildName rely on these values.
    if (FAILED(hr = Int32Of(values[kClassGeometryType], &entry.geometryType)) ||
        FAILED(hr = Int32Of(values[kClassFeatureType], &entry.featureType)) ||
        FAILED(hr = Int32Of(values[kClassId], &entry.classId)))
      return hr;
    entries_.push_back(std::move(entry));
  }
  // The loop also ends on a success code other than S_OK, such as S_FALSE after the last row; that
  // is turned into S_OK, while a failure of NextRow is passed on.
  return FAILED(hr) ? hr : S_OK;
}

// Walks the class-to-topology memberships and stores in each matching entry the name of its
// topology. A workspace without IWorkspaceTopologyNames, or a null list, leaves the entries
// unlinked and counts as success. When a class has several matching rows, the last one read wins.
HRESULT CatalogNameEnumerator::LinkTopologies(IUnknown* workspace) {
  using TC = GDB_TopoClasses;
  auto lister = InterfacePtr<IWorkspaceTopologyNames>::ConstructQuery(workspace);
  if (!lister) return S_OK;
  InterfacePtr<IDatasetMonikerEnumerator> topologies;
  HRESULT hr = lister->TopologyNames(featureDatasetName_.Get(), topologies.Reset());
  if (FAILED(hr)) return hr;
  if (!topologies) return S_OK;
  SystemTableQuery memberships;
  if (FAILED(hr = memberships.Open(workspace, TC::kTable))) return hr;
  const String columns[2] = {memberships.Column(TC::ClassID), memberships.Column(TC::TopologyID)};
  String subFields;
  subFields.Format(u"%s, %s", columns[0], columns[1]);
  InterfacePtr<IQueryDefinition> query;
  InterfacePtr<IRowCursor> cursor;
  // No where clause is given, so the narrowing happens in the loop: a row counts only if its
  // topology is among the names listed for this dataset.
  if (FAILED(hr = memberships.NewQuery(subFields, String(), query.Reset()))) return hr;
  if (FAILED(query->EvaluateRecycling(VARIANT_TRUE, cursor.Reset())) || !cursor) {
    NotFoundForUnevaluatedQuery();  // no memberships to link: not a failure
    return S_OK;
  }
  LONG positions[2];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant values[2];
    LONG classId = -1, topologyId = -1;
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, 2, values)) || FAILED(hr = Int32Of(values[0], &classId)) ||
        FAILED(hr = Int32Of(values[1], &topologyId)))
      return hr;
    InterfacePtr<INameMoniker> topology;
    if (FAILED(hr = FindTopologyName(topologies.Get(), topologyId, topology))) return hr;
    if (!topology) continue;  // a topology of another dataset
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [classId](const CatalogNameEntry& each) { return each.classId == classId; });
    // A topology of this dataset refers to a class that the query did not list; this is treated as
    // an error, not passed over.
    if (entry == entries_.end()) return E_FAIL;
    entry->topologyName = std::move(topology);
  }
  return FAILED(hr) ? hr : S_OK;
}

// Drops the entries whose table part equals a private name, ignoring case and whatever the
// database and owner parts say. Failing to get the private names is treated like having none: the
// list stays as it is and the call succeeds.
HRESULT CatalogNameEnumerator::RemoveExtensionPrivateClasses() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IUnknown> workspace;
    HRESULT hr = OpenWorkspace(workspace);
    if (FAILED(hr)) return hr;
    StringArray privateNames;
    if (FAILED(AppendExtensionPrivateNames(workspace.Get(), kPrivateFeatureClassType, &privateNames)) ||
        privateNames.Count() == 0)
      return S_OK;
    auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
    if (!rules) return E_NOINTERFACE;
    for (const String& privateName : privateNames) {
      // A removal puts the former last entry at the same index, which is looked at again.
      for (size_t entry = 0; entry < entries_.size();) {
        QualifiedNameParts parts;
        if (FAILED(hr = rules->SplitQualifiedName(BString(entries_[entry].name), &parts.database, &parts.owner,
                                                  &parts.table)))
          return hr;
        if (TextOf(parts.table).CompareNoCase(privateName.View()) == 0)
          RemoveEntry(LONG(entry));
        else
          ++entry;
      }
    }
    return S_OK;
  });
}

HRESULT CatalogNameEnumerator::AddEntry(const String& name, const String& shapeField, LONG geometryType,
                                        LONG featureType, const String& modelName, LONG classId) noexcept {
  return AnswerOutOfMemory([&] {
    CatalogNameEntry entry;
    entry.name = name;
    entry.modelName = modelName;
    entry.shapeField = shapeField;
    entry.classId = classId;
    entry.geometryType = geometryType;
    entry.featureType = featureType;
    entries_.push_back(std::move(entry));
    return S_OK;
  });
}

// Fills the entry added last, so it is called right after AddEntry; with no entries it does
// nothing. The five values are stored in argument order and reordered only in BuildName.
void CatalogNameEnumerator::SetLastEntryValues(LONG value1, LONG value2, LONG value3, LONG value4,
                                               LONG value5) noexcept {
  if (entries_.empty()) return;
  LONG* values = entries_.back().extraValues;
  values[0] = value1;
  values[1] = value2;
  values[2] = value3;
  values[3] = value4;
  values[4] = value5;
}

// Moves the last entry into the gap instead of shifting the rest, so the order is not kept:
// removing index 1 from A, B, C, D leaves A, D, C and answers 3. The test for the last index
// avoids moving an entry onto itself. An index out of range changes nothing and answers the
// current count.
LONG CatalogNameEnumerator::RemoveEntry(LONG index) noexcept {
  if (index < 0 || index >= Count()) return Count();
  if (index != Count() - 1) entries_[size_t(index)] = std::move(entries_.back());
  entries_.pop_back();
  return Count();
}

const CatalogNameEntry* CatalogNameEnumerator::Entry(LONG index) const noexcept {
  return index >= 0 && index < Count() ? &entries_[size_t(index)] : nullptr;
}

HRESULT CatalogNameEnumerator::Next(IDatasetMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (position_ >= Count()) return S_FALSE;
  // position_ moves on before the name is built, so after a failure the next call goes to the
  // following entry.
  return BuildName(entries_[size_t(position_++)], name);
}

HRESULT CatalogNameEnumerator::BuildName(const CatalogNameEntry& entry, IDatasetMoniker** name) const {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IFeatureClassMoniker> made;
    HRESULT hr = made.CreateInstance(CLSID_FeatureClassName, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    made->SetGeometryType(entry.geometryType);
    made->SetFeatureType(entry.featureType);
    made->SetShapeFieldName(BString(entry.shapeField));
    auto classId = InterfacePtr<IObjectClassIDAssign>::ConstructQuery(made);
    auto modelName = InterfacePtr<IAliasText>::ConstructQuery(made);
    auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(made);
    if (!classId || !modelName || !dataset) return E_NOINTERFACE;
    if (FAILED(hr = classId->SetObjectClassID(entry.classId)) ||
        FAILED(hr = modelName->SetModelName(BString(entry.modelName))) ||
        FAILED(hr = dataset->SetName(BString(entry.name))) || FAILED(hr = dataset->SetCategory(BString(category_))))
      return hr;
    if (entry.topologyName) {
      auto topology = InterfacePtr<IClassTopologyMoniker>::ConstructQuery(made);
      if (!topology) return E_NOINTERFACE;
      if (FAILED(hr = topology->SetOwningTopologyName(entry.topologyName.Get()))) return hr;
    }
    // The name gets one parent: the feature dataset when there is one, else the workspace
    // directly.
    hr = featureDatasetName_ ? made->SetFeatureDatasetName(featureDatasetName_.Get())
                             : dataset->SetWorkspaceName(workspaceName_.Get());
    if (FAILED(hr)) return hr;
    // The interface is optional. The stored values go out in another order: SetLastEntryValues(10,
    // 20, 30, 40, 50) ends as 20, 40 and 30 at indices 0, 1 and 2, with 10 as the fourth value and
    // 50 as the fifth.
    if (auto catalog = InterfacePtr<ICatalogClassInfo>::ConstructQuery(made)) {
      const LONG* values = entry.extraValues;
      catalog->SetValueAt(0, values[1]);
      catalog->SetValueAt(1, values[3]);
      catalog->SetValueAt(2, values[2]);
      catalog->SetFourthValue(values[0]);
      catalog->SetFifthValue(values[4]);
    }
    return made->QueryInterface(IID_IDatasetMoniker, reinterpret_cast<void**>(name));
  });
}

HRESULT CatalogNameEnumerator::Next(IDataset** dataset) {
  // Takes its names from the other Next, so both overloads advance the same position_ and an entry
  // given out by one is not repeated by the other.
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

HRESULT CatalogNameEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}
