/*
 * Tests the object behind CLSID_NamesEnumerator through two of its interfaces: INameMonikerList
 * adds and removes names, IEnumNameMoniker walks them. Both work on one shared walk position, so
 * RemoveCurrent on the list takes out the name that Next answered last. A removal moves the last
 * name into the gap, which changes the order under a running walk. One test pins that order with
 * four names, the other mixes random changes into walks and counts the visits.
 */
#include "schema/names_enumerator.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"

namespace {

// A name object that opens nothing.
class FakeName final : public ComObject<INameMoniker> {
 public:
  FakeName() : ComObjectOn(nullptr) {}
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT Open(IUnknown** object) override { return ReturnNotImplemented(object); }
};

InterfacePtr<INameMoniker> NewName() {
  InterfacePtr<INameMoniker> name;
  name.Attach(new FakeName());
  return name;
}

InterfacePtr<INameMonikerList> NewList() {
  InterfacePtr<INameMonikerList> list;
  EXPECT_EQ(list.CreateInstance(CLSID_NamesEnumerator, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return list;
}

// The names a walk from the start answers.
std::vector<INameMoniker*> Walk(IEnumNameMoniker* names) {
  std::vector<INameMoniker*> walked;
  names->Reset();
  InterfacePtr<INameMoniker> name;
  while (names->Next(name.Reset()) == S_OK) walked.push_back(name.Get());
  // The call that ends the walk has to leave its out pointer null.
  EXPECT_FALSE(name);
  return walked;
}

TEST(NamesEnumerator, RemovingANameMovesTheLastIntoItsPlace) {
  auto list = NewList();
  auto names = InterfacePtr<IEnumNameMoniker>::ConstructQuery(list);
  std::vector<InterfacePtr<INameMoniker>> n;
  for (int i = 0; i < 4; ++i) {
    n.push_back(NewName());
    ASSERT_EQ(list->Add(n.back().Get()), S_OK);
  }
  EXPECT_EQ(list->RemoveCurrent(), S_FALSE);  // nothing answered yet
  ASSERT_EQ(list->Remove(n[1].Get()), S_OK);
  // The last name, n[3], fills the gap of n[1], which leaves n[2] at the end.
  EXPECT_EQ(Walk(names.Get()), (std::vector<INameMoniker*>{n[0].Get(), n[3].Get(), n[2].Get()}));
  EXPECT_EQ(list->RemoveCurrent(), S_OK);  // the walk's last name, n[2]
  EXPECT_EQ(Walk(names.Get()), (std::vector<INameMoniker*>{n[0].Get(), n[3].Get()}));
  names->Reset();
  EXPECT_EQ(list->RemoveCurrent(), S_FALSE);  // nothing answered since the reset

  // A name no longer in the list is S_FALSE, a null one an error.
  EXPECT_EQ(list->Remove(n[1].Get()), S_FALSE);
  EXPECT_EQ(list->Remove(nullptr), E_INVALIDARG);
  EXPECT_EQ(list->Add(nullptr), E_INVALIDARG);
  EXPECT_EQ(names->Next(nullptr), E_POINTER);
}

// Walks that take names out as they go, by RemoveCurrent or by Remove of any name, and add names:
// every name still in the list is answered exactly once, and a name taken out before its turn never.
TEST(NamesEnumerator, AWalkThatRemovesNamesVisitsEveryRemainingNameOnce) {
  // The fixed seed makes every run repeat the same 200 rounds.
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    auto list = NewList();
    auto names = InterfacePtr<IEnumNameMoniker>::ConstructQuery(list);
    std::vector<InterfacePtr<INameMoniker>> pool;
    std::set<INameMoniker*> inList;
    // An ASSERT in here leaves just the lambda, not the test.
    auto add = [&] {
      pool.push_back(NewName());
      ASSERT_EQ(list->Add(pool.back().Get()), S_OK);
      inList.insert(pool.back().Get());
    };
    for (int i = 0, n = int(random() % 12); i < n; ++i) add();
    std::map<INameMoniker*, int> visits;
    std::set<INameMoniker*> removedUnvisited;
    INameMoniker* current = nullptr;
    InterfacePtr<INameMoniker> name;
    while (names->Next(name.Reset()) == S_OK) {
      current = name.Get();
      ++visits[current];
      switch (random() % 4) {
        case 0:
          ASSERT_EQ(list->RemoveCurrent(), S_OK);
          inList.erase(current);
          break;
        case 1: {
          // The pool also keeps names already removed, so both results of Remove come up. The
          // victim may be the current name, one visited earlier or one still to come.
          INameMoniker* victim = pool[random() % pool.size()].Get();
          ASSERT_EQ(list->Remove(victim), inList.count(victim) ? S_OK : S_FALSE);
          if (inList.erase(victim) && !visits.count(victim)) removedUnvisited.insert(victim);
          break;
        }
        case 2:
          // The pool never shrinks, so this limit bounds the names of a round and lets the walk
          // end.
          if (pool.size() < 30) add();
          break;
      }
    }
    for (const auto& held : pool) {
      INameMoniker* each = held.Get();
      const int expected = removedUnvisited.count(each) ? 0 : 1;
      ASSERT_EQ(visits.count(each) ? visits[each] : 0, expected) << "round " << round;
    }
    std::vector<INameMoniker*> rest = Walk(names.Get());
    // Compared as sets, since removals reorder the list; the size check then catches a name
    // answered twice.
    EXPECT_EQ(std::set<INameMoniker*>(rest.begin(), rest.end()), inList);
    EXPECT_EQ(rest.size(), inList.size());
  }
}

}  // namespace
