// The feature operations of every cursor built on FeatureCursorOps, run over each kind through the
// SQLite provider: the provider's own cursor, ObjectCursor, the walker over a selection's held rows
// (TableCursorBase) and the spatial cache's cursor. Each kind is made by a small factory; the
// operations a kind does not offer give its documented answer.
#include "schema/feature_cursor_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/class_ids.h"
#include "cursor_walks.h"
#include "interfaces/cursors.h"
#include "interfaces/selections.h"
#include "interfaces/spatial_cache.h"
#include "test_support/provider_feature_class.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using schema_provider_test::ProviderFeatureClass;

enum class Mode { Read, Update, Insert };

// What a factory is given: the table (a feature class stand-in, or a plain provider table) and the
// workspace.
struct Source {
  IRowTable* table;
  IWorkspace* workspace;
};

// One kind of cursor: how to make one, and its answers where kinds differ.
struct CursorKind {
  const char* name;
  // A cursor of the kind over the source in `mode`; null when the kind has no such cursor.
  InterfacePtr<IRowCursor> (*open)(const Source& source, Mode mode);
  // What a write the cursor does not offer answers.
  HRESULT refused;
  // What UpdateFeature(null) answers on an update cursor.
  HRESULT updateNull;
  // The cursor takes IFeatureRowCursor from its table's class (IGeometryClass), not from its rows.
  bool classDecides;
};

InterfacePtr<IRowCursor> OpenProviderCursor(const Source& source, Mode mode) {
  InterfacePtr<IRowCursor> cursor;
  const HRESULT hr = mode == Mode::Read     ? source.table->Search(nullptr, VARIANT_FALSE, cursor.Reset())
                     : mode == Mode::Update ? source.table->Update(nullptr, VARIANT_FALSE, cursor.Reset())
                                            : source.table->Insert(VARIANT_FALSE, cursor.Reset());
  EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
  return cursor;
}

InterfacePtr<IRowCursor> OpenObjectCursor(const Source& source, Mode mode) {
  auto init = Create<IObjectCursorInit>(CLSID_ObjectCursor);
  EXPECT_EQ(init->Init(source.table, mode == Mode::Insert ? VARIANT_FALSE : VARIANT_TRUE, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IRowCursor>(init);
}

InterfacePtr<IRowCursor> OpenSelectionCursor(const Source& source, Mode mode) {
  if (mode == Mode::Insert) return nullptr;
  auto control = Create<ISelectionSetControl>(CLSID_FileSelection);
  EXPECT_EQ(control->InitFromFilter(source.table, Filter(u"").Get(), kSelectionTypeRows, kSelectionOptionAll,
                                    source.workspace),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto selection = As<IObjectIdSelection>(control);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(mode == Mode::Read ? selection->Search(nullptr, VARIANT_FALSE, cursor.Reset())
                               : selection->Update(nullptr, VARIANT_FALSE, cursor.Reset()),
            S_OK);
  return cursor;
}

InterfacePtr<IRowCursor> OpenSpatialCacheCursor(const Source& source, Mode mode) {
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(source.table);
  if (mode != Mode::Read || !featureClass) return nullptr;  // a cache holds the features of a class, read only
  auto cache = Create<ISpatialCache>(CLSID_SpatialCache);
  EXPECT_EQ(cache->SetFeatureClass(featureClass.Get()), S_OK);
  EXPECT_EQ(cache->SetExtent(As<IImportedShape>(Box(0, 0, 10, 10)).Get()), S_OK);
  if (cache->Fill() != S_OK) return nullptr;
  auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  EXPECT_EQ(filter->SetGeometry(Box(0, 0, 10, 10).Get()), S_OK);
  EXPECT_EQ(filter->SetSpatialRelation(1), S_OK);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(cache->Search(As<IRowFilter>(filter).Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  return cursor;
}

const CursorKind kKinds[] = {
    {"SqliteCursor", OpenProviderCursor, kCursorWrongMode, E_POINTER, false},
    {"ObjectCursor", OpenObjectCursor, kCursorWrongMode, E_POINTER, true},
    {"SelectionCursor", OpenSelectionCursor, E_FAIL, S_OK, true},  // stores the last row, whatever is passed
    {"SpatialCacheCursor", OpenSpatialCacheCursor, E_FAIL, E_FAIL, false},
};

class FeatureCursorOpsTest : public SqliteTest, public ::testing::WithParamInterface<CursorKind> {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    wells_ = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH"}, {u"SHAPE", kFieldTypeGeometry}}));
    plain_ = CreatePlainTable(u"Plain", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH"}}));
    for (int i = 1; i <= 3; ++i) {
      Insert(wells_.Get(), {Variant(), Variant(i * 10), Variant(Point(i, i).Get())});
      Insert(plain_.Get(), {Variant(), Variant(i * 10)});
    }
  }

  InterfacePtr<IRowCursor> Open(IRowTable* table, Mode mode) { return GetParam().open({table, workspace_.Get()}, mode); }
  InterfacePtr<IFeatureRowCursor> OpenFeatures(Mode mode) { return As<IFeatureRowCursor>(Open(wells_.Get(), mode)); }

  // The DEPTH of each stored well, -1 for an ID that is gone.
  std::vector<LONG> Depths(std::initializer_list<LONG> ids) {
    std::vector<LONG> depths;
    for (LONG id : ids) {
      InterfacePtr<IStoredRow> row;
      depths.push_back(wells_->GetRow(id, row.Reset()) == S_OK ? ValueOf(row.Get(), 1).lVal : -1);
    }
    PendingError();
    return depths;
  }

  InterfacePtr<IRowTable> wells_;  // the provider's feature class
  InterfacePtr<IRowTable> plain_;  // the provider's plain table
};

TEST_P(FeatureCursorOpsTest, NextFeatureHandsOutEveryFeatureThenNull) {
  auto features = OpenFeatures(Mode::Read);
  ASSERT_TRUE(features);
  EXPECT_EQ(features->NextFeature(nullptr), E_POINTER);
  std::vector<LONG> ids;
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr;
  while ((hr = features->NextFeature(feature.Reset())) == S_OK) {
    ASSERT_TRUE(feature);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    EXPECT_TRUE(shape);
    LONG id = -1;
    EXPECT_EQ(feature->OID(&id), S_OK);
    ids.push_back(id);
  }
  EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(feature);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 3}));
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_FALSE);
  EXPECT_FALSE(feature);
}

TEST_P(FeatureCursorOpsTest, RowsWithoutShapeFieldAreNoFeatureCursor) {
  auto rows = Open(plain_.Get(), Mode::Read);
  if (!rows) GTEST_SKIP() << GetParam().name << " is made over feature classes only";
  IFeatureRowCursor* features = reinterpret_cast<IFeatureRowCursor*>(1);
  EXPECT_EQ(rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(&features)), E_NOINTERFACE);
  EXPECT_EQ(features, nullptr);
  EXPECT_EQ(schema_test::WalkRows(rows.Get()).size(), 3u);
}

// A class over rows that are no features: the cursors that follow the class answer as feature
// cursors, and NextFeature refuses each row it cannot hand out as a feature. The class is a
// stand-in over the plain table: a feature class of the provider has no such rows.
TEST_P(FeatureCursorOpsTest, ARowThatIsNoFeatureIsRefused) {
  if (!GetParam().classDecides) GTEST_SKIP() << GetParam().name << " decides from its rows";
  auto features = As<IFeatureRowCursor>(Open(ProviderFeatureClass::Over(plain_).Get(), Mode::Read));
  ASSERT_TRUE(features);
  IFeatureRow* feature = reinterpret_cast<IFeatureRow*>(1);
  EXPECT_EQ(features->NextFeature(&feature), E_NOINTERFACE);
  EXPECT_EQ(feature, nullptr);
}

TEST_P(FeatureCursorOpsTest, UpdateFeatureAndDeleteFeatureWriteTheCurrentFeature) {
  const CursorKind& kind = GetParam();
  auto updater = Open(wells_.Get(), Mode::Update);
  auto features = updater ? As<IFeatureRowCursor>(updater) : OpenFeatures(Mode::Read);
  ASSERT_TRUE(features);
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
  LONG first = -1;
  ASSERT_EQ(feature->OID(&first), S_OK);
  ASSERT_EQ(feature->PutValue(1, Variant(99)), S_OK);
  if (!updater) {
    EXPECT_EQ(features->UpdateFeature(feature.Get()), kind.refused);
    EXPECT_EQ(features->UpdateFeature(nullptr), kind.refused);
    EXPECT_EQ(features->DeleteFeature(), kind.refused);
    features = nullptr;
    feature = nullptr;
    EXPECT_EQ(Depths({1, 2, 3}), (std::vector<LONG>{10, 20, 30}));
    return;
  }
  EXPECT_EQ(features->UpdateFeature(feature.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(features->UpdateFeature(nullptr), kind.updateNull);
  ASSERT_EQ(features->NextFeature(feature.Reset()), S_OK);
  LONG second = -1;
  ASSERT_EQ(feature->OID(&second), S_OK);
  EXPECT_EQ(features->DeleteFeature(), S_OK) << Utf16ToUtf8(PendingError());
  features = nullptr;
  updater = nullptr;
  feature = nullptr;
  std::vector<LONG> expected = {10, 20, 30};
  expected[first - 1] = 99;
  expected[second - 1] = -1;
  EXPECT_EQ(Depths({1, 2, 3}), expected);
}

TEST_P(FeatureCursorOpsTest, InsertFeatureStoresTheBufferAsANewFeature) {
  const CursorKind& kind = GetParam();
  InterfacePtr<IRowValues> bufferRow;
  ASSERT_EQ(wells_->CreateRowBuffer(bufferRow.Reset()), S_OK);  // an unstored feature serves as the buffer
  auto buffer = As<IFeatureRow>(bufferRow);
  ASSERT_EQ(buffer->SetShape(Point(4, 4).Get()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(40)), S_OK);
  auto inserter = Open(wells_.Get(), Mode::Insert);
  Variant id;
  if (!inserter) {
    auto features = OpenFeatures(Mode::Read);
    EXPECT_EQ(features->InsertFeature(buffer.Get(), &id), kind.refused);
    EXPECT_EQ(features->InsertFeature(nullptr, nullptr), kind.refused);
    EXPECT_EQ(id.vt, VT_EMPTY);
    features = nullptr;
    EXPECT_EQ(Depths({4}), (std::vector<LONG>{-1}));
    return;
  }
  auto features = As<IFeatureRowCursor>(inserter);
  EXPECT_EQ(features->InsertFeature(nullptr, nullptr), E_POINTER);
  IFeatureRow* none = reinterpret_cast<IFeatureRow*>(1);
  EXPECT_EQ(features->NextFeature(&none), kind.refused);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(features->DeleteFeature(), kind.refused);
  PendingError();
  ASSERT_EQ(features->InsertFeature(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(id.vt, VT_I4);
  EXPECT_EQ(features->Flush(), S_OK);
  features = nullptr;
  inserter = nullptr;
  EXPECT_EQ(Depths({id.lVal}), (std::vector<LONG>{40}));
}

INSTANTIATE_TEST_SUITE_P(EveryCursor, FeatureCursorOpsTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<CursorKind>& info) { return info.param.name; });

}  // namespace
}  // namespace sqlite_test
