/*
 * Pairs source objects with the objects of the other class whose key text equals theirs. Creation
 * copies the sources, tells from the first one which side they are on, searches the other side
 * once with an IN list of their keys and files the objects found under their keys. Next then walks
 * the sources and each one's list, and RelatedObjects answers for one object from the same lists.
 * map_ finds a list by key, filed_ chains its objects by index, and listChanges_ tells whether a
 * remembered list pointer is still good. The edit notices change the lists without a new search.
 */
#include "relationships/related_objects_cursor.h"

#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <utility>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"
#include "interfaces/workspace.h"
#include "relationships/key_clauses.h"
#include "relationships/relationship_guards.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The clause text starts with room for eight characters a source, at most this many, and grows past
// it when its keys need.
constexpr size_t kClauseReserve = 100000;

// Whether two key values read from one source are the same value, and so have the same key text:
// integers and texts compared exactly; values of any other type never count as the same.
bool SameKeyValue(const VARIANT& a, const VARIANT& b) {
  // The same number in two types, VT_I2 5 and VT_I4 5, counts as different; the caller then merely
  // loses its shortcut and works out the key text again.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_I4: return a.lVal == b.lVal;
    case VT_I2: return a.iVal == b.iVal;
    case VT_BSTR:
      // The lengths come from the BSTRs, so characters after an embedded null count, and a null
      // BSTR compares as an empty text.
      return std::u16string_view(a.bstrVal, SysStringLen(a.bstrVal)) ==
             std::u16string_view(b.bstrVal, SysStringLen(b.bstrVal));
    default: return false;
  }
}

bool IsJoinedTable(IUnknown* dataset) { return bool(InterfacePtr<IRelQueryTableSources>::ConstructQuery(dataset)); }

// The workspace of `dataset`, or null.
InterfacePtr<IWorkspace> WorkspaceOf(IUnknown* dataset) {
  InterfacePtr<IWorkspace> workspace;
  if (auto face = InterfacePtr<IDataset>::ConstructQuery(dataset)) face->Workspace(workspace.Reset());
  return workspace;
}

LONG ClassIdOf(IObjectClassSchema* objectClass) {
  LONG id = -1;
  // A failed read gives -1 as well, so ChooseSide has one value to test before it relies on IDs.
  return SUCCEEDED(objectClass->ObjectClassID(&id)) ? id : -1;
}

// What tells a dataset from another when class IDs cannot: a joined table's name; else its name
// object's name, "|" and its feature dataset's name when it names one, "|" and its workspace's path,
// "|" and the ProgID of the workspace's factory. S_OK; E_FAIL when the name cannot be had.
HRESULT DatasetIdentityText(IUnknown* dataset, String* text) {
  auto face = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!face) return E_FAIL;
  BString name;
  if (IsJoinedTable(dataset)) {
    if (FAILED(face->Name(&name))) return E_FAIL;
    *text = TextOf(name);
    return S_OK;
  }
  InterfacePtr<INameMoniker> fullName;
  if (FAILED(face->FullName(fullName.Reset())) || !fullName) return E_FAIL;
  auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(fullName);
  if (!moniker || FAILED(moniker->Name(&name))) return E_FAIL;
  *text = TextOf(name);
  InterfacePtr<IDatasetMoniker> featureDataset;
  if (auto featureClass = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(fullName);
      featureClass && SUCCEEDED(featureClass->FeatureDatasetName(featureDataset.Reset())) && featureDataset) {
    BString datasetName;
    featureDataset->Name(&datasetName);
    *text += u"|" + TextOf(datasetName);
  }
  // A path or ProgID that cannot be read stays empty and does not fail the text: a table Parcels
  // outside a feature dataset, with neither part readable, gives Parcels||.
  InterfacePtr<IWorkspaceName> workspaceName;
  BString path, progId;
  if (SUCCEEDED(moniker->WorkspaceName(workspaceName.Reset())) && workspaceName) {
    workspaceName->PathName(&path);
    workspaceName->FactoryProgID(&progId);
  }
  *text += u"|" + TextOf(path) + u"|" + TextOf(progId);
  return S_OK;
}

// Whether `objectClass` is `end`, told by identity texts. S_OK; E_FAIL when a text cannot be had.
HRESULT SameIdentity(IObjectClassSchema* objectClass, IObjectClassSchema* end, bool* same) {
  String classText, endText;
  if (FAILED(DatasetIdentityText(objectClass, &classText)) || FAILED(DatasetIdentityText(end, &endText)))
    return E_FAIL;
  *same = classText == endText;
  return S_OK;
}

// The object ID of `object`; -1 when it has none or it cannot be read.
LONG ObjectIdOf(IObjectRow* object) {
  LONG oid = -1;
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
  return row && SUCCEEDED(row->OID(&oid)) ? oid : -1;
}

// The field name at `index` of `table`. S_OK; E_FAIL when there is none.
HRESULT FieldNameAt(IRowTable* table, LONG index, String* name) {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  BString text;
  if (FAILED(table->Fields(fields.Reset())) || !fields || FAILED(fields->FieldAt(index, field.Reset())) || !field ||
      FAILED(field->Name(&text)))
    return E_FAIL;
  *name = TextOf(text);
  return S_OK;
}

// The filter of the search: a copy of `filter` (a new query filter without one) whose where clause
// is `keyClause`, after the filter's own clause when it has one. S_OK; E_FAIL.
HRESULT SearchFilter(IRowFilter* filter, const String& keyClause, InterfacePtr<IRowFilter>* made) {
  InterfacePtr<IRowFilter> search;
  if (filter) {
    // The caller's filter must keep its own where clause, so the key clause goes into a copy,
    // which brings the filter's other settings along.
    auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(filter);
    InterfacePtr<IUnknown> copy;
    if (!duplicable || FAILED(duplicable->Duplicate(copy.Reset()))) return E_FAIL;
    search = InterfacePtr<IRowFilter>::ConstructQuery(copy);
  } else {
    search.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  }
  if (!search) return E_FAIL;
  BString where;
  if (FAILED(search->WhereClause(&where))) return E_FAIL;
  String clause = keyClause;
  // The brackets keep the filter's own clause whole. With A = 1 OR B = 2 and no brackets, AND
  // would bind first and rows with A = 1 would pass whatever their key.
  if (!TextOf(where).IsEmpty()) clause.Format(u"(%s) AND (%s)", TextOf(where), keyClause);
  if (FAILED(search->SetWhereClause(BString(clause)))) return E_FAIL;
  *made = std::move(search);
  return S_OK;
}

}  // namespace

RelatedObjectsCursor::RelatedObjectsCursor(IRelationshipClassAccess* relationshipClass,
                                           const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll) noexcept
    : ComObjectOn(nullptr), class_(relationshipClass), keys_(keys), keepAll_(keepAll != VARIANT_FALSE) {}

RelatedObjectsCursor::~RelatedObjectsCursor() = default;  // filed_ lets the objects go in filing order

HRESULT RelatedObjectsCursor::SourceOf(IUnknown* element, std::vector<Source>* sources) {
  // An element lacking either interface is still recorded, with a null in its place: KeyClauseOf
  // refuses a source without a row, and Next passes over one without an object. The guard turns a
  // failed growth of the vector into a result code, which the noexcept callers depend on.
  return GuardedCollection([&]() -> HRESULT {
    sources->push_back(
        {InterfacePtr<IStoredRow>::ConstructQuery(element), InterfacePtr<IObjectRow>::ConstructQuery(element)});
    return S_OK;
  });
}

HRESULT RelatedObjectsCursor::SourcesOf(IObjectArray* array, std::vector<Source>* sources) {
  LONG count = 0;
  if (FAILED(array->Count(&count))) return E_FAIL;
  sources->clear();
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> element;
    if (FAILED(array->Element(i, element.Reset()))) return E_FAIL;
    if (const HRESULT hr = SourceOf(element.Get(), sources); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RelatedObjectsCursor::Create(IRelationshipClassAccess* relationshipClass, IObjectSet* sources,
                                     const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll,
                                     IRowFilter* filter, IRelatedObjectCollector** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!relationshipClass || !sources) return E_FAIL;
  std::vector<Source> copy;
  // The set is read from its start wherever its position was, and is rewound again afterwards.
  sources->Reset();
  InterfacePtr<IUnknown> element;
  while (sources->Next(element.Reset()) == S_OK)
    if (FAILED(SourceOf(element.Get(), &copy))) return E_FAIL;
  sources->Reset();
  return Made(relationshipClass, std::move(copy), keys, keepAll, filter, out);
}

HRESULT RelatedObjectsCursor::Create(IRelationshipClassAccess* relationshipClass, IObjectArray* sources,
                                     const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll,
                                     IRowFilter* filter, IRelatedObjectCollector** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<Source> copy;
  if (!relationshipClass || !sources || FAILED(SourcesOf(sources, &copy))) return E_FAIL;
  return Made(relationshipClass, std::move(copy), keys, keepAll, filter, out);
}

HRESULT RelatedObjectsCursor::Made(IRelationshipClassAccess* relationshipClass, std::vector<Source> sources,
                                   const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll, IRowFilter* filter,
                                   IRelatedObjectCollector** out) noexcept {
  // The first source decides the side for all of them, so it has to be an object, and an empty
  // collection cannot be served.
  if (sources.empty() || !sources.front().object) return E_FAIL;
  // Copied out now, because the vector is moved into the cursor before Init needs its first
  // object.
  const InterfacePtr<IObjectRow> first = sources.front().object;
  auto* cursor = NewComObject<RelatedObjectsCursor>(relationshipClass, keys, keepAll);
  if (!cursor) return E_FAIL;
  InterfacePtr<IRelatedObjectCollector> held;
  // Takes over the reference from creation, so a failing Init destroys the cursor on return.
  held.Attach(cursor);
  cursor->sources_ = std::move(sources);
  if (cursor->Init(first.Get(), filter) != S_OK) return E_FAIL;
  *out = held.Detach();
  return S_OK;
}

HRESULT RelatedObjectsCursor::Init(IObjectRow* first, IRowFilter* filter) {
  // Has to come before Query, which uses the tables and key positions chosen here.
  if (FAILED(ChooseSide(first))) return E_FAIL;
  return GuardedCollection([&]() -> HRESULT {
    map_.Reserve(sources_.size());
    filed_.reserve(sources_.size());  // room for one object per source
    // Query answers S_FALSE when no source has a usable key. That still makes a cursor, one with
    // no pairs until OnObjectCreated files an object.
    return FAILED(Query(filter)) ? E_FAIL : S_OK;
  });
}

HRESULT RelatedObjectsCursor::ChooseSide(IObjectRow* first) {
  InterfacePtr<IObjectClassSchema> sourceClass, origin, destination;
  if (FAILED(first->Class(sourceClass.Reset())) || !sourceClass) return E_FAIL;
  if (FAILED(class_->OpenOriginClass(origin.Reset())) || !origin) return E_FAIL;
  if (FAILED(class_->OpenDestClass(destination.Reset())) || !destination) return E_FAIL;
  bool isOrigin = false, isDestination = false;
  const auto workspace = WorkspaceOf(origin.Get());
  LONG workspaceType = 0;
  if (workspace) workspace->WorkspaceType(&workspaceType);
  const LONG originId = ClassIdOf(origin.Get()), destinationId = ClassIdOf(destination.Get());
  // Class IDs are compared only when both ends are plain tables of one workspace with a nonzero
  // type and both have an ID; two workspaces may use the same number for different classes. A type
  // that could not be read stays 0 and so leads to the identity texts, which are slower to build
  // but also serve joined tables.
  if (!IsJoinedTable(origin.Get()) && !IsJoinedTable(destination.Get()) && workspace &&
      workspace.EqualIdentity(WorkspaceOf(destination.Get())) && workspaceType != 0 && originId != -1 &&
      destinationId != -1) {
    const LONG sourceId = ClassIdOf(sourceClass.Get());
    isOrigin = sourceId == originId;
    isDestination = sourceId == destinationId;
  } else {
    if (FAILED(SameIdentity(sourceClass.Get(), origin.Get(), &isOrigin))) return E_FAIL;
    // Read only when the origin did not match, so a destination without a readable name does no
    // harm to sources of the origin class.
    if (!isOrigin && FAILED(SameIdentity(sourceClass.Get(), destination.Get(), &isDestination))) return E_FAIL;
  }
  if (!isOrigin && !isDestination) return E_FAIL;
  // A class related to itself is the origin side: the origin is tested first.
  sourceKeyIndex_ = isOrigin ? keys_.originPrimaryKey : keys_.originForeignKey;
  // The two key positions swap roles with the side. With originPrimaryKey 2 and originForeignKey
  // 5, origin sources are read at 2 and their related rows at 5; destination sources are read at 5
  // and their related rows at 2.
  relatedKeyIndex_ = isOrigin ? keys_.originForeignKey : keys_.originPrimaryKey;
  sourceTable_ = InterfacePtr<IRowTable>::ConstructQuery(isOrigin ? origin : destination);
  relatedTable_ = InterfacePtr<IRowTable>::ConstructQuery(isOrigin ? destination : origin);
  return sourceTable_ && relatedTable_ ? S_OK : E_FAIL;
}

HRESULT RelatedObjectsCursor::KeyClause(IRowTable* relatedTable, LONG relatedKeyIndex, IObjectArray* sources,
                                        LONG sourceKeyIndex, String* clause) noexcept {
  if (!relatedTable || !sources || !clause) return E_POINTER;
  clause->Empty();
  std::vector<Source> copy;
  if (const HRESULT hr = SourcesOf(sources, &copy); FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
  return KeyClauseOf(relatedTable, relatedKeyIndex, copy, sourceKeyIndex, clause);
}

// Builds the IN list of the distinct source keys against the related key field. Sources with the
// number keys 5, 7 and 5 and a field ID give ID in (5,7), the field name written as the table's
// quoter delimits it; keys reported as quoted go between single quotes. S_FALSE with an empty
// clause means there is nothing to search for.
HRESULT RelatedObjectsCursor::KeyClauseOf(IRowTable* relatedTable, LONG relatedKeyIndex,
                                          const std::vector<Source>& sources, LONG sourceKeyIndex, String* clause) {
  return GuardedCollection([&]() -> HRESULT {
    clause->Empty();
    String name;
    const auto count = LONG(sources.size());
    if (FAILED(FieldNameAt(relatedTable, relatedKeyIndex, &name))) return E_FAIL;
    std::u16string text;
    // For 100 sources this reserves 864 characters; from 12492 sources on the cap of 100000
    // applies.
    text.reserve(std::min(kClauseReserve, size_t(std::max<LONG>(count, 0)) * 8 + 64));
    text += SqlNameQuoter::ForDataset(relatedTable).Identifier(name.View()).View();
    text += u" in (";
    // Used as a set here: its lists stay empty, and just whether a key was new matters.
    KeyMap written;  // the key texts listed
    written.Reserve(sources.size());
    size_t listed = 0;
    std::u16string key;
    for (const Source& source : sources) {
      if (!source.row) return E_FAIL;
      bool quoted = false;
      const HRESULT hr = KeyMapTextInto(source.row.Get(), sourceKeyIndex, &key, &quoted);
      // Running out of memory ends the call, since going on would silently leave a key out of the
      // search.
      if (hr == E_OUTOFMEMORY) return hr;
      // A key without text is passed over, as is an empty unquoted one, which would leave a bare
      // comma in the list; an empty text key is quoted and stays. TryEmplace comes last, so that
      // just the keys to be listed are recorded.
      if (hr != S_OK || (key.empty() && !quoted) || !written.TryEmplace(key).second) continue;
      if (listed++ > 0) text += u',';
      if (quoted) text += u'\'';
      text += key;
      if (quoted) text += u'\'';
    }
    // An empty list, in (), is not valid SQL, so no clause is handed back.
    if (listed == 0) return S_FALSE;
    text += u')';
    *clause = String(text.data(), LONG(text.size()));
    return S_OK;
  });
}

HRESULT RelatedObjectsCursor::Query(IRowFilter* filter) {
  String clause;
  HRESULT hr = KeyClauseOf(relatedTable_.Get(), relatedKeyIndex_, sources_, sourceKeyIndex_, &clause);
  if (hr != S_OK) return hr;
  InterfacePtr<IRowFilter> search;
  if (FAILED(SearchFilter(filter, clause, &search))) return E_FAIL;
  InterfacePtr<IRowCursor> rows;
  // Recycling is off because the row objects themselves are kept in filed_; a cursor reusing one
  // object would leave the entries all showing the same row.
  if (FAILED(hr = relatedTable_->Search(search.Get(), VARIANT_FALSE, rows.Reset()))) return hr;
  InterfacePtr<IStoredRow> row;
  while (rows->NextRow(row.Reset()) == S_OK && row) {
    auto object = InterfacePtr<IObjectRow>::ConstructQuery(row);
    // A row whose key gives no text is left out and the walk goes on; lack of memory alone stops
    // it.
    if (object && File(row.Get(), std::move(object)) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Leaves the key text in key_, which Drop needs afterwards. E_POINTER means the object has no
// stored row, which the callers treat as nothing to do; S_OK with a null list means that no object
// is filed under the key.
HRESULT RelatedObjectsCursor::ListOf(IUnknown* object, LONG index, ObjectList** list) {
  *list = nullptr;
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
  if (!row) return E_POINTER;
  const HRESULT hr = KeyMapTextInto(row.Get(), index, &key_);
  if (hr != S_OK) return hr;
  *list = map_.Find(key_);
  return S_OK;
}

// Hands out one pair a call. If source A has two related objects, B none and C one, the calls give
// A with its first, A with its second, C with its one, then S_FALSE. B is passed over inside the
// loop, as is a source whose key has no text.
HRESULT RelatedObjectsCursor::Next(IObjectRow** source, IObjectRow** related) {
  if (!source || !related) return E_POINTER;
  *source = *related = nullptr;
  for (;;) {
    if (!current_) {
      if (position_ >= sources_.size()) return S_FALSE;
      current_ = sources_[position_++].object.Get();
      currentKey_ = {};
      nextRelated_ = 0;
    }
    ObjectList* list = nullptr;
    const HRESULT hr = CurrentList(&list);
    if (hr == E_FAIL || hr == E_OUTOFMEMORY) {
      // The failing source is given up before the failure is reported, so the next call goes on
      // with the source after it instead of failing on this one again.
      current_ = nullptr;
      return hr;
    }
    const int32_t entry = list ? EntryAt(*list, nextRelated_) : kListEnd;
    if (entry == kListEnd) {
      current_ = nullptr;
      continue;
    }
    current_->AddRef();
    *source = current_;
    *related = InterfacePtr<IObjectRow>(filed_[size_t(entry)].object).Detach();
    // Remembers where the following object hangs. After the object of ordinal 0 at entry 7, this
    // holds ordinal 1 and previous entry 7, so EntryAt reads the next one from entry 7 directly.
    walk_ = {list, ++nextRelated_, entry, listChanges_};
    // After the last object the source is finished, so the next call starts on a new one.
    if (nextRelated_ >= list->size) current_ = nullptr;
    return S_OK;
  }
}

// The key is read afresh for each pair, since the source may have been edited between calls. While
// its value and listChanges_ are unchanged, the list found before is used again, which saves
// building the key text and looking it up. A remembered null list is outdated in the same way once
// a new key is added.
HRESULT RelatedObjectsCursor::CurrentList(ObjectList** list) {
  if (!current_) return ListOf(nullptr, sourceKeyIndex_, list);
  Variant value;
  const bool read = SUCCEEDED(current_->GetValue(sourceKeyIndex_, &value));
  if (read && currentKey_.known && currentKey_.changes == listChanges_ && SameKeyValue(value, currentKey_.value)) {
    *list = currentKey_.list;
    return S_OK;
  }
  currentKey_ = {};
  if (!read) return ListOf(current_, sourceKeyIndex_, list);  // answers as the read fails
  *list = nullptr;
  const HRESULT hr = KeyMapTextOf(value, &key_);
  if (hr == S_OK) *list = map_.Find(key_);
  // Comparing the value with itself tests its type: for a type that SameKeyValue never matches,
  // such as a double, remembering it would be of no use.
  if (hr == S_OK && SameKeyValue(value, value)) {
    currentKey_.list = *list;
    currentKey_.changes = listChanges_;
    currentKey_.value = std::move(value);
    currentKey_.known = true;
  }
  return hr;
}

// Rewinds the walk over the sources alone; the filed objects stay and no search is made.
HRESULT RelatedObjectsCursor::Reset() {
  position_ = 0;
  current_ = nullptr;
  currentKey_ = {};
  nextRelated_ = 0;
  return S_OK;
}

HRESULT RelatedObjectsCursor::SetSourceObjects(IObjectArray* sources) {
  if (!sources) return E_POINTER;
  LONG count = 0;
  if (FAILED(sources->Count(&count)) || count <= 0) return S_FALSE;
  std::vector<Source> copy;
  if (FAILED(SourcesOf(sources, &copy))) return E_OUTOFMEMORY;
  if (!copy.front().object) return S_FALSE;
  // The copy is complete before it replaces the sources, so a refusal leaves the old ones in use.
  // Neither the side nor the search is done again: the new sources are matched against the objects
  // already filed. Reset has to follow at once, because current_ is a bare pointer to an object
  // held by the old sources.
  sources_ = std::move(copy);
  return Reset();
}

HRESULT RelatedObjectsCursor::RelatedObjects(IObjectRow* object, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  ObjectList* list = nullptr;
  const HRESULT hr = ListOf(object, sourceKeyIndex_, &list);
  // An object without a stored row has no related objects, which is no error here.
  if (hr == E_POINTER) return S_FALSE;
  if (hr != S_OK || !list) return hr == S_OK ? S_FALSE : hr;
  InterfacePtr<IObjectSet> set;
  if (FAILED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_OUTOFMEMORY;
  for (int32_t entry = list->first; entry != kListEnd; entry = filed_[size_t(entry)].next)
    if (FAILED(set->Add(filed_[size_t(entry)].object.Get()))) return E_OUTOFMEMORY;
  // Adding moves no promise about the position, so the set is rewound before the caller walks it.
  set->Reset();
  *related = set.Detach();
  return S_OK;
}

HRESULT RelatedObjectsCursor::OnObjectCreated(IObjectRow* object) {
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
  // Goes through the same filing as the searched rows, so without keepAll_ an object whose key
  // already has one is not added.
  return row ? File(row.Get(), InterfacePtr<IObjectRow>(object)) : S_OK;
}

// Appends the object to the list of its key in the related table, making the list when the key is
// new. An object whose key has no text is not filed and answers S_FALSE. Without keepAll_ the
// first object of a key stays and later ones are dropped with S_OK.
HRESULT RelatedObjectsCursor::File(IStoredRow* row, InterfacePtr<IObjectRow> object) {
  const HRESULT hr = KeyMapTextInto(row, relatedKeyIndex_, &key_);
  if (hr != S_OK) return hr == E_OUTOFMEMORY ? hr : S_FALSE;
  return GuardedCollection([&]() -> HRESULT {
    // Objects of one key mostly come one after another: the list filed last is taken without a look-up.
    const bool same = lastFiled_.list && lastFiled_.changes == listChanges_ && lastFiled_.key == key_;
    ObjectList* list = lastFiled_.list;
    bool added = false;
    if (!same) {
      std::tie(list, added) = map_.TryEmplace(key_);
    }
    // A new key can make the map move its entries, and the lists with them. Raising the count
    // makes lastFiled_, currentKey_ and walk_ give up the pointers they remember.
    if (added) ++listChanges_;
    if (!added && !keepAll_) return S_OK;
    try {
      filed_.push_back({std::move(object), kListEnd});
    } catch (...) {
      if (added) map_.Erase(key_);  // a key without objects is no key
      throw;
    }
    // The new entry is linked behind the last one. For a list holding just entry 3, filing entry 8
    // sets the next of entry 3 to 8, last to 8 and the size to 2; in an empty list it becomes
    // first as well.
    const auto entry = int32_t(filed_.size() - 1);
    (list->last == kListEnd ? list->first : filed_[size_t(list->last)].next) = entry;
    list->last = entry;
    ++list->size;
    if (!same) {
      lastFiled_.key.assign(key_);
      lastFiled_.list = list;
      lastFiled_.changes = listChanges_;
    }
    return S_OK;
  });
}

// Needs the entry before this one, kListEnd for the first, as the chain runs one way. The object
// is released, but its place in filed_ stays: erasing it would shift the indexes by which the
// other lists are chained.
void RelatedObjectsCursor::Unlink(ObjectList& list, int32_t entry, int32_t previous) {
  Filed& filed = filed_[size_t(entry)];
  (previous == kListEnd ? list.first : filed_[size_t(previous)].next) = filed.next;
  if (list.last == entry) list.last = previous;
  filed.object = nullptr;
  filed.next = kListEnd;
  --list.size;
  ++listChanges_;
}

void RelatedObjectsCursor::Drop(ObjectList& list) {
  while (list.first != kListEnd) Unlink(list, list.first, kListEnd);
  // Relies on key_ still holding this list's key, as ListOf left it. The list is emptied first,
  // while the map still keeps it; after the erase the reference must not be used.
  map_.Erase(key_);
  ++listChanges_;
}

// Finds the object at a position by following the chain from its start, unless Next left a valid
// note of the entry before it; a full walk is thereby linear and not quadratic. Position 0 has no
// entry before it and is read from first.
int32_t RelatedObjectsCursor::EntryAt(const ObjectList& list, size_t ordinal) {
  if (ordinal >= list.size) return kListEnd;
  if (walk_.list == &list && walk_.ordinal == ordinal && walk_.changes == listChanges_ && ordinal > 0)
    return filed_[size_t(walk_.previous)].next;
  int32_t entry = list.first;
  for (size_t i = 0; i < ordinal; ++i) entry = filed_[size_t(entry)].next;
  return entry;
}

HRESULT RelatedObjectsCursor::OnObjectDeleted(IObjectRow* object) {
  ObjectList* list = nullptr;
  const HRESULT hr = ListOf(object, relatedKeyIndex_, &list);
  if (hr == E_POINTER) return S_OK;
  if (hr != S_OK) return S_FALSE;
  if (!list) return S_OK;
  // A lone object goes together with its key, so no object ID has to be read; with several under
  // one key, the ID tells which one is meant.
  if (!keepAll_ || list->size < 2) {
    Drop(*list);
    return S_OK;
  }
  const LONG oid = ObjectIdOf(object);
  if (oid == -1) return S_FALSE;
  for (int32_t entry = list->first, previous = kListEnd; entry != kListEnd;
       previous = entry, entry = filed_[size_t(entry)].next)
    if (ObjectIdOf(filed_[size_t(entry)].object.Get()) == oid) {
      Unlink(*list, entry, previous);
      return S_OK;
    }
  return S_FALSE;
}

HRESULT RelatedObjectsCursor::OnObjectChanged(IObjectRow* object) {
  ObjectList* list = nullptr;
  const HRESULT hr = ListOf(object, relatedKeyIndex_, &list);
  if (hr == E_POINTER) return S_OK;
  if (hr != S_OK) return S_FALSE;
  if (ObjectIdOf(object) != -1) return S_FALSE;
  if (!list) return S_OK;
  if (keepAll_ && list->size >= 2) return S_FALSE;
  // The object is exchanged within its entry. Links and size stay as they were, so remembered
  // positions hold and listChanges_ need not rise.
  filed_[size_t(list->first)].object = InterfacePtr<IObjectRow>(object);
  return S_OK;
}

// Makes room for this many keys without moving entries or rebuilding the table: for 10 keys, 2 *
// 10 + 2 = 22 is rounded up to 32 slots. A smaller request never shrinks the table.
void RelatedObjectsCursor::KeyMap::Reserve(size_t count) {
  entries_.reserve(count);
  const size_t slots = std::bit_ceil(2 * count + 2);
  if (slots > slots_.size()) Rebuild(slots);
}

// Answers the slot that leads to the key, or the empty slot where it belongs. The slot count is a
// power of two, so the mask stands for the remainder and wraps the search round the end. It ends
// because at least half the slots are empty; there must be slots before the call.
size_t RelatedObjectsCursor::KeyMap::SlotOf(std::u16string_view key) const {
  const size_t mask = slots_.size() - 1;
  size_t at = std::hash<std::u16string_view>()(key) & mask;
  for (; slots_[at] >= 0; at = (at + 1) & mask) {
    const Entry& entry = entries_[size_t(slots_[at])];
    if (!entry.erased && entry.key == key) break;
  }
  return at;
}

RelatedObjectsCursor::ObjectList* RelatedObjectsCursor::KeyMap::Find(std::u16string_view key) {
  if (slots_.empty()) return nullptr;
  const int32_t index = slots_[SlotOf(key)];
  return index < 0 ? nullptr : &entries_[size_t(index)].list;
}

std::pair<RelatedObjectsCursor::ObjectList*, bool> RelatedObjectsCursor::KeyMap::TryEmplace(std::u16string_view key) {
  if (ObjectList* found = Find(key)) return {found, false};
  // Keeps the table at most half full, erased entries included. With 32 slots a 16th entry still
  // fits; the 17th makes 34 and rebuilds to 68 rounded up, 128 slots. The first key in an empty
  // map gives 4.
  if (2 * (entries_.size() + 1) > slots_.size()) Rebuild(std::bit_ceil(4 * (entries_.size() + 1)));
  entries_.push_back({std::u16string(key), ObjectList(), false});
  // The slot is looked up after the possible rebuild, which changes the slots.
  slots_[SlotOf(key)] = int32_t(entries_.size() - 1);
  return {&entries_.back().list, true};
}

void RelatedObjectsCursor::KeyMap::Erase(std::u16string_view key) {
  if (slots_.empty()) return;
  const int32_t index = slots_[SlotOf(key)];
  if (index < 0) return;
  Entry& entry = entries_[size_t(index)];
  // The entry is marked and its slot stays taken: an emptied slot would end the search early for
  // keys placed beyond it. The mark is needed beside the cleared text, as an empty text is itself
  // a possible key.
  entry.erased = true;
  entry.key.clear();
  entry.list = {};
}

void RelatedObjectsCursor::KeyMap::Rebuild(size_t slots) {
  // Allocated before anything is changed, so a failure here leaves the map as it was.
  std::vector<int32_t> table(slots, -1);
  // Erased entries go at last, which moves the others and changes their indexes; that is why the
  // slots are filled anew from the start, and why list pointers taken earlier no longer hold.
  std::erase_if(entries_, [](const Entry& entry) { return entry.erased; });
  slots_.swap(table);
  for (size_t i = 0; i < entries_.size(); ++i) slots_[SlotOf(entries_[i].key)] = int32_t(i);
}
