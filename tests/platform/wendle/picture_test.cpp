// OleLoadPicture and IPicture (platform/ole) over the memory streams of this folder: a picture keeps
// the bytes it was loaded from and saves them back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "ole/held_ref.h"
#include "ole/picture.h"
#include "wendle/persistence.h"

namespace {

// Writing leaves the position at the end, so the stream is rewound for the code that reads it.
ole::HeldRef<IStream> StreamWith(const std::string& bytes) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  ULONG written = 0;
  stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Reads from the start whatever the current position is, and leaves the stream at its end. Each
// chunk is appended with its length, so NUL bytes survive.
std::string Contents(IStream* stream) {
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  char chunk[256];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return bytes;
}

}  // namespace

TEST(Picture, KeepsItsBytesUnchanged) {
  // The explicit length of 16 keeps the bytes after the embedded NUL, where a plain literal would
  // stop at 2.
  const std::string bytes("BM\0\x01\xFFnot decoded", 16);
  auto source = StreamWith("prefix" + bytes);
  // Skips the six letters of "prefix": loading starts at the current position, and size 0 takes
  // everything from there to the end.
  source->Seek(LARGE_INTEGER{6}, STREAM_SEEK_SET, nullptr);
  IPicture* raw = nullptr;
  ASSERT_EQ(S_OK, OleLoadPicture(source.get(), 0, TRUE, IID_IPicture, reinterpret_cast<void**>(&raw)));
  ole::HeldRef<IPicture> picture(raw);
  auto target = StreamWith("");
  LONG size = 0;
  ASSERT_EQ(S_OK, picture->SaveAsFile(target.get(), TRUE, &size));
  EXPECT_EQ(LONG(bytes.size()), size);
  EXPECT_EQ(bytes, Contents(target.get()));
  // A size reads that many bytes; more than the stream holds, or nothing, fails.
  auto sized = StreamWith(bytes);
  // Reusing raw is fine here, as the first picture is already held by its own HeldRef.
  ASSERT_EQ(S_OK, OleLoadPicture(sized.get(), 2, TRUE, IID_IPicture, reinterpret_cast<void**>(&raw)));
  ole::HeldRef<IPicture> two(raw);
  auto twoBytes = StreamWith("");
  ASSERT_EQ(S_OK, two->SaveAsFile(twoBytes.get(), FALSE, nullptr));
  EXPECT_EQ("BM", Contents(twoBytes.get()));
  auto shortStream = StreamWith("ab");
  EXPECT_EQ(E_FAIL, OleLoadPicture(shortStream.get(), 5, TRUE, IID_IPicture, reinterpret_cast<void**>(&raw)));
  // raw still pointed at the two-byte picture before the failed load, so null here shows that the
  // failure cleared it.
  EXPECT_EQ(nullptr, raw);
  auto empty = StreamWith("");
  EXPECT_EQ(E_FAIL, OleLoadPicture(empty.get(), 0, TRUE, IID_IPicture, reinterpret_cast<void**>(&raw)));
  EXPECT_EQ(E_POINTER, OleLoadPicture(nullptr, 0, TRUE, IID_IPicture, reinterpret_cast<void**>(&raw)));
  EXPECT_EQ(E_POINTER, picture->SaveAsFile(nullptr, TRUE, nullptr));
  auto again = StreamWith(bytes);
  EXPECT_EQ(E_NOINTERFACE, OleLoadPicture(again.get(), 0, TRUE, IID_IStream, reinterpret_cast<void**>(&raw)));
  EXPECT_EQ(nullptr, raw);
}
