// SqliteKeyedRelationshipClass: a keyed relationship class of a SQLite geodatabase (one
// GDB_RelClasses row, neither attributed nor many to many) on the library's
// KeyedRelationshipClassBase, which does all but counting and identity. The workspace opens it
// (IWorkspaceTableAccess::OpenRelationshipClass) and keeps it in its relationship-class cache while
// anyone holds it; the class leaves the cache when it goes. The creator's thread.
//
// How the relationship classes behave:
// - `OpenRelationshipClass` takes the name as the class's `GDB_RelClasses` row stores it
//   (`GetStoredQualifiedName`, which matches ignoring case): the class is found in and added to the
//   workspace's relationship-class cache under that name and named by it, so every letter case of
//   the name reaches the one open object, as object classes are cached under their stored names. It
//   reads the record's cardinality and attributed flag (`GetRelationshipClassCardinality`):
//   attributed or many to many goes to `OpenAttributedRelationshipClass` (a
//   `SqliteAttributedRelationshipClass`); anything else is a `SqliteKeyedRelationshipClass`. A
//   class whose construction fails (the base throws its HRESULT) is answered with that code and
//   nothing cached.
// - `CreateRelationshipClass` takes its settings in a property set named like the `GDB_RelClasses`
//   columns (`RelationshipClassSettings`, `relationship_class_settings.h`; a missing one takes its
//   default). It checks the key fields (`CheckRelationshipKeyFields`: a missing one is
//   kRelationshipClassInvalid, reported, nothing written), then in one `DictionaryTransaction`
//   inserts the record, opens the class and gives its keys their indexes
//   (`EnsureRelationshipKeyIndexes`; a step that fails aborts everything). An attributed or many-
//   to-many class gets its relationship table
//   (`SqliteAttributedRelationshipClass::CreateRelationshipTable`) in the same transaction, after
//   its record. After the commit the two end classes given, open since before the class existed,
//   list it (`IClassRelationshipList::Add`, roles 2 and 3) as classes opened later do when they
//   load: they hold it and tell it when they go away, so it never keeps a class that is gone.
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
