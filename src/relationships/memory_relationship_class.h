// MemoryRelationshipClass: a relationship class kept in memory only. It relates two object classes,
// possibly of different workspaces, by one key field of each: the objects related to an object are
// the rows of the other class whose key equals the object's key. Nothing is ever written; every
// operation that would store or enumerate relationships or rules answers E_NOTIMPL. Created by its
// class factory (CLSID_MemoryRelationshipClass) or by MemoryRelationshipClassFactory, which sets
// itself as owner; set up by Init. It holds both classes, the identifier rules of their workspaces
// and its owner, one reference each; nothing holds it back but its callers (the owner's list does not
// count). Failures are result codes only (no error information). One thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

ComObjectBase* CreateMemoryRelationshipClass(IUnknown* outer);

class MemoryRelationshipClass final
    : public ComObject<IDataset, Via<IRelationshipClassAccess, IMemoryRelationshipAccess>, IMemoryRelationshipAccess,
                       IMemoryRelationshipClassInit> {
 public:
  explicit MemoryRelationshipClass(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Init: E_POINTER for a null class; E_FAIL when either key field is missing from its class
  // (nothing changes). Otherwise the classes, key fields and their positions, labels, cardinality,
  // name and the category "Memory relationship class" replace what was held, and each side's
  // identifier delimiters become those of its class's workspace (ISqlNameRules), else double
  // quotes; but a cardinality of 3 answers E_FAIL after the definition was stored and before the
  // delimiters are taken (the class keeps double quotes). S_OK; E_OUTOFMEMORY (nothing changes).
  HRESULT Init(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField, IObjectClassSchema* destinationClass,
               BSTR destinationKeyField, BSTR forwardLabel, BSTR backwardLabel, LONG cardinality) override;

  // The factory that made the class: kept with a reference (the same one again changes nothing),
  // told to Forget the class when it goes.
  void SetOwner(IMemoryRelationshipClassRegistry* owner) noexcept;
  // Whether Init stored a definition (both classes held), also when it refused the cardinality.
  bool HoldsDefinition() const noexcept { return origin_.objectClass && destination_.objectClass; }
  // Whether the class was set up with exactly these arguments: the same classes (COM identity),
  // cardinality, name, key fields and labels, texts compared exactly (a null BSTR as empty).
  bool Matches(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField, IObjectClassSchema* destinationClass,
               BSTR destinationKeyField, BSTR forwardLabel, BSTR backwardLabel, LONG cardinality) const;

  // IRelationshipClassAccess. Gets answer E_POINTER for a null out-pointer. OriginPrimaryKey is the
  // origin key field, OriginForeignKey the destination key field; DestPrimaryKey and DestForeignKey
  // are empty, RelClassID -1, IsAttributed and IsComposite false, Notification 1. The end classes
  // come with a reference (null, still S_OK, before Init).
  HRESULT OriginPrimaryKey(BSTR* name) override;
  HRESULT DestPrimaryKey(BSTR* name) override;
  HRESULT OriginForeignKey(BSTR* name) override;
  HRESULT DestForeignKey(BSTR* name) override;
  HRESULT RelClassID(LONG* id) override;
  HRESULT OpenOriginClass(IObjectClassSchema** originClass) override;
  HRESULT OpenDestClass(IObjectClassSchema** destinationClass) override;
  HRESULT ForwardLabel(BSTR* label) override;
  HRESULT BackwardLabel(BSTR* label) override;
  HRESULT Cardinality(LONG* cardinality) override;
  HRESULT Notification(LONG* notification) override;
  HRESULT IsAttributed(VARIANT_BOOL* attributed) override;
  HRESULT IsComposite(VARIANT_BOOL* composite) override;
  // The other class's rows whose key equals the key of `object` (of either class; the origin is tried
  // first), in a new ObjectSet walked from its start; an object whose key is NULL has none. S_OK;
  // E_POINTER for a null `related` (*related null first); E_FAIL for an object of neither class, a
  // key that cannot be read or a failed search.
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override;
  // The same for the objects of `objects`, 200 at a time, each batch searched with one IN list and
  // taken to be of the class of its first object; the rows of each batch's search in cursor order.
  // S_OK (also for an empty set); E_POINTER for a null `objects` or `related`; E_FAIL as above,
  // also for a batch whose first element is no object (nothing handed out).
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override;
  // A RelatedObjectsCursor over the sources (OpenRelatedObjectsOfSet: no filter, every object found
  // kept), built with the class's key-field positions. S_OK; E_POINTER; E_FAIL when the cursor cannot
  // be built.
  HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) override;
  HRESULT OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                             IRelatedObjectCollector** related) override;
  HRESULT OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter, VARIANT_BOOL option,
                                     IRelatedObjectCollector** related) override;
  // E_NOTIMPL, whatever the arguments: the class stores nothing and has no dataset, relationships or rules.
  HRESULT OpenContainingDataset(IUnknown** dataset) override;
  HRESULT RelateObjects(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) override;
  HRESULT FindRelationship(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) override;
  HRESULT UnrelateObjects(IObjectRow* origin, IObjectRow* destination) override;
  HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) override;
  HRESULT UnrelateAllOf(IObjectRow* object) override;
  HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) override;
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override;
  HRESULT EnumRules(IRuleEnumerator** rules) override;
  HRESULT AddRule(IValidationRule* rule) override;
  HRESULT RemoveRule(IValidationRule* rule) override;

  // IDataset. Name and BrowseName: the name; Type 11; Category as set up; Subsets and Workspace:
  // null with S_OK (the class belongs to no workspace); CanCopy and CanDelete false, CanRename true;
  // Rename keeps the new name (null as empty). SetBrowseName and Copy answer E_FAIL, PropertySet and
  // Delete E_NOTIMPL. Gets answer E_POINTER for a null out-pointer.
  HRESULT Name(BSTR* name) override;
  // A new MemoryRelationshipClassName holding the name, category, the four settings, the full names of
  // both classes, the labels and the key fields. S_OK; E_POINTER; the failure of a setter of the
  // name; E_FAIL for any other failure (a class not set up, a class without a full name).
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

 private:
  // One side of the class: its class, key field and its position, and the identifier rules of its
  // workspace (null: double quotes).
  struct Side {
    InterfacePtr<IObjectClassSchema> objectClass;
    String keyField;
    LONG keyIndex = -1;
    InterfacePtr<ISqlNameRules> rules;
  };

  // Tells the owner to forget the class, then releases it.
  ~MemoryRelationshipClass() override;

  // The side `objectClass` is (by COM identity, the origin first), or null for neither.
  const Side* SideOf(IObjectClassSchema* objectClass) const noexcept;
  const Side& OtherSide(const Side& side) const noexcept { return &side == &origin_ ? destination_ : origin_; }
  // The side of the class of `object`, or null. Throws nothing.
  const Side* SideOfObject(IObjectRow* object) const noexcept;
  // A cursor over the rows of `searched` whose key meets `predicate` ("= 'x'", "IN ( ... )"), its key
  // field delimited by its workspace's rules; `noKey` asks for the never-true "<object-ID field> < 0"
  // instead. Rows are not recycled. S_OK; E_FAIL.
  static HRESULT SearchSide(const Side& searched, bool noKey, const String& predicate, IRowCursor** cursor);
  // The other side's rows related to the objects of `batch` (the first one deciding the side). S_OK; E_FAIL.
  HRESULT SearchBatch(IObjectSet* batch, IRowCursor** cursor) const;
  // A new full name of `objectClass` (IDataset::FullName). S_OK; E_FAIL.
  static HRESULT ClassFullName(IObjectClassSchema* objectClass, InterfacePtr<INameMoniker>* name);

  Side origin_;
  Side destination_;
  String forwardLabel_;
  String backwardLabel_;
  LONG cardinality_ = kCardinalityOneToMany;
  String name_;
  String category_;
  InterfacePtr<IMemoryRelationshipClassRegistry> owner_;
};
