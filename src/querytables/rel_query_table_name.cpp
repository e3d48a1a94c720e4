/*
 * Records what is needed to open a join again: the name of its relationship class, the direction,
 * the source filter and selection, the destination fields and two flags. The setters open nothing;
 * Open and Type do, both through OpenRelationshipClass. Open then passes the recorded values to
 * the shared factory, which may answer with a table that is already open. Save and Load carry the
 * values through a stream in one fixed order, and Load replaces the members only once everything
 * has been read.
 */
#include "querytables/rel_query_table_name.h"

#include <utility>

#include "com/class_ids.h"
#include "datasets/dataset_moniker_base.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

// Raise this when the stream layout changes. Load refuses higher numbers and tests for equality to
// decide whether noDatabaseJoin is in the stream, so that test must be revised along with it.
constexpr SHORT kRelQueryTableNameVersion = 2;

// Loads one object item of the stream into `held` as `I`, creating only the classes of `allowed`.
template <class I>
HRESULT LoadItem(IStream* stream, std::span<const CLSID> allowed, InterfacePtr<I>* held) {
  return LoadObject(reinterpret_cast<void**>(held->Reset()), uuidof<I>(), stream, nullptr, allowed);
}

}  // namespace

ComObjectBase* CreateRelQueryTableName(IUnknown* outer) { return CreateComObject<RelQueryTableName>(outer); }

// Opens the relationship class anew on each call and keeps nothing. A failure of the held name's
// Open is passed on, while a missing name, or an opened object that is no relationship class,
// gives E_FAIL.
HRESULT RelQueryTableName::OpenRelationshipClass(InterfacePtr<IRelationshipClassAccess>* relationshipClass) const {
  if (!relationshipClassName_) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = relationshipClassName_->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  return relationshipClass->QueryFrom(opened) == S_OK ? S_OK : E_FAIL;
}

// INameMoniker

HRESULT RelQueryTableName::PutMonikerText(BSTR text) {
  if (!text) return E_POINTER;
  return StoreNameText(monikerText_, text, IID_INameMoniker);
}

HRESULT RelQueryTableName::MonikerText(BSTR* text) { return HandOutText(monikerText_, text); }

// The relationship class is opened before the factory is reached, so a broken class name reports
// its own code. A factory that cannot be created gives E_FAIL, whatever the cause.
HRESULT RelQueryTableName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  HRESULT hr = OpenRelationshipClass(&relationshipClass);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRelQueryTableFactory> factory;
  if (FAILED(factory.CreateInstance(CLSID_RelQueryTableFactory, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  InterfacePtr<IRelQueryTableSources> table;
  hr = factory->Open(relationshipClass.Get(), forward_, sourceFilter_.Get(), sourceSelection_.Get(),
                     BString(destinationFields_), noDatabaseJoin_, keepUnmatched_, table.Reset());
  if (FAILED(hr)) return hr;
  // Takes the caller's own reference; the one in `table` is dropped on return.
  return table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

// IDatasetMoniker

HRESULT RelQueryTableName::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT RelQueryTableName::SetName(BSTR name) { return StoreNameText(name_, name, IID_IDatasetMoniker); }

// The type is that of the join's source side: the origin class when forward, otherwise the
// destination class. It is worked out by opening the classes, so it can fail and costs more than
// reading a stored value.
HRESULT RelQueryTableName::Type(LONG* type) {
  if (!type) return E_POINTER;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  if (FAILED(OpenRelationshipClass(&relationshipClass))) return E_FAIL;
  InterfacePtr<IObjectClassSchema> sourceClass;
  if (forward_) {
    // The code of either open is not looked at; an empty sourceClass marks the failure. *type is
    // then kDatasetTypeTable, but the result is E_FAIL.
    relationshipClass->OpenOriginClass(sourceClass.Reset());
  } else {
    relationshipClass->OpenDestClass(sourceClass.Reset());
  }
  *type = InterfacePtr<IGeometryClass>::ConstructQuery(sourceClass) ? kDatasetTypeFeatureClass : kDatasetTypeTable;
  return sourceClass ? S_OK : E_FAIL;
}

HRESULT RelQueryTableName::Category(BSTR* category) { return HandOutValue<BSTR>(nullptr, category); }
// A join's name has no category and no workspace name of its own: the getters hand out null, and
// the setters drop their argument and answer S_FALSE, which still passes a SUCCEEDED test.
HRESULT RelQueryTableName::SetCategory(BSTR) { return S_FALSE; }
HRESULT RelQueryTableName::WorkspaceName(IWorkspaceName** name) { return HandOutValue<IWorkspaceName*>(nullptr, name); }
HRESULT RelQueryTableName::SetWorkspaceName(IWorkspaceName*) { return S_FALSE; }

HRESULT RelQueryTableName::MemberNames(IDatasetMonikerEnumerator** names) {
  return HandOutValue<IDatasetMonikerEnumerator*>(nullptr, names);
}

// IRelQueryTableMoniker

HRESULT RelQueryTableName::PutRelationshipClassName(INameMoniker* name) {
  // Stored without being opened, so a name that leads to something other than a relationship class
  // is noticed only in OpenRelationshipClass.
  relationshipClassName_.Assign(name);
  return S_OK;
}

HRESULT RelQueryTableName::GetRelationshipClassName(INameMoniker** name) {
  return HandOutHeldName(relationshipClassName_, name);
}

// Kept exactly as passed, since the factory compares the flag by value when it looks for an open
// table.
HRESULT RelQueryTableName::PutForward(VARIANT_BOOL forward) { return forward_ = forward, S_OK; }
HRESULT RelQueryTableName::GetForward(VARIANT_BOOL* forward) { return HandOutValue(forward_, forward); }

HRESULT RelQueryTableName::PutSourceFilter(IRowFilter* filter) {
  sourceFilter_.Assign(filter);
  return S_OK;
}

// RelQueryTableFactory::Serves reads the filter back through this getter to decide whether an open
// table fits a request.
HRESULT RelQueryTableName::GetSourceFilter(IRowFilter** filter) { return HandOutHeldName(sourceFilter_, filter); }

// The selection is saved and handed to the factory, but plays no part in matching open tables.
HRESULT RelQueryTableName::PutSourceSelection(IObjectIdSelection* selection) {
  sourceSelection_.Assign(selection);
  return S_OK;
}

HRESULT RelQueryTableName::GetSourceSelection(IObjectIdSelection** selection) {
  return HandOutHeldName(sourceSelection_, selection);
}

HRESULT RelQueryTableName::PutDestinationFields(BSTR fields) {
  return StoreNameText(destinationFields_, fields, IID_IRelQueryTableMoniker);
}

// Also part of the factory's comparison, character by character, so "A,B" and "A, B" count as
// different joins.
HRESULT RelQueryTableName::GetDestinationFields(BSTR* fields) { return HandOutText(destinationFields_, fields); }

HRESULT RelQueryTableName::PutNoDatabaseJoin(VARIANT_BOOL noDatabaseJoin) {
  return noDatabaseJoin_ = noDatabaseJoin, S_OK;
}

HRESULT RelQueryTableName::GetNoDatabaseJoin(VARIANT_BOOL* noDatabaseJoin) {
  return HandOutValue(noDatabaseJoin_, noDatabaseJoin);
}

HRESULT RelQueryTableName::PutKeepUnmatched(VARIANT_BOOL keepUnmatched) { return keepUnmatched_ = keepUnmatched, S_OK; }

HRESULT RelQueryTableName::GetKeepUnmatched(VARIANT_BOOL* keepUnmatched) {
  return HandOutValue(keepUnmatched_, keepUnmatched);
}

// IPersistStream

HRESULT RelQueryTableName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_RelQueryTableName, clsid); }
// In IPersistStream, S_OK means changed. No record of changes is kept, so the name always asks to
// be saved.
HRESULT RelQueryTableName::IsDirty() { return S_OK; }

// The order of the writes is the stream format and must stay in step with Load; keepUnmatched_
// precedes noDatabaseJoin_, the reverse of the factory's argument order. The first failure stops
// the writing and leaves what was already written in the stream. The unnamed argument would clear
// a changed mark, which this class does not have.
HRESULT RelQueryTableName::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteNameFlag(stream, kRelQueryTableNameVersion);
  if (SUCCEEDED(hr)) hr = name_.Write(stream);
  if (SUCCEEDED(hr)) hr = monikerText_.Write(stream);
  if (SUCCEEDED(hr)) hr = SaveObject(relationshipClassName_.Get(), stream, TRUE);
  if (SUCCEEDED(hr)) hr = WriteNameFlag(stream, forward_);
  if (SUCCEEDED(hr)) hr = SaveObject(sourceFilter_.Get(), stream, TRUE);
  if (SUCCEEDED(hr)) hr = SaveObject(sourceSelection_.Get(), stream, TRUE);
  if (SUCCEEDED(hr)) hr = destinationFields_.Write(stream);
  if (SUCCEEDED(hr)) hr = WriteNameFlag(stream, keepUnmatched_);
  if (SUCCEEDED(hr)) hr = WriteNameFlag(stream, noDatabaseJoin_);
  return hr;
}

// Reads into locals first, so a failure midway leaves the members as they were, although the
// stream has moved on.
HRESULT RelQueryTableName::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  SHORT version = 0;
  HRESULT hr = ReadNameFlag(stream, &version);
  if (FAILED(hr)) return hr;
  // A higher version may have a layout unknown here, so it is refused before anything else is
  // read.
  if (version > kRelQueryTableNameVersion) return E_FAIL;
  String name, monikerText, destinationFields;
  InterfacePtr<INameMoniker> relationshipClassName;
  InterfacePtr<IRowFilter> sourceFilter;
  InterfacePtr<IObjectIdSelection> sourceSelection;
  SHORT forward = 0, keepUnmatched = 0, noDatabaseJoin = 0;
  if (SUCCEEDED(hr)) hr = name.Read(stream);
  if (SUCCEEDED(hr)) hr = monikerText.Read(stream);
  // Each object item has its own list of classes that may be created. A new kind of relationship
  // class name, filter or selection has to be in its list before a saved name holding one can be
  // loaded.
  if (SUCCEEDED(hr)) hr = LoadItem(stream, RelationshipClassNameClasses(), &relationshipClassName);
  if (SUCCEEDED(hr)) hr = ReadNameFlag(stream, &forward);
  if (SUCCEEDED(hr)) hr = LoadItem(stream, FilterClasses(), &sourceFilter);
  if (SUCCEEDED(hr)) hr = LoadItem(stream, SelectionClasses(), &sourceSelection);
  if (SUCCEEDED(hr)) hr = destinationFields.Read(stream);
  if (SUCCEEDED(hr)) hr = ReadNameFlag(stream, &keepUnmatched);
  // Only version 2 streams hold this last flag. For a lower version nothing more is read, and the
  // flag is derived from the relationship class name, which must therefore be loaded by now.
  if (SUCCEEDED(hr) && version == kRelQueryTableNameVersion) {
    hr = ReadNameFlag(stream, &noDatabaseJoin);
  } else if (SUCCEEDED(hr)) {
    // Older names did not record the flag: joins over in-memory relationship classes never ran in
    // the database.
    noDatabaseJoin = InterfacePtr<IMemoryRelationshipClassMoniker>::ConstructQuery(relationshipClassName)
                         ? VARIANT_TRUE
                         : VARIANT_FALSE;
  }
  if (FAILED(hr)) return hr;
  // Nothing below returns a failure, so the members change together or not at all.
  name_ = std::move(name);
  monikerText_ = std::move(monikerText);
  relationshipClassName_ = std::move(relationshipClassName);
  forward_ = forward;
  sourceFilter_ = std::move(sourceFilter);
  sourceSelection_ = std::move(sourceSelection);
  destinationFields_ = std::move(destinationFields);
  keepUnmatched_ = keepUnmatched;
  noDatabaseJoin_ = noDatabaseJoin;
  return S_OK;
}

HRESULT RelQueryTableName::GetSizeMax(ULARGE_INTEGER* size) { return size ? S_OK : E_POINTER; }
