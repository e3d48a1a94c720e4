// ExpandedNameItem and ExpandedNameList: the expanded name tree DatasetNameExpander answers
// (interfaces/name_expansion.h). A list is one level of the tree; the tree is its top level. An
// item holds one object (a name object, or another object a caller appended) and, when it can hold
// members, a list of its own. Lists and items hold counted references to what they keep; the tree
// is owned by whoever holds its top list. One thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "interfaces/name_expansion.h"
#include "ole/held_ref.h"
#include "ole/platform_object.h"

class ExpandedNameList;

class ExpandedNameItem final : public PlatformObject<ExpandedNameItem, IExpandedNameItem> {
 public:
  // An item holding `object` (a reference taken), with an empty list of children when
  // `holdsChildren`; null when memory runs out.
  static ExpandedNameItem* Make(IUnknown* object, bool holdsChildren);

  HRESULT NameObject(IUnknown** object) override;
  HRESULT Children(IExpandedNameList** children) override;

  IUnknown* Object() const noexcept { return object_.get(); }
  ExpandedNameList* ChildList() const noexcept { return children_.get(); }

 private:
  friend class PlatformObject<ExpandedNameItem, IExpandedNameItem>;
  ExpandedNameItem(IUnknown* object, ExpandedNameList* children) noexcept;

  ole::HeldRef<IUnknown> object_;
  ole::HeldRef<ExpandedNameList> children_;  // null for an item that holds no members
};

class ExpandedNameList final : public PlatformObject<ExpandedNameList, IExpandedNameList> {
 public:
  // An empty level; null when memory runs out.
  static ExpandedNameList* Make();

  HRESULT Reset() override;
  HRESULT Next(IExpandedNameItem** item) override;
  HRESULT FindByNameAndType(BSTR name, LONG datasetType, IExpandedNameItem** item) override;
  HRESULT FindByName(BSTR name, IExpandedNameItem** item) override;
  HRESULT Append(IUnknown* object, IExpandedNameItem** item) override;
  HRESULT Remove(IExpandedNameItem* item) override;

  // Appends `item` (a reference taken). Throws std::bad_alloc (nothing added).
  void AppendItem(ExpandedNameItem* item);

 private:
  friend class PlatformObject<ExpandedNameList, IExpandedNameList>;
  ExpandedNameList() = default;

  // The first item from this level down for which `matches(item)` holds; null when none.
  template <class Matches>
  ExpandedNameItem* FindFirst(const Matches& matches) const;
  // Takes `item` out of this level or a level below; false when it is not there.
  bool RemoveItem(const IExpandedNameItem* item);

  std::vector<ole::HeldRef<ExpandedNameItem>> items_;
  size_t position_ = 0;  // the item the next Next answers
};
