/*
 * Checks the persistence functions by comparing exact bytes and by writing to a memory stream and
 * reading back. An object element is a class ID, an int32 marker (1 for an object, 0 for null) and
 * then the data the object saves itself; LoadObject creates the class from that ID and lets it
 * read its data. Reads and writes share one stream position, so a test must seek to the start
 * between saving and loading. UID and a small class registered here serve as the saved objects.
 */
#include "wendle/persistence.h"

#include <gtest/gtest.h>

#include "ole/bstr.h"
#include "ole/platform_factory.h"
#include "stream_fixture.h"
#include "wendle/uid.h"

namespace {

using wendle_test::Bytes;
using wendle_test::BytesOf;
using wendle_test::GuidBytes;
using wendle_test::Int32Bytes;
using wendle_test::operator+;
using wendle_test::StreamOf;

// All sixteen bytes differ, so a swapped byte would show. The first three groups are stored low
// byte first (01020304 becomes 4, 3, 2, 1), the last eight bytes in written order.
constexpr GUID kSavedGuid = MakeGuid("01020304-0506-0708-090a-0b0c0d0e0f10");
// kSavedGuid in its stream form.
const Bytes kSavedGuidBytes = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};

KES_CLSID(InitOnlyNote, "3d5e7f90-1a2b-4c3d-9e8f-a0b1c2d3e4f5");

// Persists one int32 through IPersistStreamInit only, as some document objects do.
class InitOnlyNote : public PlatformObject<InitOnlyNote, IPersistStreamInit> {
 public:
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_InitOnlyNote;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* stream) override { return ReadValue(stream, &value); }
  HRESULT Save(IStream* stream, BOOL) override { return WriteValue(stream, value); }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT InitNew() override { return S_OK; }

  // Public so that a test can set it before saving and read it after loading.
  int32_t value = 0;
};

IUnknown* MakeInitOnlyNote() { return InitOnlyNote::Create(); }
// Nothing refers to this object by name, but LoadObject needs it: constructed before the tests
// run, it ties the class ID to the function that makes a note.
const ole::PlatformFactory initOnlyNoteFactory(CLSID_InitOnlyNote, MakeInitOnlyNote);

ole::HeldRef<IUID> NewUID(REFGUID guid, int32_t subType) {
  ole::HeldRef<IUID> uid(static_cast<IUID*>(UID::Create()));
  EXPECT_EQ(uid->SetGuid(guid, subType), S_OK);
  return uid;
}

// The byte forms are fixed: streams stored by earlier versions must read back.
TEST(Persistence, ByteFormsAreFixed) {
  EXPECT_EQ(GuidBytes(kSavedGuid), kSavedGuidBytes);

  ole::HeldRef<IStream> text(CreateMemoryStream());
  // The length is given because SysAllocString would stop at the embedded NUL.
  BSTR withNul = SysAllocStringLen(u"A\0\u00e9", 3);
  ASSERT_EQ(WriteString(text.get(), withNul), S_OK);
  SysFreeString(withNul);
  ASSERT_EQ(WriteString(text.get(), nullptr), S_OK);
  // The count is in UTF-16 units, not bytes: 3 units take 6 bytes. A null text is the count -1
  // with no data after it.
  EXPECT_EQ(BytesOf(text.get()), (Int32Bytes(3) + Bytes{'A', 0, 0, 0, 0xe9, 0} + Int32Bytes(-1)));

  ole::HeldRef<IStream> objects(CreateMemoryStream());
  auto uid = NewUID(kSavedGuid, 7);
  ASSERT_EQ(SaveObject(uid.get(), objects.get(), TRUE), S_OK);
  ASSERT_EQ(SaveObject(nullptr, objects.get(), TRUE), S_OK);
  // The first element takes 16 + 4 + 16 + 4 = 40 bytes. The null element still writes a zero class
  // ID and the marker 0, 20 bytes in all.
  EXPECT_EQ(BytesOf(objects.get()), GuidBytes(CLSID_UID) + Int32Bytes(1) + kSavedGuidBytes + Int32Bytes(7) +
                                        Bytes(16, 0) + Int32Bytes(0));
}

TEST(Persistence, TextsRoundTripKeepingNullApartFromEmpty) {
  BSTR texts[] = {nullptr, SysAllocString(u""), SysAllocString(u"Parcels \u00e4\U0001F600"),
                  SysAllocStringLen(u"x\0y", 3)};
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  for (BSTR text : texts) ASSERT_EQ(WriteString(stream.get(), text), S_OK);
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  for (BSTR text : texts) {
    BSTR read = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(ReadString(stream.get(), &read), S_OK);
    // SysStringLen gives 0 for null and for empty text alike, so only this comparison of the
    // pointers tells the two apart.
    EXPECT_EQ(read == nullptr, text == nullptr);
    EXPECT_EQ(std::u16string_view(read ? read : u"", SysStringLen(read)),
              std::u16string_view(text ? text : u"", SysStringLen(text)));
    SysFreeString(read);
    SysFreeString(text);
  }
}

TEST(Persistence, ObjectsRoundTripThroughTheClassTable) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  auto uid = NewUID(kSavedGuid, 3);
  ASSERT_EQ(SaveObject(uid.get(), stream.get(), TRUE), S_OK);
  ASSERT_EQ(SaveObject(nullptr, stream.get(), TRUE), S_OK);
  // This third element is there for the E_NOINTERFACE check below, because each load moves the
  // stream past the element it reads.
  ASSERT_EQ(SaveObject(uid.get(), stream.get(), TRUE), S_OK);
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);

  IUID* loaded = nullptr;
  ASSERT_EQ(LoadObject(reinterpret_cast<void**>(&loaded), IID_IUID, stream.get(), nullptr), S_OK);
  ole::HeldRef<IUID> held(loaded);
  // Loading must make a new object, not hand back the one that was saved.
  ASSERT_NE(loaded, uid.get());
  GUID guid{};
  ASSERT_EQ(loaded->Guid(&guid), S_OK);
  EXPECT_EQ(guid, kSavedGuid);

  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  ASSERT_EQ(LoadObject(reinterpret_cast<void**>(&none), IID_IUnknown, stream.get(), nullptr), S_OK);
  EXPECT_EQ(none, nullptr);

  // The object answers the interface asked for, or nothing.
  IStream* wrong = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(LoadObject(reinterpret_cast<void**>(&wrong), IID_IStream, stream.get(), nullptr), E_NOINTERFACE);
  EXPECT_EQ(wrong, nullptr);
}

TEST(Persistence, ObjectsWithOnlyStreamInitPersistenceRoundTrip) {
  ole::HeldRef<InitOnlyNote> note(InitOnlyNote::Create());
  note->value = 1234;
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  // The note offers no IPersistStream, so SaveObject has to fall back to IPersistStreamInit.
  ASSERT_EQ(SaveObject(static_cast<IPersistStreamInit*>(note.get()), stream.get(), TRUE), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), GuidBytes(CLSID_InitOnlyNote) + Int32Bytes(1) + Int32Bytes(1234));
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  IPersistStreamInit* loaded = nullptr;
  ASSERT_EQ(LoadObject(reinterpret_cast<void**>(&loaded), IID_IPersistStreamInit, stream.get(), nullptr), S_OK);
  ole::HeldRef<IPersistStreamInit> held(loaded);
  // The downcast holds because the factory for this class ID makes nothing but InitOnlyNote.
  EXPECT_EQ(static_cast<InitOnlyNote*>(loaded)->value, 1234);

  // An object that cannot persist itself into a stream writes nothing.
  ole::HeldRef<IStream> other(CreateMemoryStream());
  EXPECT_EQ(SaveObject(other.get(), stream.get(), TRUE), E_NOINTERFACE);
  // Still the 16 + 4 + 4 bytes of the note: the refused object must not leave even a class ID
  // behind.
  EXPECT_EQ(BytesOf(stream.get()).size(), 24u);
}

TEST(Persistence, LoadObjectCreatesOnlyKnownAndAllowedClasses) {
  // A freshly generated GUID can't match a registered class.
  GUID unknown{};
  ASSERT_EQ(CoCreateGuid(&unknown), S_OK);
  const CLSID allowUID[] = {CLSID_UID};
  const CLSID allowOthers[] = {CLSID_ClassIdentifierObject, unknown};
  struct Case {
    const char* name;
    CLSID saved;
    std::span<const CLSID> allowed;
    // Tells a call without a list from a call with an empty one. Both rows have an empty span, but
    // the first admits a registered class and the second admits none.
    bool narrowed;
    HRESULT expected;
  } cases[] = {
      {"a class linked in", CLSID_UID, {}, false, S_OK},
      {"a class nobody registered", unknown, {}, false, REGDB_E_CLASSNOTREG},
      {"a listed class", CLSID_UID, allowUID, true, S_OK},
      {"a class outside the list", CLSID_UID, allowOthers, true, E_ACCESSDENIED},
      {"an empty list", CLSID_UID, {}, true, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    // The data is a complete UID, so the outcome depends on the class ID and the list alone.
    auto stream = StreamOf(GuidBytes(c.saved) + Int32Bytes(1) + kSavedGuidBytes + Int32Bytes(0));
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    void** slot = reinterpret_cast<void**>(&out);
    HRESULT hr = c.narrowed ? LoadObject(slot, IID_IUnknown, stream.get(), nullptr, c.allowed)
                            : LoadObject(slot, IID_IUnknown, stream.get(), nullptr);
    EXPECT_EQ(hr, c.expected) << c.name;
    EXPECT_EQ(out != nullptr, SUCCEEDED(c.expected)) << c.name;
    if (out) out->Release();
  }

  // The null element passes any list.
  auto empty = StreamOf(Bytes(16, 0) + Int32Bytes(0));
  IUnknown* out = nullptr;
  EXPECT_EQ(LoadObject(reinterpret_cast<void**>(&out), IID_IUnknown, empty.get(), nullptr, {}), S_OK);
  EXPECT_EQ(out, nullptr);
}

TEST(Persistence, ExactReadsAndWritesAndRemainingBytes) {
  auto stream = StreamOf(Bytes{1, 2, 3});
  ULONGLONG remaining = 0;
  ASSERT_EQ(StreamRemaining(stream.get(), &remaining), S_OK);
  EXPECT_EQ(remaining, 3u);
  int16_t word = 0;
  ASSERT_EQ(ReadValue(stream.get(), &word), S_OK);
  // Bytes 1 and 2 read low byte first give 0x0201. One byte is then left, so asking for 1 passes
  // and asking for 2 fails.
  EXPECT_EQ(word, 0x0201);
  EXPECT_EQ(CheckRemaining(stream.get(), 1), S_OK);
  EXPECT_EQ(CheckRemaining(stream.get(), 2), STG_E_READFAULT);
  int32_t number = 77;
  EXPECT_EQ(ReadValue(stream.get(), &number), STG_E_READFAULT);  // a short read is a failure
  // One byte could still be read, but a failed ReadValue must leave the caller's variable
  // untouched.
  EXPECT_EQ(number, 77);

  // Beyond the end nothing remains; a stream without Stat is measured by seeking.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{10}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(StreamRemaining(stream.get(), &remaining), S_OK);
  EXPECT_EQ(remaining, 0u);
  ole::HeldRef<wendle_test::RecordingStream> noStat(wendle_test::RecordingStream::Create(Bytes(5)));
  ASSERT_EQ(noStat->Seek(LARGE_INTEGER{1}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(StreamRemaining(noStat.get(), &remaining), S_OK);
  EXPECT_EQ(remaining, 4u);
  ULARGE_INTEGER at{};
  ASSERT_EQ(noStat->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 1u);  // measuring leaves the position where it was
  // The stream's own error code must come through WriteBytes unchanged.
  EXPECT_EQ(WriteBytes(noStat.get(), "x", 1), STG_E_ACCESSDENIED);
  EXPECT_EQ(WriteBytes(nullptr, "x", 1), E_POINTER);
}

}  // namespace
