// A name mapping as a replication client hands it (IEnumNameMapping over INameMapping items), for the
// tests of the mapping record writers and of replica generation.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "com/array_enumerator.h"
#include "com/object_base.h"
#include "interfaces/replication.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"

namespace editing_test {

// One mapping item as a replication client hands it: a source object, a target name, members.
class MappingItem final : public ComObject<INameMapping> {
 public:
  MappingItem(IUnknown* source, const char16_t* target, IEnumNameMapping* children)
      : ComObjectOn(nullptr), source_(source), target_(target), children_(children) {}
  HRESULT GetSourceName(IUnknown** name) override {
    *name = InterfacePtr<IUnknown>(source_).Detach();
    return S_OK;
  }
  HRESULT MappingOperation2() override { return E_NOTIMPL; }
  HRESULT GetTargetName(BSTR* name) override { return HandOutText(target_, name); }
  HRESULT MappingOperation4() override { return E_NOTIMPL; }
  HRESULT MappingOperation5() override { return E_NOTIMPL; }
  HRESULT MappingOperation6() override { return E_NOTIMPL; }
  HRESULT GetChildMappings(IEnumNameMapping** children) override {
    *children = InterfacePtr<IEnumNameMapping>(children_).Detach();
    return S_OK;
  }

 private:
  InterfacePtr<IUnknown> source_;
  String target_;
  InterfacePtr<IEnumNameMapping> children_;
};

inline InterfacePtr<IEnumNameMapping> Mappings(std::vector<InterfacePtr<INameMapping>> items) {
  BaseArray<INameMapping*> array;
  for (auto& item : items) array.Add(item.Get());
  InterfacePtr<IEnumNameMapping> walk;
  EXPECT_EQ(ArrayEnumerator<IEnumNameMapping>::Create(nullptr, array, true, walk.Reset()), S_OK);
  return walk;
}

inline InterfacePtr<INameMapping> Item(IUnknown* source, const char16_t* target, IEnumNameMapping* children = nullptr) {
  InterfacePtr<INameMapping> item;
  item.Attach(new MappingItem(source, target, children));
  return item;
}

}  // namespace editing_test
