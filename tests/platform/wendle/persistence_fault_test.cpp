// Truncated and hostile streams: every reader of persistence.h, and the UID's Load, must fail with a
// code, allocate nothing for lengths the stream cannot back, and leave nothing behind.
#include <gtest/gtest.h>

#include "ole/bstr.h"
#include "ole/platform_factory.h"
#include "stream_fixture.h"
#include "wendle/persistence.h"
#include "wendle/uid.h"

namespace {

using wendle_test::Bytes;
using wendle_test::BytesOf;
using wendle_test::GuidBytes;
using wendle_test::Int32Bytes;
using wendle_test::operator+;
using wendle_test::RecordingStream;
using wendle_test::StreamOf;

KES_CLSID(NestingBox, "8f0a4a4e-3b0e-4e51-9d0c-6a3f8f2b1c77");

// Holds one object and persists it as an object element: the smallest class whose data holds
// objects, to build deeply nested streams.
class NestingBox : public PlatformObject<NestingBox, IPersistStream> {
 public:
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NestingBox;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* stream) override {
    IUnknown* child = nullptr;
    HRESULT hr = LoadObject(reinterpret_cast<void**>(&child), IID_IUnknown, stream, nullptr);
    child_.reset(child);
    return hr;
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) override { return SaveObject(child_.get(), stream, clearDirty); }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 private:
  ole::HeldRef<IUnknown> child_;
};

IUnknown* MakeNestingBox() { return NestingBox::Create(); }
const ole::PlatformFactory nestingBoxFactory(CLSID_NestingBox, MakeNestingBox);

// `depth` boxes inside each other around a null element.
Bytes NestedBoxes(int depth) {
  Bytes bytes;
  for (int i = 0; i < depth; ++i) bytes = bytes + GuidBytes(CLSID_NestingBox) + Int32Bytes(1);
  return bytes + Bytes(16, 0) + Int32Bytes(0);
}

HRESULT LoadUnknown(IStream* stream, IUnknown** out) {
  *out = reinterpret_cast<IUnknown*>(1);
  return LoadObject(reinterpret_cast<void**>(out), IID_IUnknown, stream, nullptr);
}

TEST(PersistenceFault, EveryTruncationOfAnObjectElementFails) {
  ole::HeldRef<IUID> uid(static_cast<IUID*>(UID::Create()));
  ASSERT_EQ(uid->Generate(), S_OK);
  ole::HeldRef<IStream> saved(CreateMemoryStream());
  ASSERT_EQ(SaveObject(uid.get(), saved.get(), TRUE), S_OK);
  Bytes whole = BytesOf(saved.get());
  ASSERT_EQ(whole.size(), 40u);  // class ID, marker, GUID, subtype
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    auto stream = StreamOf(Bytes(whole.begin(), whole.begin() + cut));
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadUnknown(stream.get(), &out), STG_E_READFAULT) << "cut at " << cut;
    EXPECT_EQ(out, nullptr);
  }
}

TEST(PersistenceFault, MalformedElementsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"marker 2", GuidBytes(CLSID_UID) + Int32Bytes(2)},
      {"marker -1", GuidBytes(CLSID_UID) + Int32Bytes(-1)},
      {"object of class zero", Bytes(16, 0) + Int32Bytes(1) + Bytes(20, 0)},
      {"nested deeper than the limit", NestedBoxes(65)},
  };
  for (const Case& c : cases) {
    auto stream = StreamOf(c.bytes);
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadUnknown(stream.get(), &out), E_FAIL) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  // Nesting within the limit loads (and a stream of nested elements cannot exhaust the stack).
  auto nested = StreamOf(NestedBoxes(64));
  IUnknown* out = nullptr;
  ASSERT_EQ(LoadUnknown(nested.get(), &out), S_OK);
  out->Release();
}

TEST(PersistenceFault, LyingTextCountsFailBeforeAnythingIsAllocated) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"count near 2^31", Int32Bytes(INT32_MAX) + Bytes{'a', 0}},
      {"count one past the data", Int32Bytes(3) + Bytes{'a', 0, 'b', 0}},
      {"odd byte left", Int32Bytes(1) + Bytes{'a'}},
      {"count below -1", Int32Bytes(-2) + Bytes{'a', 0}},
      {"count cut short", Bytes{1, 0}},
  };
  for (const Case& c : cases) {
    // A stream without Stat, so the length is checked by seeking, and every read is recorded.
    ole::HeldRef<RecordingStream> stream(RecordingStream::Create(c.bytes));
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(ReadString(stream.get(), &text), STG_E_READFAULT) << c.name;
    EXPECT_EQ(text, nullptr) << c.name;
    EXPECT_LE(stream->largestRead, 4u) << c.name << ": the text was read although its count lied";
  }
}

TEST(PersistenceFault, FailedLoadsLeaveTheUIDAsItWas) {
  ole::HeldRef<UID> uid(UID::Create());
  GUID before{};
  ASSERT_EQ(uid->Generate(), S_OK);
  ASSERT_EQ(uid->Guid(&before), S_OK);
  auto truncated = StreamOf(Bytes(19, 0xAB));
  EXPECT_EQ(uid->Load(truncated.get()), STG_E_READFAULT);
  GUID after{};
  ASSERT_EQ(uid->Guid(&after), S_OK);
  EXPECT_EQ(after, before);

  // An object element whose object fails to load yields nothing (and leaks nothing).
  auto element = StreamOf(GuidBytes(CLSID_UID) + Int32Bytes(1) + Bytes(10, 0));
  IUnknown* out = nullptr;
  EXPECT_EQ(LoadUnknown(element.get(), &out), STG_E_READFAULT);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
