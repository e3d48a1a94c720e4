#include "wendle/category_mgr.h"

#include <gtest/gtest.h>

#include "ole/object_creation.h"
#include "platform/registry/registry_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/uid.h"

namespace {

constexpr CATID kCategory = MakeGuid("e3f1a7c2-5b9d-4c60-8a1e-2f7d9b3c4a51");
// Listed in the category but linked into no module; its text sorts before the other classes.
constexpr CLSID kAbsentClass = MakeGuid("00000000-0000-4000-8000-000000000001");

class CategoryMgrTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ICatRegister* raw = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                               reinterpret_cast<void**>(&raw)),
              S_OK);
    ole::HeldRef<ICatRegister> categories(raw);
    for (const CLSID& clsid : {kAbsentClass, CLSID_UID, CLSID_MemoryBlobStream})
      ASSERT_EQ(categories->RegisterClassImplCategories(clsid, 1, &kCategory), S_OK);
  }
};

TEST_F(CategoryMgrTest, CreatesEachListedClassAndTellsFailuresFromTheEnd) {
  CategoryMgr walker(kCategory);
  struct Step {
    HRESULT result;
    CLSID clsid;
  } steps[] = {
      {REGDB_E_CLASSNOTREG, kAbsentClass},        // listed, but no such class in the process
      {S_OK, CLSID_UID},                          // created for IUID
      {E_NOINTERFACE, CLSID_MemoryBlobStream},    // created, but it is no IUID
      {S_FALSE, CLSID_NULL},                      // the end
  };
  for (const Step& step : steps) {
    IUID* object = reinterpret_cast<IUID*>(1);
    CLSID clsid{};
    EXPECT_EQ(walker.CreateNext(IID_IUID, reinterpret_cast<void**>(&object), &clsid), step.result);
    EXPECT_EQ(clsid, step.clsid);
    EXPECT_EQ(object != nullptr, step.result == S_OK);
    if (object) object->Release();
  }

  // Without an object to fill, the walk only names the classes; Close starts it again.
  walker.Close();
  int named = 0;
  CLSID clsid{};
  while (walker.CreateNext(IID_IUID, nullptr, &clsid) == S_OK) ++named;
  EXPECT_EQ(named, 3);
  EXPECT_EQ(walker.CreateNext(IID_IUID, nullptr, nullptr), E_POINTER);
}

TEST_F(CategoryMgrTest, AnUnknownCategoryHasNoClasses) {
  CategoryMgr walker(MakeGuid("9a0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"));
  CLSID clsid = kAbsentClass;
  EXPECT_EQ(walker.CreateNext(IID_IUnknown, nullptr, &clsid), S_FALSE);
  EXPECT_EQ(clsid, CLSID_NULL);
}

}  // namespace
