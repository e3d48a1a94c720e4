// Object and feature classes, on each provider: a table or feature class made through the workspace
// is registered in the dictionary and reads back through a fresh workspace with its fields,
// aliases, class ID, spatial reference and extent; its rows are the class's own; the workspace
// lists its classes by type; a failed create leaves neither table nor records, also inside a
// caller's transaction; a class opened twice is one object, holding a shared schema lock.
#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/typed_array.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/events.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "ole/connection_point.h"
#include "ole/hand_out.h"
#include "test_support/domain_doubles.h"
#include "test_support/object_event_log.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::Ids;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Take;
using sqlite_test::ValueOf;
using test_support::ProviderTest;

// Each test makes one or more classes through a workspace and then judges the result from
// somewhere else: a reopened workspace, a second connection, or the records of the GDB_ tables.
// Most tests share two shapes of class, the point feature class "Poles" and the plain table
// "Owners", and address their fields by position, with the object ID at 0 and the text field at 1.
// Object IDs are expected to count up from 1 in a new class, so several checks name rows by
// number. Where a failure is expected, the pending error information is read or cleared, so that a
// later message does not show it.
class ClassContractTest : public ProviderTest {
 protected:
  // The poles' spatial reference.
  static InterfacePtr<ISpatialReference> Reference() { return sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100); }

  // OBJECTID, Name (aliased "Pole name") and SHAPE (points in Reference()).
  static InterfacePtr<IFieldList> PoleFields() {
    // The pointer from Reference() belongs to a temporary that lives until the end of this return
    // statement, so it is good while MakeFields runs and must not be kept in a variable of its
    // own.
    return MakeFields({{u"OBJECTID", kFieldTypeOID},
                       {u"Name", kFieldTypeString, 20, true, u"Pole name"},
                       {.name = u"SHAPE", .type = kFieldTypeGeometry, .reference = Reference().Get()}});
  }
  // OBJECTID, Owner (aliased "Owner's name", default "nobody").
  static InterfacePtr<IFieldList> OwnerFields() {
    // The default cannot be given in this list, so it is set afterwards on the field at position
    // 1.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Owner", kFieldTypeString, 30, true, u"Owner's name"}});
    InterfacePtr<IFieldDefinition> owner;
    EXPECT_EQ(fields->FieldAt(1, owner.Reset()), S_OK);
    // The list is what gets returned, so the default reaches the new class only if FieldAt handed
    // out the list's own definition.
    EXPECT_EQ(As<IFieldDefinitionEdit>(owner)->SetDefaultValue(Variant(u"nobody")), S_OK);
    return fields;
  }

  // The feature class "Poles" made through `workspace` with `shapeField` named as its shape field.
  HRESULT CreatePoles(const InterfacePtr<IWorkspace>& workspace, InterfacePtr<IGeometryClass>* made,
                      const char16_t* shapeField = u"SHAPE") {
    // The HRESULT is returned unchecked because some tests want the call to fail: a shapeField
    // that names none of PoleFields() is one of their cases. Callers that need the class assert
    // S_OK themselves.
    return Tables(workspace)->CreateFeatureClass(BString(u"Poles"), PoleFields().Get(), nullptr, nullptr, 1,
                                                 BString(shapeField), nullptr, made->Reset());
  }
  InterfacePtr<IRowTable> CreateOwners() {
    InterfacePtr<IRowTable> made;
    // A failure is recorded without ending the test, and the pointer then comes back null, so a
    // caller that goes on to use the table should assert it first.
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(u"Owners"), OwnerFields().Get(), nullptr, nullptr, nullptr,
                                              made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The names of the classes of `type` the workspace lists, sorted.
  std::vector<std::u16string> DatasetNames(LONG type) { return ProviderTest::DatasetNames(type, IID_IObjectClassSchema); }

  static LONG ClassId(IUnknown* objectClass) {
    // The start value of -1 can never pass for a real ID, since the tests expect IDs above 0.
    LONG id = -1;
    EXPECT_EQ(As<IObjectClassSchema>(objectClass)->ObjectClassID(&id), S_OK);
    return id;
  }

  static std::u16string FieldAlias(IRowTable* table, LONG position) {
    // The alias is read from the table's own field list, not from the list the class was made
    // with, so it shows what the class itself reports.
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    BSTR alias = nullptr;
    EXPECT_EQ(field->AliasName(&alias), S_OK);
    return Take(alias);
  }
};

// Everything the class reports is compared with what went in after both class objects are let go.
// The IDs are noted first because they must survive the reopening.
TEST_P(ClassContractTest, AClassReadsBackThroughAFreshWorkspace) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  const LONG polesId = ClassId(poles.Get());
  auto owners = CreateOwners();
  ASSERT_TRUE(owners);
  const LONG ownersId = ClassId(owners.Get());
  EXPECT_GT(polesId, 0);
  EXPECT_GT(ownersId, 0);
  EXPECT_NE(polesId, ownersId);
  EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Poles'"), 1);
  // A feature class has a record in both tables, tied together by its class ID, while a plain
  // table such as Owners has one in GDB_ObjectClasses alone.
  EXPECT_EQ(RecordCount(u"GDB_FeatureClasses", u"ObjectClassID = " + Utf8ToUtf16(std::to_string(polesId))), 1);
  EXPECT_EQ(RecordCount(u"GDB_FeatureClasses", u"ObjectClassID = " + Utf8ToUtf16(std::to_string(ownersId))), 0);
  // Neither point holds all the extremes of the extent: the first gives the lowest x and the
  // highest y, the second the highest x and the lowest y.
  Insert(As<IRowTable>(poles).Get(), {Variant(), Variant(u"a"), Variant(Point(10, 20).Get())});
  Insert(As<IRowTable>(poles).Get(), {Variant(), Variant(u"b"), Variant(Point(30, 5).Get())});
  // Both classes are released here, so the checks below rest on what was stored and not on objects
  // the test still holds.
  poles = nullptr;
  owners = nullptr;

  auto again = Reopened();
  InterfacePtr<IGeometryClass> reread;
  // The name is given in other letter case than at creation, so this also checks that lookup by
  // name ignores case.
  ASSERT_EQ(Tables(again)->OpenFeatureClass(BString(u"POLES"), reread.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto table = As<IRowTable>(reread);
  EXPECT_EQ(ClassId(reread.Get()), polesId);
  EXPECT_EQ(sqlite_test::FieldNames(table.Get()), (std::vector<std::u16string>{u"OBJECTID", u"Name", u"SHAPE"}));
  EXPECT_EQ(FieldAlias(table.Get(), 1), u"Pole name");
  LONG shapeType = 0;
  EXPECT_EQ(reread->ShapeType(&shapeType), S_OK);
  EXPECT_EQ(shapeType, kGeometryPoint);
  BString shapeField;
  EXPECT_EQ(reread->ShapeFieldName(&shapeField), S_OK);
  EXPECT_EQ(WideTextOf(shapeField), u"SHAPE");
  InterfacePtr<ISpatialReference> reference;
  ASSERT_EQ(As<ISpatialExtentSource>(reread)->SpatialReference(reference.Reset()), S_OK);
  ASSERT_TRUE(reference);
  // Starting from false means that a call which fails without writing the result cannot pass the
  // check below.
  VARIANT_BOOL equal = VARIANT_FALSE;
  // The reread reference is another object than the one Reference() makes, so the contents are
  // compared and not the pointers.
  EXPECT_EQ(As<IDuplicable>(reference)->ContentEquals(Reference().Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(As<ISpatialExtentSource>(reread)->Extent(extent.Reset()), S_OK);
  WKSEnvelope bounds{};
  ASSERT_EQ(As<IImportedGeometry>(extent)->QueryWKSEnvelope(&bounds), S_OK);
  // Points (10, 20) and (30, 5) give x from 10 to 30 and y from 5 to 20. An extent that missed
  // either row would differ.
  EXPECT_EQ((std::vector<double>{bounds.XMin, bounds.YMin, bounds.XMax, bounds.YMax}),
            (std::vector<double>{10, 5, 30, 20}));

  InterfacePtr<IObjectClassSchema> rereadOwners;
  // OpenClassByName finds a plain table as well, and the row table is then queried from the same
  // object.
  ASSERT_EQ(Tables(again)->OpenClassByName(BString(u"Owners"), rereadOwners.Reset()), S_OK);
  EXPECT_EQ(ClassId(rereadOwners.Get()), ownersId);
  auto ownersTable = As<IRowTable>(rereadOwners);
  EXPECT_EQ(FieldAlias(ownersTable.Get(), 1), u"Owner's name");
  InterfacePtr<IFieldList> ownerFields;  // the field's default, kept in the dictionary
  InterfacePtr<IFieldDefinition> owner;
  ASSERT_EQ(ownersTable->Fields(ownerFields.Reset()), S_OK);
  ASSERT_EQ(ownerFields->FieldAt(1, owner.Reset()), S_OK);
  Variant ownerDefault;
  EXPECT_EQ(owner->DefaultValue(&ownerDefault), S_OK);
  EXPECT_EQ(ownerDefault, Variant(u"nobody"));
  InterfacePtr<IGeometryClass> notFeatures;
  // The class exists but has no features, so the answer is E_NOINTERFACE and not a report of a
  // missing table.
  EXPECT_EQ(Tables(again)->OpenFeatureClass(BString(u"Owners"), notFeatures.Reset()), E_NOINTERFACE);
  // The failure above was expected. Its error information stays with the thread until it is
  // cleared.
  SetErrorInfo(0, nullptr);
}

TEST_P(ClassContractTest, RowsAndFeaturesAreTheClasssOwn) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  auto table = As<IRowTable>(poles);
  // A row passes if its Table is the very object opened here, by COM identity, and it also offers
  // IFeatureRow. A null row gives false before anything is called on it.
  auto isTheClass = [&](IStoredRow* row) {
    InterfacePtr<IRowTable> owner;
    return row && SUCCEEDED(row->Table(owner.Reset())) && owner.EqualIdentity(table.Get()) &&
           InterfacePtr<IFeatureRow>::ConstructQuery(row);
  };
  // Made by CreateRow and Store, by an insert cursor, read by GetRow, GetRows and searches.
  InterfacePtr<IStoredRow> made;
  ASSERT_EQ(table->CreateRow(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(isTheClass(made.Get()));
  // Position 1 is Name. Position 0, the object ID, is left for Store to fill.
  ASSERT_EQ(made->PutValue(1, Variant(u"made")), S_OK);
  ASSERT_EQ(As<IFeatureRow>(made)->SetShape(Point(1, 1).Get()), S_OK);
  ASSERT_EQ(made->Store(), S_OK) << Utf16ToUtf8(PendingError());
  const LONG inserted = Insert(table.Get(), {Variant(), Variant(u"inserted"), Variant(Point(2, 2).Get())});
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(inserted, row.Reset()), S_OK);
  EXPECT_TRUE(isTheClass(row.Get()));
  EXPECT_EQ(ValueOf(row.Get(), 1), Variant(u"inserted"));
  InterfacePtr<IRowCursor> cursor;
  // The search does not recycle its row, as this row is held on to, changed and stored further
  // down.
  ASSERT_EQ(table->Search(Filter(u"Name = 'made'").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_TRUE(isTheClass(row.Get()));
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  // The point was set as (1, 1) and the other row holds (2, 2), so the value also shows that the
  // filter picked the right row.
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.0, 1.0));
  InterfacePtr<ISpatialReference> shapeReference;  // a stored shape is in its class's reference
  ASSERT_EQ(shape->SpatialReference(shapeReference.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  ASSERT_TRUE(shapeReference);
  EXPECT_EQ(As<IDuplicable>(shapeReference)->ContentEquals(Reference().Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // A class row changed and stored, one written through an update cursor, one deleted.
  ASSERT_EQ(row->PutValue(1, Variant(u"renamed")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->Update(Filter(u"Name = 'inserted'").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_TRUE(isTheClass(row.Get()));
  ASSERT_EQ(row->PutValue(1, Variant(u"updated")), S_OK);
  // Here the cursor does the writing: the changed row is handed back to it, and the row's Store is
  // not called.
  ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // The update cursor is let go before the same table is queried and a row deleted from it.
  cursor = nullptr;
  // The IDs are the ones the rows were first given, 1 for the row made by CreateRow, so both
  // changes were made in place and added no rows.
  EXPECT_EQ(Ids(table.Get(), Filter(u"Name IN ('renamed', 'updated')").Get()), (std::vector<LONG>{1, inserted}));
  ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  // With no filter the whole table is listed, and only the row from the insert cursor is left.
  EXPECT_EQ(Ids(table.Get(), nullptr), std::vector<LONG>{inserted});
  // What was written reads back through a fresh workspace.
  InterfacePtr<IRowTable> reread;
  ASSERT_EQ(Tables(Reopened())->OpenTable(BString(u"Poles"), reread.Reset()), S_OK);
  // The row renamed by Store has been deleted, so the one written through the update cursor is the
  // only value to come back.
  EXPECT_EQ(sqlite_test::Column(reread.Get(), nullptr, 1), std::vector<Variant>{Variant(u"updated")});
}

TEST_P(ClassContractTest, ANewRowTakesItsFieldsDefaultValue) {
  auto made = CreateOwners();
  ASSERT_TRUE(made);
  InterfacePtr<IRowTable> reread;
  // The class as made is still held here, so the two objects in the loop below stand for the same
  // stored table and both add rows to it.
  ASSERT_EQ(Tables(Reopened())->OpenTable(BString(u"Owners"), reread.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // The class as made and as opened by a fresh workspace; a new row, and a row buffer stored
  // through an insert cursor, plain and buffering, with the field left unset.
  for (const auto& table : {made, reread}) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    // The default is already in the row before it is stored. The checks after Store show that it
    // is also written.
    EXPECT_EQ(ValueOf(row.Get(), 1), Variant(u"nobody"));
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG stored = -1;
    ASSERT_EQ(row->OID(&stored), S_OK);
    ASSERT_EQ(table->GetRow(stored, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), 1), Variant(u"nobody"));
    // The list stops after the object ID, so Owner is never given a value. That is not the same as
    // giving it an explicit null.
    const LONG inserted = Insert(table.Get(), {Variant()});
    ASSERT_EQ(table->GetRow(inserted, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), 1), Variant(u"nobody"));
    InterfacePtr<IRowValues> buffer;  // a buffering cursor's row, written at Flush
    InterfacePtr<IRowCursor> cursor;
    Variant buffered;
    ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    // VARIANT_TRUE asks for the buffering cursor, while the Insert helper above covers the plain
    // one.
    ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(cursor->InsertRow(buffer.Get(), &buffered), S_OK) << Utf16ToUtf8(PendingError());
    // The row may still wait in the cursor until now, so Flush has to come before GetRow asks for
    // it.
    ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    // The type is checked before lVal is read, because lVal means something only when the variant
    // holds a VT_I4.
    ASSERT_EQ(buffered.vt, VT_I4);
    ASSERT_EQ(table->GetRow(buffered.lVal, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), 1), Variant(u"nobody"));
  }
}

// A subtyped class reads back through a fresh workspace before and after its default subtype code is
// set, and a subtype's default of each numeric field type keeps the field's own type.
TEST_P(ClassContractTest, ASubtypedClassReadsBackWithItsDefaultsTyped) {
  // KIND is to hold the subtype code. Each of the other fields after OBJECTID has a different
  // type, and each gets a default of its own below.
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"KIND", kFieldTypeInteger},
                            {u"RANK", kFieldTypeSmallInteger},
                            {u"COUNT", kFieldTypeInteger},
                            {u"RATIO", kFieldTypeSingle},
                            {u"SIZE", kFieldTypeDouble},
                            {u"SEEN", kFieldTypeDate}});
  InterfacePtr<IRowTable> made;
  ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Ranks"), fields.Get(), nullptr, nullptr, nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto subtypes = As<IClassSubtypes>(made);
  // The order matters to the calls that follow: first the subtype field, then subtype 3, and only
  // then the defaults that belong to that subtype.
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(subtypes->AddSubtype(3, BString(u"Third")), S_OK) << Utf16ToUtf8(PendingError());
  // A value of type `vt` holding `number`.
  auto typed = [](VARTYPE vt, double number) {
    Variant value;
    // The type is set by hand and the matching union member filled, so that a default goes in with
    // exactly the type its field should give back.
    value.vt = vt;
    switch (vt) {
      case VT_I2: value.iVal = SHORT(number); break;
      case VT_I4: value.lVal = LONG(number); break;
      case VT_R4: value.fltVal = float(number); break;
      case VT_DATE: value.date = number; break;
      default: value.dblVal = number; break;
    }
    return value;
  };
  // The values are chosen to show a lost type. 70000 does not fit a 16-bit integer, whose highest
  // value is 32767. 0.5 and 2.25 are exact in binary, so they can be compared for equality. The
  // half in 45000.5 is noon, which a date without its time would lose.
  const std::vector<std::pair<const char16_t*, Variant>> defaults = {{u"RANK", typed(VT_I2, 2)},
                                                                     {u"COUNT", typed(VT_I4, 70000)},
                                                                     {u"RATIO", typed(VT_R4, 0.5)},
                                                                     {u"SIZE", typed(VT_R8, 2.25)},
                                                                     {u"SEEN", typed(VT_DATE, 45000.5)}};
  for (const auto& [field, value] : defaults)
    ASSERT_EQ(subtypes->SetDefaultValue(3, BString(field), value), S_OK) << Utf16ToUtf8(field);
  InterfacePtr<IRowTable> reread;
  ASSERT_EQ(Tables(Reopened())->OpenTable(BString(u"Ranks"), reread.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  for (const auto& table : {made, reread})
    for (const auto& [field, value] : defaults) {
      Variant read;
      EXPECT_EQ(As<IClassSubtypes>(table)->DefaultValue(3, BString(field), &read), S_OK) << Utf16ToUtf8(field);
      // The type is compared on its own, so that a value which comes back equal but in another
      // numeric type is still reported.
      EXPECT_EQ(read.vt, value.vt) << Utf16ToUtf8(field);
      EXPECT_EQ(read, value) << Utf16ToUtf8(field);
    }
  LONG code = -1;
  // Subtype 3 exists, but no default code has been set, and the call says so with its own result
  // code instead of giving a number.
  EXPECT_EQ(As<IClassSubtypes>(reread)->DefaultSubtypeCode(&code), kDefaultSubtypeCodeInvalid);
  SetErrorInfo(0, nullptr);
  // The code is set through the object that made the class. It can be seen in the next workspace
  // only if it was stored.
  ASSERT_EQ(subtypes->SetDefaultSubtypeCode(3), S_OK) << Utf16ToUtf8(PendingError());
  reread = nullptr;
  // A further workspace is opened because the earlier one had read the class before the code was
  // set.
  ASSERT_EQ(Tables(Reopened())->OpenTable(BString(u"Ranks"), reread.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IClassSubtypes>(reread)->DefaultSubtypeCode(&code), S_OK);
  EXPECT_EQ(code, 3);
}

// A subtype or domain name holding an unpaired surrogate is refused with error information and kept
// nowhere: stored as U+FFFD, it would read back as another name.
TEST_P(ClassContractTest, NamesWithAnUnpairedSurrogateAreRefusedNotReplaced) {
  InterfacePtr<IRowTable> made;
  const auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeInteger}});
  ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Kinds"), fields.Get(), nullptr, nullptr, nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto subtypes = As<IClassSubtypes>(made);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
  // U+D800 is the first half of a surrogate pair, and no second half follows it, so the name is
  // not valid UTF-16 and has no exact UTF-8 form.
  EXPECT_TRUE(FAILED(subtypes->AddSubtype(1, BString(u"First\xD800"))));
  EXPECT_FALSE(PendingError().empty());
  auto depth = test_support::NewDomainOfKind(1);
  // The domain is filled in first, and the refusal is looked for in AddDomain, where the name
  // would be stored.
  depth->SetName(BString(u"Depth\xD800"));
  depth->SetFieldType(kFieldTypeDouble);
  LONG id = -1;
  EXPECT_TRUE(FAILED(As<IWorkspaceDomainStore>(workspace_)->AddDomain(depth.Get(), &id)));
  EXPECT_FALSE(PendingError().empty());

  InterfacePtr<IWorkspace> reopened = Reopened();
  InterfacePtr<IRowTable> reread;
  ASSERT_EQ(Tables(reopened)->OpenTable(BString(u"Kinds"), reread.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // The class that refused the name is checked as well as the reread one: the subtype must not
  // linger in the open object either.
  for (const auto& table : {made, reread}) {
    BSTR name = nullptr;
    // If the name were found after all, the message would show it.
    EXPECT_TRUE(FAILED(As<IClassSubtypes>(table)->SubtypeName(1, &name))) << Utf16ToUtf8(Take(name));
    PendingError();
  }
  // Both forms are looked up, the name with the surrogate replaced and the name as given, so a
  // domain stored either way would be found.
  for (const char16_t* name : {u"Depth\uFFFD", u"Depth\xD800"}) {
    InterfacePtr<IAttributeDomain> found;
    // Not finding a domain need not be an error code, so any result other than S_OK is accepted,
    // and the pointer is checked separately.
    EXPECT_NE(As<IWorkspaceDomainStore>(reopened)->FindDomain(BString(name), found.Reset()), S_OK);
    EXPECT_FALSE(found);
    PendingError();
  }
}

TEST_P(ClassContractTest, ANewSpatialReferenceIsKeptWithTheShapeField) {
  {
    // The inner scope releases the class before the database is opened again, so the new reference
    // has to come from storage.
    InterfacePtr<IGeometryClass> poles;
    ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
    // The class is made in EPSG:3857 and changed while it is open, before it holds any rows.
    EXPECT_EQ(As<ISpatialReferenceUpkeep>(poles)->AlterSpatialReference(
                  sqlite_test::SpatialReferenceOf(u"EPSG:4326", 10).Get()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  InterfacePtr<IGeometryClass> reread;
  ASSERT_EQ(Tables(Reopened())->OpenFeatureClass(BString(u"Poles"), reread.Reset()), S_OK);
  InterfacePtr<ISpatialReference> reference;
  ASSERT_EQ(As<ISpatialExtentSource>(reread)->SpatialReference(reference.Reset()), S_OK);
  ASSERT_TRUE(reference);
  BString system;
  EXPECT_EQ(reference->Definition(&system), S_OK);
  // Only the definition of the coordinate system is compared, which is enough to tell the new
  // reference from the old one.
  EXPECT_EQ(WideTextOf(system), u"EPSG:4326");
}

// A filter's output spatial reference for the shape field: every search hands out shapes projected
// from the class's stored reference into it (a spatial search's geometry taken in it too), and a
// fetch by IDs projects as asked.
TEST_P(ClassContractTest, ShapesComeOutInTheFiltersOutputReference) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  auto table = As<IRowTable>(poles);
  const double east = 1113194.9079327357;  // 10 degrees east on the equator, in the poles' metres
  // The row is stored as about (1113194.9, 0) in metres and must come out of every case below as
  // (10, 0) in degrees.
  const LONG id = Insert(table.Get(), {Variant(), Variant(u"east"), Variant(Point(east, 0).Get())});
  auto degrees = sqlite_test::SpatialReferenceOf(u"EPSG:4326", 1e7);
  // The filter is returned so that the call can be nested inside searched(). The output reference
  // is set for the named field, SHAPE.
  auto withOutput = [&](InterfacePtr<IRowFilter> filter) {
    EXPECT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), degrees.Get()), S_OK);
    return filter;
  };
  auto searched = [&](InterfacePtr<IRowFilter> filter, VARIANT_BOOL recycling) {
    InterfacePtr<IRowCursor> cursor;
    // ASSERT_EQ cannot be used in a lambda that returns a value, so a failed search yields a null
    // cursor, which the loop below asserts against.
    EXPECT_EQ(table->Search(filter.Get(), recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return cursor;
  };
  Variant ids;
  // The IDs are passed as an array in a variant, here an array of one made from the address of id.
  ASSERT_EQ(TypedArray(VT_I4, &id, 1).ToVariant(&ids), S_OK);
  InterfacePtr<IRowCursor> byIds;
  // No filter is involved here: the output reference is an argument of the call itself.
  ASSERT_EQ(As<IRowsById>(poles)->GetRowsProjected(ids, VARIANT_FALSE, degrees.Get(), byIds.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  // The search box runs from 9.5 to 10.5 east and from -0.5 to 0.5 north, around the point (10,
  // 0). Read as metres it would lie far from the stored x of about 1113194.9 and find nothing, so
  // a hit shows that it was taken in the output reference.
  const struct {
    const char* road;
    InterfacePtr<IRowCursor> cursor;
  } cases[] = {
      {"a where clause", searched(withOutput(Filter(u"Name = 'east'")), VARIANT_FALSE)},
      {"a recycling search", searched(withOutput(Filter(u"Name = 'east'")), VARIANT_TRUE)},
      {"a search geometry in the output reference", searched(withOutput(sqlite_test::Spatial(
                                                               sqlite_test::Box(9.5, -0.5, 10.5, 0.5).Get(), 1)),
                                                           VARIANT_FALSE)},
      {"object IDs", byIds},
  };
  for (const auto& road : cases) {
    SCOPED_TRACE(road.road);
    InterfacePtr<IStoredRow> row;
    ASSERT_TRUE(road.cursor);
    ASSERT_EQ(road.cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    // A fatal failure in a helper ends only the helper. This wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(sqlite_test::ExpectPointIn(row.Get(), degrees.Get(), 10, 0));
    // S_FALSE marks the end of the rows, so each case must give exactly one.
    EXPECT_EQ(road.cursor->NextRow(row.Reset()), S_FALSE);
  }
}

// Stores and deletes go through the class: its sinks hear them, a sink's failure keeps the store
// from the database, and the write cache holds the writes back until it ends.
TEST_P(ClassContractTest, RowWritesGoThroughTheClassAndItsEvents) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  auto table = As<IRowTable>(poles);
  // The rows get the IDs 1, 2 and 3 in this order. They are inserted before the sink is connected,
  // so its log starts empty.
  for (const char16_t* name : {u"north", u"south", u"east"})
    Insert(table.Get(), {Variant(), Variant(std::u16string_view(name)), Variant(Point(1, 2).Get())});
  InterfacePtr<test_support::ObjectEventLog> sink;
  sink.Attach(NewComObject<test_support::ObjectEventLog>());
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(As<IConnectionPointContainer>(poles)->FindConnectionPoint(IID_IObjectEventsSink, point.Reset()), S_OK);
  DWORD cookie = 0;
  // The cast picks the interface through which the events are to arrive. The cookie is needed to
  // disconnect the sink at the end.
  ASSERT_EQ(point->Advise(static_cast<IObjectEventsSink*>(sink.Get()), &cookie), S_OK);
  auto second = SecondWorkspace();
  ASSERT_TRUE(second);
  auto stored = [&] {  // the names as another connection reads them, in ID order
    // The table is opened anew on each call and released on return, so every call reads the
    // present state of the database.
    InterfacePtr<IRowTable> reader;
    EXPECT_EQ(Tables(second)->OpenTable(BString(u"Poles"), reader.Reset()), S_OK);
    std::vector<std::u16string> names;
    for (const Variant& value : sqlite_test::Column(reader.Get(), nullptr, 1))
      names.push_back(value.vt == VT_BSTR ? WideTextOf(value.bstrVal) : u"<null>");
    return names;
  };

  InterfacePtr<IStoredRow> created, south;
  ASSERT_EQ(table->CreateRow(created.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(created->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->GetRow(2, south.Reset()), S_OK);
  ASSERT_EQ(south->PutValue(1, Variant(u"south west")), S_OK);
  ASSERT_EQ(south->Store(), S_OK) << Utf16ToUtf8(PendingError());
  // The new row is the fourth, after the three inserted above, and south is the second. Each store
  // is logged once, in the order made.
  EXPECT_EQ(sink->log, (std::vector<std::string>{"created #4", "changed #2"}));
  EXPECT_EQ(stored(), (std::vector<std::u16string>{u"north", u"south west", u"east", u"west"}));

  sink->answer = E_ABORT;  // a sink's failure fails the store, which writes nothing
  ASSERT_EQ(south->PutValue(1, Variant(u"refused")), S_OK);
  // Store returns the sink's own error code unchanged.
  EXPECT_EQ(south->Store(), E_ABORT);
  SetErrorInfo(0, nullptr);
  // The names come in ID order, so index 1 is row 2. It still has the name from the last store
  // that succeeded.
  EXPECT_EQ(stored()[1], u"south west");
  // The sink must agree again before the cache is tried, or the stores below would fail too.
  sink->answer = S_OK;

  auto cache = As<IClassWriteCache>(poles);
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  // No value is set here: the row still holds "refused" from the store that failed, and this store
  // now writes it.
  ASSERT_EQ(south->Store(), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IStoredRow> east;
  ASSERT_EQ(table->GetRow(3, east.Reset()), S_OK);
  ASSERT_EQ(east->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  // Row 2 has been stored and row 3 deleted, yet the second connection still sees all four old
  // names.
  EXPECT_EQ(stored(), (std::vector<std::u16string>{u"north", u"south west", u"east", u"west"}));
  ASSERT_EQ(cache->EndWriteCache(), S_OK) << Utf16ToUtf8(PendingError());
  // Both held writes arrive together: row 2 has its new name and row 3 is gone.
  EXPECT_EQ(stored(), (std::vector<std::u16string>{u"north", u"refused", u"west"}));
  EXPECT_EQ(sink->log.back(), "deleted #3");
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_P(ClassContractTest, TheWorkspaceListsItsClassesByType) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  // The returned pointer is dropped at once, so Owners must be listed although the test holds no
  // open object for it, unlike Poles.
  ASSERT_TRUE(CreateOwners());
  EXPECT_EQ(DatasetNames(kDatasetTypeFeatureClass), std::vector<std::u16string>{u"Poles"});
  EXPECT_EQ(DatasetNames(kDatasetTypeTable), std::vector<std::u16string>{u"Owners"});
  EXPECT_EQ(DatasetNames(kDatasetTypeAny), (std::vector<std::u16string>{u"Owners", u"Poles"}));
  // The listed class is the open one.
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(workspace_->DatasetsOfType(kDatasetTypeFeatureClass, datasets.Reset()), S_OK);
  InterfacePtr<IDataset> listed;
  ASSERT_EQ(datasets->Next(listed.Reset()), S_OK);
  // Poles is still held, so the list must hand out that same object and not a second one for the
  // same table.
  EXPECT_TRUE(listed.EqualIdentity(poles.Get()));
}

TEST_P(ClassContractTest, AFailedCreateLeavesNeitherTableNorRecords) {
  // Each fails after the table is made: the records cannot name the shape field; a feature class of
  // fields without one is no feature class; the extension cannot be started over the new records.
  enum Failure { kNoSuchShapeField, kNoShapeField, kNoExtension };
  // The two loops make six cases that all use the name Poles, so each pass has to end with the
  // name free again.
  for (const bool inCallersTransaction : {false, true}) {
    for (const Failure failure : {kNoSuchShapeField, kNoShapeField, kNoExtension}) {
      SCOPED_TRACE(testing::Message() << "in a transaction " << inCallersTransaction << ", failure " << failure);
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      if (inCallersTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      HRESULT hr = S_OK;
      // The fields do contain a geometry field, but under another name than the one asked for.
      if (failure == kNoSuchShapeField) {
        InterfacePtr<IGeometryClass> made;
        hr = CreatePoles(workspace_, &made, u"NoSuchField");
        EXPECT_FALSE(made);
      } else if (failure == kNoShapeField) {
        InterfacePtr<IGeometryClass> made;
        // OwnerFields() has no geometry field at all, and no shape field name is given.
        hr = Tables(workspace_)->CreateFeatureClass(BString(u"Poles"), OwnerFields().Get(), nullptr, nullptr, 1,
                                                    nullptr, nullptr, made.Reset());
        EXPECT_FALSE(made);
      } else {
        // The ID is well formed, so it can be set, but it is made up to match no extension that
        // could be started.
        auto bogus = Create<IUID>(CLSID_UID);
        ASSERT_EQ(bogus->PutValue(Variant(u"{00000000-1111-2222-3333-444444444444}")), S_OK);
        InterfacePtr<IRowTable> made;
        hr = Tables(workspace_)->CreateTable(BString(u"Poles"), OwnerFields().Get(), nullptr, bogus.Get(), nullptr,
                                             made.Reset());
        EXPECT_FALSE(made);
      }
      EXPECT_TRUE(FAILED(hr));
      SetErrorInfo(0, nullptr);
      // In a caller's transaction these checks run while it is still open, so the failed create
      // must have undone its own work without waiting for a rollback.
      EXPECT_FALSE(TableExists(u"Poles"));
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Poles'"), 0);
      // The caller's transaction goes on: a class made in it stays once it is committed.
      InterfacePtr<IGeometryClass> made;
      // The same name is used again at once, which would fail if anything of the first try still
      // stood in the way.
      ASSERT_EQ(CreatePoles(workspace_, &made), S_OK) << Utf16ToUtf8(PendingError());
      made = nullptr;
      if (inCallersTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
      }
      EXPECT_TRUE(TableExists(u"Poles"));
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Poles'"), 1);
      // This clears up for the next pass, which expects no table and no record. The record in
      // GDB_ObjectClasses is deleted separately, through the dictionary table itself.
      ASSERT_EQ(As<IWorkspaceObjectCache>(workspace_)->DropClassTable(BString(u"Poles")), S_OK);
      InterfacePtr<IRowTable> records;
      ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"GDB_ObjectClasses"), records.Reset()), S_OK);
      ASSERT_EQ(records->DeleteSearchedRows(Filter(u"Name = 'Poles'").Get()), S_OK);
    }
  }
}

// Deleted as a dataset, or through a workspace by name and type (the one that made it, or one of
// its own), a class leaves neither its table nor its records.
TEST_P(ClassContractTest, ADeletedClassLeavesNeitherTableNorRecords) {
  enum class Road { kTheClass, kItsWorkspace, kAnotherWorkspace };
  for (const Road road : {Road::kTheClass, Road::kItsWorkspace, Road::kAnotherWorkspace}) {
    SCOPED_TRACE(int(road));
    InterfacePtr<IGeometryClass> poles;
    ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
    auto owners = CreateOwners();
    // The IDs are taken while the classes still exist, as they are needed afterwards to look for
    // leftover records. IDs 1 and 2 would give the list "1, 2" for the IN clauses below.
    const std::u16string classIds = Utf8ToUtf16(std::to_string(ClassId(poles.Get())) + ", " +
                                                 std::to_string(ClassId(owners.Get())));
    if (road == Road::kTheClass) {
      // The two pointers are kept after this, so the checks below run while deleted classes are
      // still held.
      ASSERT_EQ(As<IDataset>(poles)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(As<IDataset>(owners)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      // For the other two roads the test lets go of both classes first, so the workspace must find
      // them by name and type.
      poles = nullptr;
      owners = nullptr;
      auto deletion = As<IDatasetDeletion>(road == Road::kItsWorkspace ? workspace_ : Reopened());
      // S_FALSE when the workspace held no open class of the name.
      EXPECT_TRUE(SUCCEEDED(deletion->DeleteDataset(BString(u"Poles"), kDatasetTypeFeatureClass)))
          << Utf16ToUtf8(PendingError());
      EXPECT_TRUE(SUCCEEDED(deletion->DeleteDataset(BString(u"Owners"), kDatasetTypeTable)))
          << Utf16ToUtf8(PendingError());
    }
    EXPECT_FALSE(TableExists(u"Poles"));
    EXPECT_FALSE(TableExists(u"Owners"));
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name IN ('Poles', 'Owners')"), 0);
    // These records refer to their class by ID and not by name, so leftovers can be found only
    // with the IDs saved earlier.
    EXPECT_EQ(RecordCount(u"GDB_FeatureClasses", u"ObjectClassID IN (" + classIds + u")"), 0);
    EXPECT_EQ(RecordCount(u"GDB_FieldInfo", u"ClassID IN (" + classIds + u")"), 0);
    // The name is free at once, also while the class deleted as a dataset is still held.
    InterfacePtr<IGeometryClass> again;
    ASSERT_EQ(CreatePoles(workspace_, &again), S_OK) << Utf16ToUtf8(PendingError());
    // poles is null unless the class was deleted as a dataset. When it is still held, the new
    // class of the same name must be a new object and not the deleted one brought back.
    EXPECT_FALSE(poles && again.EqualIdentity(poles.Get()));
    // The new class is deleted too, so that the next road can make Poles again.
    ASSERT_EQ(As<IDataset>(again)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  }
}

TEST_P(ClassContractTest, AClassOpenedTwiceIsOneObjectHoldingASharedLock) {
  {
    // The class is released at the end of this scope, so the opens below do not simply meet the
    // pointer from its creation.
    InterfacePtr<IGeometryClass> poles;
    ASSERT_EQ(CreatePoles(workspace_, &poles), S_OK) << Utf16ToUtf8(PendingError());
  }
  auto second = SecondWorkspace();
  ASSERT_TRUE(second);
  // The locks are asked for by the second workspace, because it is the one to be kept out by what
  // the first holds.
  auto locks = As<IClassSchemaLocks>(second);
  InterfacePtr<IRowTable> byTable, byTableAgain;
  InterfacePtr<IGeometryClass> byFeatureClass;
  InterfacePtr<IObjectClassSchema> byName;
  // Four opens through three different calls, one of them in other letter case, must all lead to
  // the same object.
  ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Poles"), byTable.Reset()), S_OK);
  ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"POLES"), byTableAgain.Reset()), S_OK);
  ASSERT_EQ(Tables(workspace_)->OpenFeatureClass(BString(u"Poles"), byFeatureClass.Reset()), S_OK);
  ASSERT_EQ(Tables(workspace_)->OpenClassByName(BString(u"Poles"), byName.Reset()), S_OK);
  EXPECT_TRUE(byTable.EqualIdentity(byTableAgain.Get()));
  EXPECT_TRUE(byTable.EqualIdentity(byFeatureClass.Get()));
  EXPECT_TRUE(byTable.EqualIdentity(byName.Get()));
  // Held, the class keeps another workspace's exclusive lock out; let go, it does not.
  EXPECT_EQ(locks->AcquireSchemaLock(BString(u"Poles"), kSchemaLockExclusive), S_FALSE);  // kept out
  SetErrorInfo(0, nullptr);
  // All four pointers must go, since any one of them would keep the class, and with it the shared
  // lock, alive.
  byTable = byTableAgain = nullptr;
  byFeatureClass = nullptr;
  byName = nullptr;
  EXPECT_EQ(locks->AcquireSchemaLock(BString(u"Poles"), kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  // The exclusive lock is given back before the first workspace opens the class again.
  EXPECT_EQ(locks->ReleaseSchemaLock(BString(u"Poles")), S_OK);
  // Opened again, it is a class again.
  ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Poles"), byTable.Reset()), S_OK);
  // It was opened as a plain table, but the object still knows that it is a feature class.
  EXPECT_TRUE(InterfacePtr<IGeometryClass>::ConstructQuery(byTable));
}

}  // namespace

// TEST_P only defines the test bodies. They run once they are instantiated with parameters, here
// one set for each provider.
KESTRUM_FOR_EACH_PROVIDER(ClassContractTest);
