// KeyedRelationshipClassBase: the related objects of one object or of a set, as object sets, as one
// cursor over the other class and as related-objects cursors of (source, related) pairs.
#include <algorithm>

#include "com/class_ids.h"
#include "relationships/key_clauses.h"
#include "relationships/keyed_relationship_class_base.h"
#include "relationships/related_objects_cursor.h"
#include "wendle/object_set.h"

namespace {

// Every row of `rows` added to `set` as IUnknown, until the cursor answers anything but S_OK or no
// row: a failing cursor ends the collecting and keeps what was collected. S_OK; E_FAIL when a row
// cannot be added.
HRESULT AddRows(IRowCursor* rows, IObjectSet* set) {
  InterfacePtr<IStoredRow> row;
  while (rows->NextRow(row.Reset()) == S_OK && row)
    if (FAILED(set->Add(row.Get()))) return E_FAIL;
  return S_OK;
}

// `set` rewound and handed out in *out with its reference.
HRESULT HandOutSet(InterfacePtr<IObjectSet>& set, IObjectSet** out) {
  set->Reset();
  *out = set.Detach();
  return (*out)->Reset();
}

}  // namespace

HRESULT KeyedRelationshipClassBase::SideOfSet(IObjectSet* objects, bool* origin) {
  InterfacePtr<IUnknown> first;
  objects->Reset();
  if (FAILED(objects->Next(first.Reset())) || !first) return E_FAIL;
  objects->Reset();
  return IsOriginObject(InterfacePtr<IObjectRow>::ConstructQuery(first).Get(), origin);
}

HRESULT KeyedRelationshipClassBase::MoveBatch(IObjectSet* objects, LONG size, IObjectSet* batch) {
  batch->RemoveAll();
  batch->Reset();
  for (LONG i = 0; i < size; ++i) {
    InterfacePtr<IUnknown> object;
    if (objects->Next(object.Reset()) != S_OK || FAILED(batch->Add(object.Get()))) return E_FAIL;
  }
  return S_OK;
}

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
  const HRESULT keyFound = SideAndKeyPredicate(object, 2 /* OriginForeignKey */, &origin, &predicate);
  if (FAILED(keyFound)) return keyFound;
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IObjectSet> set;
  if (FAILED(SearchRelated(origin, keyFound, predicate, rows.Reset())) || !rows ||
      FAILED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(AddRows(rows.Get(), set.Get())))
    return E_FAIL;
  return HandOutSet(set, related);
}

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
  LONG count = 0;
  InterfacePtr<IObjectSet> result, batch;
  if (!objects || FAILED(objects->Reset()) || FAILED(objects->Count(&count)) ||
      FAILED(result.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(batch.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)))
    return E_FAIL;
  for (LONG done = 0; done < count; done += kObjectsPerBatch) {
    if (FAILED(MoveBatch(objects, std::min(kObjectsPerBatch, count - done), batch.Get()))) return E_FAIL;
    InterfacePtr<IRowCursor> rows;
    if (const HRESULT hr = OpenRelatedObjectCursor(batch.Get(), rows.Reset()); FAILED(hr)) return hr;
    if (!rows || FAILED(AddRows(rows.Get(), result.Get()))) return E_FAIL;
  }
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

RelationshipKeyFieldIndexes KeyedRelationshipClassBase::CursorKeyIndexes() {
  // Opening both classes resolves the key field indexes; a class that cannot be opened leaves its
  // indexes at -1 and the cursor's creation fails on them.
  InterfacePtr<IObjectClassSchema> end;
  OpenOriginClass(end.Reset());
  OpenDestClass(end.Reset());
  return {keyIndexes_[0], keyIndexes_[1], keyIndexes_[2], -1};  // no destination foreign key
}
