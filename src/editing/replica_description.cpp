/*
 * Keeps the dataset entries of a replica description in an ordered list and lets callers reach
 * them by index, by name and type, or by ID and type. AddDataset appends an entry unless
 * FindDataset already knows the name, so an index stays valid while entries are added. The
 * per-entry getters and setters go through one index check and then read or write a field of the
 * entry. Look-ups ask each entry's name object for its text and type again instead of caching
 * them, and report a miss as S_FALSE with index -1, not as a failure.
 */
#include "editing/replica_description.h"
#include "ole/bstr.h"

#include <new>

#include "com/class_ids.h"
#include "editing/replica_values.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "wendle/bstring.h"

using replica_values::HandOutHeld;

namespace replica_description_entries {

// The text and dataset type of a dataset name: S_OK; E_NOINTERFACE for a name without
// IDatasetMoniker; its failure.
HRESULT NameAndType(INameMoniker* name, BString& text, LONG* type) {
  auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
  if (!dataset) return E_NOINTERFACE;
  HRESULT hr = dataset->Name(&text);
  // The type is asked once the text has been read, so on failure `text` may already be filled;
  // callers test the result before using either.
  return FAILED(hr) ? hr : dataset->Type(type);
}

}  // namespace replica_description_entries

using replica_description_entries::NameAndType;

ComObjectBase* CreateReplicaDescription(IUnknown* outer) { return NewComObject<ReplicaDescription>(outer); }

ReplicaDescription::ReplicaDescription(IUnknown* outer) : ComObjectOn(outer), objects_(16) { entries_.reserve(16); }

// The object list goes first, then the filter geometry, the entries and the held names.
ReplicaDescription::~ReplicaDescription() {
  // The object array holds raw pointers with counted references, which do not release themselves
  // the way the InterfacePtr members do, so they need this explicit call.
  ReleaseObjects();
  filterGeometry_.Release();
  entries_.clear();
  expandedNames_.Release();
  workspaceName_.Release();
  inputNames_.Release();
}

ReplicaDatasetEntry* ReplicaDescription::EntryAt(LONG index) const noexcept {
  // With three entries, 0 to 2 are accepted; -1 fails the first test and 3 the second.
  return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)].get() : nullptr;
}

HRESULT ReplicaDescription::AddDataset(INameMoniker* name, LONG* index) {
  if (!name) return E_POINTER;
  LONG found = -1;
  // A name whose text or type cannot be read is never found, so adding it twice gives two entries.
  if (FindDataset(name, &found) == S_OK) return S_FALSE;
  try {
    auto entry = std::make_unique<ReplicaDatasetEntry>();
    BString text;
    LONG type = 0;
    // When the text or type cannot be read, the entry is still added and keeps its default row
    // filter mode.
    if (SUCCEEDED(NameAndType(name, text, &type)) &&
        (type == kDatasetTypeTable || type == kDatasetTypeRelationshipClass))
      entry->rowFilterMode = kRowFilterNone;
    entry->name.Assign(name);
    // An allocation failure here leaves the list as it was, because push_back either completes or
    // changes nothing. The catch keeps the exception from leaving the method.
    entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The new entry is the last one: when the list has grown to three entries, the index given is 2.
  if (index) *index = LONG(entries_.size()) - 1;
  return S_OK;
}

// ---------------------------------------------------------------- IReplicaDescription


HRESULT ReplicaDescription::GetInputNames(IEnumNameMoniker** names) { return HandOutHeld(inputNames_, names); }
HRESULT ReplicaDescription::GetDatasetCount(LONG* count) { return HandOutValue(LONG(entries_.size()), count); }

HRESULT ReplicaDescription::GetDatasetName(LONG index, INameMoniker** name) {
  ReplicaDatasetEntry* entry;
  const HRESULT hr = CheckedEntry(index, name, &entry);
  return FAILED(hr) ? hr : HandOutHeld(entry->name, name);
}

HRESULT ReplicaDescription::SetDatasetExcluded(LONG index, VARIANT_BOOL excluded) {
  return SetEntryField(index, &ReplicaDatasetEntry::excluded, excluded);
}

HRESULT ReplicaDescription::GetDatasetExcluded(LONG index, VARIANT_BOOL* excluded) {
  return GetEntryField(index, &ReplicaDatasetEntry::excluded, excluded);
}

// The kind code 1 is not one a description can hold.
HRESULT ReplicaDescription::SetKindCode(LONG code) {
  if (code == 1) return E_NOTIMPL;
  kindCode_ = code;
  return S_OK;
}

HRESULT ReplicaDescription::GetKindCode(LONG* code) { return HandOutValue(kindCode_, code); }

HRESULT ReplicaDescription::FindDataset(INameMoniker* name, LONG* index) {
  // Set before any check, so a caller that looks at the index alone sees -1 for a null or
  // unreadable name too.
  if (index) *index = -1;
  BString text;
  LONG type = 0;
  // An unreadable name counts as not found rather than as an error, which lets AddDataset go on
  // and append it. For a readable name, a null `index` gives E_POINTER from FindDatasetByName.
  if (!name || FAILED(NameAndType(name, text, &type))) return S_FALSE;
  return FindDatasetByName(text, type, index);
}

HRESULT ReplicaDescription::SetDatasetFlag(LONG index, VARIANT_BOOL flag) {
  return SetEntryField(index, &ReplicaDatasetEntry::datasetFlag, flag);
}

HRESULT ReplicaDescription::GetDatasetFlag(LONG index, VARIANT_BOOL* flag) {
  return GetEntryField(index, &ReplicaDatasetEntry::datasetFlag, flag);
}

// ---------------------------------------------------------------- IReplicaDescriptionDatasets

HRESULT ReplicaDescription::GetExpandedNames(IUnknown** names) { return HandOutHeld(expandedNames_, names); }

HRESULT ReplicaDescription::SetOption1(VARIANT_BOOL option) {
  option1_ = option;
  return S_OK;
}

HRESULT ReplicaDescription::GetOption1(VARIANT_BOOL* option) { return HandOutValue(option1_, option); }

HRESULT ReplicaDescription::SetDatasetID(LONG index, LONG id) {
  return SetEntryField(index, &ReplicaDatasetEntry::datasetId, id);
}

HRESULT ReplicaDescription::GetDatasetID(LONG index, LONG* id) {
  return GetEntryField(index, &ReplicaDatasetEntry::datasetId, id);
}

// An entry whose name has no IDatasetMoniker never matches.
HRESULT ReplicaDescription::FindDatasetByID(LONG id, LONG datasetType, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    BString text;
    LONG type = 0;
    // The ID is compared first, so the name object is asked just for entries that carry the ID. An
    // entry with the right ID but another dataset type is passed over and the search goes on; the
    // first full match wins.
    if (entries_[i]->datasetId == id && SUCCEEDED(NameAndType(entries_[i]->name.Get(), text, &type)) &&
        type == datasetType) {
      *index = LONG(i);
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT ReplicaDescription::FindDatasetByName(BSTR name, LONG datasetType, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  // A null BSTR has length 0 and is searched as an empty name; the u"" keeps the view's pointer
  // non-null.
  const std::u16string_view wanted(name ? name : u"", SysStringLen(name));
  for (size_t i = 0; i < entries_.size(); ++i) {
    BString text;
    LONG type = 0;
    // The type must match as well as the text, so a table and a relationship class with the same
    // name are told apart. Case is ignored, and an entry whose name cannot be read is skipped.
    if (SUCCEEDED(NameAndType(entries_[i]->name.Get(), text, &type)) && type == datasetType &&
        CompareNoCase(std::u16string_view(text ? BSTR(text) : u"", text.Length()), wanted) == 0) {
      *index = LONG(i);
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT ReplicaDescription::GetAllowExisting(VARIANT_BOOL* allow) { return HandOutValue(allowExisting_, allow); }
HRESULT ReplicaDescription::GetWorkspaceName(INameMoniker** name) { return HandOutHeld(workspaceName_, name); }

HRESULT ReplicaDescription::SetOption2(VARIANT_BOOL option) {
  option2_ = option;
  return S_OK;
}

HRESULT ReplicaDescription::GetOption2(VARIANT_BOOL* option) { return HandOutValue(option2_, option); }
