// The fixture shared by the tests of the system-table caches (tests/workspace) and of the
// system-table dictionary (tests/dictionary): the sqlite_fixture's new geodatabase, plus files laid
// out as older releases made them, topology rows with a Properties blob, and such blobs built from
// entries of the caller's choosing. Everything goes through the SQLite provider on files in the
// test's temporary folder. The test's thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "interfaces/properties.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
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

}  // namespace sqlite_test
