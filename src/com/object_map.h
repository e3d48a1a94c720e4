// The object map: the module's table of its creatable classes. Each entry names a class, holds one
// reference to the class factory through which its objects are made, and carries what registration
// needs (component category, extended-errors service, threading model).
//
// The rows are data, listed by the module layer above every subsystem (src/module), which hands them
// down when the library loads: the module's map is built from them, which also enters every factory
// and its ProgIDs in the class table, and is cleared when it unloads. DllGetClassObject and DllCanUnloadNow
// search and walk it, registration reads it. Tests may build maps of their own from their own rows.
// A map is built and cleared on one thread; lookups may then come from any thread.
#pragma once

#include <span>
#include <vector>

#include "com/class_factory.h"

enum class FactoryKind { Plain, RowObject, Singleton };

// One row as the rows list gives it.
struct ObjectMapRow {
  const CLSID* classId;
  const OLECHAR* className;
  FactoryKind kind;
  CreateObjectFunction create;                               // Plain and Singleton rows
  RowObjectClassFactory::CreateFunction createRowObject;     // RowObject rows
  LONG rowObjectKind;                                        // RowObject rows: 0 Row, 1 Object, 2 Feature
  const CATID* category;                                     // the one implemented category, or null
};

// A row served by a plain ClassFactory, optionally in one component category.
constexpr ObjectMapRow PlainRow(const CLSID& classId, const OLECHAR* className, CreateObjectFunction create,
                                const CATID* category = nullptr) {
  return {&classId, className, FactoryKind::Plain, create, nullptr, 0, category};
}
// A row of the Row/Object/Feature implementation with its kind.
constexpr ObjectMapRow RowObjectRow(const CLSID& classId, const OLECHAR* className,
                                    RowObjectClassFactory::CreateFunction create, LONG kind,
                                    const CATID* category = nullptr) {
  return {&classId, className, FactoryKind::RowObject, nullptr, create, kind, category};
}
// A row of a class with one shared instance.
constexpr ObjectMapRow SingletonRow(const CLSID& classId, const OLECHAR* className, CreateObjectFunction create) {
  return {&classId, className, FactoryKind::Singleton, create, nullptr, 0, nullptr};
}

// The number of category slots of an entry; only the first is ever filled.
inline constexpr int kObjectMapCategorySlots = 5;

// One entry of a built map.
struct ObjectMapEntry {
  const CLSID* ClassId = nullptr;
  const OLECHAR* ClassName = nullptr;
  InterfacePtr<IClassFactory> Factory;  // the map's reference; empty when the factory could not be made
  const CATID* Categories[kObjectMapCategorySlots] = {};
  bool Singleton = false;
  const GUID* ExtendedErrorsId = nullptr;  // null in every row
  LONG ThreadingModel = 0;                 // 0 "Apartment" in every row
  DWORD classTableCookie = 0;              // the class-table registration, 0 when not entered
};

class ObjectMap {
 public:
  ObjectMap() = default;
  ObjectMap(const ObjectMap&) = delete;
  ObjectMap& operator=(const ObjectMap&) = delete;
  ~ObjectMap() { Clear(); }

  // Builds one entry per row, in row order, each with a new factory. With `enterInClassTable` each
  // factory is also registered in the class table (CoRegisterClassObject) with its ProgIDs
  // "vornCore.<name>.1" and "vornCore.<name>". Answers S_OK, or the first failure of a factory
  // allocation or class-table registration; the other rows are built all the same. Clears first.
  HRESULT Build(std::span<const ObjectMapRow> rows, bool enterInClassTable);
  // Revokes the class-table registrations and releases every factory (a shared instance's table
  // registration is revoked before the instance is released). The map is empty afterwards.
  void Clear() noexcept;

  std::span<const ObjectMapEntry> Entries() const noexcept { return entries_; }

  // The factory of the first entry whose class ID is `clsid`, asked for `iid`.
  // S_OK; CLASS_E_CLASSNOTAVAILABLE for an unknown class or an entry without factory; E_POINTER for a
  // null out-pointer; the factory's QueryInterface failure. *out is null on failure.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const noexcept;
  // Asks every shared-instance factory to release its instance if idle (ISingletonRelease), then
  // answers S_OK when ModuleObjectCount is 0, else S_FALSE. A shared instance a client holds stays.
  HRESULT CanUnload() const noexcept;

 private:
  std::vector<ObjectMapEntry> entries_;
};

// The module's map.
const ObjectMap& ModuleObjectMap();
// Builds the module's map from `rows` and enters it in the class table; run while the library loads.
void BuildObjectMap(std::span<const ObjectMapRow> rows);
// Clears the module's map; run at unload, after the detach of the module entry.
void ClearObjectMap();
// The module map's GetClassObject.
HRESULT ObjectMapGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// The module map's CanUnload.
HRESULT ObjectMapCanUnload();
