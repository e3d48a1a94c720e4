/*
 * Exercises FileByteStream on real files in a temporary folder: writing and reading back, cloning,
 * copying to another stream, refused opens and creation by class id. The fixture's Open makes a
 * stream and checks the result of opening it, so tests can use it for success and failure alike. A
 * stream has to be opened before its data can be reached, and the mode given then decides whether
 * writing is allowed.
 */
#include "wendle/file_byte_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ole/object_creation.h"
#include "stream_fixture.h"
#include "system/text.h"
#include "test_support/temp_folder.h"

namespace {

using wendle_test::Bytes;
using wendle_test::BytesOf;

class FileByteStreamTest : public ::testing::Test {
 protected:
  // A new stream opened on `name` in the test's folder, or null when Open fails with `expected`.
  ole::HeldRef<FileByteStream> Open(const std::string& name, int32_t mode, HRESULT expected = S_OK) {
    ole::HeldRef<FileByteStream> stream(FileByteStream::Create());
    EXPECT_EQ(stream->Open(Path(name).c_str(), mode), expected) << name;
    return stream;
  }
  std::u16string Path(const std::string& name) const { return Utf8ToUtf16(folder.path() + "/" + name); }

  // GoogleTest builds a new fixture for each test, so the tests do not see one another's files.
  TempFolder folder;
};

TEST_F(FileByteStreamTest, WritesAFileAndReadsItBack) {
  auto writer = Open("out.bin", kFileByteStreamWrite);
  ASSERT_EQ(WriteBytes(writer.get(), "hello world", 11), S_OK);
  // Offset 6 is the start of "world", so the next five bytes turn the text into "hello there"
  // without changing its length.
  ASSERT_EQ(writer->Seek(LARGE_INTEGER{6}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(WriteBytes(writer.get(), "there", 5), S_OK);
  ASSERT_EQ(writer->Commit(0), S_OK);
  struct stat info{};
  ASSERT_EQ(stat((folder.path() + "/out.bin").c_str(), &info), 0);
  // The mask drops the file type bits; what remains is read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto reader = Open("out.bin", kFileByteStreamRead);
  Bytes bytes = BytesOf(reader.get());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello there");
  char more = 0;
  // A value other than zero shows that Read really stores the count.
  ULONG n = 7;
  EXPECT_EQ(reader->Read(&more, 1, &n), S_OK);  // at the end: S_OK with nothing
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(reader->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(reader->SetSize(ULARGE_INTEGER{0}), STG_E_ACCESSDENIED);

  // Write mode truncates an existing file; SetSize extends it with zeros.
  auto again = Open("out.bin", kFileByteStreamWrite);
  // The file held "hello there"; without truncation these three bytes would be "hel", not zeros.
  ASSERT_EQ(again->SetSize(ULARGE_INTEGER{3}), S_OK);
  EXPECT_EQ(BytesOf(again.get()), (Bytes{0, 0, 0}));
}

TEST_F(FileByteStreamTest, CloneHasItsOwnPositionOverTheSameFile) {
  auto stream = Open("shared.bin", kFileByteStreamWrite);
  ASSERT_EQ(WriteBytes(stream.get(), "abcd", 4), S_OK);
  IStream* raw = nullptr;
  ASSERT_EQ(stream->Clone(&raw), S_OK);
  ole::HeldRef<IStream> clone(raw);
  // Moving the clone must leave the original at offset 4. With a shared position, the one-byte
  // read below would leave both at 1 and "e" would overwrite "b".
  ASSERT_EQ(clone->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  char first = 0;
  ASSERT_EQ(ReadBytes(clone.get(), &first, 1), S_OK);
  EXPECT_EQ(first, 'a');
  ASSERT_EQ(WriteBytes(stream.get(), "e", 1), S_OK);  // the original goes on where it was
  stream.reset();                                      // the clone keeps the file open
  EXPECT_EQ(BytesOf(clone.get()), (Bytes{'a', 'b', 'c', 'd', 'e'}));
}

TEST_F(FileByteStreamTest, CopyToMovesTheBytesFromThePosition) {
  auto stream = Open("copy.bin", kFileByteStreamWrite);
  Bytes big(200000);
  // Since 7 is odd, the pattern repeats only every 256 bytes, so data shifted by a smaller amount
  // would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  ASSERT_EQ(WriteBytes(stream.get(), big.data(), ULONG(big.size())), S_OK);
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{100}, STREAM_SEEK_SET, nullptr), S_OK);
  ole::HeldRef<IStream> target(CreateMemoryStream());
  ULARGE_INTEGER read{}, written{};
  // The largest count asks for everything up to the end: 200000 - 100 = 199900 bytes, with the
  // true amounts reported back.
  ASSERT_EQ(stream->CopyTo(target.get(), ULARGE_INTEGER{UINT64_MAX}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, big.size() - 100);
  EXPECT_EQ(written.QuadPart, big.size() - 100);
  EXPECT_EQ(BytesOf(target.get()), Bytes(big.begin() + 100, big.end()));
}

TEST_F(FileByteStreamTest, RefusesWhatItCannotOpen) {
  Open("missing.bin", kFileByteStreamRead, STG_E_FILENOTFOUND);
  Open("no/such/folder.bin", kFileByteStreamWrite, STG_E_FILENOTFOUND);
  Open("", kFileByteStreamRead, STG_E_INVALIDPARAMETER);  // the folder itself: not a regular file
  Open("x.bin", 3, STG_E_INVALIDFUNCTION);
  // Opening a pipe for reading normally blocks until a writer appears, so a stream that did so
  // would hang this test.
  ASSERT_EQ(mkfifo((folder.path() + "/pipe").c_str(), 0600), 0);
  Open("pipe", kFileByteStreamRead, STG_E_INVALIDPARAMETER);  // refused at once, not waiting for a writer

  // This stream is created but never opened, so reading and Stat have no file to work on.
  ole::HeldRef<FileByteStream> closed(FileByteStream::Create());
  char byte = 0;
  EXPECT_EQ(closed->Read(&byte, 1, nullptr), E_UNEXPECTED);
  STATSTG stat{};
  EXPECT_EQ(closed->Stat(&stat, STATFLAG_NONAME), E_UNEXPECTED);
  EXPECT_EQ(closed->Open(nullptr, kFileByteStreamRead), E_POINTER);
}

TEST_F(FileByteStreamTest, IsCreatableByClassId) {
  IFileByteStream* file = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FileByteStream, nullptr, CLSCTX_INPROC_SERVER, IID_IFileByteStream,
                             reinterpret_cast<void**>(&file)),
            S_OK);
  ole::HeldRef<IFileByteStream> held(file);
  EXPECT_EQ(file->Open(Path("made.bin").c_str(), kFileByteStreamWrite), S_OK);
}

}  // namespace
