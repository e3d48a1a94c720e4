// The class helper made by class ID, between an object-class double over a table of the SQLite
// provider and an extension double: what it keeps and hands out through its life (initialised,
// refused, initialised again, shut down twice, destroyed), that it never holds the class, and that
// an extension keeping the helper sees no class once the class has let it go.
#include <gtest/gtest.h>

#include "interfaces/class_extensions.h"
#include "interfaces/properties.h"
#include "test_support/provider_object_class.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using test_support::RefCount;

// An extension double on the test's stack: keeps its helper as extensions do, records the class the
// helper served at each call, and answers Init as told.
class Extension final : public IExtensionComponent {
 public:
  explicit Extension(HRESULT initAnswer = S_OK) : initAnswer_(initAnswer) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IExtensionComponent ? static_cast<IExtensionComponent*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }
  HRESULT Init(IHelperClassAccess* helper, IPropertyCollection* properties) override {
    ++inits;
    receivedProperties = properties;
    helper_.Assign(helper);
    classAtInit = ServedClass();
    if (FAILED(initAnswer_)) return initAnswer_;
    return S_OK;
  }
  HRESULT Shutdown() override {
    ++shutdowns;
    classAtShutdown = ServedClass();
    return E_UNEXPECTED;  // never looked at
  }

  // The class the kept helper serves now (null when none).
  InterfacePtr<IRowTable> ServedClass() {
    InterfacePtr<IRowTable> served;
    EXPECT_EQ(helper_ ? helper_->Class(served.Reset()) : S_OK, S_OK);
    return served;
  }
  IHelperClassAccess* Helper() const { return helper_.Get(); }
  void DropHelper() { helper_.Release(); }
  ULONG HeldByOthers() const { return count_ - 1; }

  int inits = 0;
  int shutdowns = 0;
  IPropertyCollection* receivedProperties = nullptr;
  InterfacePtr<IRowTable> classAtInit, classAtShutdown;

 private:
  HRESULT initAnswer_;
  InterfacePtr<IHelperClassAccess> helper_;
  ULONG count_ = 1;
};

class ClassHelperTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto table = CreateTable(u"Parcels", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    class_ = test_support::ProviderObjectClass::Over<IRowTable>(table, 5);
    setup_ = sqlite_test::Create<IHelperClassSetup>(CLSID_ClassHelper);
    ASSERT_TRUE(setup_);
    access_ = As<IHelperClassAccess>(setup_);
    properties_ = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
  }
  void TearDown() override {
    access_ = nullptr;
    setup_ = nullptr;
  }

  InterfacePtr<IRowTable> HelperClass() {
    InterfacePtr<IRowTable> served;
    EXPECT_EQ(access_->Class(served.Reset()), S_OK);
    return served;
  }
  InterfacePtr<IExtensionComponent> HelperExtension() {
    InterfacePtr<IExtensionComponent> extension;
    EXPECT_EQ(setup_->Extension(extension.Reset()), S_OK);
    return extension;
  }

  InterfacePtr<IRowTable> class_;
  InterfacePtr<IHelperClassSetup> setup_;
  InterfacePtr<IHelperClassAccess> access_;
  InterfacePtr<IPropertyCollection> properties_;
};

TEST_F(ClassHelperTest, ServesTheClassWithoutHoldingItAndStartsTheExtensionWithItself) {
  EXPECT_FALSE(HelperClass()) << "nothing before initialising";
  EXPECT_FALSE(HelperExtension());
  Extension extension;
  const ULONG classCount = RefCount(class_.Get());
  ASSERT_EQ(setup_->Initialize(class_.Get(), &extension, properties_.Get()), S_OK);
  EXPECT_EQ(extension.inits, 1);
  EXPECT_EQ(extension.receivedProperties, properties_.Get());
  EXPECT_TRUE(extension.classAtInit.EqualIdentity(class_)) << "the class is served while Init runs";
  extension.classAtInit = nullptr;
  EXPECT_EQ(RefCount(class_.Get()), classCount) << "the helper holds no reference to the class";
  EXPECT_TRUE(access_.EqualIdentity(extension.Helper())) << "the extension's site is the helper";
  EXPECT_TRUE(HelperClass().EqualIdentity(class_));
  EXPECT_EQ(HelperExtension().Get(), static_cast<IExtensionComponent*>(&extension));
  EXPECT_EQ(extension.HeldByOthers(), 1u) << "the helper's reference only";

  ASSERT_EQ(setup_->Shutdown(), S_OK);
  EXPECT_EQ(extension.shutdowns, 1);
  EXPECT_TRUE(extension.classAtShutdown.EqualIdentity(class_)) << "the class is served while Shutdown runs";
  extension.classAtShutdown = nullptr;
  EXPECT_FALSE(extension.ServedClass()) << "an extension keeping the helper sees no class afterwards";
  EXPECT_FALSE(HelperClass());
  EXPECT_FALSE(HelperExtension());
  EXPECT_EQ(extension.HeldByOthers(), 0u);
  EXPECT_EQ(setup_->Shutdown(), S_OK) << "a second shut-down is harmless";
  EXPECT_EQ(extension.shutdowns, 1);
  extension.DropHelper();
}

TEST_F(ClassHelperTest, AFailedInitKeepsNeitherTheExtensionNorTheClass) {
  Extension refusing(E_UNEXPECTED);
  EXPECT_EQ(setup_->Initialize(class_.Get(), &refusing, nullptr), E_UNEXPECTED);
  EXPECT_EQ(refusing.inits, 1);
  EXPECT_FALSE(HelperExtension());
  EXPECT_FALSE(HelperClass());
  EXPECT_FALSE(refusing.ServedClass()) << "the refusing extension kept the helper but finds no class";
  EXPECT_EQ(refusing.HeldByOthers(), 0u);
  refusing.DropHelper();

  Extension accepting;
  ASSERT_EQ(setup_->Initialize(class_.Get(), &accepting, nullptr), S_OK) << "the helper can be used again";
  EXPECT_TRUE(HelperClass().EqualIdentity(class_));
  accepting.classAtInit = nullptr;
  setup_->Shutdown();
  accepting.DropHelper();
}

TEST_F(ClassHelperTest, AnotherExtensionReplacesTheFirstWithoutShuttingItDown) {
  Extension first, second;
  ASSERT_EQ(setup_->Initialize(class_.Get(), &first, nullptr), S_OK);
  ASSERT_EQ(setup_->Initialize(class_.Get(), &second, nullptr), S_OK);
  EXPECT_EQ(first.shutdowns, 0);
  EXPECT_EQ(first.HeldByOthers(), 0u) << "released";
  EXPECT_EQ(HelperExtension().Get(), static_cast<IExtensionComponent*>(&second));
  first.classAtInit = second.classAtInit = nullptr;
  first.DropHelper();

  // Releasing the helper lets the extension go without shutting it down. The extension keeps the
  // helper: drop that first, or the two keep each other.
  second.DropHelper();
  access_ = nullptr;
  setup_ = nullptr;
  EXPECT_EQ(second.shutdowns, 0);
  EXPECT_EQ(second.HeldByOthers(), 0u);
}

TEST_F(ClassHelperTest, NullArgumentsAnswerEPointer) {
  EXPECT_EQ(setup_->Initialize(class_.Get(), nullptr, nullptr), E_POINTER);
  EXPECT_FALSE(HelperClass()) << "nothing recorded";
  EXPECT_EQ(access_->Class(nullptr), E_POINTER);
  EXPECT_EQ(setup_->Extension(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
