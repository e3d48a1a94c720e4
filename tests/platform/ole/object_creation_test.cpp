/*
 * Checks how a class id or a ProgID leads to an object. Factories are registered in a class table,
 * which holds a reference to each until its cookie is revoked, and creation goes through the
 * factory serving the class at that moment. ProgIDs come from the registry or from names recorded
 * with a registration. ClassTableTest registers one FakeFactory per test and afterwards checks
 * that none of its objects is still alive. The table and the registry are shared by the tests, so
 * fresh GUIDs keep their entries apart.
 */
#include "ole/object_creation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ole/registry_key.h"
#include "ole/task_memory.h"
#include "platform/ole/ole_fakes.h"
#include "system/text.h"

namespace {

using ole_test::FakeFactory;
using ole_test::NewGuid;
using ole_test::RefCount;

// A fake factory registered in the class table for the test's lifetime.
class ClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = FakeFactory::Create(NewGuid());
    ASSERT_EQ(CoRegisterClassObject(factory->clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  }
  void TearDown() override {
    // The revocation has to come before the final Release, which returns 0 only once the table has
    // dropped its reference. A test that revokes the cookie itself sets it to 0 to skip this.
    if (cookie) {
      EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    }
    EXPECT_EQ(factory->live, 0);
    EXPECT_EQ(factory->Release(), 0u);
  }

  // Asks the object itself which class it is. One without IPersist yields an all-zero id, which
  // then fails the comparison with the factory's class.
  CLSID ClassOf(IUnknown* object) {
    IPersist* persist = nullptr;
    CLSID clsid{};
    if (SUCCEEDED(QueryInterfaceOf(object, &persist))) {
      persist->GetClassID(&clsid);
      persist->Release();
    }
    return clsid;
  }

  FakeFactory* factory = nullptr;
  DWORD cookie = 0;
};

TEST_F(ClassTableTest, RegisteredFactoryCreatesUntilRevoked) {
  EXPECT_EQ(RefCount(factory), 2u);  // ours and the table's
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(factory->clsid, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(ClassOf(object), factory->clsid);
  EXPECT_EQ(factory->live, 1);
  object->Release();

  IClassFactory* found = nullptr;
  ASSERT_EQ(CoGetClassObject(factory->clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found)),
            S_OK);
  EXPECT_EQ(found, static_cast<IClassFactory*>(factory));
  found->Release();

  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(RefCount(factory), 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // Keeps TearDown from revoking the same cookie again, which would fail as the line above shows.
  cookie = 0;
  object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(factory->clsid, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ClassTableTest, SecondRegistrationOfAClassIsRefused) {
  FakeFactory* other = FakeFactory::Create(factory->clsid);
  DWORD otherCookie = 0;
  EXPECT_EQ(CoRegisterClassObject(factory->clsid, other, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &otherCookie),
            CO_E_OBJISREG);
  EXPECT_EQ(otherCookie, 0u);
  // The refused registration kept no reference, so the test's own is the only one.
  EXPECT_EQ(RefCount(other), 1u);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(factory->clsid, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(factory->live, 1);  // the first factory still serves
  object->Release();
  other->Release();
}

TEST_F(ClassTableTest, ShadowingRegistrationServesUntilRevoked) {
  // Which factory makes the next object: the live counts tell them apart.
  auto servingIs = [&](FakeFactory* expected) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(factory->clsid, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // Read before the release: while the object lives, its maker counts 1 and the other factories
    // 0. The release then brings the count back to 0 for the next question.
    const bool served = expected->live == 1;
    if (object) object->Release();
    return served;
  };
  FakeFactory* shadow = FakeFactory::Create(factory->clsid);
  FakeFactory* inner = FakeFactory::Create(factory->clsid);
  DWORD shadowCookie = 0, innerCookie = 0;
  ASSERT_EQ(CoRegisterClassObject(factory->clsid, shadow, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &shadowCookie), S_OK);
  EXPECT_TRUE(servingIs(shadow));
  // A plain registration is still refused while a shadow serves; shadows stack.
  DWORD refused = 0;
  EXPECT_EQ(CoRegisterClassObject(factory->clsid, inner, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &refused),
            CO_E_OBJISREG);
  // The registrations for this class are now, from the bottom up, `factory`, `shadow` and `inner`,
  // and the top one serves.
  ASSERT_EQ(CoRegisterClassObject(factory->clsid, inner, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &innerCookie), S_OK);
  EXPECT_TRUE(servingIs(inner));
  // Revoking the shadowed middle registration leaves the top one serving, then the first comes back.
  EXPECT_EQ(CoRevokeClassObject(shadowCookie), S_OK);
  // The table gave up its reference to the middle factory at once, although that factory was not
  // the one serving.
  EXPECT_EQ(RefCount(shadow), 1u);
  EXPECT_TRUE(servingIs(inner));
  EXPECT_EQ(CoRevokeClassObject(innerCookie), S_OK);
  EXPECT_TRUE(servingIs(factory));
  EXPECT_EQ(CoRevokeClassObject(innerCookie), CO_E_OBJNOTREG);
  // Shadowing a class nobody registered is a plain registration.
  const CLSID fresh = NewGuid();
  DWORD freshCookie = 0;
  // `shadow` is registered here under a class id other than its own; the table goes by the id
  // passed in the call.
  EXPECT_EQ(CoRegisterClassObject(fresh, shadow, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &freshCookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(freshCookie), S_OK);
  shadow->Release();
  inner->Release();
}

TEST_F(ClassTableTest, ContextsWithAnInProcessOrLocalBitAreServed) {
  // One of the bits 1, 2 and 4 is enough: 5 is 1 + 4 and 7 is 1 + 2 + 4. 0x14 is 0x10 + 4 and is
  // served for its local bit even though the remote bit is set too. The remote bit alone and 0
  // contain none of the three and are refused, although the class is registered.
  const struct {
    DWORD context;
    HRESULT expected;
  } cases[] = {{CLSCTX_INPROC_SERVER, S_OK},
               {CLSCTX_INPROC_HANDLER, S_OK},
               {CLSCTX_LOCAL_SERVER, S_OK},
               {5, S_OK},
               {7, S_OK},
               {0x14, S_OK},
               {CLSCTX_ALL, S_OK},
               {CLSCTX_REMOTE_SERVER, CLASS_E_CLASSNOTAVAILABLE},
               {0, CLASS_E_CLASSNOTAVAILABLE}};
  for (const auto& c : cases) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(factory->clsid, nullptr, c.context, IID_IUnknown, reinterpret_cast<void**>(&object)),
              c.expected)
        << "context " << c.context;
    // The pointer is set exactly when the call succeeds, so the release below depends on it alone.
    EXPECT_EQ(object != nullptr, c.expected == S_OK);
    if (object) object->Release();
  }
}

TEST_F(ClassTableTest, OuterObjectAndInterfaceReachTheFactory) {
  FakeFactory* outer = FakeFactory::Create(GUID_NULL);  // stands for an outer object; never called
  IPersist* persist = reinterpret_cast<IPersist*>(1);
  // FakeFactory turns down an outer object because IPersist is asked for instead of IUnknown. Its
  // result comes back unchanged, and `lastOuter` shows that the pointer got through to it.
  EXPECT_EQ(CoCreateInstance(factory->clsid, outer, 7, IID_IPersist, reinterpret_cast<void**>(&persist)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->lastOuter.load(), static_cast<IUnknown*>(outer));
  EXPECT_EQ(persist, nullptr);
  outer->Release();

  IStream* stream = reinterpret_cast<IStream*>(1);
  // This time an object is made but does not answer IStream. The factory's own release then
  // destroys it, which is why `live` is 0 again afterwards.
  EXPECT_EQ(CoCreateInstance(factory->clsid, nullptr, 7, IID_IStream, reinterpret_cast<void**>(&stream)),
            E_NOINTERFACE);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(factory->live, 0);
}

TEST(ObjectCreation, ClassNamedOnlyByTheRegistryIsNotLoaded) {
  CLSID clsid = NewGuid();
  ole::RegistryKey server;
  // Writes a complete server entry and registers no factory, so the refusal below shows that a
  // path in the registry does not make a class creatable.
  ASSERT_EQ(server.Create(HKEY_CLASSES_ROOT, (u"CLSID\\" + ole::GuidToText(clsid) + u"\\InprocServer32").c_str()),
            ERROR_SUCCESS);
  ASSERT_EQ(server.WriteText(nullptr, u"/tmp/libnothing.so"), ERROR_SUCCESS);
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, 7, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

TEST(ObjectCreation, RevokingWhileOtherThreadsCreateIsSafe) {
  // Each factory is held by the table alone, so a revocation destroys it unless a creator still
  // holds it.
  const CLSID clsid = NewGuid();
  // Counted outside the factories, because an object may outlive the factory that made it and
  // still lowers the count when it is destroyed.
  std::atomic<int> live{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t)
    creators.emplace_back([&] {
      while (!stop) {
        IUnknown* object = nullptr;
        // Failure is normal here: between a revocation and the next registration the class has no
        // factory.
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&object))))
          object->Release();
      }
    });
  for (int i = 0; i < 20000; ++i) {  // enough rounds for creators to meet revocations
    FakeFactory* factory = FakeFactory::Create(clsid, &live);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Gives up the test's reference, so that the revocation below drops the last one unless a
    // creator is using the factory.
    factory->Release();
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
  stop = true;
  // `stop` must be set first, or the loops would never end. The count is final only after the
  // join, since until then a creator may still hold an object.
  for (auto& t : creators) t.join();
  EXPECT_EQ(live, 0);
}

// Writes HKEY_CLASSES_ROOT\<path> default value = text.
void WriteDefault(const std::u16string& path, const std::u16string& text) {
  ole::RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteText(nullptr, text), ERROR_SUCCESS);
}

std::u16string TakeProgId(REFCLSID clsid, HRESULT expected = S_OK) {
  // Starts as an invalid non-null pointer, so a failing call has to null it before the text is
  // read and freed below. Failure then gives an empty string.
  LPOLESTR text = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(ProgIDFromCLSID(clsid, &text), expected);
  std::u16string result = text ? text : u"";
  CoTaskMemFree(text);
  return result;
}

TEST(ProgIds, ConvertThroughTheRegistry) {
  CLSID clsid = NewGuid();
  // substr(1, 8) skips the opening brace and takes the first eight digits, which gives each run a
  // name of its own.
  std::u16string progId = u"KesTest." + ole::GuidToText(NewGuid()).substr(1, 8);
  // The two directions are separate entries: this one leads from the name to the class, the next
  // from the class back to a name. The second carries an extra ".1", so the answer shows which
  // entry was read.
  WriteDefault(progId + u"\\CLSID", ole::GuidToText(clsid));
  WriteDefault(u"CLSID\\" + ole::GuidToText(clsid) + u"\\ProgID", progId + u".1");

  CLSID found{};
  ASSERT_EQ(CLSIDFromProgID(FoldLower(progId).c_str(), &found), S_OK);  // key names ignore case
  EXPECT_EQ(found, clsid);
  EXPECT_EQ(TakeProgId(clsid), progId + u".1");
}

TEST_F(ClassTableTest, ProgIdsRecordedInTheTableServeWithoutRegistry) {
  std::u16string stem = u"KesTable." + ole::GuidToText(NewGuid()).substr(1, 8);
  // Records two names for the registered class. Both lead to the class id in any letter case,
  // while the way back gives the first one, with ".1".
  ASSERT_EQ(ole::SetClassProgID(factory->clsid, (stem + u".1").c_str(), stem.c_str()), S_OK);
  for (const std::u16string& name : {stem, stem + u".1", FoldUpper(stem)}) {
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(name.c_str(), &found), S_OK);
    EXPECT_EQ(found, factory->clsid);
  }
  EXPECT_EQ(TakeProgId(factory->clsid), stem + u".1");

  // The registry wins where it has an entry.
  WriteDefault(u"CLSID\\" + ole::GuidToText(factory->clsid) + u"\\ProgID", u"FromRegistry.1");
  EXPECT_EQ(TakeProgId(factory->clsid), u"FromRegistry.1");

  // The recorded names go away with the registration. The registry entry written above cannot
  // stand in for them, because it only leads from the class to a name.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  cookie = 0;
  CLSID found = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(stem.c_str(), &found), CO_E_CLASSSTRING);
  EXPECT_EQ(found, GUID_NULL);
}

TEST(ProgIds, BadTextAndUnknownNames) {
  const GUID sample = MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  CLSID found{};
  // A text that is already a braced GUID is converted as it stands, though no such class was
  // registered here.
  EXPECT_EQ(CLSIDFromProgID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", &found), S_OK);
  EXPECT_EQ(found, sample);
  for (const char16_t* bad : {u"{0A1B2C3D-4E5F}", u"", u"No.Such.ProgId", u"CLSID\\{0A1B2C3D}"}) {
    // Reset each round, because `found` holds the sample after the success above; a refused name
    // must leave it untouched.
    found = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(bad, &found), CO_E_CLASSSTRING);
    EXPECT_EQ(found, GUID_NULL);
  }
  EXPECT_EQ(CLSIDFromProgID(nullptr, &found), E_POINTER);
  EXPECT_EQ(TakeProgId(NewGuid(), REGDB_E_CLASSNOTREG), u"");
  // Names can be recorded only for a class that has a registration to attach them to.
  EXPECT_EQ(ole::SetClassProgID(NewGuid(), u"Not.Registered"), REGDB_E_CLASSNOTREG);
}

}  // namespace
