/*
 * Checks the table that keeps interface pointers under cookies. CreateTable asks for it by class
 * id and gets the same object each time, so an entry would outlast its test unless revoked.
 * Registering adds one reference under a new cookie, getting queries the registered object for the
 * wanted interface, and revoking drops the reference. The tests watch this through reference
 * counts and the `live` count of a FakeObject.
 */
#include "ole/global_interface_table.h"

#include <gtest/gtest.h>

#include "ole/object_creation.h"
#include "platform/ole/ole_fakes.h"

namespace {

using ole_test::FakeObject;
using ole_test::RefCount;

IGlobalInterfaceTable* CreateTable() {
  IGlobalInterfaceTable* table = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, 7, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&table)),
            S_OK);
  return table;
}

TEST(GlobalInterfaceTable, OneProcessWideTableThatReleaseNeverDestroys) {
  IGlobalInterfaceTable* first = CreateTable();
  IGlobalInterfaceTable* second = CreateTable();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
  second->Release();  // one too many: still alive
  IGlobalInterfaceTable* third = CreateTable();
  EXPECT_EQ(third, first);
  third->Release();
}

TEST(GlobalInterfaceTable, CookiesHoldOneReferenceEach) {
  IGlobalInterfaceTable* table = CreateTable();
  std::atomic<int> live{0};
  FakeObject* object = FakeObject::Create(ole_test::NewGuid(), &live);
  IUnknown* unknown = static_cast<IPersist*>(object);

  DWORD a = 0, b = 0;
  ASSERT_EQ(table->RegisterInterfaceInGlobal(unknown, IID_IUnknown, &a), S_OK);
  EXPECT_EQ(RefCount(unknown), 2u);  // exactly one added
  // The same pointer registered again gets a second, independent cookie with a reference of its
  // own.
  ASSERT_EQ(table->RegisterInterfaceInGlobal(unknown, IID_IUnknown, &b), S_OK);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);

  IPersist* persist = nullptr;
  ASSERT_EQ(table->GetInterfaceFromGlobal(a, IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  EXPECT_EQ(persist, static_cast<IPersist*>(object));
  // One reference is the test's, two belong to the cookies and one is in `persist`: 1 + 2 + 1 = 4.
  EXPECT_EQ(RefCount(unknown), 4u);
  persist->Release();

  IStream* stream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(table->GetInterfaceFromGlobal(a, IID_IStream, reinterpret_cast<void**>(&stream)), E_NOINTERFACE);
  EXPECT_EQ(stream, nullptr);

  EXPECT_EQ(table->RevokeInterfaceFromGlobal(a), S_OK);
  // With `persist` released and cookie `a` revoked, the test's reference and that of cookie `b`
  // remain.
  EXPECT_EQ(RefCount(unknown), 2u);
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(a), E_INVALIDARG);
  IUnknown* gone = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(table->GetInterfaceFromGlobal(a, IID_IUnknown, reinterpret_cast<void**>(&gone)), E_INVALIDARG);
  EXPECT_EQ(gone, nullptr);

  // From here on only cookie `b` keeps the object alive, so `object` and `unknown` must not be
  // used after its revocation.
  object->Release();
  EXPECT_EQ(live, 1);  // the table's reference keeps it
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(b), S_OK);
  EXPECT_EQ(live, 0);
  table->Release();
}

TEST(GlobalInterfaceTable, RefusesNullArguments) {
  IGlobalInterfaceTable* table = CreateTable();
  DWORD cookie = 7;
  EXPECT_EQ(table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  // The table merely serves as a handy non-null interface pointer, here and as the outer object
  // below.
  EXPECT_EQ(table->RegisterInterfaceInGlobal(table, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(table->GetInterfaceFromGlobal(0, IID_IUnknown, nullptr), E_POINTER);
  IUnknown* outer = table;
  IUnknown* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, outer, 7, IID_IUnknown, reinterpret_cast<void**>(&out)),
            CLASS_E_NOAGGREGATION);
  table->Release();
}

}  // namespace
