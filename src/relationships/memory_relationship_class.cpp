/*
 * Relates two object classes purely by equal values in one key field on each side, with the whole
 * definition held in members and no stored relationships. Init looks up the key positions and
 * fills both sides; everything else depends on that. A search finds which side an object belongs
 * to, turns its key into a clause and runs that clause on the opposite side's table. Single
 * objects, batched sets and cursors all start from the same two key positions. The object also
 * acts as a dataset that can be renamed but not copied or deleted, and it tells its registry when
 * it is destroyed.
 */
#include "relationships/memory_relationship_class.h"

#include <utility>

#include "com/method_bodies.h"
#include "com/module.h"
#include "datasets/dataset_moniker_base.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "relationships/key_clauses.h"
#include "relationships/memory_relationship_class_name.h"
#include "relationships/object_set_batches.h"
#include "relationships/related_objects_cursor.h"
#include "relationships/relationship_guards.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace {

// The string-table text that is every in-memory class's category.
constexpr UINT kMemoryRelationshipClassText = 432;

// The position of `field` in `objectClass`; -1 when absent or unreadable.
LONG FieldPosition(IObjectClassSchema* objectClass, BSTR field) {
  // A failed lookup and a missing field both give -1, the value Init refuses.
  LONG position = -1;
  return SUCCEEDED(objectClass->FindField(field, &position)) ? position : -1;
}

// The identifier rules of the workspace holding `objectClass`, or null when it has none.
InterfacePtr<ISqlNameRules> WorkspaceRules(IObjectClassSchema* objectClass) {
  InterfacePtr<IWorkspace> workspace;
  // The result of Workspace is not checked because a failure just leaves workspace null, and the
  // query then gives null rules. SearchSide hands those to its quoter as they are.
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(objectClass)) dataset->Workspace(workspace.Reset());
  return InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
}

// Adds every row of `cursor` to `set`, in cursor order. S_OK; E_FAIL when a step or an add fails.
HRESULT AddRows(IRowCursor* cursor, IObjectSet* set) {
  HRESULT walked = S_OK;
  return SUCCEEDED(AddRowsTo(cursor, set, &walked)) && SUCCEEDED(walked) ? S_OK : E_FAIL;
}

// The key-field positions of a class as the related-objects cursor takes them: the origin key in the
// origin class, the destination key (the class's origin foreign key) in the destination class.
RelationshipKeyFieldIndexes KeyIndexes(LONG originKey, LONG destinationKey) {
  return {.originPrimaryKey = originKey, .originForeignKey = destinationKey};
}

}  // namespace

ComObjectBase* CreateMemoryRelationshipClass(IUnknown* outer) {
  return CreateComObject<MemoryRelationshipClass>(outer);
}

MemoryRelationshipClass::~MemoryRelationshipClass() {
  // The cast picks one fixed interface pointer, because an object with several interfaces can have
  // a different address for each. Destruction has already begun, so the pointer can serve the
  // registry only to identify the entry. An object with no owner skips the call.
  if (owner_) owner_->Forget(static_cast<IRelationshipClassAccess*>(this));
}

void MemoryRelationshipClass::SetOwner(IMemoryRelationshipClassRegistry* owner) noexcept { owner_.Assign(owner); }

// ---- Set-up ----

HRESULT MemoryRelationshipClass::Init(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField,
                                      IObjectClassSchema* destinationClass, BSTR destinationKeyField,
                                      BSTR forwardLabel, BSTR backwardLabel, LONG cardinality) {
  if (!originClass || !destinationClass) return E_POINTER;
  Side origin, destination;
  origin.keyIndex = FieldPosition(originClass, originKeyField);
  destination.keyIndex = FieldPosition(destinationClass, destinationKeyField);
  // Both key fields must exist before any member changes. Up to here only the local sides have
  // been filled, so a wrong field name leaves the object as it was.
  if (origin.keyIndex == -1 || destination.keyIndex == -1) return E_FAIL;
  origin.objectClass.Assign(originClass);
  destination.objectClass.Assign(destinationClass);
  return GuardedAccess([&]() -> HRESULT {
    // All texts are built in locals first, since building a string can throw. The moves into the
    // members come after that, so an exception here cannot leave a mix of old and new definition.
    origin.keyField = TextOf(originKeyField);
    destination.keyField = TextOf(destinationKeyField);
    String forward = TextOf(forwardLabel), backward = TextOf(backwardLabel), newName = TextOf(name);
    String category(kMemoryRelationshipClassText, GetResourceModule());
    origin_ = std::move(origin);
    destination_ = std::move(destination);
    forwardLabel_ = std::move(forward);
    backwardLabel_ = std::move(backward);
    name_ = std::move(newName);
    category_ = std::move(category);
    cardinality_ = cardinality;
    // Many-to-many is the only cardinality turned away; any other number is stored as given.
    if (cardinality == kCardinalityManyToMany) return E_FAIL;
    // The rules are looked up from the parameters, because the local sides were moved from above.
    origin_.rules = WorkspaceRules(originClass);
    destination_.rules = WorkspaceRules(destinationClass);
    return S_OK;
  });
}

bool MemoryRelationshipClass::Matches(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField,
                                      IObjectClassSchema* destinationClass, BSTR destinationKeyField,
                                      BSTR forwardLabel, BSTR backwardLabel, LONG cardinality) const {
  // Texts must be equal in full, and the two classes must be the same COM objects, not just
  // classes of the same name. Key positions and the category are not compared, as they follow from
  // the rest. Rename changes name_, so the old name no longer matches afterwards.
  auto same = [](const String& held, BSTR given) { return held.View() == TextOf(given).View(); };
  return origin_.objectClass.EqualIdentity(originClass) && destination_.objectClass.EqualIdentity(destinationClass) &&
         cardinality_ == cardinality && same(name_, name) && same(origin_.keyField, originKeyField) &&
         same(destination_.keyField, destinationKeyField) && same(forwardLabel_, forwardLabel) &&
         same(backwardLabel_, backwardLabel);
}

// ---- IRelationshipClassAccess: the definition ----

HRESULT MemoryRelationshipClass::OriginPrimaryKey(BSTR* name) { return HandOutText(origin_.keyField, name); }
HRESULT MemoryRelationshipClass::DestPrimaryKey(BSTR* name) { return HandOutText(u"", name); }
// The origin foreign key is a field of the destination class, so it is kept as that side's key
// field.
HRESULT MemoryRelationshipClass::OriginForeignKey(BSTR* name) { return HandOutText(destination_.keyField, name); }
HRESULT MemoryRelationshipClass::DestForeignKey(BSTR* name) { return HandOutText(u"", name); }
// The same ID is given for each in-memory class, so it cannot be used to tell two of them apart.
HRESULT MemoryRelationshipClass::RelClassID(LONG* id) { return HandOutValue<LONG>(-1, id); }

HRESULT MemoryRelationshipClass::OpenOriginClass(IObjectClassSchema** originClass) {
  return HandOutHeldName(origin_.objectClass, originClass);
}

HRESULT MemoryRelationshipClass::OpenDestClass(IObjectClassSchema** destinationClass) {
  return HandOutHeldName(destination_.objectClass, destinationClass);
}

HRESULT MemoryRelationshipClass::ForwardLabel(BSTR* label) { return HandOutText(forwardLabel_, label); }
HRESULT MemoryRelationshipClass::BackwardLabel(BSTR* label) { return HandOutText(backwardLabel_, label); }
HRESULT MemoryRelationshipClass::Cardinality(LONG* cardinality) { return HandOutValue(cardinality_, cardinality); }
// The notification and the two flags below are constants, and FullName writes the same values into
// the name object. A change here has to be made there too.
HRESULT MemoryRelationshipClass::Notification(LONG* notification) {
  return HandOutValue(kNotificationNone, notification);
}
HRESULT MemoryRelationshipClass::IsAttributed(VARIANT_BOOL* attributed) { return HandOutFlag(false, attributed); }
HRESULT MemoryRelationshipClass::IsComposite(VARIANT_BOOL* composite) { return HandOutFlag(false, composite); }

// ---- Related objects ----

const MemoryRelationshipClass::Side* MemoryRelationshipClass::SideOf(IObjectClassSchema* objectClass) const noexcept {
  // The origin is tested first, so when a class is related to itself its objects count as origins
  // and searches go to the destination key. The test for a held class keeps an object that has not
  // been through Init from matching.
  if (origin_.objectClass && origin_.objectClass.EqualIdentity(objectClass)) return &origin_;
  if (destination_.objectClass && destination_.objectClass.EqualIdentity(objectClass)) return &destination_;
  return nullptr;
}

const MemoryRelationshipClass::Side* MemoryRelationshipClass::SideOfObject(IObjectRow* object) const noexcept {
  InterfacePtr<IObjectClassSchema> objectClass;
  if (!object || FAILED(object->Class(objectClass.Reset())) || !objectClass) return nullptr;
  return SideOf(objectClass.Get());
}

HRESULT MemoryRelationshipClass::SearchSide(const Side& searched, bool noKey, const String& predicate,
                                            IRowCursor** cursor) {
  // The predicate must bring its own operator, since only the quoted key field and a space are put
  // before it. A predicate such as "= 7" on a field named K gives K = 7. With noKey set the
  // predicate is ignored and the clause asks for object IDs below zero. Object IDs are not
  // negative, so the caller still gets a working cursor, just one without rows.
  const SqlNameQuoter quoter(searched.rules.Get());
  String where;
  if (noKey) {
    BString oidField;
    if (FAILED(searched.objectClass->OIDFieldName(&oidField))) return E_FAIL;
    where = quoter.Identifier(TextOf(oidField).View()) + u" < 0";
  } else {
    where = quoter.Identifier(searched.keyField.View()) + u" " + predicate;
  }
  auto table = InterfacePtr<IRowTable>::ConstructQuery(searched.objectClass);
  return SearchWhere(table.Get(), where, String(), VARIANT_FALSE, cursor);
}

HRESULT MemoryRelationshipClass::RelatedObjectsOf(IObjectRow* object, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  return GuardedAccess([&]() -> HRESULT {
    const Side* side = SideOfObject(object);
    if (!side) return E_FAIL;
    String clause;
    const HRESULT clauseHr = KeyEqualsClause(object, side->keyIndex, &clause);
    if (FAILED(clauseHr)) return E_FAIL;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IObjectSet> set;
    // S_FALSE means the object's key is null. That is not an error: the search then matches
    // nothing and the caller receives an empty set with S_OK.
    if (FAILED(SearchSide(OtherSide(*side), clauseHr == S_FALSE, clause, cursor.Reset())) ||
        FAILED(NewObjectSet(&set)) || FAILED(AddRows(cursor.Get(), set.Get())))
      return E_FAIL;
    // Filling the set leaves its position to chance, so it is rewound and the caller's first Next
    // returns the first row.
    set->Reset();
    *related = set.Detach();
    return S_OK;
  });
}

HRESULT MemoryRelationshipClass::SearchBatch(IObjectSet* batch, IRowCursor** cursor) const {
  // The first object decides the side for the whole batch, so the objects in a batch are expected
  // to be of one class. The second Reset puts the position back, or the clause could miss the
  // object just read. An empty batch has no first object, finds no side and returns E_FAIL.
  batch->Reset();
  InterfacePtr<IUnknown> first;
  batch->Next(first.Reset());
  batch->Reset();
  const Side* side = SideOfObject(InterfacePtr<IObjectRow>::ConstructQuery(first).Get());
  if (!side) return E_FAIL;
  String clause;
  const HRESULT clauseHr = KeyInListClause(batch, side->keyIndex, &clause);
  if (FAILED(clauseHr)) return E_FAIL;
  return SearchSide(OtherSide(*side), clauseHr == S_FALSE, clause, cursor);
}

HRESULT MemoryRelationshipClass::RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  if (!objects) return E_POINTER;
  return GuardedAccess([&]() -> HRESULT {
    InterfacePtr<IObjectSet> result;
    if (FAILED(NewObjectSet(&result))) return E_FAIL;
    // Each batch runs its own search and adds its rows to the one result. If objects with key 7
    // fall into two batches, the rows for 7 are added by both, and no check for repeats is made
    // here. One failed batch fails the call, and the rows gathered so far are dropped with result.
    const HRESULT walked = ForEachBatch(objects, [&](IObjectSet* batch) -> HRESULT {
      InterfacePtr<IRowCursor> cursor;
      return SUCCEEDED(SearchBatch(batch, cursor.Reset())) && SUCCEEDED(AddRows(cursor.Get(), result.Get())) ? S_OK
                                                                                                            : E_FAIL;
    });
    if (FAILED(walked)) return E_FAIL;
    const HRESULT hr = result->Reset();
    *related = result.Detach();
    return hr;
  });
}

HRESULT MemoryRelationshipClass::OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) {
  return OpenRelatedObjects(objects, nullptr, VARIANT_TRUE, related);
}

HRESULT MemoryRelationshipClass::OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                                                    IRelatedObjectCollector** related) {
  if (!related) return E_POINTER;
  // The cursor gets both key positions, because the sources may come from either side. All its
  // failures are returned as E_FAIL.
  return FAILED(RelatedObjectsCursor::Create(this, sources, KeyIndexes(origin_.keyIndex, destination_.keyIndex),
                                             option, filter, related))
             ? E_FAIL
             : S_OK;
}

HRESULT MemoryRelationshipClass::OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter,
                                                            VARIANT_BOOL option, IRelatedObjectCollector** related) {
  if (!related) return E_POINTER;
  return FAILED(RelatedObjectsCursor::Create(this, objects, KeyIndexes(origin_.keyIndex, destination_.keyIndex),
                                             option, filter, related))
             ? E_FAIL
             : S_OK;
}

// ---- What an in-memory class does not do ----

HRESULT MemoryRelationshipClass::OpenContainingDataset(IUnknown** dataset) { return ReturnNotImplemented(dataset); }
// Two objects are related here only because their key values are equal. There is no relationship
// object to create, find or delete, and a relation changes only when a key field is edited.
HRESULT MemoryRelationshipClass::RelateObjects(IObjectRow* origin, IObjectRow* destination,
                                               IRelationshipPair** relationship) {
  return ReturnNotImplemented(origin, destination, relationship);
}
HRESULT MemoryRelationshipClass::FindRelationship(IObjectRow* origin, IObjectRow* destination,
                                                  IRelationshipPair** relationship) {
  return ReturnNotImplemented(origin, destination, relationship);
}
HRESULT MemoryRelationshipClass::UnrelateObjects(IObjectRow* origin, IObjectRow* destination) {
  return ReturnNotImplemented(origin, destination);
}
HRESULT MemoryRelationshipClass::RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) {
  return ReturnNotImplemented(object, relationships);
}
HRESULT MemoryRelationshipClass::UnrelateAllOf(IObjectRow* object) { return ReturnNotImplemented(object); }
HRESULT MemoryRelationshipClass::RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) {
  return ReturnNotImplemented(objects, relationships);
}
HRESULT MemoryRelationshipClass::UnrelateAllOfSet(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT MemoryRelationshipClass::EnumRules(IRuleEnumerator** rules) { return ReturnNotImplemented(rules); }
HRESULT MemoryRelationshipClass::AddRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }
HRESULT MemoryRelationshipClass::RemoveRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }

// ---- IDataset ----

HRESULT MemoryRelationshipClass::Name(BSTR* name) { return HandOutText(name_, name); }

HRESULT MemoryRelationshipClass::ClassFullName(IObjectClassSchema* objectClass, InterfacePtr<INameMoniker>* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(objectClass);
  // A success code without a name object counts as a failure, so FullName never passes a null
  // class name on.
  return dataset && SUCCEEDED(dataset->FullName(name->Reset())) && *name ? S_OK : E_FAIL;
}

HRESULT MemoryRelationshipClass::FullName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  InterfacePtr<INameMoniker> originName, destinationName;
  // Both class names are fetched before the name object is made, so a class that is not a dataset
  // or has no name ends the call early.
  if (FAILED(ClassFullName(origin_.objectClass.Get(), &originName)) ||
      FAILED(ClassFullName(destination_.objectClass.Get(), &destinationName)))
    return E_FAIL;
  auto* made = NewComObject<MemoryRelationshipClassName>(nullptr);
  if (!made) return E_FAIL;
  InterfacePtr<INameMoniker> held;
  // Attach takes over the reference that came with the new object, so a return after a failed
  // setter releases it. made remains valid for the setters as long as held does.
  held.Attach(made);
  HRESULT hr = made->SetName(BString(name_));
  if (SUCCEEDED(hr)) hr = made->SetCategory(BString(category_));
  if (SUCCEEDED(hr)) hr = made->SetIsAttributed(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = made->SetIsComposite(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = made->SetCardinality(cardinality_);
  if (SUCCEEDED(hr)) hr = made->SetNotification(kNotificationNone);
  if (SUCCEEDED(hr)) hr = made->SetOriginClassName(originName.Get());
  if (SUCCEEDED(hr)) hr = made->SetDestinationClassName(destinationName.Get());
  if (SUCCEEDED(hr)) hr = made->SetForwardLabel(BString(forwardLabel_));
  if (SUCCEEDED(hr)) hr = made->SetBackwardLabel(BString(backwardLabel_));
  if (SUCCEEDED(hr)) hr = made->SetOriginKey(BString(origin_.keyField));
  if (SUCCEEDED(hr)) hr = made->SetDestinationKey(BString(destination_.keyField));
  if (FAILED(hr)) return hr;
  *name = held.Detach();
  return S_OK;
}

HRESULT MemoryRelationshipClass::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT MemoryRelationshipClass::SetBrowseName(BSTR) { return E_FAIL; }
HRESULT MemoryRelationshipClass::Type(LONG* type) { return HandOutValue(kDatasetTypeRelationshipClass, type); }
HRESULT MemoryRelationshipClass::Category(BSTR* category) { return HandOutText(category_, category); }
// The enumerator handed out is null, so callers must test the pointer and not rely on the result
// alone.
HRESULT MemoryRelationshipClass::Subsets(IEnumDataset** subsets) {
  return HandOutValue<IEnumDataset*>(nullptr, subsets);
}
// The class belongs to no workspace, even when its two object classes do. Code that asks for one
// must cope with null, as WorkspaceRules does.
HRESULT MemoryRelationshipClass::Workspace(IWorkspace** workspace) {
  return HandOutValue<IWorkspace*>(nullptr, workspace);
}
// The output is cleared even though the call fails, so a caller that ignores the result does not
// use a stale pointer. Copy does the same.
HRESULT MemoryRelationshipClass::PropertySet(IPropertyCollection** properties) {
  if (properties) *properties = nullptr;
  return E_NOTIMPL;
}
HRESULT MemoryRelationshipClass::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT MemoryRelationshipClass::Copy(BSTR, IWorkspace*, IDataset** copy) {
  if (copy) *copy = nullptr;
  return E_FAIL;
}
HRESULT MemoryRelationshipClass::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT MemoryRelationshipClass::Delete() { return ReturnNotImplemented(); }
HRESULT MemoryRelationshipClass::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT MemoryRelationshipClass::Rename(BSTR name) {
  return GuardedAccess([&] {
    // Name, BrowseName, FullName and Matches all read name_, so the new name shows in each of them
    // at once. The text is taken without any check for an empty or already used name, and owner_
    // is not told.
    name_ = TextOf(name);
    return S_OK;
  });
}
