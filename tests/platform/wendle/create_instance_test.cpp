/*
 * Creates an object through WendleCreateInstance, then checks the error code of each kind of
 * refusal. The object made first stays held to the end, because it also serves as the outer object
 * of the aggregation case.
 */
#include "wendle/create_instance.h"

#include <gtest/gtest.h>

#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/stream.h"
#include "wendle/memory_blob_stream.h"

namespace {

TEST(WendleCreateInstance, ReachesTheClassTableAndNullsTheOutPointerOnFailure) {
  IStream* stream = nullptr;
  ASSERT_EQ(WendleCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IID_IStream,
                                 reinterpret_cast<void**>(&stream)),
            S_OK);
  ole::HeldRef<IStream> held(stream);

  // A freshly generated GUID cannot match a registered class.
  GUID unknown{};
  ASSERT_EQ(CoCreateGuid(&unknown), S_OK);
  struct Case {
    const char* name;
    CLSID clsid;
    DWORD context;
    REFIID iid;
    HRESULT expected;
  } cases[] = {
      {"class not in the table", unknown, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"remote context only", CLSID_MemoryBlobStream, CLSCTX_REMOTE_SERVER, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
      {"interface not answered", CLSID_MemoryBlobStream, CLSCTX_INPROC_SERVER, IID_IClassFactory, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // The pointer starts out non-null, so finding null afterwards proves that the failed call
    // cleared it.
    void* out = &held;
    EXPECT_EQ(WendleCreateInstance(c.clsid, nullptr, c.context, c.iid, &out), c.expected) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  // The stand-ins' objects do not aggregate.
  void* out = &held;
  // A non-null outer object is a request for aggregation.
  EXPECT_EQ(WendleCreateInstance(CLSID_MemoryBlobStream, stream, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(WendleCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);
}

}  // namespace
