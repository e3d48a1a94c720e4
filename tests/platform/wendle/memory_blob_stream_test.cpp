#include "wendle/memory_blob_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ole/object_creation.h"
#include "stream_fixture.h"
#include "system/text.h"
#include "test_support/temp_folder.h"

namespace {

using wendle_test::Bytes;
using wendle_test::BytesOf;

ole::HeldRef<MemoryBlobStream> NewStream() { return ole::HeldRef<MemoryBlobStream>(MemoryBlobStream::Create()); }

uint64_t Position(IStream* stream) {
  ULARGE_INTEGER at{};
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &at), S_OK);
  return at.QuadPart;
}

TEST(MemoryBlobStream, ReadsBackWhatWasWrittenAndSeeksAnywhere) {
  auto stream = NewStream();
  ULONG n = 0;
  ASSERT_EQ(stream->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{-4}, STREAM_SEEK_END, nullptr), S_OK);
  char buffer[8] = {};
  ASSERT_EQ(stream->Read(buffer, 8, &n), S_OK);  // a short read at the end is not a failure
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(buffer, "cdef");

  // Writing past the end zero-fills the gap; reading past it gives nothing.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{9}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->Read(buffer, 1, &n), S_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(stream->Write("z", 1, nullptr), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0, 'z'}));

  ULARGE_INTEGER at{};
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{-11}, STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, 7, &at), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(Position(stream.get()), 10u);  // a refused seek keeps the position

  // SetSize truncates and grows with zeros, leaving the position alone.
  ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{2}), S_OK);
  ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{4}), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), (Bytes{'a', 'b', 0, 0}));
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stat.cbSize.QuadPart, 4u);
  EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{uint64_t(UINT32_MAX) + 1}), STG_E_MEDIUMFULL);
}

TEST(MemoryBlobStream, CopyToAnotherStreamAndToItself) {
  auto source = NewStream();
  ASSERT_EQ(source->Write("0123456789", 10, nullptr), S_OK);
  ASSERT_EQ(source->Seek(LARGE_INTEGER{2}, STREAM_SEEK_SET, nullptr), S_OK);
  auto target = NewStream();
  ULARGE_INTEGER read{}, written{};
  ASSERT_EQ(source->CopyTo(target.get(), ULARGE_INTEGER{5}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 5u);
  EXPECT_EQ(Position(source.get()), 7u);
  EXPECT_EQ(BytesOf(target.get()), (Bytes{'2', '3', '4', '5', '6'}));

  // Copying to its own end grows the block under the copy: the bytes copied must be the old ones.
  ASSERT_EQ(source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(source->CopyTo(source.get(), ULARGE_INTEGER{100}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 10u);
  Bytes doubled = BytesOf(source.get());
  EXPECT_EQ(std::string(doubled.begin(), doubled.end()), "01234567890123456789");
}

TEST(MemoryBlobStream, CloneIsAnIndependentCopyAtTheSamePosition) {
  auto stream = NewStream();
  ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
  IStream* raw = nullptr;
  ASSERT_EQ(stream->Clone(&raw), S_OK);
  ole::HeldRef<IStream> clone(raw);
  EXPECT_EQ(Position(clone.get()), 3u);
  ASSERT_EQ(clone->Write("d", 1, nullptr), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(BytesOf(clone.get()), (Bytes{'a', 'b', 'c', 'd'}));
}

TEST(MemoryBlobStream, OwnedBlockIsTakenOverAndFreedByTheStream) {
  auto stream = NewStream();
  auto* block = static_cast<uint8_t*>(std::malloc(4));
  std::memcpy(block, "wxyz", 4);
  ASSERT_EQ(stream->AttachBuffer(block, 4, -1), S_OK);
  // Owned: a write beyond the block grows it (realloc), and the stream frees it at the end.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), (Bytes{'w', 'x', 'y', 'z', '!'}));

  // Attaching another block frees this one; attaching the held block again must not free it.
  void* held = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(stream->AttachBuffer(std::calloc(2, 1), 2, -1), S_OK);
  ASSERT_EQ(stream->GetBuffer(&held, &size), S_OK);
  ASSERT_EQ(stream->AttachBuffer(held, size, -1), S_OK);
  EXPECT_EQ(BytesOf(stream.get()), (Bytes{0, 0}));
  // Leak detection at exit checks that the last block is freed with the stream.
}

TEST(MemoryBlobStream, BorrowedBlockIsSharedInPlaceAndNeverReallocated) {
  uint8_t cells[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto stream = NewStream();
  ASSERT_EQ(stream->AttachBuffer(cells, sizeof cells, 0), S_OK);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(stream->GetBuffer(&block, &size), S_OK);
  EXPECT_EQ(block, cells);
  EXPECT_EQ(size, 8u);

  // Writing through the stream or through the handed-out address changes the caller's block.
  ASSERT_EQ(stream->Write("\x09", 1, nullptr), S_OK);
  EXPECT_EQ(cells[0], 9);
  static_cast<uint8_t*>(block)[1] = 42;
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{1}, STREAM_SEEK_SET, nullptr), S_OK);
  uint8_t read = 0;
  ASSERT_EQ(ReadBytes(stream.get(), &read, 1), S_OK);
  EXPECT_EQ(read, 42);

  // Growing past the block would mean reallocating the caller's memory: refused, nothing written.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{6}, STREAM_SEEK_SET, nullptr), S_OK);
  ULONG written = 99;
  EXPECT_EQ(stream->Write("abc", 3, &written), STG_E_MEDIUMFULL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(cells[6], 7);
  EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{9}), STG_E_MEDIUMFULL);
  // Shrinking and growing back within the block is fine.
  ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{4}), S_OK);
  ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{8}), S_OK);
  EXPECT_EQ(cells[5], 0);

  ASSERT_EQ(stream->AttachBuffer(nullptr, 0, 0), S_OK);  // detaches; the block stays the caller's
  ASSERT_EQ(stream->Size(&size), S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(stream->AttachBuffer(nullptr, 4, 0), E_POINTER);
}

TEST(MemoryBlobStream, SavesToAndLoadsFromFiles) {
  TempFolder folder;
  std::u16string path = Utf8ToUtf16(folder.path() + "/blob.bin");
  auto stream = NewStream();
  ASSERT_EQ(stream->Write("payload", 7, nullptr), S_OK);
  ASSERT_EQ(stream->SaveToFile(path.c_str()), S_OK);

  auto loaded = NewStream();
  ASSERT_EQ(loaded->Write("old", 3, nullptr), S_OK);
  ASSERT_EQ(loaded->LoadFromFile(path.c_str()), S_OK);
  EXPECT_EQ(Position(loaded.get()), 0u);
  EXPECT_EQ(BytesOf(loaded.get()), (Bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}));

  // A failed load keeps what the stream held.
  std::u16string missing = Utf8ToUtf16(folder.path() + "/missing.bin");
  EXPECT_EQ(loaded->LoadFromFile(missing.c_str()), STG_E_FILENOTFOUND);
  EXPECT_EQ(loaded->LoadFromFile(Utf8ToUtf16(folder.path()).c_str()), STG_E_INVALIDPARAMETER);
  uint32_t size = 0;
  ASSERT_EQ(loaded->Size(&size), S_OK);
  EXPECT_EQ(size, 7u);
}

TEST(MemoryBlobStream, IsCreatableByClassIdWithBothInterfaces) {
  IMemoryBlobStream* blob = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER, IID_IMemoryBlobStream,
                             reinterpret_cast<void**>(&blob)),
            S_OK);
  ole::HeldRef<IMemoryBlobStream> held(blob);
  ISequentialStream* sequential = nullptr;
  ASSERT_EQ(QueryInterfaceOf(blob, &sequential), S_OK);
  ole::HeldRef<ISequentialStream> heldSequential(sequential);
  IStream* stream = nullptr;
  ASSERT_EQ(QueryInterfaceOf(blob, &stream), S_OK);
  ole::HeldRef<IStream> heldStream(stream);
  EXPECT_EQ(static_cast<ISequentialStream*>(stream), sequential);
}

}  // namespace
