// RelationshipEnumerator and StoredRelationshipEnumerator: the relationships of one object or of the
// objects of a set in a relationship class, one by one. Both walk a cursor over the rows standing for
// the relationships, which the class opens on every Reset (IRelationshipLookup::RelationshipRowsForObject
// or RelationshipRowsForObjectSet); a keyed class's enumerator (RelationshipEnumerator) hands out a
// new SimpleRelationship for each row carrying a foreign key, an attributed class's
// (StoredRelationshipEnumerator) hands out the relationship rows themselves. Each holds a reference
// to its class, its object or set, and its cursor. Not creatable by class ID; made by the
// relationship classes. The caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/object_set.h"

// The walk both enumerators share; a derived class turns a row of the cursor into a relationship.
class RelationshipEnumeratorBase : public ComObject<IRelationshipEnumerator> {
 public:
  // The next relationship: S_OK (a StoredRelationshipEnumerator may hand out null for a row that is
  // no relationship); S_FALSE with null without a cursor or at its end; the cursor's failure is
  // answered unchanged (the enumerator stays usable). E_POINTER, the cursor not moved.
  HRESULT Next(IRelationshipPair** relationship) override;
  // Asks the class for a fresh cursor. S_OK (also when the class gives none: the walk is then
  // empty); E_FAIL when the class has no IRelationshipLookup or its search fails (no cursor).
  HRESULT Reset() override;

 protected:
  RelationshipEnumeratorBase(IRelationshipClassAccess* relationshipClass, IObjectRow* object,
                             IObjectSet* objects) noexcept;
  ~RelationshipEnumeratorBase() override = default;

  // Runs the first Reset on `made` (null: memory ran out) and hands it out. S_OK with *out; E_FAIL
  // when Reset fails (*out null, `made` released); E_POINTER; E_OUTOFMEMORY.
  static HRESULT Start(RelationshipEnumeratorBase* made, IRelationshipEnumerator** out) noexcept;

  // The relationship of `row` into *relationship (null before the call). Its answer is Next's.
  virtual HRESULT PairOfRow(IStoredRow* row, IRelationshipPair** relationship) = 0;

  InterfacePtr<IRelationshipClassAccess> class_;

 private:
  InterfacePtr<IObjectRow> object_;  // exactly one of these two is set
  InterfacePtr<IObjectSet> objects_;
  InterfacePtr<IRowCursor> cursor_;
};

// The two Create functions of an enumerator kind.
template <class Derived>
class RelationshipEnumeratorKind : public RelationshipEnumeratorBase {
 public:
  // The relationships of `object` (of the objects of `objects`). S_OK with *out; E_FAIL when the
  // first Reset fails; E_POINTER; E_OUTOFMEMORY.
  static HRESULT Create(IRelationshipClassAccess* relationshipClass, IObjectRow* object,
                        IRelationshipEnumerator** out) noexcept {
    return out ? Start(NewComObject<Derived>(relationshipClass, object, nullptr), out) : E_POINTER;
  }
  static HRESULT Create(IRelationshipClassAccess* relationshipClass, IObjectSet* objects,
                        IRelationshipEnumerator** out) noexcept {
    return out ? Start(NewComObject<Derived>(relationshipClass, nullptr, objects), out) : E_POINTER;
  }

 protected:
  using RelationshipEnumeratorBase::RelationshipEnumeratorBase;
};

// The keyed class's enumerator: a new SimpleRelationship (created by class ID and started) set up
// with the class and each row; a row whose keys the class cannot give still gives one (its objects
// are then not found). E_FAIL, handing out nothing, when it cannot be created.
class RelationshipEnumerator final : public RelationshipEnumeratorKind<RelationshipEnumerator> {
 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;
  using RelationshipEnumeratorKind::RelationshipEnumeratorKind;

  HRESULT PairOfRow(IStoredRow* row, IRelationshipPair** relationship) override;
};

// The attributed class's enumerator: each row asked for IRelationshipPair (a row without it gives
// S_OK with null).
class StoredRelationshipEnumerator final : public RelationshipEnumeratorKind<StoredRelationshipEnumerator> {
 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;
  using RelationshipEnumeratorKind::RelationshipEnumeratorKind;

  HRESULT PairOfRow(IStoredRow* row, IRelationshipPair** relationship) override;
};
