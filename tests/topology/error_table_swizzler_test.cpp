// The error-table swizzler made by its class ID, driven by the row copier between two geodatabase
// files as a transfer drives it: class IDs through a transfer context (cached) or a class-ID map,
// rule IDs through the rule-ID map (an unmapped one kept), object IDs through the maps of the new
// class IDs; a destination class of 0 or NULL, an unmapped class, and no reads of the object IDs
// without object maps.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "datatransfer/datatransfer_classes.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_mapping.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/data_transfer.h"

namespace topology_test {
namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::Wide;

// The columns of the rows: origin class, destination class, rule, origin and destination ID
// (nullptr for NULL).
using ErrorRow = std::vector<const char*>;

InterfacePtr<IFieldList> ErrorFields() {
  return MakeFields({{u"OBJECTID", kFieldTypeOID},
                     {u"OriginClassID"},
                     {u"DestClassID"},
                     {u"TopoRuleID"},
                     {u"OriginID"},
                     {u"DestID"}});
}

// Reads through a real row and notes the positions read.
class ReadRecordingRow final : public ComObject<IRowValues> {
 public:
  explicit ReadRecordingRow(IRowValues* row) noexcept : ComObjectOn(nullptr), row_(row) {}
  HRESULT GetValue(LONG position, VARIANT* value) override {
    read_.push_back(position);
    return row_->GetValue(position, value);
  }
  HRESULT PutValue(LONG position, VARIANT value) override { return row_->PutValue(position, value); }
  HRESULT Fields(IFieldList** fields) override { return row_->Fields(fields); }
  std::vector<LONG> read_;

 private:
  InterfacePtr<IRowValues> row_;
};

class ErrorTableSwizzlerTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    RegisterDataTransferClasses();
    source_ = CreateTable(u"T_1_LineErrors", ErrorFields());
    const ErrorRow rows[] = {{"10", "20", "1", "100", "200"},
                             {"10", "0", "2", "101", "0"},
                             {"10", nullptr, "3", "102", nullptr},
                             {"0", "0", "0", "0", "0"}};
    for (const ErrorRow& row : rows) {
      std::vector<Variant> values(1);
      for (const char* value : row) values.push_back(value ? Variant(std::stoi(value)) : Variant());
      std::u16string sql = u"INSERT INTO T_1_LineErrors (OriginClassID, DestClassID, TopoRuleID, OriginID, DestID) VALUES (";
      for (size_t i = 0; i < row.size(); ++i) sql += (i ? u", " : u"") + (row[i] ? Wide(row[i]) : u"NULL");
      ASSERT_EQ(Execute((sql + u")").c_str()), S_OK);
    }
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "target.geodatabase"), S_OK);
    target_ = Open(Wide(folder_.path()) + u"/target.geodatabase");
    ASSERT_TRUE(target_);
    mapping_ = test_support::NewDatasetMapping(&context_);
    context_->Map(10, 110);
    context_->Map(20, 120);
    context_->RuleIds().Record(1, 11);
    context_->RuleIds().Record(2, 12);
    classMap_ = test_support::NewIdMap(&classes_);
    classes_->Record(10, 110);
    classes_->Record(20, 120);
  }

  InterfacePtr<IErrorTableSwizzlerSetup> NewSwizzler() {
    auto swizzler = sqlite_test::Create<IErrorTableSwizzlerSetup>(CLSID_ErrorTableSwizzler);
    EXPECT_TRUE(swizzler);
    return swizzler;
  }

  // Object-ID maps of the target classes 110 (100 -> 1100, 101 -> 1101) and 120 (200 -> 2200).
  static void AddObjectMaps(IErrorTableSwizzlerSetup* swizzler) {
    test_support::IdMap* origin = nullptr;
    test_support::IdMap* destination = nullptr;
    auto originMap = test_support::NewIdMap(&origin);
    auto destinationMap = test_support::NewIdMap(&destination);
    origin->Record(100, 1100);
    origin->Record(101, 1101);
    destination->Record(200, 2200);
    EXPECT_EQ(swizzler->AddObjectIdMap(110, originMap.Get()), S_OK);
    EXPECT_EQ(swizzler->AddObjectIdMap(120, destinationMap.Get()), S_OK);
    EXPECT_EQ(swizzler->AddObjectIdMap(130, nullptr), S_FALSE);
  }

  // Copies the source rows into a new target table `name` through the copier with `swizzler`;
  // answers the copy's result.
  HRESULT Copy(const char16_t* name, IErrorTableSwizzlerSetup* swizzler) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(target_)->CreateTable(BString(name), ErrorFields().Get(), nullptr, nullptr,
                                                              nullptr, table.Reset()),
              S_OK);
    auto copier = sqlite_test::Create<ITableDataCopier>(CLSID_TableDataCopier);
    EXPECT_EQ(As<ITableCopyHooks>(copier)->SetSwizzler(As<ITableSwizzler>(swizzler).Get()), S_OK);
    return copier->CopyRows(source_.Get(), table.Get());
  }

  std::vector<std::string> TargetRows(const char16_t* name) {
    sqlite_test::PlainConnection plain(Wide(folder_.path()) + u"/target.geodatabase");
    return plain.Rows("SELECT OriginClassID, DestClassID, TopoRuleID, OriginID, DestID FROM " + Utf16ToUtf8(name) +
                      " ORDER BY OBJECTID");
  }

  InterfacePtr<IRowTable> source_;
  InterfacePtr<IWorkspace> target_;
  InterfacePtr<ITransferContext> mapping_;
  test_support::DatasetMapping* context_ = nullptr;
  InterfacePtr<IIdMap> classMap_;
  test_support::IdMap* classes_ = nullptr;
};

TEST_F(ErrorTableSwizzlerTest, RewritesClassRuleAndObjectIdsThroughAContextOrMaps) {
  const std::vector<std::string> swizzled = {"110|120|11|1100|2200", "110|0|12|1101|0", "110|NULL|3|102|NULL",
                                             "0|0|0|0|0"};
  // A context: the class IDs asked once each (the cache), origin class 0 left alone.
  auto withContext = NewSwizzler();
  ASSERT_EQ(withContext->SetTransferContext(mapping_.Get()), S_OK);
  AddObjectMaps(withContext.Get());
  ASSERT_EQ(Copy(u"CONTEXT", withContext.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(TargetRows(u"CONTEXT"), swizzled);
  EXPECT_EQ(context_->LookUps(), 2);

  // Maps: class 0 goes through the class-ID map as well, and must be mapped there.
  auto withMaps = NewSwizzler();
  ASSERT_EQ(withMaps->SetClassIdMap(classMap_.Get()), S_OK);
  test_support::IdMap* rules = nullptr;
  auto ruleMap = test_support::NewIdMap(&rules);
  rules->Record(1, 11);
  rules->Record(2, 12);
  ASSERT_EQ(withMaps->SetRuleIdMap(ruleMap.Get()), S_OK);
  AddObjectMaps(withMaps.Get());
  EXPECT_EQ(Copy(u"UNMAPPED", withMaps.Get()), E_FAIL);
  EXPECT_EQ(TargetRows(u"UNMAPPED").size(), 3u);
  classes_->Record(0, 0);
  ASSERT_EQ(Copy(u"MAPS", withMaps.Get()), S_OK);
  EXPECT_EQ(TargetRows(u"MAPS"), swizzled);

  // Without object maps the object IDs stay; a context missing a class fails the row.
  auto noObjectMaps = NewSwizzler();
  ASSERT_EQ(noObjectMaps->SetTransferContext(mapping_.Get()), S_OK);
  ASSERT_EQ(Copy(u"CLASSES", noObjectMaps.Get()), S_OK);
  EXPECT_EQ(TargetRows(u"CLASSES"),
            (std::vector<std::string>{"110|120|11|100|200", "110|0|12|101|0", "110|NULL|3|102|NULL", "0|0|0|0|0"}));
  auto missing = NewSwizzler();
  test_support::DatasetMapping* partial = nullptr;
  auto partialMapping = test_support::NewDatasetMapping(&partial);
  partial->Map(10, 110);
  ASSERT_EQ(missing->SetTransferContext(partialMapping.Get()), S_OK);
  EXPECT_EQ(Copy(u"MISSING", missing.Get()), E_FAIL);
  EXPECT_TRUE(TargetRows(u"MISSING").empty());
}

TEST_F(ErrorTableSwizzlerTest, ReadsNoObjectIdsWithoutMapsAndNeedsAContextToUseOne) {
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(target_)->CreateTable(BString(u"ROWS"), ErrorFields().Get(), nullptr, nullptr,
                                                            nullptr, table.Reset()),
            S_OK);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  for (LONG position = 1; position <= 5; ++position) ASSERT_EQ(buffer->PutValue(position, Variant(position * 10)), S_OK);
  ReadRecordingRow* recording = NewComObject<ReadRecordingRow>(buffer.Get());
  InterfacePtr<IRowValues> row;
  row.Attach(recording);

  // An object without ITransferContext leaves the swizzler without context and rule map: class 10
  // then has no map to go through.
  auto swizzler = NewSwizzler();
  auto asSwizzler = As<ITableSwizzler>(swizzler);
  ASSERT_EQ(asSwizzler->BindTable(table.Get()), S_OK);
  ASSERT_EQ(swizzler->SetTransferContext(table.Get()), S_OK);
  EXPECT_EQ(asSwizzler->SwizzleRow(row.Get()), E_FAIL);

  ASSERT_EQ(swizzler->SetTransferContext(mapping_.Get()), S_OK);
  recording->read_.clear();
  ASSERT_EQ(asSwizzler->SwizzleRow(row.Get()), S_OK);
  EXPECT_EQ(recording->read_, (std::vector<LONG>{1, 2, 3}));
  EXPECT_EQ(sqlite_test::ValueOf(buffer.Get(), 1).lVal, 110);
  EXPECT_EQ(sqlite_test::ValueOf(buffer.Get(), 2).lVal, 120);
  EXPECT_EQ(sqlite_test::ValueOf(buffer.Get(), 3).lVal, 30);  // rule 30 unmapped: kept

  EXPECT_EQ(asSwizzler->SwizzleRow(nullptr), E_POINTER);
  EXPECT_EQ(asSwizzler->BindTable(nullptr), E_POINTER);
}

}  // namespace
}  // namespace topology_test
