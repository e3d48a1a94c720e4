/*
 * Exercises objects that hold a GUID behind IUID, created by class ID. The GUID is set directly,
 * from text, from a ProgID or by generation, then read back both as a GUID and as text. The last
 * test saves and reloads an object under each of three class IDs.
 */
#include "wendle/uid.h"

#include <gtest/gtest.h>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "wendle/create_instance.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"

namespace {

constexpr GUID kUidGuid = MakeGuid("5c0ffee0-1234-4abc-8def-0123456789ab");
// The same GUID as the text form Value returns: in braces and in upper case.
constexpr char16_t kUidGuidText[] = u"{5C0FFEE0-1234-4ABC-8DEF-0123456789AB}";

ole::HeldRef<IUID> NewUID(REFCLSID clsid = CLSID_UID) {
  IUID* uid = nullptr;
  EXPECT_EQ(WendleCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUID, reinterpret_cast<void**>(&uid)), S_OK);
  return ole::HeldRef<IUID>(uid);
}

// Takes the length from SysStringLen, so the whole BSTR is compared; the Variant owns the text,
// which is copied out before it goes.
std::u16string ValueText(IUID* uid) {
  Variant value;
  EXPECT_EQ(uid->Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  return std::u16string(value.bstrVal, SysStringLen(value.bstrVal));
}

GUID GuidOf(IUID* uid) {
  GUID guid{};
  EXPECT_EQ(uid->Guid(&guid), S_OK);
  return guid;
}

TEST(UID, HoldsAGuidSetFromAGuidTextOrProgID) {
  auto uid = NewUID();
  // A new object holds GUID_NULL until something is set.
  EXPECT_EQ(GuidOf(uid.get()), GUID_NULL);
  ASSERT_EQ(uid->SetGuid(kUidGuid, 2), S_OK);
  EXPECT_EQ(ValueText(uid.get()), kUidGuidText);

  ASSERT_EQ(uid->PutValue(Variant(u"{11111111-2222-3333-4444-555555555555}")), S_OK);
  EXPECT_EQ(GuidOf(uid.get()), MakeGuid("11111111-2222-3333-4444-555555555555"));

  // A ProgID resolves to its class, and the value reads back as the ProgID it was put as.
  ASSERT_EQ(ole::SetClassProgID(CLSID_ClassIdentifierObject, u"WendleTest.ClassIdentifier.1"), S_OK);
  ASSERT_EQ(uid->PutValue(Variant(u"WendleTest.ClassIdentifier.1")), S_OK);
  EXPECT_EQ(GuidOf(uid.get()), CLSID_ClassIdentifierObject);
  EXPECT_EQ(ValueText(uid.get()), u"WendleTest.ClassIdentifier.1");
  // Setting a GUID must also drop the remembered ProgID, or Value would go on returning the old
  // name.
  ASSERT_EQ(uid->SetGuid(kUidGuid, 0), S_OK);
  EXPECT_EQ(ValueText(uid.get()), kUidGuidText);

  // Failures keep the value.
  EXPECT_EQ(uid->PutValue(Variant(u"No.Such.ProgID")), CO_E_CLASSSTRING);
  // Malformed GUID text fails with the same code as an unknown ProgID, whereas a value that is no
  // text, or a null text, is E_INVALIDARG.
  EXPECT_EQ(uid->PutValue(Variant(u"{not a guid}")), CO_E_CLASSSTRING);
  EXPECT_EQ(uid->PutValue(Variant(5)), E_INVALIDARG);
  EXPECT_EQ(uid->PutValue(Variant(static_cast<const OLECHAR*>(nullptr))), E_INVALIDARG);
  EXPECT_EQ(GuidOf(uid.get()), kUidGuid);
}

TEST(UID, GenerateAndIsEqual) {
  auto a = NewUID(), b = NewUID();
  ASSERT_EQ(a->Generate(), S_OK);
  ASSERT_EQ(b->Generate(), S_OK);
  // Preset to the opposite of the expected answer, so a call that never writes the result is
  // caught.
  VARIANT_BOOL equal = VARIANT_TRUE;
  ASSERT_EQ(a->IsEqual(b.get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  ASSERT_EQ(b->SetGuid(GuidOf(a.get()), 9), S_OK);  // the subtype does not take part
  ASSERT_EQ(a->IsEqual(b.get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(a->IsEqual(nullptr, &equal), E_POINTER);
}

TEST(UID, EachClassNamePersistsAndReloadsAsItself) {
  // All three class IDs create an object that answers IUID.
  for (const CLSID& clsid : {CLSID_UID, CLSID_ObjectCopierClass, CLSID_ClassIdentifierObject}) {
    auto uid = NewUID(clsid);
    ASSERT_TRUE(uid);
    ASSERT_EQ(uid->SetGuid(kUidGuid, 4), S_OK);
    IPersistStream* persist = nullptr;
    ASSERT_EQ(QueryInterfaceOf(uid.get(), &persist), S_OK);
    ole::HeldRef<IPersistStream> heldPersist(persist);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    ole::HeldRef<IStream> stream(CreateMemoryStream());
    // TRUE asks for the dirty flag to be cleared, which the next check relies on.
    ASSERT_EQ(SaveObject(uid.get(), stream.get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    // Only the class under test is allowed, so the stream has to name that very class for the load
    // to succeed.
    const CLSID allowed[] = {clsid};
    IPersist* loaded = nullptr;
    ASSERT_EQ(LoadObject(reinterpret_cast<void**>(&loaded), IID_IPersist, stream.get(), nullptr, allowed), S_OK);
    ole::HeldRef<IPersist> heldLoaded(loaded);
    CLSID reported{};
    ASSERT_EQ(loaded->GetClassID(&reported), S_OK);
    // The reloaded object must report the class ID it was created under, not a common one for all
    // three.
    EXPECT_EQ(reported, clsid);
    IUID* reloaded = nullptr;
    ASSERT_EQ(QueryInterfaceOf(loaded, &reloaded), S_OK);
    ole::HeldRef<IUID> heldReloaded(reloaded);
    EXPECT_EQ(GuidOf(reloaded), kUidGuid);
  }
}

}  // namespace
