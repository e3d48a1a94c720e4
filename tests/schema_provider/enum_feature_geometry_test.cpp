// EnumFeatureGeometry over features of the SQLite provider: the shapes of a feature class searched
// with a filter, of a selection, of a source that is both; Reset, Count, copies and comparisons; and
// the failures of the calls below, which BindSource and Count pass on.
#include "schema/enum_feature_geometry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "test_support/provider_feature_class.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using schema_provider_test::ProviderFeatureClass;

// A selection of the rows of a table whose IDs it lists; Search restricts the table's search to them
// and records the filter it was given. With `alsoClass` it answers IGeometryClass too (that class's
// interface), as a selection object that stands for its feature class would.
class SelectionOfIds final : public ComObject<IObjectIdSelection> {
 public:
  SelectionOfIds(IRowTable* table, std::u16string ids, IGeometryClass* alsoClass)
      : ComObjectOn(nullptr), table_(table), ids_(std::move(ids)), alsoClass_(alsoClass) {}

  IRowFilter* lastFilter = nullptr;  // not held: only compared
  HRESULT countFailure = S_OK;

  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    lastFilter = filter;
    return table_->Search(Filter((u"OBJECTID IN (" + ids_ + u")").c_str()).Get(), recycling, cursor);
  }
  HRESULT Count(LONG* count) override {
    *count = LONG(std::count(ids_.begin(), ids_.end(), u',') + 1);
    return countFailure;
  }
  HRESULT ReservedQuery(IUnknown** query) override { return ReturnNotImplemented(query); }
  HRESULT Table(IRowTable** table) override { return ReturnNotImplemented(table); }
  HRESULT MakePermanent() override { return ReturnNotImplemented(); }
  HRESULT Add(LONG id) override { return ReturnNotImplemented(id); }
  HRESULT AddList(LONG count, const LONG* ids) override { return ReturnNotImplemented(count, ids); }
  HRESULT Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) override {
    return ReturnNotImplemented(other, operation, result);
  }
  HRESULT Select(IRowFilter* filter, LONG type, LONG option, IWorkspace* workspace, IObjectIdSelection** out) override {
    return ReturnNotImplemented(filter, type, option, workspace, out);
  }
  HRESULT Refresh() override { return ReturnNotImplemented(); }
  HRESULT IdEnumerator(IObjectIdEnumerator** ids) override { return ReturnNotImplemented(ids); }
  HRESULT RemoveList(LONG count, const LONG* ids) override { return ReturnNotImplemented(count, ids); }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return ReturnNotImplemented(filter, recycling, cursor);
  }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IGeometryClass && alsoClass_) return alsoClass_->QueryInterface(iid, out);
    return ComObjectOn::QueryOtherInterface(iid, out);
  }

 private:
  InterfacePtr<IRowTable> table_;
  std::u16string ids_;
  InterfacePtr<IGeometryClass> alsoClass_;
};

class EnumFeatureGeometryTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ =
        CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"DEPTH"}}));
    for (int i = 1; i <= 5; ++i) Insert(table_.Get(), {Variant(), Variant(Point(i, 0).Get()), Variant(10 * i)});
    Insert(table_.Get(), {Variant(), Variant(), Variant(60)});  // a well without a shape
    featureClass_ = table_;  // the provider's feature class
    shapes_ = Create<IEnumFeatureShape>(CLSID_EnumFeatureGeometry);
    PendingError();  // the tests read the error information their own calls leave
  }

  HRESULT Bind(IRowFilter* filter, IUnknown* source) {
    return As<IFeatureShapeSource>(shapes_)->BindSource(filter, source);
  }

  // The X of each shape the next Next calls hand out (-1 for none), up to S_FALSE.
  static std::vector<double> Xs(IEnumFeatureShape* shapes, int limit = 100) {
    std::vector<double> xs;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr;
    while (limit-- > 0 && (hr = shapes->Next(shape.Reset())) == S_OK) {
      double x = -1, y = 0;
      if (shape) As<IPointCoords>(shape)->QueryCoords(&x, &y);
      xs.push_back(x);
    }
    return xs;
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowTable> featureClass_;
  InterfacePtr<IEnumFeatureShape> shapes_;
};

TEST_F(EnumFeatureGeometryTest, ShapesOfTheFeaturesAFilterSelectsButCountOfAllRows) {
  auto filter = Filter(u"DEPTH > 20");
  ASSERT_EQ(Bind(filter.Get(), featureClass_.Get()), S_OK);
  EXPECT_EQ(Xs(shapes_.Get()), (std::vector<double>{3, 4, 5, -1}));
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(shapes_->Next(shape.Reset()), S_FALSE);
  LONG count = 0;
  EXPECT_EQ(shapes_->Count(&count), S_OK);
  EXPECT_EQ(count, 6);  // the filter is not applied

  InterfacePtr<IRowFilter> boundFilter;
  InterfacePtr<IUnknown> source;
  auto bound = As<IFeatureShapeSource>(shapes_);
  EXPECT_EQ(bound->GetFilter(boundFilter.Reset()), S_OK);
  EXPECT_EQ(boundFilter.Get(), filter.Get());
  EXPECT_EQ(bound->GetSource(source.Reset()), S_OK);
  EXPECT_TRUE(source.EqualIdentity(featureClass_));
  EXPECT_TRUE(InterfacePtr<ISupportErrorInfo>::ConstructQuery(shapes_));
}

// The searches are counted by a stand-in over the provider's class, which counts nothing itself.
TEST_F(EnumFeatureGeometryTest, ResetSearchesAgainOnlyAfterNext) {
  auto counting = ProviderFeatureClass::Over(table_);
  auto& counted = ProviderFeatureClass::Of(counting.Get());
  const auto searches = [&counted] { return counted.rowSearches + counted.featureSearches; };
  ASSERT_EQ(Bind(nullptr, counting.Get()), S_OK);
  const int before = searches();
  EXPECT_EQ(shapes_->Reset(), S_OK);
  EXPECT_EQ(searches(), before);
  EXPECT_EQ(Xs(shapes_.Get(), 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(shapes_->Reset(), S_OK);
  EXPECT_EQ(searches(), before + 1);
  EXPECT_EQ(Xs(shapes_.Get(), 2), (std::vector<double>{1, 2}));
}

// A selection is searched as a selection, with the bound filter, also when it answers as a feature
// class too; its Count is the class's then, else its own.
TEST_F(EnumFeatureGeometryTest, ASelectionIsSearchedAsASelection) {
  auto* both = new SelectionOfIds(table_.Get(), u"2, 4", As<IGeometryClass>(featureClass_).Get());
  UnknownRef bothRef;
  bothRef.Attach(both->InnerUnknown());
  auto filter = Filter(u"");
  ASSERT_EQ(Bind(filter.Get(), bothRef.Get()), S_OK);
  EXPECT_EQ(both->lastFilter, filter.Get());
  EXPECT_EQ(Xs(shapes_.Get()), (std::vector<double>{2, 4}));
  LONG count = 0;
  EXPECT_EQ(shapes_->Count(&count), S_OK);
  EXPECT_EQ(count, 6);

  auto selection = Create<ISelectionSetControl>(CLSID_FileSelection);
  auto members = Filter(u"DEPTH <= 30");
  ASSERT_EQ(selection->InitFromFilter(table_.Get(), members.Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr),
            S_OK);
  ASSERT_EQ(Bind(nullptr, selection.Get()), S_OK);
  EXPECT_EQ(Xs(shapes_.Get()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(shapes_->Count(&count), S_OK);
  EXPECT_EQ(count, 3);
}

// The failures of the search and of the count come back; a source that is neither a feature class
// nor a selection is refused; nothing runs before a source is bound.
TEST_F(EnumFeatureGeometryTest, FailuresOfTheCallsBelowArePassedOn) {
  InterfacePtr<IImportedGeometry> shape;
  LONG count = 0;
  EXPECT_EQ(shapes_->Next(shape.Reset()), E_FAIL);
  EXPECT_EQ(shapes_->Next(nullptr), E_POINTER);
  EXPECT_EQ(shapes_->Count(&count), E_FAIL);
  EXPECT_EQ(Bind(nullptr, StoredTable(u"Wells").Get()), E_FAIL);  // a plain table: no IGeometryClass
  EXPECT_EQ(Bind(nullptr, nullptr), E_FAIL);

  const HRESULT refused = Bind(Filter(u"NOSUCHFIELD = 1").Get(), featureClass_.Get());
  EXPECT_TRUE(FAILED(refused));
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(shapes_->Next(shape.Reset()), E_FAIL);  // no search runs

  auto* selection = new SelectionOfIds(table_.Get(), u"1", nullptr);
  UnknownRef selectionRef;
  selectionRef.Attach(selection->InnerUnknown());
  selection->countFailure = E_UNEXPECTED;
  ASSERT_EQ(Bind(nullptr, selectionRef.Get()), S_OK);
  EXPECT_EQ(shapes_->Count(&count), E_UNEXPECTED);
}

TEST_F(EnumFeatureGeometryTest, CopiesStartAfreshAndCompareBySourceAndFilter) {
  auto duplicable = As<IDuplicable>(shapes_);
  InterfacePtr<IUnknown> unboundCopy;
  ASSERT_EQ(duplicable->Duplicate(unboundCopy.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_TRUE;
  EXPECT_EQ(duplicable->ContentEquals(unboundCopy.Get(), &equal), S_FALSE);  // no sources: not equal
  EXPECT_EQ(equal, VARIANT_FALSE);

  ASSERT_EQ(Bind(Filter(u"DEPTH > 10").Get(), featureClass_.Get()), S_OK);
  EXPECT_EQ(Xs(shapes_.Get(), 1), (std::vector<double>{2}));
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  EXPECT_EQ(Xs(As<IEnumFeatureShape>(copy).Get(), 2), (std::vector<double>{2, 3}));
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  VARIANT_BOOL same = VARIANT_TRUE;
  EXPECT_EQ(duplicable->SameInstance(copy.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(duplicable->SameInstance(shapes_.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);

  struct Case {
    const char16_t* where;  // null: no filter
    bool equal;
  } cases[] = {{u"DEPTH > 10", true}, {u"DEPTH > 20", false}, {nullptr, false}};
  for (const Case& c : cases) {
    auto other = Create<IFeatureShapeSource>(CLSID_EnumFeatureGeometry);
    ASSERT_EQ(other->BindSource(c.where ? Filter(c.where).Get() : nullptr, featureClass_.Get()), S_OK);
    EXPECT_EQ(duplicable->ContentEquals(other.Get(), &equal), c.equal ? S_OK : S_FALSE);
    EXPECT_EQ(equal, c.equal ? VARIANT_TRUE : VARIANT_FALSE);
  }
  EXPECT_EQ(duplicable->ContentEquals(table_.Get(), &equal), S_FALSE);
  EXPECT_EQ(duplicable->CopyFrom(table_.Get()), E_INVALIDARG);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_POINTER);
  ASSERT_EQ(duplicable->CopyFrom(unboundCopy.Get()), S_OK);  // unbound again
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(shapes_->Next(shape.Reset()), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
