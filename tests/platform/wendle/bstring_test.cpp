/*
 * Follows the ownership of a BSTR through BString: copies get text of their own, Detach and Attach
 * pass the same text out and back, and the address operator prepares the object for an out
 * parameter. The last test builds strings from a table registered for the running module.
 */
#include "wendle/bstring.h"

#include <gtest/gtest.h>

#include "ole/bstr.h"
#include "system/module.h"
#include "wendle/string.h"

namespace {

// A null BSTR has length 0 and is viewed as empty text. Taking the stored length keeps embedded
// NULs, which a search for the terminator would cut off.
std::u16string_view ViewOf(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// Stands in for an interface operation that hands out a new BSTR.
HRESULT GetName(BSTR* out) {
  *out = SysAllocString(u"Parcels");
  return S_OK;
}

TEST(BString, OwnsCopiesAndHandsOver) {
  BString none;
  EXPECT_EQ(static_cast<BSTR>(none), nullptr);
  EXPECT_EQ(BString(static_cast<const OLECHAR*>(nullptr)).Copy(), nullptr);

  BString name(u"Roads");
  BString copy = name;
  EXPECT_NE(static_cast<BSTR>(copy), static_cast<BSTR>(name));
  EXPECT_EQ(ViewOf(copy), u"Roads");

  String withNul(u"a\0b", 3);
  BString fromString(withNul);
  EXPECT_EQ(fromString.Length(), 3u);
  copy = fromString;
  EXPECT_EQ(ViewOf(copy), std::u16string_view(u"a\0b", 3));

  BSTR detached = name.Detach();
  EXPECT_EQ(static_cast<BSTR>(name), nullptr);
  EXPECT_EQ(ViewOf(detached), u"Roads");
  name.Attach(detached);  // owned again: freed by the destructor
  name.Attach(detached);  // attaching the held text again must not free it
  EXPECT_EQ(ViewOf(name), u"Roads");

  BString moved = std::move(name);
  EXPECT_EQ(ViewOf(moved), u"Roads");
}

TEST(BString, AddressOfFreesTheOldTextForAnOutParameter) {
  BString name(u"old text, freed before the call");
  ASSERT_EQ(GetName(&name), S_OK);
  EXPECT_EQ(ViewOf(name), u"Parcels");
  ASSERT_EQ(GetName(&name), S_OK);  // a second fill must not leak the first
  EXPECT_EQ(ViewOf(name), u"Parcels");
}

TEST(BString, LoadsResourceStrings) {
  static int anchor;
  // The address of a static variable lies inside this module, which is enough to find its handle.
  HMODULE module = GetModuleHandleFromAddress(&anchor);
  const ModuleString table[] = {{282, u"Geometric Network"}};
  ASSERT_TRUE(RegisterModuleStrings(module, table, 1));
  EXPECT_EQ(ViewOf(BString(282, module)), u"Geometric Network");
  // An id without an entry gives an allocated empty string, not a null one.
  BString missing(283, module);
  ASSERT_NE(static_cast<BSTR>(missing), nullptr);
  EXPECT_EQ(missing.Length(), 0u);
  // The table is local to this test, so an empty registration replaces it before the test returns.
  RegisterModuleStrings(module, nullptr, 0);
}

}  // namespace
