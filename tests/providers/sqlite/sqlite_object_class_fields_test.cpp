// Fields added to and dropped from object classes of the provider (SqliteObjectClass::AddField,
// DeleteField): the stored table, the GDB_FieldInfo rows, the class's own fields and its schema
// events in step, values read back after a reopen and through a plain SQLite connection, the
// refusals, and a change that fails midway leaving the class and its records as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "test_support/schema_event_log.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace class_fields {
namespace {

using test_support::SchemaEventLog;

// A listener advised on a class for the scope's life.
class Listening {
 public:
  // The listener is kept alive by held_, which holds its inner unknown, so the raw listener_ stays
  // usable for Heard() as long as this object lives. Advise fills in the cookie that the
  // destructor needs to end the same connection.
  explicit Listening(IUnknown* objectClass) : listener_(new SchemaEventLog) {
    held_.Attach(listener_->InnerUnknown());
    EXPECT_EQ(As<IConnectionPointContainer>(objectClass)->FindConnectionPoint(IID_IClassSchemaEvents, point_.Reset()),
              S_OK);
    EXPECT_EQ(point_->Advise(held_.Get(), &cookie_), S_OK);
  }
  // The body runs before the members are destroyed, so the connection point and the listener are
  // both still held while the connection is cut. Changes made to the class after the scope are not
  // recorded.
  ~Listening() { point_->Unadvise(cookie_); }
  // The entries stand in the order heard, "+HEIGHT" for a field added and "-NAME" for one dropped.
  // The reference points into the listener, so it must not outlive this object.
  const std::vector<std::u16string>& Heard() const { return listener_->heard; }

 private:
  SchemaEventLog* listener_;
  InterfacePtr<IUnknown> held_;
  InterfacePtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// A nullable field `name` of `type` with `alias` (none for null).
InterfacePtr<IFieldDefinition> NewField(const char16_t* name, LONG type, const char16_t* alias = nullptr) {
  auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
  EXPECT_EQ(field->SetName(BString(name)), S_OK);
  EXPECT_EQ(field->SetType(type), S_OK);
  // A field left without an alias stays plain, and a plain field gets no GDB_FieldInfo row when it
  // is added. The tests use both kinds to tell the stored column from its record.
  if (alias) {
    EXPECT_EQ(field->SetAliasName(BString(alias)), S_OK);
  }
  return As<IFieldDefinition>(field);
}

// FindField answers S_OK with -1 for a name the class lacks. Starting from -2 lets a call that
// writes nothing be told apart from that answer.
LONG Position(IRowTable* objectClass, const char16_t* name) {
  LONG position = -2;
  EXPECT_EQ(objectClass->FindField(BString(name), &position), S_OK);
  return position;
}

// Counts the fields the class object itself reports, so a test can hold this number against the
// columns SQLite reports for the stored table.
LONG FieldCount(IRowTable* objectClass) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(objectClass->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(fields->FieldCount(&count), S_OK);
  return count;
}

std::u16string AliasOf(IRowTable* objectClass, const char16_t* name) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(objectClass->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> field;
  // For a missing field Position answers -1, so FieldAt is asked for an index out of range and
  // hands out nothing. The test of `field` below then leaves the alias empty instead of calling
  // through null.
  EXPECT_EQ(fields->FieldAt(Position(objectClass, name), field.Reset()), S_OK);
  BString alias;
  if (field) {
    EXPECT_EQ(field->AliasName(&alias), S_OK);
  }
  return WideTextOf(alias);
}

class SqliteObjectClassFieldsTest : public SqliteTest {
 protected:
  // POLES: OBJECTID, NAME (aliased "Pole name", so recorded in GDB_FieldInfo), SHAPE (points).
  InterfacePtr<IRowTable> CreatePoles() {
    // The failure is an EXPECT, since a function that returns a value cannot use ASSERT. The
    // provider's error text is printed with it.
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(u"POLES"),
                                           MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                       {u"NAME", kFieldTypeString, 20, true, u"Pole name"},
                                                       {.name = u"SHAPE", .type = kFieldTypeGeometry}})
                                               .Get(),
                                           nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IRowTable>(made);
  }
  // OWNERS: OBJECTID, NAME (aliased "Owner name").
  InterfacePtr<IRowTable> CreateOwners() {
    return CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"NAME", kFieldTypeString, 20, true, u"Owner name"}}));
  }
  // While some reference still holds the class, this answers that same object. To read the
  // definition from the file, a test first lets go of its references or reopens the workspace.
  InterfacePtr<IRowTable> OpenClass(const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IRowTable>(opened);
  }
  // Each call opens its own connection, which sees what the provider has committed and nothing of
  // its cached state. A row comes back as one string with its cells joined by "|", as in
  // "old|1.25|NULL". A statement that yields no rows, such as CREATE TRIGGER, gives an empty
  // vector.
  std::vector<std::string> Plain(const std::string& sql) {
    PlainConnection plain(path_);
    return plain.Rows(sql);
  }
  // The dictionary ID of class `table`, as text.
  std::string ClassId(const std::string& table) {
    const std::vector<std::string> rows = Plain("SELECT ID FROM GDB_ObjectClasses WHERE Name = '" + table + "'");
    return rows.empty() ? "" : rows[0];
  }
  // The field names of `table`'s GDB_FieldInfo rows, in name order, joined by "," ("NULL" for none).
  std::string RecordedFields(const std::string& table) {
    // The inner SELECT sorts first because group_concat joins names in the order the rows reach
    // it. Expected values can then be written alphabetically, whatever order the records were
    // inserted in.
    const std::vector<std::string> rows =
        Plain("SELECT group_concat(FieldName, ',') FROM (SELECT FieldName FROM GDB_FieldInfo WHERE ClassID = " +
              ClassId(table) + " ORDER BY FieldName)");
    return rows.empty() ? "" : rows[0];
  }
};

TEST_F(SqliteObjectClassFieldsTest, FieldsAddedToAFeatureClassAndATableHoldValuesAfterAReopen) {
  // Both returned references are dropped at once, so the loop below opens the classes by name
  // instead of using the objects that created them.
  CreatePoles();
  CreateOwners();
  for (const char16_t* name : {u"POLES", u"OWNERS"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    // POLES has a SHAPE column that OWNERS lacks, so its rows take one more cell and its added
    // fields land one position later.
    const bool features = name == std::u16string_view(u"POLES");
    auto objectClass = OpenClass(name);
    // The empty first cell leaves OBJECTID to be assigned, and Insert answers the new ID. This row
    // is stored before the new columns exist, to show later what becomes of older rows.
    const LONG before = features ? Insert(objectClass.Get(), {Variant(), Variant(u"old"), Variant(Point(1, 1).Get())})
                                 : Insert(objectClass.Get(), {Variant(), Variant(u"old")});
    LONG added = -1;
    {
      Listening listening(objectClass.Get());
      // HEIGHT is added through IRowTable and PLAIN through IObjectClassSchema. Both routes must
      // change the same class and reach the same listener.
      ASSERT_EQ(objectClass->AddField(NewField(u"HEIGHT", kFieldTypeDouble, u"Height in m").Get()), S_OK)
          << Utf16ToUtf8(PendingError());
      ASSERT_EQ(As<IObjectClassSchema>(objectClass)->AddField(NewField(u"PLAIN", kFieldTypeInteger).Get()), S_OK);
      EXPECT_EQ(listening.Heard(), (std::vector<std::u16string>{u"+HEIGHT", u"+PLAIN"}));
      const LONG height = Position(objectClass.Get(), u"HEIGHT");
      // Added fields go to the end. POLES holds OBJECTID 0, NAME 1 and SHAPE 2, so HEIGHT becomes
      // 3 and PLAIN 4; in OWNERS they become 2 and 3.
      EXPECT_EQ(height, features ? 3 : 2);
      EXPECT_EQ(AliasOf(objectClass.Get(), u"HEIGHT"), u"Height in m");
      // The same class object takes a row with cells for the new fields, so its own field list
      // must be up to date without a reopen.
      added = features ? Insert(objectClass.Get(), {Variant(), Variant(u"new"), Variant(Point(2, 2).Get()),
                                                    Variant(7.5), Variant(int32_t(3))})
                       : Insert(objectClass.Get(), {Variant(), Variant(u"new"), Variant(7.5), Variant(int32_t(3))});
      // A row of the class, changed and stored through the class.
      InterfacePtr<IStoredRow> row;
      // The older row gets a HEIGHT, while its PLAIN cell is left untouched and must still read as
      // null after the reopen.
      ASSERT_EQ(objectClass->GetRow(before, row.Reset()), S_OK);
      ASSERT_EQ(row->PutValue(height, Variant(1.25)), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    // The class holds its workspace, so it is let go before the reopen. The row and the listener
    // went with the scope above.
    objectClass = nullptr;
    Reopen();

    objectClass = OpenClass(name);
    EXPECT_EQ(AliasOf(objectClass.Get(), u"HEIGHT"), u"Height in m");
    const LONG height = Position(objectClass.Get(), u"HEIGHT");
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(objectClass->GetRow(added, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), height).dblVal, 7.5);
    EXPECT_EQ(ValueOf(row.Get(), height + 1).lVal, 3);
    ASSERT_EQ(objectClass->GetRow(before, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), height).dblVal, 1.25);
    // PLAIN was added after this row was stored and nothing wrote to it, so the cell is null and
    // not 0.
    EXPECT_EQ(ValueOf(row.Get(), height + 1).vt, VT_NULL);
    // `row` is the older feature here. Its shape must still be found although columns were added
    // behind it and the row was stored again.
    if (features) {
      InterfacePtr<IImportedGeometry> shape;
      EXPECT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
      EXPECT_TRUE(shape);
    }
    const std::string table = Utf16ToUtf8(name);
    // Ordering by HEIGHT puts the older row first, 1.25 before 7.5, so the expected list is fixed.
    EXPECT_EQ(Plain("SELECT NAME, HEIGHT, PLAIN FROM " + table + " ORDER BY HEIGHT"),
              (std::vector<std::string>{"old|1.25|NULL", "new|7.5|3"}));
    // Only the added field that differs from a plain one has a record.
    EXPECT_EQ(RecordedFields(table), "HEIGHT,NAME,OBJECTID");
    EXPECT_EQ(Plain("SELECT AliasName FROM GDB_FieldInfo WHERE FieldName = 'HEIGHT' AND ClassID = " + ClassId(table)),
              std::vector<std::string>{"Height in m"});
  }
}

TEST_F(SqliteObjectClassFieldsTest, ADroppedFieldIsGoneFromTheClassTheTableAndTheRecords) {
  auto poles = CreatePoles();
  const LONG id = Insert(poles.Get(), {Variant(), Variant(u"P1"), Variant(Point(3, 4).Get())});
  {
    Listening listening(poles.Get());
    // The field is found by name whatever its case, and a freshly made definition will do. The
    // event carries the stored spelling, "-NAME", and not the "name" passed in.
    ASSERT_EQ(poles->DeleteField(NewField(u"name", kFieldTypeString).Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(listening.Heard(), std::vector<std::u16string>{u"-NAME"});
  }
  EXPECT_EQ(Position(poles.Get(), u"NAME"), -1);
  // With OBJECTID 0, NAME 1 and SHAPE 2, dropping NAME moves SHAPE from 2 to 1.
  EXPECT_EQ(Position(poles.Get(), u"SHAPE"), 1);
  LONG shapeIndex = -1;
  // The class's cached shape field moved with it: features still hand out their shapes.
  auto features = As<IGeometryClass>(poles);
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(features->GetFeature(id, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
  EXPECT_EQ(As<IClassMaintenance>(poles)->ShapeFieldIndex(&shapeIndex), S_OK);
  EXPECT_EQ(shapeIndex, 1);
  // A row now has two cells, OBJECTID and the shape. The insert goes through the object that
  // dropped the field, so it must no longer expect NAME's cell.
  Insert(poles.Get(), {Variant(), Variant(Point(5, 6).Get())});
  // The feature and both class pointers are let go before the reopen, so that what follows is read
  // from the file.
  feature = nullptr;
  shape = nullptr;
  features = nullptr;
  poles = nullptr;
  Reopen();

  poles = OpenClass(u"POLES");
  EXPECT_EQ(FieldCount(poles.Get()), 2);
  EXPECT_EQ(Position(poles.Get(), u"NAME"), -1);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(poles->GetRow(id, row.Reset()), S_OK);
  ASSERT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
  EXPECT_EQ(Plain("SELECT name FROM pragma_table_info('POLES')"), (std::vector<std::string>{"OBJECTID", "SHAPE"}));
  // One row was stored before the drop and one after it; dropping the column must not lose the
  // first.
  EXPECT_EQ(Plain("SELECT count(*) FROM POLES"), std::vector<std::string>{"2"});
  // NAME's record went with its column. SHAPE has no GDB_FieldInfo row in these classes, so
  // OBJECTID alone is left.
  EXPECT_EQ(RecordedFields("POLES"), "OBJECTID");
}

TEST_F(SqliteObjectClassFieldsTest, FieldsTheClassNeedsAreRefusedAndTheClassIsUnchanged) {
  auto poles = CreatePoles();
  ASSERT_EQ(poles->AddField(NewField(u"KIND", kFieldTypeInteger).Get()), S_OK);
  auto required = As<IFieldDefinitionEdit>(NewField(u"OWNER", kFieldTypeString));
  // The required mark is what protects OWNER from deletion. It also sets the field apart from a
  // plain one, so OWNER gets a GDB_FieldInfo row, as the last check shows, while KIND has none.
  ASSERT_EQ(required->SetIsRequired(VARIANT_TRUE), S_OK);
  ASSERT_EQ(poles->AddField(required.Get()), S_OK);
  ASSERT_EQ(As<IClassSubtypes>(poles)->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
  // The baseline is five fields: OBJECTID, NAME, SHAPE, KIND and OWNER. The listener starts after
  // the setup, so the events of these additions do not reach it.
  const LONG count = FieldCount(poles.Get());
  Listening listening(poles.Get());
  const struct {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {{u"OBJECTID", kRequiredFieldNotDeletable}, {u"SHAPE", kRequiredFieldNotDeletable},
               {u"owner", kRequiredFieldNotDeletable},    {u"KIND", kSubtypeFieldNotDeletable},
               {u"MISSING", kFieldNotFound}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // The definition passed is an integer field whatever the real type, so the outcome depends on
    // the name. "owner" in lower case must still meet the required OWNER.
    EXPECT_EQ(poles->DeleteField(NewField(c.name, kFieldTypeInteger).Get()), c.expected);
    EXPECT_FALSE(PendingError().empty());
  }
  // "Name" differs from the existing NAME in case and in type, and still counts as a duplicate.
  EXPECT_EQ(poles->AddField(NewField(u"Name", kFieldTypeInteger).Get()), kFieldExists);
  EXPECT_EQ(poles->AddField(nullptr), E_POINTER);
  EXPECT_EQ(poles->DeleteField(nullptr), E_POINTER);
  EXPECT_EQ(FieldCount(poles.Get()), count);
  EXPECT_TRUE(listening.Heard().empty());
  // The stored table must have as many columns as the class reports fields. A refusal that had
  // already altered the table would show here.
  EXPECT_EQ(Plain("SELECT count(*) FROM pragma_table_info('POLES')"), std::vector<std::string>{std::to_string(count)});
  EXPECT_EQ(RecordedFields("POLES"), "NAME,OBJECTID,OWNER");
}

TEST_F(SqliteObjectClassFieldsTest, AChangeThatFailsMidwayLeavesTheClassAndItsRecordsAsTheyWere) {
  auto owners = CreateOwners();
  const LONG id = Insert(owners.Get(), {Variant(), Variant(u"Ann")});
  // Another program's triggers refuse the last step of each change: the field's record after its
  // column was added, the catalog's row after the field's records were deleted.
  const std::string refuse = " BEGIN SELECT RAISE(ABORT, 'refused'); END";
  // PHONE carries an alias below, so adding it must write a GDB_FieldInfo row, and that insert
  // fires this trigger. A plain field would write no row and get past it.
  ASSERT_TRUE(Plain("CREATE TRIGGER refuse_insert BEFORE INSERT ON GDB_FieldInfo" + refuse).empty());
  ASSERT_TRUE(Plain("CREATE TRIGGER refuse_delete BEFORE DELETE ON KES_Fields" + refuse).empty());
  {
    Listening listening(owners.Get());
    EXPECT_TRUE(FAILED(owners->AddField(NewField(u"PHONE", kFieldTypeString, u"Phone number").Get())));
    // Finding the trigger's own text in the error shows that the change got as far as the blocked
    // step and did not fail earlier for another reason.
    EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
    EXPECT_TRUE(FAILED(owners->DeleteField(NewField(u"NAME", kFieldTypeString).Get())));
    EXPECT_NE(PendingError().find(u"refused"), std::u16string::npos);
    // A change that was undone must not be announced, or listeners would follow a field list the
    // class does not have.
    EXPECT_TRUE(listening.Heard().empty());
  }
  EXPECT_EQ(FieldCount(owners.Get()), 2);
  EXPECT_EQ(AliasOf(owners.Get(), u"NAME"), u"Owner name");
  EXPECT_EQ(RecordedFields("OWNERS"), "NAME,OBJECTID");
  // PHONE's column was added before its record was refused, so its absence here shows that the
  // column was taken back too.
  EXPECT_EQ(Plain("SELECT name FROM pragma_table_info('OWNERS')"), (std::vector<std::string>{"OBJECTID", "NAME"}));
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(owners->GetRow(id, row.Reset()), S_OK);
  // NAME is still at position 1 with its stored value, so the refused drop did not cost the row
  // its data.
  EXPECT_EQ(WideTextOf(ValueOf(row.Get(), 1).bstrVal), u"Ann");

  // Once the triggers go, the same class makes the change.
  ASSERT_TRUE(Plain("DROP TRIGGER refuse_insert").empty());
  ASSERT_TRUE(Plain("DROP TRIGGER refuse_delete").empty());
  // The same object is used without a reopen. A PHONE column or a stale field list left by the
  // failed attempts would make this addition fail.
  ASSERT_EQ(owners->AddField(NewField(u"PHONE", kFieldTypeString, u"Phone number").Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(owners->DeleteField(NewField(u"NAME", kFieldTypeString).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // PHONE is added at position 2 and moves to 1 once NAME is dropped.
  EXPECT_EQ(Position(owners.Get(), u"PHONE"), 1);
  EXPECT_EQ(RecordedFields("OWNERS"), "OBJECTID,PHONE");
  EXPECT_EQ(Plain("SELECT name FROM pragma_table_info('OWNERS')"), (std::vector<std::string>{"OBJECTID", "PHONE"}));
}

}  // namespace
}  // namespace class_fields
}  // namespace sqlite_test
