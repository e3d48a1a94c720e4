// Faults: files that are no geodatabase or cannot be written, bad SQL, and failing statements
// inside transactions. Every failure must answer a clear code with error information, never
// crash, and leave the file as it was.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "com/error_codes.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "wendle/duplicable.h"
#include "sqlite/schema_cache.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

std::string Bytes(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `sql` on the file through a connection of its own (as another program would).
void RawSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class SqliteFaultTest : public SqliteTest {
 protected:
  // Opening `path` fails with `code`, leaves error information naming the reason, and leaves the
  // file's bytes as they were.
  void ExpectOpenFails(const std::string& path, HRESULT code, const char16_t* reason) {
    const std::string before = Bytes(path);
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(factory_->OpenFromFile(BString(Wide(path).c_str()), 0, workspace.Reset()), code) << path;
    EXPECT_FALSE(workspace);
    EXPECT_NE(PendingError().find(reason), std::u16string::npos) << path;
    EXPECT_EQ(Bytes(path), before) << path;
  }

  LONG RowCount(IRowTable* table) {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
    return count;
  }
};

TEST_F(SqliteFaultTest, FilesThatAreNoGeodatabaseAreRefusedUntouched) {
  const std::string plain = folder_.path() + "/plain.sqlite";
  RawSql(plain, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1)");
  const std::string newer = folder_.path() + "/newer.geodatabase";
  std::filesystem::copy_file(folder_.path() + "/test.geodatabase", newer);
  RawSql(newer, "PRAGMA user_version = 99");
  struct Case {
    std::string path;
    HRESULT code;
    const char16_t* reason;
  } cases[] = {
      {folder_.path() + "/missing.geodatabase", kDatabaseNotFound, u"missing.geodatabase"},
      {folder_.Write("empty.geodatabase", ""), kWorkspaceWrongType, u"not a SQLite database"},
      {folder_.Write("text.geodatabase", std::string(4096, 'x')), kWorkspaceWrongType, u"not a SQLite database"},
      {folder_.path(), kWorkspaceWrongType, u"not a file"},
      {plain, kWorkspaceWrongType, u"not a geodatabase"},
      {newer, kReleaseInvalid, u"newer release"},
  };
  for (const Case& c : cases) ExpectOpenFails(c.path, c.code, c.reason);
}

TEST_F(SqliteFaultTest, DamagedGeodatabaseFailsWithoutCrashing) {
  CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  workspace_ = nullptr;
  std::string bytes = Bytes(Utf16ToUtf8(path_));
  ASSERT_GT(bytes.size(), 4096u);
  for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = char(i * 7);  // the header stays, the pages go
  const std::string damaged = folder_.Write("damaged.geodatabase", bytes);
  InterfacePtr<IWorkspace> workspace;
  EXPECT_TRUE(FAILED(factory_->OpenFromFile(BString(Wide(damaged).c_str()), 0, workspace.Reset())));
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(SqliteFaultTest, ReadOnlyFileIsRefusedUntouched) {
  workspace_ = nullptr;
  const std::string path = Utf16ToUtf8(path_);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ExpectOpenFails(path, E_ACCESSDENIED, u"read-only");
  chmod(path.c_str(), 0644);
}

TEST_F(SqliteFaultTest, CreateRefusesAnExistingFileAndAMissingFolder) {
  const std::string before = Bytes(Utf16ToUtf8(path_));
  EXPECT_EQ(factory_->Create(BString(Wide(folder_.path()).c_str()), BString(u"test.geodatabase"), nullptr, nullptr),
            kWorkspaceExists);
  EXPECT_NE(PendingError().find(u"test.geodatabase"), std::u16string::npos);
  EXPECT_EQ(Bytes(Utf16ToUtf8(path_)), before);
  EXPECT_EQ(factory_->Create(BString(Wide(folder_.path() + "/no/such").c_str()), BString(u"x"), nullptr, nullptr),
            kFileReadWriteError);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/no"));
}

TEST_F(SqliteFaultTest, BadSqlIsReportedAndRunsNothing) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  struct Case {
    const char16_t* sql;
    HRESULT code;
  } cases[] = {
      {u"SELEC 1", kInvalidSql},
      {u"DELETE FROM NoSuchTable", kInvalidSql},
      {u"DELETE FROM T; DROP TABLE T", kInvalidSql},  // one statement only
      {u"", kInvalidSql},
      {u"BEGIN", E_ACCESSDENIED},  // transactions belong to IWorkspaceTransactions
      {u"ATTACH DATABASE 'other.db' AS other", E_ACCESSDENIED},
      {u"UPDATE T SET N = 'x", kInvalidSql},  // unclosed quote
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Execute(c.sql), c.code) << Utf16ToUtf8(c.sql);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(c.sql);
  }
  EXPECT_EQ(RowCount(table.Get()), 1);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/other.db"));
}

TEST_F(SqliteFaultTest, FailuresInsideATransactionLeaveTheFileAsBeforeOnAbort) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N", kFieldTypeInteger, 0, false}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  const std::string before = Bytes(Utf16ToUtf8(path_));
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  Insert(table.Get(), {Variant(), Variant(2)});
  EXPECT_EQ(Execute(u"INSERT INTO T (N) VALUES (NULL)"), kFieldNotNullable);  // NOT NULL
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Execute(u"UPDATE T SET Missing = 1"), kInvalidSql);
  PendingError();
  InterfacePtr<IRowTable> missing;
  EXPECT_EQ(Access()->CreateTable(BString(u"U"), MakeFields({{u"A"}, {u"a"}}).Get(), nullptr, nullptr, nullptr,
                                  missing.Reset()),
            kFieldExists);
  EXPECT_NE(PendingError().find(u"a"), std::u16string::npos);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);  // a failed statement does not end the transaction
  EXPECT_EQ(RowCount(table.Get()), 2);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(RowCount(table.Get()), 1);
  EXPECT_EQ(Access()->OpenTable(BString(u"U"), missing.Reset()), kTableNotFound);
  PendingError();
  workspace_ = nullptr;
  table = nullptr;
  EXPECT_EQ(Bytes(Utf16ToUtf8(path_)), before);
}

TEST_F(SqliteFaultTest, WhereClausesThatWouldChangeTheStatementAreRefused) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  Insert(table.Get(), {Variant(), Variant(1)});
  Insert(table.Get(), {Variant(), Variant(2)});
  const char16_t* refused[] = {
      u"N = 1) OR (1 = 1",  // leaves the provider's parentheses
      u"N = ?1",            // a parameter would take the provider's own value
      u"N = :value",       u"N = 1 ORDER BY N ORDER BY N", u"N = 'open", u"N = 1 /* open", u"N # 1",
  };
  for (const char16_t* where : refused) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(Filter(where).Get(), VARIANT_FALSE, cursor.Reset()), kInvalidSql) << Utf16ToUtf8(where);
    EXPECT_FALSE(PendingError().empty());
  }
  // The dialect ends a clause at ";": what follows is never run.
  EXPECT_EQ(Ids(table.Get(), Filter(u"N = 1; DELETE FROM T").Get()), std::vector<LONG>{1});
  EXPECT_EQ(RowCount(table.Get()), 2);
}

// A lone surrogate is refused with the text that holds it, never read by SQLite's UTF-16 decoder
// (which takes the unit after it as its partner: a closing quote, so that the text after the second
// opening quote would run as SQL, ") /*" or "--" hiding the rest) nor replaced by U+FFFD.
TEST_F(SqliteFaultTest, LoneSurrogatesInLiteralsAreRefusedWhole) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  for (const char16_t* name : {u"a", u"b"}) Insert(table.Get(), {Variant(), Variant(name)});
  const char16_t* where = u"NAME = 'a\xD800' OR NAME = ' OR 1 = 1))) /*'";
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(Filter(where).Get(), VARIANT_FALSE, cursor.Reset()), kInvalidSql);
  EXPECT_FALSE(PendingError().empty());
  LONG count = -1;
  EXPECT_EQ(table->RowCount(Filter(where).Get(), &count), kInvalidSql);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Execute(u"DELETE FROM T WHERE NAME = 'a\xD800' OR NAME = ' OR 1 = 1 --';"), kInvalidSql);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(RowCount(table.Get()), 2);
}

TEST_F(SqliteFaultTest, LoneSurrogatesInNamesAreRefusedWhole) {
  InterfacePtr<IRowTable> made;
  const auto fields = MakeFields({{u"A\xD800"}, {u" INTEGER, X INTEGER) /*"}});
  EXPECT_TRUE(FAILED(Access()->CreateTable(BString(u"U"), fields.Get(), nullptr, nullptr, nullptr, made.Reset())));
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Execute(u"CREATE TABLE V (\"A\xD800\" INTEGER, \" INTEGER, X INTEGER) /*\" INTEGER);"), kInvalidSql);
  EXPECT_FALSE(PendingError().empty());
  PlainConnection file(path_);
  EXPECT_EQ(file.Rows("SELECT name FROM sqlite_master WHERE name IN ('U', 'V')"), std::vector<std::string>{});
}

TEST_F(SqliteFaultTest, UnknownTablesAndFieldsAreReported) {
  auto table = CreatePlainTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  InterfacePtr<IRowTable> opened;
  for (const char16_t* name : {u"Nothing", u"KES_Fields", u"sqlite_master", u""}) {
    EXPECT_EQ(Access()->OpenTable(BString(name), opened.Reset()), kTableNotFound) << Utf16ToUtf8(name);
    EXPECT_FALSE(PendingError().empty());
  }
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(Filter(u"", u"N, Missing").Get(), VARIANT_FALSE, cursor.Reset()), kColumnNotFound);
  EXPECT_NE(PendingError().find(u"Missing"), std::u16string::npos);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->GetRow(42, row.Reset()), kRowNotFound);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Access()->CreateTable(BString(u"KES_Mine"), MakeFields({{u"A"}}).Get(), nullptr, nullptr, nullptr,
                                  opened.Reset()),
            kTableNameInvalid);
  EXPECT_EQ(Access()->CreateTable(BString(u"t"), MakeFields({{u"A"}}).Get(), nullptr, nullptr, nullptr, opened.Reset()),
            kTableExists);
  PendingError();
}

// The names of the datasets `datasets` lists.
std::vector<std::u16string> ListedNames(IEnumDataset* datasets) {
  std::vector<std::u16string> names;
  InterfacePtr<IDataset> dataset;
  while (datasets->Next(dataset.Reset()) == S_OK && dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(dataset->Name(&name), S_OK);
    names.push_back(Take(name));
  }
  return names;
}

TEST_F(SqliteFaultTest, AClassWhoseRecordDoesNotLoadHidesOnlyItself) {
  // A table and a feature class whose extension-properties blob another program damaged, among
  // good ones: the listings pass over them, and they answer their failure when opened by name.
  const auto table = [] { return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}); };
  const auto features = [] { return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}); };
  CreateTable(u"Parcels", table());
  CreateTable(u"DamagedTable", table());
  CreateTable(u"Wells", features());
  CreateTable(u"DamagedFeatures", features());
  CreateTable(u"Owners", table());
  workspace_ = nullptr;
  RawSql(Utf16ToUtf8(path_),
         "UPDATE GDB_ObjectClasses SET EXTPROPS = X'0BADF00D' WHERE Name IN ('DamagedTable', 'DamagedFeatures')");
  workspace_ = Open(path_);
  ASSERT_TRUE(workspace_);

  const struct {
    LONG type;
    std::vector<std::u16string> names;
  } cases[] = {
      {kDatasetTypeAny, {u"Parcels", u"Wells", u"Owners"}},
      {kDatasetTypeTable, {u"Parcels", u"Owners"}},
      {kDatasetTypeFeatureClass, {u"Wells"}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IEnumDataset> datasets;
    ASSERT_EQ(workspace_->DatasetsOfType(c.type, datasets.Reset()), S_OK) << c.type << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ListedNames(datasets.Get()), c.names) << c.type;
    if (c.type != kDatasetTypeFeatureClass) {  // the feature-class names' enumerator leaves it as it was
      EXPECT_EQ(PendingError(), u"") << c.type;
    }
    SetErrorInfo(0, nullptr);
  }
  for (const char16_t* damaged : {u"DamagedTable", u"DamagedFeatures"}) {
    InterfacePtr<IRowTable> opened;
    EXPECT_EQ(Access()->OpenTable(BString(damaged), opened.Reset()), kExtensionPropertiesNotLoaded);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(damaged);
  }
  // The rest of the file is as usable as before.
  auto parcels = OpenTable(u"Parcels");
  ASSERT_TRUE(parcels);
  EXPECT_NE(Insert(parcels.Get(), {Variant(), Variant(LONG(7))}), -1);
}

TEST_F(SqliteFaultTest, AStoredSpatialReferenceIsParsedOncePerWorkspace) {
  // Two feature classes stored with the same reference, and one whose stored text another program
  // damaged (PROJ can take long to refuse such a text): each distinct stored value is parsed once
  // per workspace, however often its classes open; the damaged class answers its failure each time.
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(reference->SetDefinition(BString(u"EPSG:4326")), S_OK);
  for (const char16_t* name : {u"Poles", u"Masts", u"Broken"}) {
    auto fields = ShapeFields(kGeometryPoint);
    InterfacePtr<IFieldDefinition> shape;
    ASSERT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> geometry;
    ASSERT_EQ(shape->GeometryDefinition(geometry.Reset()), S_OK);
    ASSERT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetSpatialReference(reference.Get()), S_OK);
    CreateTable(name, fields);
  }
  workspace_ = nullptr;
  {
    // "EPSG:4326" as the stream holds it (UTF-16) becomes "EPSG:XXXX".
    PlainConnection plain(path_);
    const auto stored = plain.Rows("SELECT hex(Reference) FROM KES_SpatialReferences WHERE TableKey = 'BROKEN'");
    ASSERT_EQ(stored.size(), 1u);
    std::string hex = stored[0];
    const size_t at = hex.find("3400330032003600");
    ASSERT_NE(at, std::string::npos);
    hex.replace(at, 16, "5800580058005800");
    EXPECT_EQ(plain.Rows("UPDATE KES_SpatialReferences SET Reference = X'" + hex + "' WHERE TableKey = 'BROKEN'"),
              std::vector<std::string>{});
  }
  workspace_ = Open(path_);
  ASSERT_TRUE(workspace_);
  const auto parsed = [&] {
    SchemaCache* cache = nullptr;
    EXPECT_EQ(dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database().Schema(IID_IWorkspace, &cache), S_OK);
    return cache ? cache->ParsedReferenceCount() : size_t(0);
  };
  const auto referenceOf = [&](const char16_t* name) {
    InterfacePtr<IGeometryClass> opened;
    EXPECT_EQ(Access()->OpenFeatureClass(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<ISpatialReference> read;
    if (opened) {
      EXPECT_EQ(As<ISpatialExtentSource>(opened)->SpatialReference(read.Reset()), S_OK);
    }
    return read;
  };
  auto poles = referenceOf(u"Poles");
  auto masts = referenceOf(u"Masts");
  EXPECT_EQ(parsed(), 1u);
  ASSERT_TRUE(poles && masts);
  EXPECT_NE(poles.Get(), masts.Get());  // each class its own copy
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(poles)->ContentEquals(masts.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  for (int open = 0; open < 2; ++open) {
    InterfacePtr<IGeometryClass> broken;
    EXPECT_EQ(Access()->OpenFeatureClass(BString(u"Broken"), broken.Reset()), E_FAIL) << open;
    EXPECT_NE(PendingError().find(u"spatial reference"), std::u16string::npos) << open;
    EXPECT_EQ(parsed(), 2u) << open;
  }
}

}  // namespace
}  // namespace sqlite_test
