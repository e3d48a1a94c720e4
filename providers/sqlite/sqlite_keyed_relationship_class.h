// SqliteKeyedRelationshipClass: a keyed relationship class of a SQLite geodatabase (one
// GDB_RelClasses row, neither attributed nor many to many) on the library's
// KeyedRelationshipClassBase, which does all but counting and identity. The workspace opens it
// (IWorkspaceTableAccess::OpenRelationshipClass) and keeps it in its relationship-class cache while
// anyone holds it; the class leaves the cache when it goes. The creator's thread.
#pragma once

#include "relationships/keyed_relationship_class_base.h"

class SqliteKeyedRelationshipClass final : public KeyedRelationshipClassBase {
 public:
  // The class `name` of `workspace` (category "Relationship Class") in *relationshipClass, with
  // one reference. S_OK; E_POINTER; E_OUTOFMEMORY; the code the base's construction failed with
  // (E_FAIL for a record that cannot be loaded, the lock service's for a refused schema lock).
  static HRESULT Open(IWorkspace* workspace, BSTR name, IRelationshipClassAccess** relationshipClass) noexcept;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  SqliteKeyedRelationshipClass(IWorkspace* workspace, BSTR name);
  ~SqliteKeyedRelationshipClass() override = default;

  LONG references_ = 1;
};
