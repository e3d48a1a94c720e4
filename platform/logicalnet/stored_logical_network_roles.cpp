// StoredLogicalNetwork's dataset roles that a geometric network forwards: schema batches and class
// removal, deletion (IDeletableDataset), version registration (IDatasetLifecycle), schema locks
// (ISchemaLockControl) and the optional extension (IOptionalDatasetExtension).
#include <string>
#include <vector>

#include "interfaces/provider.h"
#include "logicalnet/logical_network_workspace.h"
#include "logicalnet/logicalnet_codes.h"
#include "logicalnet/network_sql_text.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"

namespace stored_network_roles {

// The rows of N_n_Props this file keeps.
constexpr LONG kVersionedProperty = 3;

// The suffixes of a network's ten tables.
constexpr const char16_t* kSuffixes[] = {u"Props",  u"JTopo2", u"JTopo",   u"JStatus", u"JDesc",
                                         u"FloDir", u"ETopo",  u"EStatus", u"EDesc",   u"Desc"};

// Runs `statements` in order; the first failure ends the run.
HRESULT RunAll(IWorkspace* workspace, const std::vector<std::u16string>& statements) {
  // Statements that ran before the failure are not undone here; both callers run this inside
  // Bracket for that.
  for (const std::u16string& statement : statements)
    if (HRESULT hr = workspace->ExecuteSQL(BString(statement.c_str())); FAILED(hr)) return hr;
  return S_OK;
}

}  // namespace stored_network_roles

// HideRole sets these flags. They act on later look-ups only: an interface pointer that was handed
// out before stays usable.
void* StoredLogicalNetwork::FindInterface(REFIID iid) noexcept {
  if ((iid == IID_ISchemaLockControl && hidesSchemaLocks_) || (iid == IID_IOptionalDatasetExtension && hidesExtension_))
    return nullptr;
  return PlatformObject::FindInterface(iid);
}

// Can run twice on one object, as when DropDataset follows DeleteClassRecords. Clearing owner_
// keeps the second run from calling Forget again.
void StoredLogicalNetwork::SetDeleted() noexcept {
  deleted_ = true;
  rows_.Release();
  if (owner_) owner_->Forget(this);
  owner_ = nullptr;
}

// ILogicalNetworkSchemaBatch: every schema change is written as it is made, so a batch only counts.

HRESULT StoredLogicalNetwork::Begin() {
  ++batches_;
  return S_OK;
}

HRESULT StoredLogicalNetwork::End() {
  // An End without a Begin is answered with S_FALSE, so the count never goes below zero.
  if (batches_ == 0) return S_FALSE;
  --batches_;
  return S_OK;
}

// ILogicalNetworkClassRemoval

HRESULT StoredLogicalNetwork::RemoveUserClass(LONG classId) {
  // This points into state_.classes itself, so nothing may add or remove a class before the erase
  // below, which takes the index from the pointer's offset.
  UserClass* known = FindClass(classId);
  if (!known) return S_FALSE;
  std::u16string table;
  HRESULT hr = DelimitedTable(u"GDB_NetClasses", &table);
  if (FAILED(hr)) return hr;
  try {
    const std::u16string remove = u"DELETE FROM " + table + u" WHERE NetworkID = " + NetworkDecimal(id_) +
                                  u" AND ClassID = " + NetworkDecimal(classId);
    // One statement: when it fails, nothing was removed.
    hr = Bracket([&] { return workspace_->ExecuteSQL(BString(remove.c_str())); }, [] {});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  // The class leaves memory only after its row is gone; a failed statement leaves the list as it
  // was.
  state_.classes.erase(state_.classes.begin() + (known - state_.classes.data()));
  NoteClassChange();
  return S_OK;
}

// IDeletableDataset

HRESULT StoredLogicalNetwork::DeleteClassRecords() {
  if (deleted_) return LOGICALNET_E_DELETED;
  try {
    std::vector<std::u16string> statements;
    const std::u16string network = NetworkDecimal(id_);
    // The network's own row in GDB_Networks goes last, after the rows that refer to it by
    // NetworkID, and is the one found by ID instead.
    for (const char16_t* system : {u"GDB_NetWeightAsocs", u"GDB_NetWeights", u"GDB_NetClasses", u"GDB_Networks"}) {
      std::u16string table;
      if (HRESULT hr = DelimitedTable(system, &table); FAILED(hr)) return hr;
      const bool own = std::u16string_view(system) == u"GDB_Networks";
      statements.push_back(u"DELETE FROM " + table + (own ? u" WHERE ID = " : u" WHERE NetworkID = ") + network);
    }
    // In a transaction of its own all or nothing; inside the caller's, its abort undoes a failure.
    rows_.Release();  // the provider's statements over the tables go before the tables
    const HRESULT hr = Bracket([&] { return stored_network_roles::RunAll(workspace_, statements); }, [] {});
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Marked only after the statements succeed, so a call that failed can be made again.
  SetDeleted();
  return S_OK;
}

// Tests dropped_ and not deleted_: the tables can still be dropped after DeleteClassRecords or
// MarkDeleted, which leave them in place.
HRESULT StoredLogicalNetwork::DropDataset() {
  if (dropped_) return LOGICALNET_E_DELETED;
  try {
    std::vector<std::u16string> statements;
    // IF EXISTS lets the run pass over a table that is not there, which would otherwise fail the
    // whole drop.
    for (const char16_t* suffix : stored_network_roles::kSuffixes)
      statements.push_back(u"DROP TABLE IF EXISTS " + Table(suffix));
    // Each weight has one table for each element type, named by its position in state_.weights. A
    // network with three weights gives 10 + 6 = 16 statements.
    for (size_t w = 0; w < state_.weights.size(); ++w)
      for (LONG type : {LONG(1), LONG(2)}) statements.push_back(u"DROP TABLE IF EXISTS " + WeightTable(type, LONG(w)));
    rows_.Release();  // the provider's statements over the tables go before the tables
    const HRESULT hr = Bracket([&] { return stored_network_roles::RunAll(workspace_, statements); }, [] {});
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Unlike deleted_, this also stops the methods that need the tables, such as DiscardCachedRows
  // and the version queries.
  dropped_ = true;
  SetDeleted();
  return S_OK;
}

HRESULT StoredLogicalNetwork::IsDeleted(VARIANT_BOOL* deleted) { return HandOutFlag(deleted_, deleted); }

// Reads the whole state again from the tables. A network that is only marked deleted still has
// them, so just a dropped one is refused. WriteDescription also relies on this when a look-up
// cannot take its new entry.
HRESULT StoredLogicalNetwork::DiscardCachedRows() {
  if (dropped_) return LOGICALNET_E_DELETED;
  return ReadThroughSession([this] { return Load(); });
}

HRESULT StoredLogicalNetwork::DatasetID(LONG* id) { return HandOutValue(id_, id); }

HRESULT StoredLogicalNetwork::MarkDeleted() {
  if (deleted_) return LOGICALNET_E_DELETED;
  SetDeleted();
  return S_OK;
}

// IDatasetLifecycle

HRESULT StoredLogicalNetwork::StateObject(IUnknown** state) {
  // The workspace stands as the state object; the caller gets a reference of its own and must
  // release it.
  if (!state) return E_POINTER;
  *state = workspace_;
  (*state)->AddRef();
  return S_OK;
}

HRESULT StoredLogicalNetwork::IsRegisteredAsVersioned(VARIANT_BOOL* registered) {
  if (!registered) return E_POINTER;
  *registered = VARIANT_FALSE;
  if (dropped_) return LOGICALNET_E_DELETED;
  // Starts at 0, so a read that succeeds without finding a value reports the network as not
  // versioned.
  LONG flag = 0;
  const HRESULT hr = ReadThroughSession([&] { return ReadProperty(stored_network_roles::kVersionedProperty, &flag); });
  if (FAILED(hr)) return hr;
  return HandOutFlag(flag != 0, registered);
}

HRESULT StoredLogicalNetwork::RegisterAsVersioned(VARIANT_BOOL registered) {
  // A network can only be taken out of versioning here; a request to register it is refused before
  // anything is read.
  if (registered != VARIANT_FALSE) return LOGICALNET_E_NOTVERSIONABLE;
  if (dropped_) return LOGICALNET_E_DELETED;
  LONG flag = 0;
  HRESULT hr = ReadThroughSession([&] { return ReadProperty(stored_network_roles::kVersionedProperty, &flag); });
  // A stored 0 needs no write. A success code other than S_OK goes on, so that the row is written.
  if (FAILED(hr) || (hr == S_OK && flag == 0)) return FAILED(hr) ? hr : S_OK;
  try {
    const std::u16string property = NetworkDecimal(stored_network_roles::kVersionedProperty);
    // Delete and insert together replace the row whether or not it was there. With a stored 1, (3,
    // 1) goes and (3, 0) comes; the first undo text puts the value just read back, the second
    // removes the new row.
    return Write({{u"DELETE FROM " + Table(u"Props") + u" WHERE PROPERTY = " + property,
                   u"INSERT INTO " + Table(u"Props") + u" (PROPERTY, VALUE) VALUES (" + property + u", " +
                       NetworkDecimal(flag) + u")"},
                  {u"INSERT INTO " + Table(u"Props") + u" (PROPERTY, VALUE) VALUES (" + property + u", 0)",
                   u"DELETE FROM " + Table(u"Props") + u" WHERE PROPERTY = " + property}});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::IsVersioned(VARIANT_BOOL* versioned) { return IsRegisteredAsVersioned(versioned); }

// ISchemaLockControl

HRESULT StoredLogicalNetwork::ChangeSchemaLock(LONG lockType) {
  // The workspace keeps the locks under the network's name; one without IClassSchemaLocks gives
  // E_NOINTERFACE. The pointer from QueryInterface is released before the result is returned,
  // whatever the result is.
  IClassSchemaLocks* locks = nullptr;
  if (FAILED(workspace_->QueryInterface(IID_IClassSchemaLocks, reinterpret_cast<void**>(&locks))) || !locks)
    return E_NOINTERFACE;
  const HRESULT hr = locks->ChangeSchemaLock(BString(name_.c_str()), lockType);
  locks->Release();
  return hr;
}

HRESULT StoredLogicalNetwork::CurrentSchemaLocks(IEnumSchemaLockInfo** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  IClassSchemaLocks* locks = nullptr;
  if (FAILED(workspace_->QueryInterface(IID_IClassSchemaLocks, reinterpret_cast<void**>(&locks))) || !locks)
    return E_NOINTERFACE;
  const HRESULT hr = locks->SchemaLocks(BString(name_.c_str()), enumerator);
  locks->Release();
  return hr;
}

// IOptionalDatasetExtension

HRESULT StoredLogicalNetwork::SetExtension(IUnknown* extension) {
  extension_ = ole::Hold(extension);
  return S_OK;
}

HRESULT StoredLogicalNetwork::Extension(IUnknown** extension) {
  if (!extension) return E_POINTER;
  *extension = extension_.get();
  // Without an extension the caller gets null and S_FALSE, and has nothing to release.
  if (!*extension) return S_FALSE;
  (*extension)->AddRef();
  return S_OK;
}
