// KeyedRelationshipClassBase: the related objects of one object or of a set, as object sets, as one
// cursor over the other class and as related-objects cursors of (source, related) pairs.
#include "relationships/key_clauses.h"
#include "relationships/keyed_relationship_class_base.h"
#include "relationships/object_set_batches.h"
#include "relationships/related_objects_cursor.h"
#include "wendle/object_set.h"

namespace {

// `set` rewound and handed out in *out with its reference.
HRESULT HandOutSet(InterfacePtr<IObjectSet>& set, IObjectSet** out) {
  // Both rewinds are needed: the first goes through `set`, and once Detach has emptied `set`, the
  // second has to go through *out. Its result is what the caller gets back.
  set->Reset();
  *out = set.Detach();
  return (*out)->Reset();
}

}  // namespace

// The first object decides the side for the whole set, so the set must hold objects of one class.
// The rewind before reads from the start, and the one after lets the caller walk every object
// again. An empty set gives E_FAIL.
HRESULT KeyedRelationshipClassBase::SideOfSet(IObjectSet* objects, bool* origin) {
  InterfacePtr<IUnknown> first;
  objects->Reset();
  if (FAILED(objects->Next(first.Reset())) || !first) return E_FAIL;
  objects->Reset();
  return IsOriginObject(InterfacePtr<IObjectRow>::ConstructQuery(first).Get(), origin);
}

// Crosses to the other class: an origin's primary key is looked for in the destinations' foreign
// key, a destination's foreign key in the origins' primary key. S_FALSE in keyFound means no key
// was found. The search then asks for an OID below zero, so the caller still gets a cursor instead
// of an error.
HRESULT KeyedRelationshipClassBase::SearchRelated(bool origin, HRESULT keyFound, const String& predicate,
                                                  IRowCursor** cursor) {
  const bool noKey = keyFound == S_FALSE;
  return origin ? SearchDestinationByForeignKey(noKey, predicate, cursor)
                : SearchOriginByPrimaryKey(noKey, predicate, cursor);
}

HRESULT KeyedRelationshipClassBase::RelatedObjectsOf(IObjectRow* object, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  bool origin = false;
  String predicate;
  // A destination leads to its origin through its foreign key, hence index 2.
  // RelationshipRowsForObject passes 1 instead, because it wants the destination's own row.
  const HRESULT keyFound = SideAndKeyPredicate(object, 2 /* OriginForeignKey */, &origin, &predicate);
  // S_FALSE passes this test on purpose: an object without a key goes on to the OID search and
  // does not fail here.
  if (FAILED(keyFound)) return keyFound;
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IObjectSet> set;
  if (FAILED(SearchRelated(origin, keyFound, predicate, rows.Reset())) || !rows ||
      FAILED(NewObjectSet(&set)) || FAILED(AddRowsTo(rows.Get(), set.Get())))
    return E_FAIL;
  return HandOutSet(set, related);
}

// Puts the keys of all sources into one IN list, so the cursor's rows do not tell which source
// they belong to. RelatedObjectsOfSet keeps the list short by calling this once per batch.
HRESULT KeyedRelationshipClassBase::OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) {
  if (!cursor) return E_FAIL;
  *cursor = nullptr;
  bool origin = false;
  if (!sources || FAILED(OpenBothClasses()) || FAILED(SideOfSet(sources, &origin))) return E_FAIL;
  String list;
  const HRESULT keyFound = KeyInListClause(sources, keyIndexes_[origin ? 0 : 2], &list);
  if (FAILED(keyFound)) return E_FAIL;
  return SearchRelated(origin, keyFound, list, cursor);
}

HRESULT KeyedRelationshipClassBase::RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  InterfacePtr<IObjectSet> result;
  if (!objects || FAILED(NewObjectSet(&result))) return E_FAIL;
  // The batches share one result set. Destinations in different batches can have the same origin,
  // so an origin row may be passed to AddRowsTo more than once.
  const HRESULT hr = ForEachBatch(objects, [&](IObjectSet* batch) -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    if (const HRESULT opened = OpenRelatedObjectCursor(batch, rows.Reset()); FAILED(opened)) return opened;
    return rows ? AddRowsTo(rows.Get(), result.Get()) : E_FAIL;
  });
  if (FAILED(hr)) return hr;
  return HandOutSet(result, related);
}

HRESULT KeyedRelationshipClassBase::OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                                                       IRelatedObjectCollector** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  return SUCCEEDED(RelatedObjectsCursor::Create(this, sources, CursorKeyIndexes(), option, filter, related)) ? S_OK
                                                                                                          : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter,
                                                               VARIANT_BOOL option,
                                                               IRelatedObjectCollector** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  return SUCCEEDED(RelatedObjectsCursor::Create(this, objects, CursorKeyIndexes(), option, filter, related)) ? S_OK
                                                                                                          : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) {
  return OpenRelatedObjects(objects, nullptr, VARIANT_TRUE, related);
}

// The result keeps the order of keyIndexes_: 0 is the origin's primary key, 1 the destination's
// primary key, 2 the foreign key held by the destination.
RelationshipKeyFieldIndexes KeyedRelationshipClassBase::CursorKeyIndexes() {
  // Opening both classes resolves the key field indexes; a class that cannot be opened leaves its
  // indexes at -1 and the cursor's creation fails on them.
  InterfacePtr<IObjectClassSchema> end;
  OpenOriginClass(end.Reset());
  OpenDestClass(end.Reset());
  return {keyIndexes_[0], keyIndexes_[1], keyIndexes_[2], -1};  // no destination foreign key
}
