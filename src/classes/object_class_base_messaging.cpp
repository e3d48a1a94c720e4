// Related-object messaging: the objects related to an object (or a set of objects) of the class are
// told that it was created, changed, moved or rotated, through each relationship class that notifies
// in that direction, after the other class's extension had its say; inside the workspace's messaging
// scope, so that messages do not run in circles.
#include "classes/object_class_base.h"
#include "classes/walk_object_set.h"
#include "interfaces/enumerators.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace {

// A new empty object set in `set`. S_OK; E_FAIL.
HRESULT NewObjectSet(InterfacePtr<IObjectSet>& set) noexcept {
  return SUCCEEDED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ? S_OK : E_FAIL;
}

// The workspace's messaging scope as one messaging call sees it: a scope it found open (whose
// members are not told again, and to which it adds each object it tells), a scope it opened itself
// (closed when the call ends, whatever its outcome; its members are not looked at), or no scope at
// all when the workspace keeps none.
class MessagingScope {
 public:
  MessagingScope() = default;
  MessagingScope(const MessagingScope&) = delete;
  MessagingScope& operator=(const MessagingScope&) = delete;
  ~MessagingScope() {
    if (opened_) scope_->EndScope();
  }

  // Joins the scope open on `workspace`, or opens one holding `sources`, or a new set holding `single`
  // when `sources` is null. S_OK, also when the workspace keeps no scope; E_FAIL without a workspace
  // or when the scope cannot be read or opened.
  HRESULT Enter(IWorkspace* workspace, IUnknown* single, IObjectSet* sources) noexcept {
    if (!workspace) return E_FAIL;
    scope_ = InterfacePtr<IRelatedMessageScope>::ConstructQuery(workspace);
    if (!scope_) return S_OK;
    if (FAILED(scope_->CurrentSet(found_.Reset()))) return E_FAIL;
    if (found_) return S_OK;
    InterfacePtr<IObjectSet> opening(sources);
    if (!opening && (FAILED(NewObjectSet(opening)) || FAILED(opening->Add(single)))) return E_FAIL;
    VARIANT_BOOL started = VARIANT_FALSE;
    if (FAILED(scope_->BeginScope(opening.Get(), &started))) return E_FAIL;
    opened_ = IsTrue(started);
    return S_OK;
  }

  // Whether the call found a scope open.
  bool Found() const noexcept { return bool(found_); }

  // Whether `related` is to be told: always, unless a scope was found open; then only when it is no
  // member yet, and it becomes one. S_OK; E_FAIL when the test or the addition fails.
  HRESULT Admit(IUnknown* related, bool* tell) noexcept {
    *tell = true;
    if (!found_) return S_OK;
    VARIANT_BOOL member = VARIANT_FALSE;
    if (FAILED(found_->Contains(related, &member))) return E_FAIL;
    *tell = !IsTrue(member);
    return !*tell || SUCCEEDED(found_->Add(related)) ? S_OK : E_FAIL;
  }

 private:
  InterfacePtr<IRelatedMessageScope> scope_;
  InterfacePtr<IObjectSet> found_;
  bool opened_ = false;
};

// The messaging class's related-object helper lent to the other class of one relationship class while
// that relationship class's messages go out; the other class's own helper (or none) is given back
// when the loan ends.
class HelperLoan {
 public:
  HelperLoan() = default;
  HelperLoan(const HelperLoan&) = delete;
  HelperLoan& operator=(const HelperLoan&) = delete;
  ~HelperLoan() {
    if (link_) link_->SetRelatedObjectHelper(previous_.Get());
  }

  // S_OK, also when the other class takes no helper (no IRelatedObjectHelperLink); E_FAIL when it
  // refuses it.
  HRESULT Lend(IUnknown* otherClass, IUnknown* helper) noexcept {
    link_ = InterfacePtr<IRelatedObjectHelperLink>::ConstructQuery(otherClass);
    if (!link_) return S_OK;
    if (FAILED(link_->RelatedObjectHelper(previous_.Reset()))) previous_.Release();  // it holds none
    return SUCCEEDED(link_->SetRelatedObjectHelper(helper)) ? S_OK : E_FAIL;
  }

 private:
  InterfacePtr<IRelatedObjectHelperLink> link_;
  InterfacePtr<IUnknown> previous_;
};

// What happened to the source object or set: changed (neither flag), moved by `offset` or rotated
// about `origin` by `angle`.
struct SourceEvent {
  bool moved = false;
  bool rotated = false;
  IImportedGeometry* offset = nullptr;
  IPointCoords* origin = nullptr;
  double angle = 0.0;
};

// The extension's change hook for one source object or set: *send false when it keeps the related
// objects from being told. S_OK; its failure.
HRESULT AskToSend(IRelatedObjectChangeHook* hook, IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                  const SourceEvent& event, bool* send) {
  VARIANT_BOOL answer = VARIANT_TRUE;
  const HRESULT hr =
      event.moved     ? hook->BeforeNotifyMoved(relationshipClass, source, event.offset, &answer)
      : event.rotated ? hook->BeforeNotifyRotated(relationshipClass, source, event.origin, event.angle, &answer)
                      : hook->BeforeNotifyChanged(relationshipClass, source, &answer);
  *send = answer != VARIANT_FALSE;
  return hr;
}
HRESULT AskToSendSet(IRelatedObjectChangeHook* hook, IRelationshipClassAccess* relationshipClass,
                     IObjectSet* sources, const SourceEvent& event, bool* send) {
  VARIANT_BOOL answer = VARIANT_TRUE;
  const HRESULT hr = event.moved
                         ? hook->BeforeNotifySetMoved(relationshipClass, sources, event.offset, &answer)
                         : hook->BeforeNotifySetRotated(relationshipClass, sources, event.origin, event.angle, &answer);
  *send = answer != VARIANT_FALSE;
  return hr;
}

// Tells one related object of the source's event, then the extension's notified hook (may be null).
// S_OK; the first failure.
HRESULT TellObject(IRelatedObjectNotify* related, IRelatedObjectNotifiedHook* notified,
                   IRelationshipClassAccess* relationshipClass, IObjectRow* source, const SourceEvent& event) {
  HRESULT hr = event.moved     ? related->RelatedObjectMoved(relationshipClass, source, event.offset)
               : event.rotated ? related->RelatedObjectRotated(relationshipClass, source, event.origin, event.angle)
                               : related->RelatedObjectChanged(relationshipClass, source);
  if (FAILED(hr) || !notified) return hr;
  return event.moved ? notified->AfterNotifyMoved(relationshipClass, source, event.offset, related)
         : event.rotated
             ? notified->AfterNotifyRotated(relationshipClass, source, event.origin, event.angle, related)
             : notified->AfterNotifyChanged(relationshipClass, source, related);
}

// Tells the first of the related objects `related` of the move or rotation of `sources`, handing it
// the whole set, then the extension's notified hook (may be null). S_OK; the first failure.
HRESULT TellSet(IRelatedObjectNotify* first, IRelatedObjectNotifiedHook* notified,
                IRelationshipClassAccess* relationshipClass, IObjectSet* related, IObjectSet* sources,
                const SourceEvent& event) {
  HRESULT hr = event.moved ? first->RelatedSetMoved(relationshipClass, related, sources, event.offset)
                           : first->RelatedSetRotated(relationshipClass, related, sources, event.origin, event.angle);
  if (FAILED(hr) || !notified) return hr;
  return event.moved ? notified->AfterNotifySetMoved(relationshipClass, related, sources, event.offset)
                     : notified->AfterNotifySetRotated(relationshipClass, related, sources, event.origin, event.angle);
}

// Walks the pairs of `pairs` from the first, `each` (HRESULT(IObjectRow* source, IObjectRow* related))
// for every pair, its first failure ending the walk and returned. E_FAIL when the pairs cannot be
// reset or read; else S_OK.
template <class Each>
HRESULT WalkPairs(IRelatedObjectCollector* pairs, Each each) noexcept {
  if (FAILED(pairs->Reset())) return E_FAIL;
  InterfacePtr<IObjectRow> source, related;
  HRESULT next;
  while ((next = pairs->Next(source.Reset(), related.Reset())) == S_OK) {
    const HRESULT hr = each(source.Get(), related.Get());
    if (FAILED(hr)) return hr;
  }
  return FAILED(next) ? E_FAIL : S_OK;
}

// The event part for one object: the extension's create hook for a created object (nobody else is
// told), else its change hook, then each related object that the scope admits, and the notified
// hook after each. S_OK; E_FAIL for any failure.
HRESULT TellRelatedObjects(IRelationshipClassAccess* relationshipClass, IUnknown* extension, IObjectRow* source,
                           bool created, const SourceEvent& event, MessagingScope& scope) {
  if (created) {
    auto hook = InterfacePtr<IRelatedObjectCreateHook>::ConstructQuery(extension);
    return !hook || SUCCEEDED(hook->RelatedObjectCreated(relationshipClass, source)) ? S_OK : E_FAIL;
  }
  if (auto hook = InterfacePtr<IRelatedObjectChangeHook>::ConstructQuery(extension)) {
    bool send = true;
    if (FAILED(AskToSend(hook.Get(), relationshipClass, source, event, &send))) return E_FAIL;
    if (!send) return S_OK;
  }
  InterfacePtr<IObjectSet> related;
  if (FAILED(relationshipClass->RelatedObjectsOf(source, related.Reset()))) return E_FAIL;
  auto notified = InterfacePtr<IRelatedObjectNotifiedHook>::ConstructQuery(extension);
  const HRESULT hr = WalkObjectSet(related.Get(), [&](IUnknown* member) -> HRESULT {
    bool tell = false;
    if (FAILED(scope.Admit(member, &tell))) return E_FAIL;
    auto notify = InterfacePtr<IRelatedObjectNotify>::ConstructQuery(member);
    if (!tell || !notify) return S_OK;
    return TellObject(notify.Get(), notified.Get(), relationshipClass, source, event);
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

// The event part for a moved or rotated set: the extension's change hook, then the objects related to
// the set that the scope admits, gathered into one set and handed to the first of them, and the
// notified hook. S_OK; E_FAIL for any failure.
HRESULT TellRelatedSet(IRelationshipClassAccess* relationshipClass, IUnknown* extension, IObjectSet* sources,
                       const SourceEvent& event, MessagingScope& scope) {
  if (auto hook = InterfacePtr<IRelatedObjectChangeHook>::ConstructQuery(extension)) {
    bool send = true;
    if (FAILED(AskToSendSet(hook.Get(), relationshipClass, sources, event, &send))) return E_FAIL;
    if (!send) return S_OK;
  }
  InterfacePtr<IObjectSet> related, gathered;
  if (FAILED(relationshipClass->RelatedObjectsOfSet(sources, related.Reset())) || FAILED(NewObjectSet(gathered)))
    return E_FAIL;
  HRESULT hr = WalkObjectSet(related.Get(), [&](IUnknown* member) -> HRESULT {
    bool tell = false;
    if (FAILED(scope.Admit(member, &tell))) return E_FAIL;
    return tell ? gathered->Add(member) : S_OK;
  });
  InterfacePtr<IUnknown> first;
  if (FAILED(hr) || FAILED(gathered->Next(first.Reset())) || FAILED(gathered->Reset())) return E_FAIL;
  auto notify = InterfacePtr<IRelatedObjectNotify>::ConstructQuery(first);
  if (!notify) return S_OK;  // nothing gathered, or a first object that hears nothing
  auto notified = InterfacePtr<IRelatedObjectNotifiedHook>::ConstructQuery(extension);
  hr = TellSet(notify.Get(), notified.Get(), relationshipClass, gathered.Get(), sources, event);
  return FAILED(hr) ? E_FAIL : S_OK;
}

// The event part for a changed set: the related pairs of the set; in a scope found open, first every
// related object the scope admits is added to it, and only the pairs of the objects admitted are told
// (none admitted: nobody). Each pair goes through the extension's change hook (which may skip it),
// then its related object is told of its source's change. S_OK; E_FAIL for any failure.
HRESULT TellRelatedPairs(IRelationshipClassAccess* relationshipClass, IUnknown* extension, IObjectSet* sources,
                         MessagingScope& scope) {
  InterfacePtr<IRelatedObjectCollector> pairs;
  if (FAILED(relationshipClass->OpenRelatedObjectsOfSet(sources, pairs.Reset())) || !pairs) return E_FAIL;
  InterfacePtr<IObjectSet> admitted;  // with a found scope: the related objects this call admitted
  if (scope.Found()) {
    if (FAILED(NewObjectSet(admitted))) return E_FAIL;
    const HRESULT hr = WalkPairs(pairs.Get(), [&](IObjectRow*, IObjectRow* related) -> HRESULT {
      bool tell = false;
      if (FAILED(scope.Admit(related, &tell))) return E_FAIL;
      return tell ? admitted->Add(related) : S_OK;
    });
    LONG count = 0;
    if (FAILED(hr) || FAILED(admitted->Count(&count))) return E_FAIL;
    if (count == 0) return S_OK;
  }
  auto hook = InterfacePtr<IRelatedObjectChangeHook>::ConstructQuery(extension);
  const SourceEvent changed;
  const HRESULT hr = WalkPairs(pairs.Get(), [&](IObjectRow* source, IObjectRow* related) -> HRESULT {
    if (admitted) {
      VARIANT_BOOL member = VARIANT_FALSE;
      if (FAILED(admitted->Contains(related, &member))) return E_FAIL;
      if (!IsTrue(member)) return S_OK;
    }
    bool send = true;
    if (hook && FAILED(AskToSend(hook.Get(), relationshipClass, source, changed, &send))) return E_FAIL;
    auto notify = InterfacePtr<IRelatedObjectNotify>::ConstructQuery(related);
    if (!send || !notify) return S_OK;
    return notify->RelatedObjectChanged(relationshipClass, source);
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

// One relationship class of a messaging class: when it notifies from the class's side (`origin`:
// forward or both ways; else backward or both ways), the other class is opened, lent the class's
// related-object helper and asked for its extension, and `part` (HRESULT(IRelationshipClassAccess*,
// IUnknown* extension)) sends the event. S_OK; the failure of opening the other class as it came;
// E_FAIL for any other failure.
template <class Part>
HRESULT MessageThrough(IRelationshipClassAccess* relationshipClass, bool origin, IUnknown* helper, Part& part) {
  LONG notification = kNotificationNone;
  if (FAILED(relationshipClass->Notification(&notification))) return E_FAIL;
  const bool sends = notification == kNotificationBoth ||
                     notification == (origin ? kNotificationForward : kNotificationBackward);
  if (!sends) return S_OK;
  InterfacePtr<IObjectClassSchema> otherClass;
  const HRESULT hr = origin ? relationshipClass->OpenDestClass(otherClass.Reset())
                            : relationshipClass->OpenOriginClass(otherClass.Reset());
  if (FAILED(hr)) return hr;
  HelperLoan loan;
  auto otherTable = InterfacePtr<IRowTable>::ConstructQuery(otherClass);
  InterfacePtr<IUnknown> extension;
  if (FAILED(loan.Lend(otherClass.Get(), helper)) || !otherTable || FAILED(otherTable->Extension(extension.Reset())))
    return E_FAIL;
  return SUCCEEDED(part(relationshipClass, extension.Get())) ? S_OK : E_FAIL;
}

// Every relationship class of `messaging` once, in the order of its relationship classes of any role;
// one found among its origin relationship classes (by COM identity) is messaged as its origin, so a
// relationship class of the class to itself only as its origin. `helper` (held for the walk, as the
// class may be given another meanwhile) is lent to the other classes. S_OK; the first failure.
template <class Part>
HRESULT MessageThroughRelationshipClasses(ObjectClassBase& messaging, InterfacePtr<IUnknown> helper,
                                          Part part) noexcept {
  InterfacePtr<IRelationshipClassEnumerator> all, origins;
  InterfacePtr<IObjectSet> originSet, handled;
  if (FAILED(messaging.RelationshipClasses(kRelationshipRoleAny, all.Reset())) ||
      FAILED(messaging.RelationshipClasses(kRelationshipRoleOrigin, origins.Reset())) || !all || !origins ||
      FAILED(NewObjectSet(originSet)) || FAILED(NewObjectSet(handled)))
    return E_FAIL;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  HRESULT next;
  while ((next = origins->Next(relationshipClass.Reset())) == S_OK)
    if (relationshipClass && FAILED(originSet->Add(relationshipClass.Get()))) return E_FAIL;
  if (FAILED(next)) return E_FAIL;
  while ((next = all->Next(relationshipClass.Reset())) == S_OK) {
    VARIANT_BOOL seen = VARIANT_FALSE, origin = VARIANT_FALSE;
    if (!relationshipClass) continue;
    if (FAILED(handled->Contains(relationshipClass.Get(), &seen)) ||
        FAILED(originSet->Contains(relationshipClass.Get(), &origin)))
      return E_FAIL;
    if (IsTrue(seen)) continue;
    if (FAILED(handled->Add(relationshipClass.Get()))) return E_FAIL;
    const HRESULT hr = MessageThrough(relationshipClass.Get(), IsTrue(origin), helper.Get(), part);
    if (FAILED(hr)) return hr;
  }
  return FAILED(next) ? E_FAIL : S_OK;
}

}  // namespace

bool ObjectClassBase::TakesPartInRelationships() const noexcept {
  return originRelationshipClasses.count > 0 || destinationRelationshipClasses.count > 0;
}

HRESULT ObjectClassBase::MessageRelatedObjects(IObjectRow* object, bool created, bool moved, bool rotated,
                                               IImportedGeometry* offset, IPointCoords* origin,
                                               double angle) noexcept {
  if (!KeepsDictionaryRecords() || !TakesPartInRelationships()) return S_OK;
  if (!object) return E_POINTER;
  MessagingScope scope;
  if (FAILED(scope.Enter(WorkspaceOfClass().Get(), object, nullptr))) return E_FAIL;
  const SourceEvent event{moved, !moved && rotated, offset, origin, angle};
  return MessageThroughRelationshipClasses(
      *this, relatedObjectHelper, [&](IRelationshipClassAccess* relationshipClass, IUnknown* extension) {
        return TellRelatedObjects(relationshipClass, extension, object, created, event, scope);
      });
}

HRESULT ObjectClassBase::MessageRelatedObjectsOfMovedSet(IObjectSet* objects, bool /*created*/, bool moved,
                                                         bool rotated, IImportedGeometry* offset, IPointCoords* origin,
                                                         double angle) noexcept {
  if (!moved && !rotated) return E_FAIL;
  if (!objects || FAILED(objects->Reset())) return E_FAIL;
  if (!TakesPartInRelationships()) return S_OK;
  MessagingScope scope;
  if (FAILED(scope.Enter(WorkspaceOfClass().Get(), nullptr, objects))) return E_FAIL;
  const SourceEvent event{moved, !moved, offset, origin, angle};
  return MessageThroughRelationshipClasses(
      *this, relatedObjectHelper, [&](IRelationshipClassAccess* relationshipClass, IUnknown* extension) {
        return TellRelatedSet(relationshipClass, extension, objects, event, scope);
      });
}

HRESULT ObjectClassBase::MessageRelatedObjectsOfChangedSet(IObjectSet* objects) noexcept {
  if (!objects || FAILED(objects->Reset())) return E_FAIL;
  if (!TakesPartInRelationships()) return S_OK;
  MessagingScope scope;
  if (FAILED(scope.Enter(WorkspaceOfClass().Get(), nullptr, objects))) return E_FAIL;
  return MessageThroughRelationshipClasses(
      *this, relatedObjectHelper, [&](IRelationshipClassAccess* relationshipClass, IUnknown* extension) {
        return TellRelatedPairs(relationshipClass, extension, objects, scope);
      });
}
