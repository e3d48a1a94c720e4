/*
 * Takes a Guid through its text form, a BSTR and a UID object and back, and checks that failed
 * parses leave the value alone.
 */
#include "wendle/guid.h"

#include <gtest/gtest.h>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "wendle/uid.h"

namespace {

constexpr GUID kSample = MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

TEST(Guid, TextBothWaysAndFromAUIDObject) {
  Guid guid(kSample);
  // Text gives upper-case digits in braces, while Parse below also accepts lower case.
  EXPECT_EQ(guid.Text(), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  BSTR text = guid.MakeBSTR();
  EXPECT_EQ(std::u16string_view(text, SysStringLen(text)), guid.Text());
  SysFreeString(text);

  Guid parsed;
  EXPECT_TRUE(parsed.IsNull());
  ASSERT_EQ(parsed.Parse(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), S_OK);
  EXPECT_EQ(parsed, guid);
  EXPECT_EQ(parsed.Parse(u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), CO_E_CLASSSTRING);  // braces required
  EXPECT_EQ(parsed.Parse(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}"), CO_E_CLASSSTRING);
  EXPECT_EQ(parsed, guid);  // unchanged by a failed parse

  ole::HeldRef<IUID> uid(static_cast<IUID*>(UID::Create()));
  ASSERT_EQ(uid->SetGuid(kSample, 0), S_OK);
  EXPECT_EQ(Guid(uid.get()), guid);
  // This relies on the implicit conversion from Guid to the plain GUID structure.
  GUID back = Guid(uid.get());
  EXPECT_EQ(back, kSample);
  // A null object pointer gives the null GUID in the constructor, whereas Assign reports it as an
  // error.
  EXPECT_TRUE(Guid(static_cast<IUID*>(nullptr)).IsNull());
  EXPECT_EQ(parsed.Assign(nullptr), E_POINTER);
}

}  // namespace
