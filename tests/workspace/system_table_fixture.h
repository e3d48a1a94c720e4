// The fixture shared by the tests of the system-table caches (tests/workspace) and of the
// system-table dictionary (tests/dictionary): the sqlite_fixture's new geodatabase, plus files laid
// out as older releases made them, topology rows with a Properties blob, and such blobs built from
// entries of the caller's choosing. Everything goes through the SQLite provider on files in the
// test's temporary folder. The test's thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/properties.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "wendle/string_array.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {

// A Properties value holding the stream, at its start, of a property set with `entries` in order,
// saved through its IPersistStream as the dictionary's writer saves one: a blob a test can leave an
// entry out of or give one of another type.
inline Variant BlobOf(std::initializer_list<std::pair<const char16_t*, Variant>> entries) {
  auto set = Create<IPropertyCollection>(CLSID_PropertySet);
  for (const auto& [name, value] : entries) EXPECT_EQ(set->SetProperty(BString(name), value), S_OK);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  EXPECT_EQ(As<IPersistStream>(set)->Save(stream.Get(), TRUE), S_OK);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
  return Variant(static_cast<IUnknown*>(stream.Get()));
}

class SystemTableTest : public SqliteTest {
 protected:
  // A new file of `release` in the test's folder (its release row in GDB_ReleaseInfo when
  // `releaseInfoTable`), opened; empty when a step failed.
  InterfacePtr<IWorkspace> OpenRelease(const GeodatabaseRelease& release, bool releaseInfoTable) {
    const std::string path = folder_.path() + "/release" + std::to_string(++releaseFiles_) + ".geodatabase";
    EXPECT_EQ(test_support::CreateGeodatabaseOfRelease(path, release, releaseInfoTable), S_OK);
    return Open(Wide(path));
  }

  // Adds a GDB_Topologies row named `name` in the feature dataset `datasetId` (NULL when empty)
  // with `properties` (a blob object, which SQL text cannot write); answers its ID.
  LONG InsertTopology(const std::u16string& name, const Variant& datasetId, const Variant& properties) {
    auto table = OpenTable(GDB_Topologies::kTable);
    LONG positions[3] = {-1, -1, -1};
    const BSTR columns[] = {GDB_Topologies::Name, GDB_Topologies::DatasetID, GDB_Topologies::Properties};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table->FindField(columns[i], &positions[i]), S_OK);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    const Variant values[] = {Variant(name.c_str()), datasetId, properties};
    for (int i = 0; i < 3; ++i) {
      if (values[i].vt != VT_EMPTY) {
        EXPECT_EQ(buffer->PutValue(positions[i], values[i]), S_OK);
      }
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return id.vt == VT_I4 ? id.lVal : -1;
  }

 private:
  int releaseFiles_ = 0;
};

// The entries of `names` in order.
inline std::vector<std::u16string> Entries(const StringArray& names) {
  std::vector<std::u16string> entries;
  for (const String& name : names) entries.emplace_back(name.View());
  return entries;
}

// One call of a table of calls: what it was, what it answered, what it should have answered.
struct CalledAnswer {
  const char* what;
  HRESULT answer;
  HRESULT expected;
};

// Two files for copies between geodatabases: the fixture's file, the source, and a new
// "destination.geodatabase" beside it.
class TwoFileTest : public SystemTableTest {
 protected:
  void SetUp() override {
    SystemTableTest::SetUp();
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "destination.geodatabase"), S_OK);
  }

  // The destination workspace, opened again when DestinationRows let go of it.
  IWorkspace* Destination() {
    if (!destination_) destination_ = Open(destinationPath_);
    EXPECT_TRUE(destination_);
    return destination_.Get();
  }

  // The rows of `sql` in the destination file, read once the destination workspace let go of it.
  std::vector<std::string> DestinationRows(const char* sql) {
    destination_ = nullptr;
    return PlainConnection(destinationPath_).Rows(sql);
  }

  std::u16string destinationPath_ = Wide(folder_.path()) + u"/destination.geodatabase";
  InterfacePtr<IWorkspace> destination_;
};

}  // namespace sqlite_test
