// A name mapping as a replication client hands it (IEnumNameMapping over INameMapping items), and the
// parent and child geodatabases the tests of the mapping record writers and of replica generation map
// between.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "com/array_enumerator.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/replication.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"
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

// A parent geodatabase (the fixture's file) holding Notes and Owners, and a child geodatabase whose
// tables the test names: the copies take other IDs in the child when tables come before them.
class ParentChildMappingTest : public sqlite_test::SqliteTest {
 protected:
  void MakeTables(std::initializer_list<const char16_t*> childTables) {
    for (const char16_t* table : {u"Notes", u"Owners"})
      CreateTable(table, sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    ASSERT_TRUE(child_.workspace);
    for (const char16_t* table : childTables) {
      InterfacePtr<IRowTable> made;
      ASSERT_EQ(
          child_.Access()->CreateTable(BString(table), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                       nullptr, nullptr, nullptr, made.Reset()),
          S_OK);
    }
  }

  // The name object of the parent's class `table`.
  InterfacePtr<IUnknown> NameOf(const char16_t* table) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(table), opened.Reset()), S_OK);
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(sqlite_test::As<IDataset>(opened)->FullName(name.Reset()), S_OK);
    return sqlite_test::As<IUnknown>(name);
  }

  static LONG ClassId(IWorkspace* workspace, const char16_t* table) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(sqlite_test::As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(table), opened.Reset()), S_OK);
    LONG id = -1;
    if (opened) opened->ObjectClassID(&id);
    return id;
  }

  test_support::ScratchGeodatabase child_{"child.geodatabase"};
};

}  // namespace editing_test
