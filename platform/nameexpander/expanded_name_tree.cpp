/*
 * Walks, searches and edits a tree of named objects, in which an item may carry a list of its own
 * that forms the next level down. Searches and removals start at the list they are called on and
 * look at an item first, then at what lies below it, then at its next sibling. Names are not kept
 * in the tree: a search asks the held objects for them as it goes. Reset and Next share one cursor
 * per list, which removal keeps in step. Inside, items are passed as uncounted pointers, and a
 * reference is added when one is handed to a caller.
 */
#include "nameexpander/expanded_name_tree.h"

#include <new>
#include <string>

#include "interfaces/domains.h"
#include "interfaces/names.h"
#include "ole/bstr.h"
#include "system/text.h"

namespace expanded_name_tree_detail {
namespace {

// The name text of a tree item's object, and its dataset type (0 for an object that is no dataset
// name); false for an object that answers neither a dataset name's nor a domain's name.
bool NameOf(IUnknown* object, std::u16string* name, LONG* datasetType) {
  *datasetType = 0;
  BSTR text = nullptr;
  IDatasetMoniker* dataset = nullptr;
  IAttributeDomain* domain = nullptr;
  // Stands when the object offers neither interface, so a search passes over that object instead
  // of failing.
  HRESULT hr = E_NOINTERFACE;
  if (SUCCEEDED(object->QueryInterface(IID_IDatasetMoniker, reinterpret_cast<void**>(&dataset)))) {
    hr = dataset->Name(&text);
    if (SUCCEEDED(hr)) hr = dataset->Type(datasetType);
    dataset->Release();
  } else if (SUCCEEDED(object->QueryInterface(IID_IAttributeDomain, reinterpret_cast<void**>(&domain)))) {
    hr = domain->Name(&text);
    domain->Release();
  }
  // A null BSTR has length 0 and gives an empty name. Passing the length keeps text with embedded
  // NUL units whole.
  if (SUCCEEDED(hr)) name->assign(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return SUCCEEDED(hr);
}

// Whether the object of `item` is named `name` (ignoring case) and, when `datasetType` is not null,
// is a dataset name of that type.
bool IsNamed(const ExpandedNameItem& item, std::u16string_view name, const LONG* datasetType) {
  std::u16string own;
  LONG ownType = 0;
  if (!NameOf(item.Object(), &own, &ownType)) return false;
  // A domain has type 0 from NameOf, so a typed search for 0 can match one.
  return CompareNoCase(own, name) == 0 && (!datasetType || ownType == *datasetType);
}

// *out = `item` with a new reference, S_OK; null and S_FALSE when there is none.
HRESULT HandOutFound(ExpandedNameItem* item, IExpandedNameItem** out) {
  *out = item;
  if (!item) return S_FALSE;
  item->AddRef();
  return S_OK;
}

}  // namespace
}  // namespace expanded_name_tree_detail

// ExpandedNameItem

ExpandedNameItem* ExpandedNameItem::Make(IUnknown* object, bool holdsChildren) {
  ExpandedNameList* children = nullptr;
  // The list is made before the item because the item takes over its reference on construction. If
  // the item cannot be made, that reference still belongs here and has to be released.
  if (holdsChildren && !(children = ExpandedNameList::Make())) return nullptr;
  ExpandedNameItem* made = Create(object, children);
  if (!made && children) children->Release();
  return made;
}

// Hold adds a reference to the caller's object, while children_ takes the one Make already owns.
ExpandedNameItem::ExpandedNameItem(IUnknown* object, ExpandedNameList* children) noexcept
    : object_(ole::Hold(object)), children_(children) {}

HRESULT ExpandedNameItem::NameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = object_.get();
  if (*object) (*object)->AddRef();
  return S_OK;
}

// An item that holds no members answers S_OK with a null list, so the pointer has to be tested as
// well as the result.
HRESULT ExpandedNameItem::Children(IExpandedNameList** children) {
  if (!children) return E_POINTER;
  *children = children_.get();
  if (*children) (*children)->AddRef();
  return S_OK;
}

// ExpandedNameList

ExpandedNameList* ExpandedNameList::Make() { return Create(); }

HRESULT ExpandedNameList::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT ExpandedNameList::Next(IExpandedNameItem** item) {
  using namespace expanded_name_tree_detail;
  if (!item) return E_POINTER;
  *item = nullptr;
  // The cursor stops at the end, so an item appended later is answered by the following Next.
  if (position_ >= items_.size()) return S_FALSE;
  return HandOutFound(items_[position_++].get(), item);
}

// The pointer answered is borrowed: it lives as long as the list holding the item keeps it.
// HandOutFound turns it into a counted one.
template <class Matches>
ExpandedNameItem* ExpandedNameList::FindFirst(const Matches& matches) const {
  for (const auto& item : items_) {
    if (matches(*item)) return item.get();
    if (ExpandedNameList* children = item->ChildList())
      if (ExpandedNameItem* found = children->FindFirst(matches)) return found;
  }
  return nullptr;
}

HRESULT ExpandedNameList::FindByNameAndType(BSTR name, LONG datasetType, IExpandedNameItem** item) {
  using namespace expanded_name_tree_detail;
  if (!item) return E_POINTER;
  const std::u16string_view text(name ? name : u"", SysStringLen(name));
  try {
    return HandOutFound(FindFirst([&](const ExpandedNameItem& each) { return IsNamed(each, text, &datasetType); }),
                        item);
  } catch (const std::bad_alloc&) {
    *item = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT ExpandedNameList::FindByName(BSTR name, IExpandedNameItem** item) {
  using namespace expanded_name_tree_detail;
  if (!item) return E_POINTER;
  const std::u16string_view text(name ? name : u"", SysStringLen(name));
  try {
    return HandOutFound(FindFirst([&](const ExpandedNameItem& each) { return IsNamed(each, text, nullptr); }), item);
  } catch (const std::bad_alloc&) {
    *item = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT ExpandedNameList::Append(IUnknown* object, IExpandedNameItem** item) {
  using namespace expanded_name_tree_detail;
  if (item) *item = nullptr;
  if (!object) return E_INVALIDARG;
  // An item appended this way has no child list, so its Children answers null. The list adds its
  // own reference, and this one goes when the method returns.
  ole::HeldRef<ExpandedNameItem> made(ExpandedNameItem::Make(object, false));
  if (!made) return E_OUTOFMEMORY;
  try {
    AppendItem(made.get());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return item ? HandOutFound(made.get(), item) : S_OK;
}

HRESULT ExpandedNameList::Remove(IExpandedNameItem* item) {
  if (!item) return E_INVALIDARG;
  return RemoveItem(item) ? S_OK : S_FALSE;
}

void ExpandedNameList::AppendItem(ExpandedNameItem* item) { items_.push_back(ole::Hold(item)); }

// Matches the item pointer itself, so another item holding the same object or name is not taken
// out.
bool ExpandedNameList::RemoveItem(const IExpandedNameItem* item) {
  for (size_t index = 0; index < items_.size(); ++index) {
    if (static_cast<const IExpandedNameItem*>(items_[index].get()) == item) {
      items_.erase(items_.begin() + std::ptrdiff_t(index));
      // Keeps Next on the same item. With A, B, C, D and position_ 2, removing A makes it 1, still
      // C; removing C leaves it 2, now D.
      if (index < position_) --position_;
      return true;
    }
    if (ExpandedNameList* children = items_[index]->ChildList())
      if (children->RemoveItem(item)) return true;
  }
  return false;
}
