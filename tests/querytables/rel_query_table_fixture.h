// The fixture of the relationship query table tests: a geodatabase holding the point feature class
// Parcels (PARCEL_ID, NAME; rows A and B), the table Owners (PARCEL_FK, NAME; one owner of A) and
// the table Plots (PLOT_ID; one plot A), stored keyed relationship classes from Parcels or Plots to
// Owners, in-memory ones between any two classes, and a join opened over either.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "querytables/rel_query_table.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "text_variant.h"

namespace sqlite_test {

// Opens a new join over `relationshipClass` with the flags given; the join (its setup interface)
// whatever the open answered, which goes to *answer.
struct OpenArgs {
  bool forward = true;
  bool keepUnmatched = false;
  bool noDatabaseJoin = false;
  const char16_t* destinationFields = u"*";
  IRowFilter* sourceFilter = nullptr;
};

inline InterfacePtr<IRelQueryTableSetup> OpenJoin(IRelationshipClassAccess* relationshipClass, OpenArgs args = {},
                                           HRESULT* answer = nullptr) {
  auto join = Create<IRelQueryTableSetup>(CLSID_RelQueryTable);
  const HRESULT hr = join->OpenJoin(relationshipClass, args.forward ? VARIANT_TRUE : VARIANT_FALSE, args.sourceFilter, nullptr,
                                    BString(args.destinationFields), args.noDatabaseJoin ? VARIANT_TRUE : VARIANT_FALSE,
                                    args.keepUnmatched ? VARIANT_TRUE : VARIANT_FALSE);
  if (answer)
    *answer = hr;
  else
    EXPECT_EQ(hr, S_OK);
  return join;
}

inline RelQueryTable& TableOf(const InterfacePtr<IRelQueryTableSetup>& join) {
  return static_cast<RelQueryTable&>(*join.Get());
}

class RelQueryTableTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels = CreateTable(u"Parcels", ParcelFields());
    owners = CreateTable(u"Owners", OwnerFields());
    plots = CreateTable(u"Plots", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_ID", kFieldTypeString, 20}}));
    ASSERT_TRUE(parcels && owners && plots);
    Insert(parcels.Get(), {Variant(), Variant(Point(1, 1).Get()), Text(u"A"), Text(u"north")});
    Insert(parcels.Get(), {Variant(), Variant(Point(2, 2).Get()), Text(u"B"), Text(u"south")});
    Insert(owners.Get(), {Variant(), Text(u"A"), Text(u"Ann")});
    Insert(plots.Get(), {Variant(), Text(u"A")});
  }

  // A stored keyed relationship class `name` from `origin` (PARCEL_ID or PLOT_ID) to Owners
  // (PARCEL_FK) of `cardinality`.
  InterfacePtr<IRelationshipClassAccess> Keyed(const char16_t* name, LONG cardinality,
                                               const char16_t* originKey = u"PARCEL_ID",
                                               const char16_t* origin = u"Parcels") {
    auto settings = KeyedSettings(cardinality, originKey);
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Access()->CreateRelationshipClass(BString(name), OpenTable(origin).Get(), owners.Get(), settings.Get(),
                                                made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  }

  static InterfacePtr<IFieldList> ParcelFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID},
                       {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                       {u"PARCEL_ID", kFieldTypeString, 20},
                       {u"NAME", kFieldTypeString, 20}});
  }
  static InterfacePtr<IFieldList> OwnerFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_FK", kFieldTypeString, 20}, {u"NAME", kFieldTypeString, 20}});
  }
  // The settings of a keyed class of `cardinality` from the origin key `originKey` to PARCEL_FK.
  static InterfacePtr<IPropertyCollection> KeyedSettings(LONG cardinality, const char16_t* originKey) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(cardinality)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(originKey));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_FK"));
    return settings;
  }

  // Parcels and Owners made in `other` (parcel A "west" and its owner "Ada") with the stored
  // one-to-one class ParcelOwners between them: a copy to re-point a join at.
  static void CopyParcelOwners(const test_support::ScratchGeodatabase& other, InterfacePtr<IRowTable>* movedParcels,
                               InterfacePtr<IRowTable>* movedOwners) {
    ASSERT_EQ(other.Access()->CreateTable(BString(u"Parcels"), ParcelFields().Get(), nullptr, nullptr, nullptr,
                                          movedParcels->Reset()),
              S_OK);
    ASSERT_EQ(other.Access()->CreateTable(BString(u"Owners"), OwnerFields().Get(), nullptr, nullptr, nullptr,
                                          movedOwners->Reset()),
              S_OK);
    Insert(movedParcels->Get(), {Variant(), Variant(Point(5, 5).Get()), Text(u"A"), Text(u"west")});
    Insert(movedOwners->Get(), {Variant(), Text(u"A"), Text(u"Ada")});
    InterfacePtr<IUnknown> made;
    ASSERT_EQ(other.Access()->CreateRelationshipClass(BString(u"ParcelOwners"), movedParcels->Get(), movedOwners->Get(),
                                                      KeyedSettings(kCardinalityOneToOne, u"PARCEL_ID").Get(),
                                                      made.Reset()),
              S_OK);
  }

  // An in-memory relationship class from `origin` (key `originKey`) to `destination` (key
  // `destinationKey`).
  static InterfacePtr<IRelationshipClassAccess> Memory(IUnknown* origin, const char16_t* originKey,
                                                       IUnknown* destination, LONG cardinality = kCardinalityOneToOne,
                                                       const char16_t* destinationKey = u"PARCEL_FK") {
    auto factory = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
    InterfacePtr<IRelationshipClassAccess> made;
    EXPECT_EQ(factory->OpenMemoryRelationshipClass(BString(u"Joined"), As<IObjectClassSchema>(origin).Get(),
                                                   BString(originKey), As<IObjectClassSchema>(destination).Get(),
                                                   BString(destinationKey), BString(u"f"), BString(u"b"), cardinality,
                                                   made.Reset()),
              S_OK);
    return made;
  }

  // The values of the field `field` of every row `cursor` hands out, as texts ("" for no value).
  static std::vector<std::u16string> Column(IRowCursor* cursor, const char16_t* field) {
    std::vector<std::u16string> values;
    LONG position = -1;
    EXPECT_EQ(cursor->FindField(BString(field), &position), S_OK);
    EXPECT_GE(position, 0) << Utf16ToUtf8(field);
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      Variant value;
      EXPECT_EQ(row->GetValue(position, &value), S_OK);
      values.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"");
    }
    return values;
  }

  InterfacePtr<IRowTable> parcels, owners, plots;
};

}  // namespace sqlite_test
