// The row copier between two geodatabase files: every row's values into the target's fields (by
// name or by position, the object ID left to the target), the swizzler bound to the target and
// called on each buffer before its insert, a failing row ending the copy or skipped and counted, and
// the set-up that PrepareCopy resets.
#include <string>
#include <vector>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "datatransfer/table_data_copier.h"
#include "interfaces/workspace.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/data_transfer.h"

namespace wendle_test {
namespace {

using sqlite_test::As;
using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::Wide;

// Adds 1000 to CODE of each row it is given and refuses the row whose CODE is `refused`.
class CodeSwizzler final : public ComObject<ITableSwizzler> {
 public:
  explicit CodeSwizzler(LONG refused) noexcept : ComObjectOn(nullptr), refused_(refused) {}
  HRESULT BindTable(IRowTable* table) override {
    bound_ = table;
    return table->FindField(BString(u"CODE"), &code_);
  }
  HRESULT SwizzleRow(IRowValues* row) override {
    Variant code;
    HRESULT hr = row->GetValue(code_, &code);
    if (FAILED(hr)) return hr;
    if (code.lVal == refused_) return E_ACCESSDENIED;
    return row->PutValue(code_, Variant(code.lVal + 1000));
  }
  IRowTable* bound_ = nullptr;

 private:
  LONG refused_;
  LONG code_ = -1;
};

class TableDataCopierTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    source_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {.name = u"NAME", .type = kFieldTypeString, .length = 20},
                                                 {u"CODE"}}));
    for (auto [name, code] : {std::pair{u"north", 1}, {u"east", 2}, {u"south", 3}})
      sqlite_test::Insert(source_.Get(), {Variant(), Variant(name), Variant(code)});
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "target.geodatabase"), S_OK);
    target_ = Open(Wide(folder_.path()) + u"/target.geodatabase");
    ASSERT_TRUE(target_);
    copier_ = sqlite_test::Create<ITableDataCopier>(CLSID_TableDataCopier);
    ASSERT_TRUE(copier_);
  }

  // A table of the target file.
  InterfacePtr<IRowTable> TargetTable(const char16_t* name, std::initializer_list<FieldSpec> fields) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(target_)->CreateTable(BString(name), MakeFields(fields).Get(), nullptr,
                                                              nullptr, nullptr, table.Reset()),
              S_OK);
    return table;
  }

  // The target's rows as "ID|NAME|CODE", read through the file.
  std::vector<std::string> TargetRows(const char* table) {
    sqlite_test::PlainConnection plain(Wide(folder_.path()) + u"/target.geodatabase");
    return plain.Rows(std::string("SELECT OBJECTID, NAME, CODE FROM ") + table + " ORDER BY OBJECTID");
  }

  LONG Inserted() {
    LONG inserted = -1, skipped = -1;
    EXPECT_EQ(copier_->CopiedRowCounts(&inserted, &skipped), S_OK);
    return inserted * 100 + skipped;
  }

  InterfacePtr<IRowTable> source_;
  InterfacePtr<IWorkspace> target_;
  InterfacePtr<ITableDataCopier> copier_;
};

TEST_F(TableDataCopierTest, CopiesEveryRowIntoTheFieldsOfTheSameNameOrPosition) {
  // The target's fields in another order, with one the source lacks: matched by name.
  auto byName = TargetTable(u"BYNAME", {{u"OBJECTID", kFieldTypeOID},
                                        {u"CODE"},
                                        {u"EXTRA"},
                                        {.name = u"NAME", .type = kFieldTypeString, .length = 20}});
  ASSERT_EQ(As<ITableCopySetup>(copier_)->PrepareCopy(), S_OK);
  ASSERT_EQ(copier_->CopyRows(source_.Get(), byName.Get()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(TargetRows("BYNAME"), (std::vector<std::string>{"1|north|1", "2|east|2", "3|south|3"}));
  EXPECT_EQ(Inserted(), 300);

  // By position the second source field (NAME) goes into the second target field (CODE): a name
  // that is no integer fails the copy at the first row.
  ASSERT_EQ(copier_->SetMatchFieldsByName(VARIANT_FALSE), S_OK);
  auto samePlace = TargetTable(u"SAMEPLACE", {{u"OBJECTID", kFieldTypeOID},
                                              {.name = u"NAME", .type = kFieldTypeString, .length = 20},
                                              {u"CODE"}});
  ASSERT_EQ(copier_->SetBufferedInsert(VARIANT_TRUE), S_OK);
  ASSERT_EQ(copier_->CopyRows(source_.Get(), samePlace.Get()), S_OK);
  EXPECT_EQ(TargetRows("SAMEPLACE"), (std::vector<std::string>{"1|north|1", "2|east|2", "3|south|3"}));
  EXPECT_TRUE(FAILED(copier_->CopyRows(source_.Get(), byName.Get())));
  EXPECT_EQ(TargetRows("BYNAME").size(), 3u);

  EXPECT_EQ(copier_->CopyRows(nullptr, byName.Get()), E_POINTER);
  EXPECT_EQ(copier_->CopyRows(source_.Get(), nullptr), E_POINTER);
  EXPECT_EQ(copier_->CopiedRowCounts(nullptr, nullptr), E_POINTER);
}

TEST_F(TableDataCopierTest, TheSwizzlerRewritesEachRowBeforeItsInsertAndMayRefuseIt) {
  const std::initializer_list<FieldSpec> fields = {
      {u"OBJECTID", kFieldTypeOID}, {u"CODE"}, {.name = u"NAME", .type = kFieldTypeString, .length = 20}};
  struct Case {
    const char16_t* table;
    VARIANT_BOOL skip;
    HRESULT expected;
    std::vector<std::string> rows;
    LONG counts;
  };
  const Case cases[] = {
      {u"ENDED", VARIANT_FALSE, E_ACCESSDENIED, {"1|north|1001"}, 100},
      {u"SKIPPED", VARIANT_TRUE, S_OK, {"1|north|1001", "2|south|1003"}, 201},
  };
  for (const Case& c : cases) {
    auto target = TargetTable(c.table, fields);
    InterfacePtr<ITableSwizzler> swizzler;
    CodeSwizzler* made = NewComObject<CodeSwizzler>(2);
    swizzler.Attach(made);
    ASSERT_EQ(As<ITableCopySetup>(copier_)->PrepareCopy(), S_OK);
    ASSERT_EQ(As<ITableCopyHooks>(copier_)->SetSwizzler(swizzler.Get()), S_OK);
    ASSERT_EQ(copier_->SetSkipFailedRows(c.skip), S_OK);
    EXPECT_EQ(copier_->CopyRows(source_.Get(), target.Get()), c.expected);
    EXPECT_EQ(made->bound_, target.Get());
    EXPECT_EQ(TargetRows(Utf16ToUtf8(c.table).c_str()), c.rows);
    EXPECT_EQ(Inserted(), c.counts);
  }
}

TEST_F(TableDataCopierTest, PrepareCopyResetsTheSwizzlerTheKeywordAndTheOptions) {
  auto target = TargetTable(u"PLAIN", {{u"OBJECTID", kFieldTypeOID},
                                       {.name = u"NAME", .type = kFieldTypeString, .length = 20},
                                       {u"CODE"}});
  InterfacePtr<ITableSwizzler> swizzler;
  swizzler.Attach(NewComObject<CodeSwizzler>(1));
  auto setup = As<ITableCopySetup>(copier_);
  ASSERT_EQ(As<ITableCopyHooks>(copier_)->SetSwizzler(swizzler.Get()), S_OK);
  ASSERT_EQ(setup->SetConfigurationKeyword(BString(u"DEFAULTS")), S_OK);
  auto* copier = static_cast<TableDataCopier*>(copier_.Get());
  EXPECT_EQ(copier->ConfigurationKeyword().View(), u"DEFAULTS");
  ASSERT_EQ(copier_->SetMatchFieldsByName(VARIANT_FALSE), S_OK);
  ASSERT_EQ(setup->PrepareCopy(), S_OK);
  EXPECT_EQ(copier->ConfigurationKeyword().View(), u"");
  ASSERT_EQ(copier_->CopyRows(source_.Get(), target.Get()), S_OK);
  EXPECT_EQ(TargetRows("PLAIN"), (std::vector<std::string>{"1|north|1", "2|east|2", "3|south|3"}));
  EXPECT_EQ(setup->ReservedSetup1(), E_NOTIMPL);
}

}  // namespace
}  // namespace wendle_test
