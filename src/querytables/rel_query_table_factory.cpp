/*
 * Keeps one shared table per distinct join: a request is first compared with the tables already
 * open, and a new table is made when none matches. Open walks tables_ and asks Serves about each
 * entry; Serves takes the relationship class from the table itself and the other values from its
 * recorded name. The list holds bare pointers, so a table has to receive the registry before it is
 * listed and must unregister before it is gone.
 */
#include "querytables/rel_query_table_factory.h"

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "querytables/rel_query_table.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The text `get` hands out (null as empty); a failing get counts as empty.
template <class Get>
std::u16string TextFrom(Get get) {
  BString text;
  get(&text);
  return WideTextOf(text);
}

// Whether `a` and `b` are one COM object (both null counts as one).
bool SameObject(IUnknown* a, IUnknown* b) {
  // Pointers to different interfaces of one object can differ, but COM guarantees a single
  // IUnknown pointer per object, so both sides are queried for it before comparing.
  return InterfacePtr<IUnknown>::ConstructQuery(a).Get() == InterfacePtr<IUnknown>::ConstructQuery(b).Get();
}

// Whether two relationship classes relate the same two class objects by the same keys.
bool SameRelationship(IRelationshipClassAccess* a, IRelationshipClassAccess* b) {
  // Tested first because SameObject would count two nulls as equal, and a missing relationship
  // class must not match.
  if (!a || !b) return false;
  if (SameObject(a, b)) return true;
  InterfacePtr<IObjectClassSchema> originA, originB, destinationA, destinationB;
  // A class that cannot be opened counts as different, so a failure leads to a new table rather
  // than to a wrong match.
  if (FAILED(a->OpenOriginClass(originA.Reset())) || FAILED(b->OpenOriginClass(originB.Reset())) ||
      !SameObject(originA.Get(), originB.Get()) || FAILED(a->OpenDestClass(destinationA.Reset())) ||
      FAILED(b->OpenDestClass(destinationB.Reset())) || !SameObject(destinationA.Get(), destinationB.Get()))
    return false;
  // The loop runs over member pointers, so each key is read from both sides by the same getter.
  // The comparison is exact: "ID" and "Id" are different keys.
  for (auto key : {&IRelationshipClassAccess::OriginPrimaryKey, &IRelationshipClassAccess::DestPrimaryKey,
                   &IRelationshipClassAccess::OriginForeignKey, &IRelationshipClassAccess::DestForeignKey}) {
    if (TextFrom([&](BSTR* text) { return (a->*key)(text); }) != TextFrom([&](BSTR* text) { return (b->*key)(text); }))
      return false;
  }
  LONG cardinalityA = 0, cardinalityB = 0;
  return SUCCEEDED(a->Cardinality(&cardinalityA)) && SUCCEEDED(b->Cardinality(&cardinalityB)) &&
         cardinalityA == cardinalityB;
}

// Whether the filter asked for and the one a name records are equal: neither answers IDuplicable,
// or both do and the asked one reports the recorded one equal.
bool SameFilter(IRowFilter* asked, IRowFilter* recorded) {
  auto askedCopyable = InterfacePtr<IDuplicable>::ConstructQuery(asked);
  auto recordedCopyable = InterfacePtr<IDuplicable>::ConstructQuery(recorded);
  // A null filter answers no IDuplicable, so two nulls are equal here, while a null and a copyable
  // filter are not.
  if (!askedCopyable || !recordedCopyable) return !askedCopyable && !recordedCopyable;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return SUCCEEDED(askedCopyable->ContentEquals(recordedCopyable.Get(), &equal)) && equal == VARIANT_TRUE;
}

}  // namespace

ComObjectBase* CreateRelQueryTableFactory(IUnknown* outer) { return CreateComObject<RelQueryTableFactory>(outer); }

bool RelQueryTableFactory::Serves(IRelQueryTableSources* table, const RelQueryOpenValues& values) {
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  if (FAILED(table->GetRelationshipClass(relationshipClass.Reset())) ||
      !SameRelationship(relationshipClass.Get(), values.relationshipClass))
    return false;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<INameMoniker> fullName;
  if (!dataset || FAILED(dataset->FullName(fullName.Reset()))) return false;
  auto name = InterfacePtr<IRelQueryTableMoniker>::ConstructQuery(fullName);
  if (!name) return false;
  VARIANT_BOOL forward = VARIANT_FALSE, noDatabaseJoin = VARIANT_FALSE, keepUnmatched = VARIANT_FALSE;
  InterfacePtr<IRowFilter> filter;
  // The chain stops at the first mismatch, and each flag is compared only after its getter
  // succeeded. Flags are compared by value, not by truth: 1 does not equal VARIANT_TRUE, which is
  // -1.
  return SUCCEEDED(name->GetForward(&forward)) && forward == values.forward &&
         SUCCEEDED(name->GetSourceFilter(filter.Reset())) && SameFilter(values.sourceFilter, filter.Get()) &&
         TextFrom([&](BSTR* text) { return name->GetDestinationFields(text); }) ==
             WideTextOf(values.destinationFields) &&
         SUCCEEDED(name->GetNoDatabaseJoin(&noDatabaseJoin)) && noDatabaseJoin == values.noDatabaseJoin &&
         SUCCEEDED(name->GetKeepUnmatched(&keepUnmatched)) && keepUnmatched == values.keepUnmatched;
}

HRESULT RelQueryTableFactory::Open(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                                   IRowFilter* sourceFilter, IObjectIdSelection* sourceSelection,
                                   BSTR destinationFields, VARIANT_BOOL noDatabaseJoin, VARIANT_BOOL keepUnmatched,
                                   IRelQueryTableSources** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  // The source selection is left out of the values compared, and is passed on only when a new
  // table is opened.
  const RelQueryOpenValues values{relationshipClass, forward,        sourceFilter,
                                  destinationFields, noDatabaseJoin, keepUnmatched};
  for (int32_t i = 0; i < tables_.count; ++i) {
    const InterfacePtr<IRelQueryTableSources> listed(tables_[i]);  // held while it is examined
    if (!Serves(listed.Get(), values)) continue;
    *table = InterfacePtr<IRelQueryTableSources>(listed).Detach();
    return S_OK;
  }
  auto* made = NewComObject<RelQueryTable>(nullptr);
  if (!made) return E_FAIL;
  // Takes charge of the creation reference, so each return below drops it. On success the caller's
  // reference is the separate one obtained through `sources`.
  const ObjectRef guard(made);
  HRESULT hr = made->OpenJoin(relationshipClass, forward, sourceFilter, sourceSelection, destinationFields,
                              noDatabaseJoin, keepUnmatched);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRelQueryTableSources> sources;
  if (FAILED(hr = made->QueryInterface(IID_IRelQueryTableSource, reinterpret_cast<void**>(sources.Reset()))))
    return hr;
  // Set before the table is listed, so that no listed table lacks the means to unregister. If Add
  // then fails, the table's Unregister finds no entry and answers S_FALSE.
  made->PutRegistry(static_cast<IRelQueryTableRegistry*>(this));
  try {
    tables_.Add(sources.Get());
  } catch (char*) {  // the list ran out of storage: the table goes with its creation reference
    return E_OUTOFMEMORY;
  }
  *table = sources.Detach();
  return S_OK;
}

HRESULT RelQueryTableFactory::Unregister(IUnknown* table) {
  for (int32_t i = 0; i < tables_.count; ++i) {
    // Compares without QueryInterface, so the table must pass the same IRelQueryTableSources
    // pointer that Open listed; another interface of the same object would not be found.
    if (static_cast<IUnknown*>(tables_[i]) == table) {
      tables_.RemoveAt(1, i);
      return S_OK;
    }
  }
  return S_FALSE;
}
