// StoredKeyedRelationshipClass: a keyed relationship class of a geodatabase (one GDB_RelClasses
// row, neither attributed nor many to many) on the library's KeyedRelationshipClassBase, which does
// all but counting and identity; it reaches its end classes and records through the workspace's
// interfaces alone, so both providers hand it out as it is. The workspace opens it
// (IWorkspaceTableAccess::OpenRelationshipClass, stored_relationship_classes.h) and keeps it in its
// relationship-class cache while anyone holds it; the class leaves the cache when it goes. The
// creator's thread.
//
// How the relationship classes behave (stored_relationship_classes.h opens and creates them):
// - `OpenRelationshipClass` takes the name as the class's `GDB_RelClasses` row stores it
//   (`GetStoredQualifiedName`, which matches ignoring case): the class is found in and added to the
//   workspace's relationship-class cache under that name and named by it, so every letter case of
//   the name reaches the one open object, as object classes are cached under their stored names. It
//   reads the record's cardinality and attributed flag (`GetRelationshipClassCardinality`):
//   attributed or many to many goes to `OpenAttributedRelationshipClass` (a
//   `StoredAttributedRelationshipClass` of the provider); anything else is a
//   `StoredKeyedRelationshipClass`. A
//   class whose construction fails (the base throws its HRESULT) is answered with that code and
//   nothing cached.
// - `CreateRelationshipClass` takes its settings in a property set named like the `GDB_RelClasses`
//   columns (`RelationshipClassSettings`, `relationship_class_settings.h`; a missing one takes its
//   default). It checks the key fields (`CheckRelationshipKeyFields`: a missing one is
//   kRelationshipClassInvalid, reported, nothing written), then in the workspace's transaction and
//   a savepoint of the provider inserts the record, opens the class and gives its keys their indexes
//   (`EnsureRelationshipKeyIndexes`; a step that fails aborts everything). An attributed or many-
//   to-many class gets its relationship table
//   (`CreateRelationshipTable`, the workspace's CreateTable) in the same transaction, after its
//   record. After the commit the two end classes given, open since before the class existed,
//   list it (`IClassRelationshipList::Add`, roles 2 and 3) as classes opened later do when they
//   load: they hold it and tell it when they go away, so it never keeps a class that is gone.
#pragma once

#include "relationships/keyed_relationship_class_base.h"

class StoredKeyedRelationshipClass final : public KeyedRelationshipClassBase {
 public:
  // The class `name` of `workspace` (category "Relationship Class") in *relationshipClass, with
  // one reference. S_OK; E_POINTER; E_OUTOFMEMORY; the code the base's construction failed with
  // (E_FAIL for a record that cannot be loaded, the lock service's for a refused schema lock).
  static HRESULT Open(IWorkspace* workspace, BSTR name, IRelationshipClassAccess** relationshipClass) noexcept;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  // AddRef and Release: the class's own count. Held by none but its end classes' weak list holds
  // (no edit session holds a keyed class), the class holds its workspace weakly
  // (RelationshipClassBase::HoldWorkspaceAsNeeded).
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  StoredKeyedRelationshipClass(IWorkspace* workspace, BSTR name);
  ~StoredKeyedRelationshipClass() override = default;
  void ListHoldsChanged() noexcept override;

  LONG references_ = 1;
};
