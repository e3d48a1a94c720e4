/*
 * Turns the rows into entries that each own a class factory, and answers class look-ups from them.
 * Build makes the factories and can enter them in the class table; Clear undoes both, and also
 * runs from the destructor and at the start of Build. The free functions at the end apply this to
 * one module-wide map, which exists only between BuildObjectMap and ClearObjectMap; outside that
 * time look-ups go to an empty map.
 */
#include "com/object_map.h"

#include <optional>

#include "com/module.h"
#include "com/registration.h"

namespace {

// A new factory of the row's kind with one reference, or null when memory runs out.
IClassFactory* NewFactory(const ObjectMapRow& row) noexcept {
  switch (row.kind) {
    case FactoryKind::RowObject:
      return new (std::nothrow) RowObjectClassFactory(row.createRowObject, row.rowObjectKind);
    case FactoryKind::Singleton:
      return new (std::nothrow) SingletonClassFactory(row.create);
    case FactoryKind::Plain:
      // Leaves the switch for the plain factory below, which also serves any kind without a case.
      break;
  }
  return new (std::nothrow) ClassFactory(row.create);
}

// Registers the entry's factory in the class table with its ProgIDs. S_OK or the table's failure.
HRESULT EnterInClassTable(ObjectMapEntry& entry) {
  // The cookie is stored in the entry because Clear needs it to revoke the registration; zero
  // there means there is nothing to revoke.
  HRESULT hr = CoRegisterClassObject(*entry.ClassId, entry.Factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &entry.classTableCookie);
  if (FAILED(hr)) return hr;
  try {
    const std::u16string versioned = VersionedProgId(entry.ClassName);
    const std::u16string independent = VersionIndependentProgId(entry.ClassName);
    ole::SetClassProgID(*entry.ClassId, versioned.c_str(), independent.c_str());
  } catch (const std::bad_alloc&) {
    // The ProgIDs only spare a registry look-up; the class is reachable by its ID all the same.
  }
  return S_OK;
}

// The optional tells a map that was never built, or was cleared, from one that exists.
std::optional<ObjectMap>& ModuleMapStorage() {
  static std::optional<ObjectMap> map;
  return map;
}

}  // namespace

HRESULT ObjectMap::Build(std::span<const ObjectMapRow> rows, bool enterInClassTable) {
  Clear();
  HRESULT result = S_OK;
  try {
    // Sized once before any factory is made, so running out of memory here leaves nothing
    // registered, and references to entries stay valid through the loop.
    entries_.resize(rows.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const ObjectMapRow& row = rows[i];
    ObjectMapEntry& entry = entries_[i];
    entry.ClassId = row.classId;
    entry.ClassName = row.className;
    entry.Categories[0] = row.category;
    entry.Singleton = row.kind == FactoryKind::Singleton;
    entry.Factory.Attach(NewFactory(row));
    HRESULT hr = entry.Factory ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && enterInClassTable) hr = EnterInClassTable(entry);
    // Only the first failure is kept, and the loop goes on: if rows 2 and 4 fail, row 2's code is
    // returned and row 3 is still built.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

void ObjectMap::Clear() noexcept {
  for (ObjectMapEntry& entry : entries_) {
    // The exchange zeroes the cookie as it is revoked, so no registration is revoked twice.
    if (entry.classTableCookie) CoRevokeClassObject(std::exchange(entry.classTableCookie, 0));
    entry.Factory.Release();
  }
  entries_.clear();
}

HRESULT ObjectMap::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ObjectMapEntry& entry : entries_) {
    if (*entry.ClassId != clsid) continue;
    // The first match settles the answer: a later row with the same class ID is not tried, even
    // when this one has no factory.
    return entry.Factory ? entry.Factory->QueryInterface(iid, out) : CLASS_E_CLASSNOTAVAILABLE;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ObjectMap::CanUnload() const noexcept {
  for (const ObjectMapEntry& entry : entries_) {
    if (!entry.Singleton) continue;
    auto release = InterfacePtr<ISingletonRelease>::ConstructQuery(entry.Factory);
    if (release) release->ReleaseSingletonIfUnused();
  }
  // Read after the loop, since a shared instance destroyed there takes itself off the count, which
  // can bring it to 0.
  return ModuleObjectCount() == 0 ? S_OK : S_FALSE;
}

const ObjectMap& ModuleObjectMap() {
  static const ObjectMap empty;
  const auto& map = ModuleMapStorage();
  return map ? *map : empty;
}

void BuildObjectMap(std::span<const ObjectMapRow> rows) {
  auto& map = ModuleMapStorage();
  // Replaces a map left from an earlier call, whose destructor revokes its registrations before
  // the new rows are entered.
  map.emplace();
  map->Build(rows, true);
}

// Destroying the map runs Clear; with no map present this does nothing.
void ClearObjectMap() { ModuleMapStorage().reset(); }

HRESULT ObjectMapGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return ModuleObjectMap().GetClassObject(clsid, iid, out);
}

HRESULT ObjectMapCanUnload() { return ModuleObjectMap().CanUnload(); }
