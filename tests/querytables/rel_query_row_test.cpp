// The joined row of a relationship query over real rows of the SQLite provider: values through the
// field map, a related row not found (VT_NULL) told from one not looked for (VT_EMPTY), the source
// row's identity, the feature interfaces following the source row, and every write refused.

#include <gtest/gtest.h>

#include <vector>

#include "com/class_ids.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class RelQueryRowTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ADDR", kFieldTypeString, 20}}));
    poles = CreateTable(u"Poles", ShapeFields(kGeometryPoint));
    ASSERT_TRUE(parcels && owners && poles);
    parcel = Insert(parcels.Get(), {Variant(), Variant(std::u16string_view(u"north"))});
    owner = Insert(owners.Get(), {Variant(), Variant(std::u16string_view(u"1 Main St"))});
    pole = Insert(poles.Get(), {Variant(), Variant(Point(1, 2).Get())});
    ASSERT_EQ(owners->Fields(ownerFields.Reset()), S_OK);
    ASSERT_EQ(parcels->Fields(outputFields.Reset()), S_OK);  // any list: the row hands it out as given
  }

  InterfacePtr<IStoredRow> Row(IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    return row;
  }

  // A new joined row bound to `source` and `related`, with the map NAME, ADDR, OBJECTID: source
  // field 1, destination field 1 (after the source's two fields), source field 0.
  InterfacePtr<IRelQueryRowSetup> Joined(IStoredRow* source, IStoredRow* related, VARIANT_BOOL lookedUp,
                                         HRESULT expected = S_OK) {
    auto row = Create<IRelQueryRowSetup>(CLSID_RelQueryRow);
    EXPECT_EQ(row->Init(source, related, lookedUp, outputFields.Get(), ownerFields.Get(), VARIANT_TRUE, kMap, 3,
                        parcels.Get()),
              expected);
    return row;
  }

  static constexpr LONG kMap[] = {1, 3, 0};
  InterfacePtr<IRowTable> parcels, owners, poles;
  InterfacePtr<IFieldList> ownerFields, outputFields;
  LONG parcel = 0, owner = 0, pole = 0;
};

TEST_F(RelQueryRowTest, TellsARelatedRowNotFoundFromOneNotLookedFor) {
  const struct {
    bool related;
    VARIANT_BOOL lookedUp;
    VARTYPE address;
  } cases[] = {{true, VARIANT_TRUE, VT_BSTR}, {false, VARIANT_TRUE, VT_NULL}, {false, VARIANT_FALSE, VT_EMPTY}};
  for (const auto& c : cases) {
    auto related = c.related ? Row(owners.Get(), owner) : InterfacePtr<IStoredRow>();
    auto joined = As<IStoredRow>(Joined(Row(parcels.Get(), parcel).Get(), related.Get(), c.lookedUp));
    EXPECT_EQ(ValueOf(joined.Get(), 0), Variant(std::u16string_view(u"north")));
    EXPECT_EQ(ValueOf(joined.Get(), 1).vt, c.address);
    EXPECT_EQ(ValueOf(joined.Get(), 2), Variant(parcel));  // a source field
    Variant value;
    EXPECT_EQ(joined->GetValue(-1, &value), E_FAIL);
    EXPECT_EQ(joined->GetValue(3, &value), E_FAIL);
    LONG oid = -1;
    EXPECT_EQ(joined->OID(&oid), S_OK);
    EXPECT_EQ(oid, parcel);
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(joined->Table(table.Reset()), S_OK);
    EXPECT_TRUE(table.EqualIdentity(parcels));
    InterfacePtr<IStoredRow> part;
    EXPECT_EQ(As<IRelQueryRowParts>(joined)->GetRelatedRow(part.Reset()), S_OK);
    EXPECT_EQ(bool(part), c.related);
  }
}

TEST_F(RelQueryRowTest, AnswersFeatureInterfacesOnlyOverAFeatureAndRefusesWrites) {
  auto setup = Joined(Row(parcels.Get(), parcel).Get(), nullptr, VARIANT_TRUE);
  for (REFIID iid : {IID_IFeatureRow, IID_IRowEditState, IID_IRowAuxiliary}) {
    void* out = nullptr;
    EXPECT_EQ(setup->QueryInterface(iid, &out), E_NOINTERFACE);
  }
  // Recycled over a feature: it keeps its fields and map and now answers the feature interfaces.
  ASSERT_EQ(setup->Init(Row(poles.Get(), pole).Get(), nullptr, VARIANT_FALSE, nullptr, nullptr, VARIANT_FALSE, nullptr,
                        0, nullptr),
            S_OK);
  auto feature = As<IFeatureRow>(setup);
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->ShapeCopy(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
  EXPECT_EQ(ValueOf(feature.Get(), 1).vt, VT_NULL);  // still "looked for", from the first binding
  EXPECT_TRUE(As<IRowEditState>(setup) && As<IRowAuxiliary>(setup));

  EXPECT_EQ(feature->PutValue(0, Variant(LONG(1))), E_NOTIMPL);
  EXPECT_EQ(feature->Store(), E_NOTIMPL);
  EXPECT_EQ(feature->Delete(), E_NOTIMPL);
  EXPECT_EQ(feature->SetShape(nullptr), E_NOTIMPL);
  EXPECT_EQ(As<IRowEditState>(setup)->PutValue(0, Variant(LONG(1))), E_NOTIMPL);
  EXPECT_EQ(As<IRowAuxiliary>(setup)->SetShapeObserver(nullptr), E_NOTIMPL);
}

TEST_F(RelQueryRowTest, AFirstBindingWithoutASourceRowFails) {
  auto setup = Joined(nullptr, Row(owners.Get(), owner).Get(), VARIANT_TRUE, E_FAIL);
  Variant value;
  EXPECT_EQ(As<IStoredRow>(setup)->GetValue(0, &value), E_FAIL);  // still unbound
  EXPECT_EQ(setup->Init(Row(parcels.Get(), parcel).Get(), nullptr, VARIANT_TRUE, outputFields.Get(), ownerFields.Get(),
                        VARIANT_TRUE, kMap, 3, parcels.Get()),
            S_OK);
  EXPECT_EQ(ValueOf(As<IStoredRow>(setup).Get(), 1).vt, VT_NULL);
}

}  // namespace
}  // namespace sqlite_test
