// MemoryRelationshipClassFactory, the process's shared instance: a class reused only for the same
// classes and exactly the same texts (null as empty), what Init refuses handed out and listed nowhere
// but a refused cardinality, and a class leaving the list when its last user lets it go.
#include "relationships/memory_relationship_class_factory.h"

#include <gtest/gtest.h>

#include <functional>

#include "memory_relationship_fixture.h"

namespace sqlite_test {
namespace {

// The arguments of an open.
struct OpenArgs {
  // The defaults are one complete, accepted set of texts, so a test changes just the item it is
  // about. The forward label stays null on purpose: the table of cases sets an empty one against
  // it.
  BString name{u"ParcelOwners"};
  // Both class pointers are borrowed and hold no reference, so whatever they point at must outlive
  // the open.
  IObjectClassSchema* origin = nullptr;
  BString originKey{u"PARCEL_ID"};
  IObjectClassSchema* destination = nullptr;
  BString destinationKey{u"PARCEL_FK"};
  BString forwardLabel;  // null
  BString backwardLabel{u"owns"};
  LONG cardinality = kCardinalityOneToMany;
};

class MemoryRelationshipClassFactoryTest : public MemoryRelationshipFixture {
 protected:
  void SetUp() override {
    MemoryRelationshipFixture::SetUp();
    factory = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
    // A fatal failure in SetUp keeps the test body from running, so the tests use the factory
    // without checking it again.
    ASSERT_TRUE(factory);
  }

  OpenArgs Args() const {
    OpenArgs args;
    args.origin = parcels.Get();
    args.destination = owners.Get();
    return args;
  }

  // Gives back the bare result, for the opens a test expects to be refused; the overload below is
  // for those that must succeed.
  HRESULT Open(const OpenArgs& args, InterfacePtr<IRelationshipClassAccess>* out) {
    return factory->OpenMemoryRelationshipClass(args.name, args.origin, args.originKey, args.destination,
                                                args.destinationKey, args.forwardLabel, args.backwardLabel,
                                                args.cardinality, out->Reset());
  }
  // A failed open is recorded but does not stop the test, so the result can be empty and callers
  // check it before using it.
  InterfacePtr<IRelationshipClassAccess> Open(const OpenArgs& args) {
    InterfacePtr<IRelationshipClassAccess> made;
    EXPECT_EQ(Open(args, &made), S_OK);
    return made;
  }

  // The count is read through the concrete class, so the cast holds only as long as this CLSID
  // creates that very class within the process.
  LONG Listed() const { return static_cast<MemoryRelationshipClassFactory*>(factory.Get())->ListedCount(); }

  InterfacePtr<IMemoryRelationshipClassFactory> factory;
};

TEST_F(MemoryRelationshipClassFactoryTest, ReusesAClassOnlyForTheSameClassesAndExactTexts) {
  auto again = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
  EXPECT_TRUE(again.EqualIdentity(factory)) << "one shared instance";
  auto apart = OpenApart(path_);
  ASSERT_TRUE(apart);
  InterfacePtr<IRowTable> apartTable;
  ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->OpenTable(BString(u"Parcels"), apartTable.Reset()), S_OK);
  auto parcelsApart = As<IObjectClassSchema>(apartTable);
  // The two schemas stand for the same table but must be different objects. Were they one, the
  // last case below would compare a class with itself and expect a new one for no reason.
  ASSERT_TRUE(parcelsApart && parcelsApart.NotEqualIdentity(parcels));

  struct Case {
    const char* what;
    std::function<void(OpenArgs&)> change;
    bool reused;
  };
  // Each case changes at most one argument from Args(), so a wrong result points at the comparison
  // of that argument. The last lambda captures by reference, which is fine as the cases are run
  // while parcelsApart is still in scope.
  const Case cases[] = {
      {"the same arguments", [](OpenArgs&) {}, true},
      {"an empty label for a null one", [](OpenArgs& a) { a.forwardLabel = BString(u""); }, true},
      {"another backward label", [](OpenArgs& a) { a.backwardLabel = BString(u"owned"); }, false},
      {"the name in other case", [](OpenArgs& a) { a.name = BString(u"PARCELOWNERS"); }, false},
      {"a key in other case", [](OpenArgs& a) { a.originKey = BString(u"parcel_id"); }, false},
      {"another cardinality", [](OpenArgs& a) { a.cardinality = kCardinalityOneToOne; }, false},
      {"the same table opened apart", [&](OpenArgs& a) { a.origin = parcelsApart.Get(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This class has to stay held while the second one is opened, or the list would have nothing
    // to reuse.
    auto first = Open(Args());
    OpenArgs changed = Args();
    c.change(changed);
    auto second = Open(changed);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.EqualIdentity(second), c.reused);
    // A reused class adds no entry. With cardinality changed to one-to-one, two classes are held
    // and two listed; both go at the end of the pass, so the next case counts from zero again.
    EXPECT_EQ(Listed(), c.reused ? 1 : 2);
    EXPECT_TRUE(As<IMemoryRelationshipAccess>(second));
  }
  EXPECT_EQ(Listed(), 0);
}

TEST_F(MemoryRelationshipClassFactoryTest, ListsNothingInitRefusesButHandsOutAManyToManyClass) {
  InterfacePtr<IRelationshipClassAccess> made;
  OpenArgs missingKey = Args(), noClass = Args(), manyToMany = Args();
  missingKey.destinationKey = BString(u"NOPE");
  noClass.origin = nullptr;
  manyToMany.cardinality = kCardinalityManyToMany;
  // A key that names no field and a null class fail with different codes, and both leave the
  // caller's pointer empty.
  EXPECT_EQ(Open(missingKey, &made), E_FAIL);
  EXPECT_FALSE(made);
  EXPECT_EQ(Open(noClass, &made), E_POINTER);
  EXPECT_FALSE(made);
  EXPECT_EQ(Listed(), 0);

  ASSERT_EQ(Open(manyToMany, &made), S_OK);
  ASSERT_TRUE(made);
  LONG cardinality = 0;
  EXPECT_EQ(made->Cardinality(&cardinality), S_OK);
  EXPECT_EQ(cardinality, kCardinalityManyToMany);
  // The second open's reference is a temporary that ends with this statement; made still holds the
  // class, so the count below is 1.
  EXPECT_TRUE(Open(manyToMany).EqualIdentity(made));
  EXPECT_EQ(Listed(), 1);

  EXPECT_EQ(factory->OpenMemoryRelationshipClass(nullptr, parcels.Get(), nullptr, owners.Get(), nullptr, nullptr,
                                                 nullptr, 2, nullptr),
            E_POINTER);
}

TEST_F(MemoryRelationshipClassFactoryTest, AClassLeavesTheListWithItsLastUserAndTheNextOpenMakesANewOne) {
  auto first = Open(Args());
  auto shared = Open(Args());
  ASSERT_TRUE(first.EqualIdentity(shared));
  auto unowned = NewClass();  // made by its own class factory: never listed
  EXPECT_EQ(Listed(), 1);
  // Two references share one entry, so letting the first go leaves the count at 1; the second
  // one's release takes it to 0.
  first = nullptr;
  EXPECT_EQ(Listed(), 1);
  shared = nullptr;
  unowned = nullptr;
  EXPECT_EQ(Listed(), 0);

  // The next open must not reach the class that went (the sanitizer build sees any such read).
  auto fresh = Open(Args());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Listed(), 1);
  auto registry = As<IMemoryRelationshipClassRegistry>(factory);
  // Forgetting a class that was never listed is no error: it answers S_FALSE and leaves the entry
  // of fresh alone. The temporary lives until the call is over, so the pointer passed is valid
  // throughout.
  EXPECT_EQ(registry->Forget(NewClass().Get()), S_FALSE);
  EXPECT_EQ(Listed(), 1);
}

}  // namespace
}  // namespace sqlite_test
