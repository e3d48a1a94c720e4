// The registration of feature classes with a geometric network and its orphan junction class: the
// grid size the orphan class is made with (SmallestGridSize).
#include <vector>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "network/geometric_network.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"

namespace network_registration_test {
namespace {

using namespace sqlite_test;

// A feature class over a real table whose field list is the test's: the provider keeps no
// spatial-index grid sizes, so a class with one is dressed here.
class GridClassDouble final : public test_support::GeometryClassStubs<
                                  test_support::TableForwarder<ComObject<IRowTable, IGeometryClass>>> {
 public:
  GridClassDouble(IRowTable* table, IFieldList* fields) : GeometryClassStubs(table), fields_(fields) {}

  HRESULT Fields(IFieldList** fields) override {
    fields_.AddRef();
    *fields = fields_.Get();
    return S_OK;
  }

 private:
  InterfacePtr<IFieldList> fields_;
};

// The classes of a container given by the test; ClassCount answers `count` (the number of classes
// unless set), so that a class can be missing.
class ClassListDouble final : public ComObject<IClassContainer> {
 public:
  ClassListDouble() : ComObjectOn(nullptr) {}

  std::vector<InterfacePtr<IGeometryClass>> classes;
  LONG count = -1;

  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    *featureClass = nullptr;
    if (index < 0 || index >= LONG(classes.size())) return E_INVALIDARG;
    classes[size_t(index)].AddRef();
    *featureClass = classes[size_t(index)].Get();
    return S_OK;
  }
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(classId, featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(name, featureClass);
  }
  HRESULT ClassCount(LONG* answer) override {
    *answer = count < 0 ? LONG(classes.size()) : count;
    return S_OK;
  }
  HRESULT Classes(IEnumDatasetClasses** list) override { return ReturnNotImplemented(list); }
};

class SmallestGridSizeTest : public SqliteTest {
 protected:
  // A class whose first geometry field has one grid of `size` (none for a size of 0), after a
  // leading blob field; a second geometry field with a smaller grid does not count.
  InterfacePtr<IGeometryClass> ClassWithGrid(double size) {
    if (!table_) table_ = CreateTable(u"Plain", ShapeFields(kGeometryPoint));
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"NOTE", kFieldTypeBlob},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry},
                              {.name = u"OTHER", .type = kFieldTypeGeometry}});
    const auto setGrid = [&](LONG position, double grid) {
      InterfacePtr<IFieldDefinition> field;
      InterfacePtr<IGeometryDefinition> geometry;
      ASSERT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
      ASSERT_EQ(field->GeometryDefinition(geometry.Reset()), S_OK);
      auto edit = As<IGeometryDefinitionEdit>(geometry);
      ASSERT_EQ(edit->SetGridCount(1), S_OK);
      ASSERT_EQ(edit->SetGridSize(0, grid), S_OK);
    };
    if (size > 0) setGrid(2, size);
    setGrid(3, 1.0);
    InterfacePtr<IGeometryClass> made;
    made.Attach(NewComObject<GridClassDouble>(table_.Get(), fields.Get()));
    return made;
  }

  InterfacePtr<IRowTable> table_;
};

// The first class's size, then each smaller one; classes without a grid passed over; 1000 when no
// class has a grid; E_FAIL without a container; a class the container cannot hand out fails the call.
TEST_F(SmallestGridSizeTest, TakesTheSmallestLevelZeroGridOrThousand) {
  struct Case {
    const char* name;
    std::vector<double> sizes;  // 0: a class without a grid
    double expected;
  } cases[] = {
      {"no classes", {}, 1000},
      {"one class", {750}, 750},
      {"smallest of three", {500, 200, 800}, 200},
      {"first is the smallest", {120, 300}, 120},
      {"classes without a grid passed over", {0, 300, 0}, 300},
      {"no class with a grid", {0, 0}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* list = NewComObject<ClassListDouble>();
    InterfacePtr<IClassContainer> container;
    container.Attach(list);
    for (double size : c.sizes) list->classes.push_back(ClassWithGrid(size));
    double size = -5;
    EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), &size), S_OK);
    EXPECT_EQ(size, c.expected);
  }

  double size = -5;
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(nullptr, &size), E_FAIL);
  auto* missing = NewComObject<ClassListDouble>();
  InterfacePtr<IClassContainer> container;
  container.Attach(missing);
  missing->classes.push_back(ClassWithGrid(100));
  missing->count = 2;
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), &size), E_INVALIDARG);
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace network_registration_test
