/*
 * Keeps an index definition and a positional list of such definitions as COM objects, and copies
 * and compares both. Copying and comparing come in through the TakeContentFrom and
 * CompareContentWith hooks, which query the other object for its public interface and read it
 * through that. The list then handles its entries one by one with DuplicateAs and ValuesEqual. An
 * unnamed index builds its name from its field list at each request, so searching, copying and
 * comparing all see the generated text.
 */
#include "schema/index.h"

#include "com/base_array.h"
#include "com/class_ids.h"
#include "wendle/hand_out.h"
#include "com/out_of_memory_guard.h"
#include "schema/bstr_view.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Makes the index `target` (any interface of an index) equal to `source` through its setters, whose
// results are ignored. S_OK; E_FAIL when the target answers no IIndexDefinitionEdit.
HRESULT CopyIndexDefinition(IIndexDefinition& source, IUnknown* target) {
  auto edit = InterfacePtr<IIndexDefinitionEdit>::ConstructQuery(target);
  if (!edit) return E_FAIL;
  BString name;
  // A generated name arrives here like a given one and becomes fixed in the target: an unnamed
  // source over fields A and B makes a copy named VXT_A_B, which later field changes do not alter.
  // An empty name is not passed on.
  if (SUCCEEDED(source.Name(&name)) && name.Length() > 0) edit->SetName(name);
  InterfacePtr<IFieldList> fields;
  if (SUCCEEDED(source.IndexFields(fields.Reset())) && fields) {
    InterfacePtr<IFieldList> copy;
    // The target gets its own duplicate, because SetIndexFields on an Index keeps the very list it
    // is given and both definitions would otherwise share it.
    if (SUCCEEDED(DuplicateAs(fields.Get(), copy.Reset()))) edit->SetIndexFields(copy.Get());
  }
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (SUCCEEDED(source.IsUnique(&flag))) edit->SetIsUnique(flag);
  if (SUCCEEDED(source.IsAscending(&flag))) edit->SetIsAscending(flag);
  return S_OK;
}

// Makes the list `target` (any interface of an index list) hold duplicates of the definitions of
// `source` at the same positions; an empty position (IndexAt answers E_FAIL inside the count) stays
// empty. S_OK; E_FAIL when the target answers no IIndexListEdit or a definition cannot be copied.
HRESULT CopyIndexList(IIndexList& source, IUnknown* target) {
  auto edit = InterfacePtr<IIndexListEdit>::ConstructQuery(target);
  LONG count = 0;
  if (!edit || FAILED(source.IndexCount(&count))) return E_FAIL;
  // The old content goes first, so a failure further down leaves the definitions copied so far
  // with empty positions after them, not the former list.
  edit->DeleteAllIndexes();
  if (count == 0) return S_OK;
  HRESULT hr = edit->SetIndexCount(count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IIndexDefinition> index;
    hr = source.IndexAt(i, index.Reset());
    if (hr == E_FAIL) continue;
    if (FAILED(hr)) return E_FAIL;
    InterfacePtr<IIndexDefinition> copy;
    if (FAILED(DuplicateAs(index.Get(), copy.Reset()))) return E_FAIL;
    hr = edit->SetIndex(i, copy.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Index

HRESULT Index::GeneratedName(String& name) {
  // fields_ must be set; Name checks that. Positions holding A, nothing and B give VXT_A_B, and a
  // list without usable names gives the bare prefix.
  LONG count = 0;
  if (FAILED(fields_->FieldCount(&count))) return E_FAIL;
  name = u"VXT_";
  bool first = true;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString fieldName;
    if (FAILED(fields_->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&fieldName))) continue;
    if (!first) name += u'_';
    name += TextOf(fieldName);
    // Cleared only once a name was appended, so skipped leading positions leave no stray
    // separator.
    first = false;
  }
  return S_OK;
}

HRESULT Index::Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (hasName_) return HandOutText(name_, name);
  if (!fields_) return E_FAIL;
  return GuardOutOfMemory(IID_IIndexDefinition, [&] {
    String generated;
    const HRESULT hr = GeneratedName(generated);
    return FAILED(hr) ? hr : HandOutText(generated, name);
  });
}

HRESULT Index::IsUnique(VARIANT_BOOL* unique) { return HandOutFlag(isUnique_, unique); }
HRESULT Index::IsAscending(VARIANT_BOOL* ascending) { return HandOutFlag(isAscending_, ascending); }

HRESULT Index::IndexFields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  fields_.AddRef();
  *fields = fields_.Get();
  return S_OK;
}

HRESULT Index::SetName(BSTR name) {
  if (!name) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IIndexDefinitionEdit, [&] {
    // Assigned before the flag is set: if the text cannot be allocated, hasName_ keeps its value
    // and an unnamed index goes on generating its name.
    name_ = TextOf(name);
    hasName_ = true;
    return S_OK;
  });
}

HRESULT Index::SetIsUnique(VARIANT_BOOL unique) {
  isUnique_ = IsTrue(unique);
  return S_OK;
}

HRESULT Index::SetIsAscending(VARIANT_BOOL ascending) {
  isAscending_ = IsTrue(ascending);
  return S_OK;
}

HRESULT Index::SetIndexFields(IFieldList* fields) {
  fields_.Assign(fields);
  return S_OK;
}

// S_OK when equal, S_FALSE at the first difference. Two names that cannot be had agree.
HRESULT Index::CompareWith(IIndexDefinition& other, VARIANT_BOOL* equal) {
  BString mine, theirs;
  // Name answers the generated text too, so an unnamed index on field A can equal one explicitly
  // named VXT_A. The comparison is exact, while FindIndex ignores case.
  const bool haveMine = SUCCEEDED(Name(&mine));
  const bool haveTheirs = SUCCEEDED(other.Name(&theirs));
  if (haveMine != haveTheirs || ViewOf(mine) != ViewOf(theirs)) return EqualityAnswer(false, equal);
  InterfacePtr<IFieldList> otherFields;
  if (FAILED(other.IndexFields(otherFields.Reset())) || !ValuesEqual(fields_.Get(), otherFields.Get()))
    return EqualityAnswer(false, equal);
  VARIANT_BOOL unique = VARIANT_FALSE, ascending = VARIANT_FALSE;
  if (FAILED(other.IsUnique(&unique)) || IsTrue(unique) != isUnique_) return EqualityAnswer(false, equal);
  if (FAILED(other.IsAscending(&ascending)) || IsTrue(ascending) != isAscending_) return EqualityAnswer(false, equal);
  return EqualityAnswer(true, equal);
}

const CLSID& Index::DuplicableClassId() const noexcept { return CLSID_Index; }

HRESULT Index::TakeContentFrom(IUnknown* source) noexcept {
  auto definition = InterfacePtr<IIndexDefinition>::ConstructQuery(source);
  return definition ? CopyIndexDefinition(*definition.Get(), static_cast<IIndexDefinitionEdit*>(this)) : E_FAIL;
}

HRESULT Index::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto definition = InterfacePtr<IIndexDefinition>::ConstructQuery(other);
  return definition ? CompareWith(*definition.Get(), equal) : EqualityAnswer(false, equal);
}

// ---------------------------------------------------------------------------------------------
// Indexes

HRESULT Indexes::IndexCount(LONG* count) { return HandOutValue(LONG(entries_.size()), count); }

HRESULT Indexes::IndexAt(LONG position, IIndexDefinition** index) {
  if (!index) return E_POINTER;
  *index = nullptr;
  // Positions out of range and empty positions give the same E_FAIL. CopyIndexList and CompareWith
  // stay inside the count, so to them it means an empty position.
  if (position < 0 || size_t(position) >= entries_.size() || !entries_[size_t(position)]) return E_FAIL;
  entries_[size_t(position)].AddRef();
  *index = entries_[size_t(position)].Get();
  return S_OK;
}

HRESULT Indexes::FindIndex(BSTR name, LONG* position) {
  if (!name || !position) return E_POINTER;
  *position = -1;
  // The first match in position order wins, so of two names differing only in case the later one
  // is not found. With no match the position stays -1.
  for (size_t i = 0; i < entries_.size(); ++i) {
    BString indexName;
    if (!entries_[i] || FAILED(entries_[i]->Name(&indexName))) continue;
    if (CompareNoCase(ViewOf(indexName), ViewOf(name)) == 0) {
      *position = LONG(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT Indexes::IndexesOnField(BSTR fieldName, IIndexEnumerator** indexes) {
  if (!indexes) return E_POINTER;
  *indexes = nullptr;
  if (!fieldName) return E_POINTER;
  try {
    BaseArray<IIndexDefinition*> found(16);  // not counted: the list keeps them alive meanwhile
    // Three entries are visited as 2, 1, 0, so matches are collected in descending position order.
    // The test uses the value before the decrement, which lets the unsigned counter stop after 0.
    for (size_t i = entries_.size(); i-- > 0;) {
      if (!entries_[i]) continue;
      InterfacePtr<IFieldList> fields;
      if (FAILED(entries_[i]->IndexFields(fields.Reset()))) return E_FAIL;
      LONG position = -1;
      if (fields && SUCCEEDED(fields->FindField(fieldName, &position)) && position >= 0) found.Add(entries_[i].Get());
    }
    return IndexEnumerator::Create(nullptr, found, true, indexes);
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  }
}

HRESULT Indexes::SetIndexCount(LONG count) {
  if (count < 0) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IIndexListEdit, [&] {
    // Existing definitions are not carried over, even when the list grows: going from two entries
    // to three gives three empty positions. The new vector is built before the swap, so running
    // out of memory leaves the old list as it was.
    std::vector<IndexRef> entries(static_cast<size_t>(count));
    entries_.swap(entries);
    return S_OK;
  });
}

HRESULT Indexes::SetIndex(LONG position, IIndexDefinition* index) {
  if (!index) return E_POINTER;
  if (position < 0 || size_t(position) >= entries_.size()) return E_FAIL;
  entries_[size_t(position)].Assign(index);
  return S_OK;
}

HRESULT Indexes::AddIndex(IIndexDefinition* index) {
  if (!index) return E_POINTER;
  return GuardOutOfMemory(IID_IIndexListEdit, [&] {
    entries_.emplace_back(index);
    return S_OK;
  });
}

HRESULT Indexes::DeleteIndex(IIndexDefinition* index) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Matches by interface pointer, not by name or content, and removes only the first occurrence;
    // later definitions move down one position. The null test keeps a null argument from matching
    // an empty position.
    if (!index || entries_[i].Get() != index) continue;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    return S_OK;
  }
  return E_FAIL;
}

HRESULT Indexes::DeleteAllIndexes() {
  // The swap empties entries_ first and the temporary then releases the definitions, so a release
  // that calls back finds the list already empty.
  std::vector<IndexRef>().swap(entries_);
  return S_OK;
}

// S_OK when equal, S_FALSE at the first difference.
HRESULT Indexes::CompareWith(IIndexList& other, VARIANT_BOOL* equal) {
  LONG count = 0;
  if (FAILED(other.IndexCount(&count)) || size_t(count) != entries_.size()) return EqualityAnswer(false, equal);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IIndexDefinition> theirs;
    const HRESULT hr = other.IndexAt(i, theirs.Reset());
    // E_FAIL inside the count marks an empty position: theirs stays null and is compared as such.
    // Another failure counts as a difference.
    if (FAILED(hr) && hr != E_FAIL) return EqualityAnswer(false, equal);
    if (!ValuesEqual(entries_[size_t(i)].Get(), theirs.Get())) return EqualityAnswer(false, equal);
  }
  return EqualityAnswer(true, equal);
}

const CLSID& Indexes::DuplicableClassId() const noexcept { return CLSID_Indexes; }

HRESULT Indexes::TakeContentFrom(IUnknown* source) noexcept {
  auto list = InterfacePtr<IIndexList>::ConstructQuery(source);
  return list ? CopyIndexList(*list.Get(), static_cast<IIndexListEdit*>(this)) : E_FAIL;
}

HRESULT Indexes::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto list = InterfacePtr<IIndexList>::ConstructQuery(other);
  return list ? CompareWith(*list.Get(), equal) : EqualityAnswer(false, equal);
}

ComObjectBase* CreateIndex(IUnknown* outer) { return CreateComObject<Index>(outer); }
ComObjectBase* CreateIndexes(IUnknown* outer) { return CreateComObject<Indexes>(outer); }
