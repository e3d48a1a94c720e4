// The provider's user tables and feature classes as object classes (SqliteObjectClass): opened and
// created through the workspace, their dictionary records, their rows, their stored table's extent,
// spatial reference and name, and their lifetime in the workspace's class cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/field_list_helpers.h"
#include "geometry/awareness.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/workspace_services.h"
#include "ole/hand_out.h"
#include "ole/safearray.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/guid.h"

namespace sqlite_test {
namespace {

class SqliteObjectClassTest : public SqliteTest {
 protected:
  // OBJECTID, NAME (aliased "Pole name") and SHAPE (points) whose geometry definition carries
  // `reference` (may be null).
  static InterfacePtr<IFieldList> PoleFields(ISpatialReference* reference) {
    // The reference travels on SHAPE alone. NAME's alias is there so that a field record with
    // something to read back is written.
    return MakeFields({{u"OBJECTID", kFieldTypeOID},
                       {u"NAME", kFieldTypeString, 20, true, u"Pole name"},
                       {.name = u"SHAPE", .type = kFieldTypeGeometry, .reference = reference}});
  }

  InterfacePtr<IGeometryClass> CreatePoles(ISpatialReference* reference, const char16_t* shapeField = u"SHAPE") {
    InterfacePtr<IGeometryClass> made;
    // The 1 is the feature type, which reaches the FeatureType column of GDB_FeatureClasses.
    // `shapeField` must name one of the fields, or the creation fails as
    // FailedCreationLeavesNothing shows.
    EXPECT_EQ(Access()->CreateFeatureClass(BString(u"POLES"), PoleFields(reference).Get(), nullptr, nullptr, 1,
                                           BString(shapeField), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  static LONG InsertPole(IRowTable* poles, const char16_t* name, double x, double y) {
    // The empty first cell leaves the ID to be assigned. In a new class IDs run from 1 in
    // insertion order, and the tests below count on that.
    return Insert(poles, {Variant(), Variant(std::u16string_view(name)), Variant(Point(x, y).Get())});
  }

  // The class of a table CreateTable made (a plain table), opened by name: no dictionary records.
  InterfacePtr<IRowTable> TableClass(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    // CreateTable's result is checked for success alone; the object handed back is the one the
    // open by name answers.
    EXPECT_TRUE(CreateTable(name, fields));
    InterfacePtr<IObjectClassSchema> made;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IRowTable>(made);
  }

  static ObjectClassBase* Base(IUnknown* objectClass) {
    // The cast is unchecked, so it holds only for classes of this provider, whose IDataset is part
    // of ObjectClassBase itself. The reference As takes ends with the statement, so the result
    // owns nothing and the caller must keep the class held.
    return static_cast<ObjectClassBase*>(As<IDataset>(objectClass).Get());
  }

  // The count the object's AddRef answers, given back at once.
  static ULONG Count(IUnknown* object) {
    // AddRef answers the count including the reference just taken, hence the minus one: with two
    // holders it answers 3 and the result is 2.
    const ULONG count = object->AddRef();
    object->Release();
    return count - 1;
  }
};

TEST_F(SqliteObjectClassTest, InterfacesFollowTheKindOfClass) {
  auto parcels = TableClass(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  auto poles = CreatePoles(nullptr);
  ASSERT_TRUE(parcels && poles);
  struct Case {
    // These pointers own nothing; `parcels` and `poles` keep the classes alive through the loop.
    IUnknown* objectClass;
    LONG type;
    bool featureClass;
  } cases[] = {{parcels.Get(), kDatasetTypeTable, false}, {poles.Get(), kDatasetTypeFeatureClass, true}};
  for (const Case& c : cases) {
    LONG type = 0;
    EXPECT_EQ(As<IDataset>(c.objectClass)->Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    // Every class answers these, whether it has shapes or not.
    for (const IID* iid : {&IID_IObjectClassSchema, &IID_IRowTable, &IID_IClassSchemaChange, &IID_IClassRowIO}) {
      InterfacePtr<IUnknown> answered;
      EXPECT_EQ(c.objectClass->QueryInterface(*iid, reinterpret_cast<void**>(answered.Reset())), S_OK);
    }
    // The interfaces tied to shapes must be refused by a plain table, so that a caller can tell
    // the two kinds apart with QueryInterface alone.
    for (const IID* iid : {&IID_IGeometryClass, &IID_ISpatialExtentSource, &IID_ITopologyMemberClass}) {
      InterfacePtr<IUnknown> answered;
      EXPECT_EQ(c.objectClass->QueryInterface(*iid, reinterpret_cast<void**>(answered.Reset())),
                c.featureClass ? S_OK : E_NOINTERFACE);
    }
    LONG classId = -1;
    EXPECT_EQ(As<IObjectClassSchema>(c.objectClass)->ObjectClassID(&classId), S_OK);
    EXPECT_GT(classId, 0);  // both registered by their creation
  }
  InterfacePtr<IGeometryClass> notFeatures;
  // The table exists but is no feature class, so the answer is E_NOINTERFACE and not the code for
  // a table that was not found.
  EXPECT_EQ(Access()->OpenFeatureClass(BString(u"PARCELS"), notFeatures.Reset()), E_NOINTERFACE);
  // The system tables stay plain tables.
  auto system = OpenTable(u"GDB_ObjectClasses");
  ASSERT_TRUE(system);
  InterfacePtr<IObjectClassSchema> noClass;
  EXPECT_EQ(system->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(noClass.Reset())), E_NOINTERFACE);
  // It starts as VARIANT_TRUE, so the expected VARIANT_FALSE must have been written by the call.
  VARIANT_BOOL objectCursors = VARIANT_TRUE;
  EXPECT_EQ(As<IWorkspaceEditOptions>(workspace_)->ObjectCursorsInEditSessions(&objectCursors), S_OK);
  EXPECT_EQ(objectCursors, VARIANT_FALSE);
}

TEST_F(SqliteObjectClassTest, CreationWritesTheDictionaryRows) {
  auto poles = CreatePoles(nullptr);
  ASSERT_TRUE(poles);
  LONG classId = -1;
  // The class ID is the key that ties the three dictionary tables together: ID in
  // GDB_ObjectClasses, ObjectClassID in GDB_FeatureClasses and ClassID in GDB_FieldInfo.
  ASSERT_EQ(poles->ObjectClassID(&classId), S_OK);
  const std::string id = std::to_string(classId);
  PlainConnection plain(path_);
  const std::string feature = Utf16ToUtf8(Guid(CLSID_Feature).Text());
  // CreatePoles passes no CLSID_Feature, so that cell is filled in by the creation itself, while
  // EXTCLSID stays NULL. Comparing the whole result also shows that no other class is registered.
  EXPECT_EQ(plain.Rows("SELECT ID, Name, CLSID, EXTCLSID FROM GDB_ObjectClasses"),
            std::vector<std::string>{id + "|POLES|" + feature + "|NULL"});
  EXPECT_EQ(plain.Rows("SELECT ObjectClassID, FeatureType, GeometryType, ShapeField FROM GDB_FeatureClasses"),
            std::vector<std::string>{id + "|1|" + std::to_string(kGeometryPoint) + "|SHAPE"});
  EXPECT_EQ(plain.Rows("SELECT ClassID, FieldName, AliasName FROM GDB_FieldInfo WHERE FieldName = 'NAME'"),
            std::vector<std::string>{id + "|NAME|Pole name"});
  // The class read its definition back.
  BString alias;
  LONG position = -1;
  // The field is looked up by name and then fetched by the position found, so the alias is the one
  // the class object reports and not the one in the list passed to its creation.
  ASSERT_EQ(poles->FindField(BString(u"NAME"), &position), S_OK);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(poles->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> name;
  ASSERT_EQ(fields->FieldAt(position, name.Reset()), S_OK);
  EXPECT_EQ(name->AliasName(&alias), S_OK);
  EXPECT_EQ(WideTextOf(alias), u"Pole name");
}

TEST_F(SqliteObjectClassTest, FailedCreationLeavesNothing) {
  // One plain connection serves both rounds. It sees committed data, so a leftover in the file
  // would show in the counts below.
  PlainConnection plain(path_);
  // Without a transaction the failed creation has to undo its own work. Inside one it must undo
  // its own part and leave the caller's transaction open.
  for (const bool inTransaction : {false, true}) {
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    InterfacePtr<IGeometryClass> made;
    // The shape field named is none of the fields: the feature-class record cannot be written.
    EXPECT_EQ(Access()->CreateFeatureClass(BString(u"POLES"), PoleFields(nullptr).Get(), nullptr, nullptr, 1,
                                           BString(u"GEOMETRY"), nullptr, made.Reset()),
              E_FAIL);
    EXPECT_FALSE(made);
    if (inTransaction) {
      // The commit must still succeed, so the failed creation may not have ended the transaction.
      // It would also make any leftover permanent, where the counts below would find it.
      EXPECT_EQ(transactions->CommitTransaction(), S_OK);
    }
    InterfacePtr<IRowTable> table;
    // The stored table itself must be gone as well, not just its dictionary rows.
    EXPECT_EQ(Access()->OpenTable(BString(u"POLES"), table.Reset()), kTableNotFound);
    EXPECT_EQ(plain.Rows("SELECT count(*) FROM GDB_ObjectClasses"), std::vector<std::string>{"0"});
    EXPECT_EQ(plain.Rows("SELECT count(*) FROM GDB_FieldInfo"), std::vector<std::string>{"0"});
    EXPECT_EQ(plain.Rows("SELECT count(*) FROM KES_Tables WHERE Name = 'POLES'"), std::vector<std::string>{"0"});
  }
  // Clears the error the refused calls left on this thread, so that any text printed for the next
  // creation is its own.
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(CreatePoles(nullptr));  // the name is free
}

TEST_F(SqliteObjectClassTest, OneObjectPerClassWhileHeldAndNoCycle) {
  auto poles = CreatePoles(nullptr);
  ASSERT_TRUE(poles);
  // COM requires an object to answer the same IUnknown pointer each time it is asked, so comparing
  // these pointers compares objects. The pointer owns nothing and is good while `poles` holds the
  // class.
  IUnknown* identity = As<IUnknown>(poles).Get();
  InterfacePtr<IGeometryClass> again;
  // The lower-case name must lead to the same cached object, or one table would end up with two
  // class objects.
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"poles"), again.Reset()), S_OK);
  EXPECT_EQ(As<IUnknown>(again).Get(), identity);
  InterfacePtr<IObjectClassSchema> byName;
  ASSERT_EQ(Access()->OpenClassByName(BString(u"POLES"), byName.Reset()), S_OK);
  EXPECT_EQ(As<IUnknown>(byName).Get(), identity);
  // The class holds the workspace; the workspace's cache does not hold the class.
  const ULONG withClass = Count(workspace_.Get());
  // All three references must go, since a single one would keep the class alive and with it its
  // hold on the workspace.
  again = nullptr;
  byName = nullptr;
  poles = nullptr;
  // A lower count is all that is asked; how many references the class held is left open.
  EXPECT_LT(Count(workspace_.Get()), withClass);
  InterfacePtr<IUnknown> cached;
  // The lookup after the last release must find no entry for the dead class, and S_FALSE says just
  // that without being a failure.
  EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"POLES"), cached.Reset()), S_FALSE);
  // Held only by the class, the workspace lives while the class does and goes with it.
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
  // The fixture gives up its own reference, so the workspace now lives through the class alone.
  workspace_ = nullptr;
  InterfacePtr<IWorkspace> ofClass;
  ASSERT_EQ(As<IDataset>(poles)->Workspace(ofClass.Reset()), S_OK);
  EXPECT_EQ(Count(ofClass.Get()), 2u);  // ours and the class's (through its table)
}

TEST_F(SqliteObjectClassTest, SpatialReferenceIsKeptWithTheShapeField) {
  // The class is released at the end of this statement, so the first check has to read the
  // reference from the file.
  ASSERT_TRUE(CreatePoles(SpatialReferenceOf(u"EPSG:4326", 1000).Get()));
  // An ASSERT in here leaves the lambda and not the test, so the steps after a failed check still
  // run.
  auto check = [&](const char16_t* system, double units) {
    // Reopening first makes the answer come from the stored record and not from a reference object
    // still in memory.
    Reopen();
    InterfacePtr<IGeometryClass> poles;
    ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
    InterfacePtr<ISpatialReference> reference;
    ASSERT_EQ(As<ISpatialExtentSource>(poles)->SpatialReference(reference.Reset()), S_OK);
    ASSERT_TRUE(reference);
    BString text;
    EXPECT_EQ(reference->Definition(&text), S_OK);
    EXPECT_EQ(WideTextOf(text), system);
    double x = 0, y = 0, stored = 0;
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->XYOriginAndUnits(&x, &y, &stored), S_OK);
    EXPECT_EQ(stored, units);
  };
  check(u"EPSG:4326", 1000);
  {
    // The scope releases the class before the next check reopens the workspace.
    InterfacePtr<IGeometryClass> poles;
    ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
    // The new reference asks for 10 units while the class was created with 1000. The check that
    // follows expects the new system together with the old 1000.
    EXPECT_EQ(
        As<ISpatialReferenceUpkeep>(poles)->AlterSpatialReference(SpatialReferenceOf(u"EPSG:3857", 10).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  check(u"EPSG:3857", 1000);  // the class keeps its grid: only the system changes
  // The reference goes with its table.
  ASSERT_EQ(As<IWorkspaceObjectCache>(workspace_)->DropClassTable(BString(u"POLES")), S_OK);
  PlainConnection plain(path_);
  EXPECT_EQ(plain.Rows("SELECT count(*) FROM KES_SpatialReferences"), std::vector<std::string>{"0"});
}

// The reference a feature class was created with reads back, after the workspace is reopened, equal
// in content: system, XY, Z and M grids and the XY tolerance; one differing in its M grid does not.
TEST_F(SqliteObjectClassTest, SpatialReferenceReadsBackEqualInContent) {
  // The grids differ from one another: 100 units for XY, 1000 from -50 for Z and 500 for M. A grid
  // lost or swapped in storage would make the comparison fail.
  auto created = SpatialReferenceOf(u"EPSG:3857", 100);
  ASSERT_EQ(created->SetXYTolerance(0.05), S_OK);
  ASSERT_EQ(As<ISpatialReferencePrecision>(created)->SetZOriginAndUnits(-50, 1000), S_OK);
  ASSERT_EQ(As<ISpatialReferencePrecision>(created)->SetMOriginAndUnits(0, 500), S_OK);
  ASSERT_TRUE(CreatePoles(created.Get()));
  Reopen();
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
  InterfacePtr<ISpatialReference> read;
  ASSERT_EQ(As<ISpatialExtentSource>(poles)->SpatialReference(read.Reset()), S_OK);
  ASSERT_TRUE(read);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(read)->ContentEquals(created.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // `read` was built from the file and is a different object from `created`, so the equality above
  // rests on content. The call may answer another success code than S_OK for "not the same", hence
  // SUCCEEDED.
  EXPECT_TRUE(SUCCEEDED(As<IDuplicable>(read)->SameInstance(created.Get(), &equal)));
  EXPECT_EQ(equal, VARIANT_FALSE);
  // `created` itself is changed, from 500 to 50 units for M, while `read` keeps what the file
  // held. The two now differ in that grid alone.
  ASSERT_EQ(As<ISpatialReferencePrecision>(created)->SetMOriginAndUnits(0, 50), S_OK);
  EXPECT_TRUE(SUCCEEDED(As<IDuplicable>(read)->ContentEquals(created.Get(), &equal)));
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_F(SqliteObjectClassTest, RowsAnswerTheirClass) {
  auto poles = CreatePoles(nullptr);
  auto owners = TableClass(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  ASSERT_TRUE(poles && owners);
  auto polesTable = As<IRowTable>(poles);
  InsertPole(polesTable.Get(), u"north", 1, 2);
  InsertPole(polesTable.Get(), u"south", 5, 7);
  Insert(owners.Get(), {Variant(), Variant(std::u16string_view(u"ann"))});
  // The class with shapes and the one without go through the same checks, as their rows are of
  // different kinds.
  for (IRowTable* table : {polesTable.Get(), owners.Get()}) {
    // Recycled and separate rows must both know their class.
    for (const VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->Search(nullptr, recycling, cursor.Reset()), S_OK);
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
      InterfacePtr<IRowTable> ofRow;
      ASSERT_EQ(row->Table(ofRow.Reset()), S_OK);
      // The row may hand out a different interface pointer of the same object, so identity is
      // compared and not the pointer.
      EXPECT_TRUE(ofRow.EqualIdentity(table));
      InterfacePtr<IObjectClassSchema> objectClass;
      ASSERT_EQ(As<IObjectRow>(row)->Class(objectClass.Reset()), S_OK);
      EXPECT_TRUE(objectClass.EqualIdentity(table));
    }
  }
  // The feature type is the class's.
  Base(poles.Get())->SetFeatureType(11);
  InterfacePtr<IFeatureRow> feature;
  // ID 1 is the first pole inserted. The feature is fetched after the type was set, and 11 differs
  // from the 1 given at creation, so the answer must follow the class's current value.
  ASSERT_EQ(poles->GetFeature(1, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG type = 0;
  EXPECT_EQ(feature->FeatureType(&type), S_OK);
  EXPECT_EQ(type, 11);
}

TEST_F(SqliteObjectClassTest, SearchAndCountThroughTheClass) {
  auto poles = CreatePoles(nullptr);
  ASSERT_TRUE(poles);
  auto table = As<IRowTable>(poles);
  // Row i gets ID i + 1, so ID 1 holds "even", ID 2 holds "odd" and so on. Of the 40 rows 20 are
  // "odd".
  for (int i = 0; i < 40; ++i) InsertPole(table.Get(), i % 2 ? u"odd" : u"even", i, i);
  LONG count = 0;
  EXPECT_EQ(table->RowCount(Filter(u"NAME = 'odd'").Get(), &count), S_OK);
  EXPECT_EQ(count, 20);
  // IDs 1 and 2 pass the filter, with "even" and "odd" in that order. NAME is the one field asked
  // for, and its value is still read at its usual position 1.
  EXPECT_EQ(Column(table.Get(), Filter(u"OBJECTID < 3", u"NAME").Get(), 1),
            (std::vector<Variant>{Variant(std::u16string_view(u"even")), Variant(std::u16string_view(u"odd"))}));
  // Both sides of the 30-ID switch of the class's ID lists.
  for (const LONG wanted : {30, 31}) {
    VARIANT ids;
    ids.vt = VT_ARRAY | VT_I4;
    // A one-dimensional array with lower bound 0, so the loop index below is also the array index.
    ids.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(wanted));
    for (LONG i = 0; i < wanted; ++i) {
      // The index starts at 0 and the IDs at 1. For 31 wanted the list is 1 to 31, all of them
      // among the 40 rows. SafeArrayPutElement copies the number, so a local will do.
      const LONG oid = i + 1;
      SafeArrayPutElement(ids.parray, &i, const_cast<LONG*>(&oid));
    }
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->GetRows(ids, VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG found = 0;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) ++found;
    // The count must match exactly: a list split or bound wrongly at the switch would lose rows or
    // return some twice.
    EXPECT_EQ(found, wanted);
    // The variant owns the array, so clearing it frees the array before the next round makes
    // another.
    VariantClear(&ids);
  }
  InterfacePtr<IStoredRow> missing;
  EXPECT_EQ(table->GetRow(99, missing.Reset()), kRowNotFound);
}

TEST_F(SqliteObjectClassTest, StoredTableOperations) {
  auto poles = CreatePoles(SpatialReferenceOf(u"EPSG:4326", 1000).Get());
  ASSERT_TRUE(poles);
  // The stored-table operations are called on the class itself. `base` owns nothing and relies on
  // `poles`, which is held to the end of the test.
  ObjectClassBase* base = Base(poles.Get());
  InterfacePtr<IImportedShape> extent;
  // A class without rows answers S_OK with an extent object that says it is empty, so callers get
  // neither a failure nor a null.
  ASSERT_EQ(base->ComputeStoredExtent(extent.Reset()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(As<IImportedGeometry>(extent)->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  auto table = As<IRowTable>(poles);
  InsertPole(table.Get(), u"north", 1, 2);
  InsertPole(table.Get(), u"south", 5, 7);
  ASSERT_EQ(base->ComputeStoredExtent(extent.Reset()), S_OK);
  WKSEnvelope bounds{};
  EXPECT_EQ(extent->QueryWKSEnvelope(&bounds), S_OK);
  // The points (1, 2) and (5, 7) give XMin 1, YMin 2, XMax 5 and YMax 7.
  EXPECT_EQ(std::vector<double>({bounds.XMin, bounds.YMin, bounds.XMax, bounds.YMax}),
            std::vector<double>({1, 2, 5, 7}));
  // The stored table renamed: its rows, spatial index and indexes follow it.
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  ASSERT_EQ(index->SetName(BString(u"BYNAME")), S_OK);
  ASSERT_EQ(index->SetIndexFields(MakeFields({{u"NAME", kFieldTypeString, 20}}).Get()), S_OK);
  ASSERT_EQ(table->AddIndex(As<IIndexDefinition>(index).Get()), S_OK);
  // The current name has to match even though the call is made on the class of that table. The
  // refusal must change nothing, as the next line renames the table with the right name.
  EXPECT_EQ(base->RenameStoredTable(BString(u"OTHER"), BString(u"MASTS")), kTableNotFound);
  ASSERT_EQ(base->RenameStoredTable(BString(u"POLES"), BString(u"MASTS")), S_OK) << Utf16ToUtf8(PendingError());
  LONG count = 0;
  // `table` was obtained before the rename and goes on working, so the class object must have
  // taken over the new name.
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);
  auto inside = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  // The box spans x from 4 to 6 and y from 6 to 8, so it takes in the point (5, 7) and leaves out
  // (1, 2). One row is expected.
  ASSERT_EQ(inside->SetGeometry(Box(4, 6, 6, 8).Get()), S_OK);
  ASSERT_EQ(inside->SetSpatialRelation(1), S_OK);
  EXPECT_EQ(table->RowCount(As<IRowFilter>(inside).Get(), &count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<IIndexList> indexes;
  ASSERT_EQ(table->Indexes(indexes.Reset()), S_OK);
  LONG indexCount = 0;
  EXPECT_EQ(indexes->IndexCount(&indexCount), S_OK);
  EXPECT_EQ(indexCount, 2);  // the spatial index, renamed with the table, and BYNAME
  InterfacePtr<IIndexDefinition> spatial;
  // The spatial index came with the class and BYNAME was added later, so the spatial one stands at
  // 0.
  ASSERT_EQ(indexes->IndexAt(0, spatial.Reset()), S_OK);
  BSTR spatialName = nullptr;
  EXPECT_EQ(spatial->Name(&spatialName), S_OK);
  // The index name is built from the table's name, so it has to change along with the table.
  EXPECT_EQ(Take(spatialName), u"KES_SI_MASTS");
  PlainConnection plain(path_);
  // Both names are asked for, so a single MASTS row shows that the old entry was renamed and not
  // copied.
  EXPECT_EQ(plain.Rows("SELECT Name FROM KES_Tables WHERE Name IN ('POLES', 'MASTS')"),
            std::vector<std::string>{"MASTS"});
  // The reference record is keyed by table name. Had the key stayed at POLES, the class would have
  // lost its reference after a reopen.
  EXPECT_EQ(plain.Rows("SELECT count(*) FROM KES_SpatialReferences WHERE TableKey = 'MASTS'"),
            std::vector<std::string>{"1"});
}

// A feature class read from the file starts with the extent of its stored shapes, which its stores
// then grow; a class without shapes starts empty.
TEST_F(SqliteObjectClassTest, ClassReadFromTheFileStartsWithItsStoredExtent) {
  // Gives the extent as XMin, YMin, XMax, YMax. No extent or an empty one gives an empty vector,
  // which cannot be mistaken for a box with its corners at 0.
  const auto corners = [](IGeometryClass* featureClass) {
    InterfacePtr<IImportedShape> extent;
    EXPECT_EQ(As<ISpatialExtentSource>(featureClass)->Extent(extent.Reset()), S_OK);
    VARIANT_BOOL empty = VARIANT_FALSE;
    WKSEnvelope bounds{};
    // The null test comes first because the calls after it go through the pointer, and an empty
    // shape has no bounds worth reading.
    if (!extent || FAILED(As<IImportedGeometry>(extent)->IsEmpty(&empty)) || empty) return std::vector<double>{};
    EXPECT_EQ(extent->QueryWKSEnvelope(&bounds), S_OK);
    return std::vector<double>{bounds.XMin, bounds.YMin, bounds.XMax, bounds.YMax};
  };
  ASSERT_TRUE(CreatePoles(SpatialReferenceOf(u"EPSG:4326", 1000).Get()));
  Reopen();
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
  EXPECT_EQ(corners(poles.Get()), std::vector<double>{});
  InsertPole(As<IRowTable>(poles).Get(), u"north", 1, 2);
  InsertPole(As<IRowTable>(poles).Get(), u"south", 5, 7);
  // The class is released and the workspace reopened, so the extent that follows must come from
  // the stored shapes and not from what the inserts left in memory.
  poles = nullptr;
  Reopen();
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"POLES"), poles.Reset()), S_OK);
  EXPECT_EQ(corners(poles.Get()), (std::vector<double>{1, 2, 5, 7}));
  InterfacePtr<IStoredRow> pole;
  // This row is built and stored step by step, where InsertPole goes through the Insert helper.
  ASSERT_EQ(As<IRowTable>(poles)->CreateRow(pole.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IFeatureRow>(pole)->SetShape(Point(-3, 4).Get()), S_OK);
  ASSERT_EQ(pole->Store(), S_OK) << Utf16ToUtf8(PendingError());
  // The point (-3, 4) moves XMin from 1 to -3. Its y lies between 2 and 7, so the other three
  // sides stay, and no reopen is needed to see the change.
  EXPECT_EQ(corners(poles.Get()), (std::vector<double>{-3, 2, 5, 7}));
}

// A polygon or polyline class's area and length fields: the double fields named after its shape
// field as the database derives them.
class SqliteAreaLengthTest : public SqliteObjectClassTest {
 protected:
  // Filled by position as {type, hasZ, hasM}, so {kGeometryPoint} alone means a class with neither
  // Z nor M.
  struct Spec {
    LONG geometryType;
    bool hasZ = false;
    bool hasM = false;
  };

  // A feature class `name` of OBJECTID, SHAPE (of `spec`) and the fields AddShapeAreaLengthFields
  // derives from SHAPE (polygons: SHAPE_Length, SHAPE_Area; polylines: SHAPE_Length).
  InterfacePtr<IRowTable> NewClass(const char16_t* name, const Spec& spec) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, spec.geometryType}});
    InterfacePtr<IFieldDefinition> shape;
    // Z and M are set on the definition the SHAPE field hands out, before the list goes to
    // CreateFeatureClass.
    EXPECT_EQ(fields->FieldAt(kShape, shape.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> definition;
    EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
    EXPECT_EQ(As<IGeometryDefinitionEdit>(definition)->SetHasZ(spec.hasZ ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(As<IGeometryDefinitionEdit>(definition)->SetHasM(spec.hasM ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    // The shape field comes out required, as the derived fields' helper leaves it.
    if (spec.geometryType != kGeometryPoint) {
      // Points have neither length nor area, so the helper is not called for them and the class
      // gets no derived fields.
      EXPECT_EQ(AddShapeAreaLengthFields(fields.Get(), BString(u"SHAPE"), spec.geometryType), S_OK);
    }
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                           made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IRowTable>(made);
  }

  // A new Feature made by class ID, bound by `featureClass` to its cells, its shape field bound.
  static InterfacePtr<IFeatureRow> NewFeature(IRowTable* featureClass) {
    auto feature = Create<IFeatureRow>(CLSID_Feature);
    // The cells come first, then the position of the shape among them. The feature has no object
    // ID yet; the caller sets one if Store is to reach an existing row.
    EXPECT_EQ(Base(featureClass)->InitRowValueCells(feature.Get()), S_OK);
    EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(kShape, 0), S_OK);
    return feature;
  }

  // A polygon (0 0, 2 3: area 6, length 10) or a polyline (0 0, 3 4, 3 6: length 7), with Z 7 at
  // every vertex when `hasZ`.
  static InterfacePtr<IImportedGeometry> Shape(LONG geometryType, bool hasZ) {
    const bool polygon = geometryType == kGeometryPolygon;
    auto vertices = Create<IPointSequence>(polygon ? CLSID_PolygonGeometry : CLSID_LineGeometry);
    // The polygon's ring ends on its first point: sides 3, 2, 3 and 2 give length 10, and 2 by 3
    // gives area 6. The polyline runs 5 from (0, 0) to (3, 4), then 2 up to (3, 6), together 7.
    const std::vector<std::pair<double, double>> points =
        polygon ? std::vector<std::pair<double, double>>{{0, 0}, {0, 3}, {2, 3}, {2, 0}, {0, 0}}
                : std::vector<std::pair<double, double>>{{0, 0}, {3, 4}, {3, 6}};
    for (auto [x, y] : points) EXPECT_EQ(vertices->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
    if (hasZ) {
      // Z is the same at every vertex, so it adds nothing to the length and the expected measures
      // hold with and without Z. UpdatePoint puts the changed vertex back into the sequence.
      for (int32_t i = 0; i < int32_t(points.size()); ++i) {
        InterfacePtr<IPointCoords> vertex;
        EXPECT_EQ(vertices->Point(i, vertex.Reset()), S_OK);
        EXPECT_EQ(vertex->SetZ(7), S_OK);
        EXPECT_EQ(vertices->UpdatePoint(i, vertex.Get()), S_OK);
      }
      EXPECT_EQ(As<IZAwareGeometry>(vertices)->SetZAware(VARIANT_TRUE), S_OK);
    }
    return As<IImportedGeometry>(vertices);
  }

  // The class's area and length field indexes (IClassMaintenance), -1 with S_FALSE for none.
  using FieldIndexes = std::pair<LONG, LONG>;
  static FieldIndexes Indexes(IRowTable* featureClass) {
    auto maintenance = As<IClassMaintenance>(featureClass);
    // The start value -2 is neither an index nor the -1 that stands for none, so an answer left
    // unwritten shows up when the pair is compared.
    LONG area = -2, length = -2;
    const HRESULT areaAnswer = maintenance->AreaFieldIndex(&area);
    const HRESULT lengthAnswer = maintenance->LengthFieldIndex(&length);
    EXPECT_EQ(areaAnswer, area < 0 ? S_FALSE : S_OK);
    EXPECT_EQ(lengthAnswer, length < 0 ? S_FALSE : S_OK);
    return {area, length};
  }

  // A feature class `name` of OBJECTID, SHAPE (of `geometryType`), SHAPE_Area (of `areaType`) and
  // SHAPE_Length (double), all plain editable fields.
  InterfacePtr<IRowTable> ClassWithNamedFields(const char16_t* name, LONG geometryType, LONG areaType) {
    // Here SHAPE_Area stands at 2 and SHAPE_Length at 3, the reverse of the helper's order, so the
    // fields have to be found by name and not by place. Only a text field is given a length.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, geometryType},
                              {u"SHAPE_Area", areaType, areaType == kFieldTypeString ? 20 : 0},
                              {u"SHAPE_Length", kFieldTypeDouble}});
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                           made.Reset()),
              S_OK);
    return As<IRowTable>(made);
  }

  static constexpr LONG kShape = 1;
};

// SetShape keeps SHAPE_Area and SHAPE_Length equal to the shape's area and length (0.0 without a
// shape), stored as such; the client cannot write them, their definitions being not editable.
TEST_F(SqliteAreaLengthTest, PolygonsAndPolylinesKeepTheirDerivedFields) {
  int made = 0;
  for (LONG type : {kGeometryPolygon, kGeometryPolyline}) {
    for (bool hasZ : {false, true}) {
      for (bool hasM : {false, true}) {
        // Two shape types with and without Z and M make eight classes, CLASSA to CLASSH, so no
        // name is used twice in the workspace.
        const std::u16string name = u"CLASS" + std::u16string(1, char16_t(u'A' + made++));
        SCOPED_TRACE(Utf16ToUtf8(name));
        auto featureClass = NewClass(name.c_str(), {type, hasZ, hasM});
        const bool polygon = type == kGeometryPolygon;
        // AddShapeAreaLengthFields appends SHAPE_Length, then (polygons) SHAPE_Area.
        EXPECT_EQ(Indexes(featureClass.Get()), FieldIndexes(polygon ? 3 : -1, 2));
        InterfacePtr<IFieldDefinition> area, length;
        EXPECT_EQ(As<IGeometryClass>(featureClass)->AreaField(area.Reset()), polygon ? S_OK : S_FALSE);
        EXPECT_EQ(As<IGeometryClass>(featureClass)->LengthField(length.Reset()), S_OK);
        BSTR lengthName = nullptr;
        EXPECT_EQ(length->Name(&lengthName), S_OK);
        EXPECT_EQ(Take(lengthName), u"SHAPE_Length");

        // The columns are selected as length, then area, to match the "10.0|6.0" expected below.
        const std::string sql = "SELECT SHAPE_Length" + std::string(polygon ? ", SHAPE_Area" : "") + " FROM " +
                                Utf16ToUtf8(name) + " ORDER BY OBJECTID";
        const std::string measured = polygon ? "10.0|6.0" : "7.0";
        auto feature = NewFeature(featureClass.Get());
        // The insert stores a row without values, and the feature takes over its ID. Store then
        // writes to that row, and the query must find exactly one row.
        ASSERT_EQ(As<IRowDirectValues>(feature)->SetObjectID(Insert(featureClass.Get(), {})), S_OK);
        // The shape gets no M values even where the class has M, and its measures must come out
        // the same.
        ASSERT_EQ(feature->SetShape(Shape(type, hasZ).Get()), S_OK) << Utf16ToUtf8(PendingError());
        // The measures are in the row's cells as soon as SetShape returns, before anything is
        // stored.
        EXPECT_EQ(ValueOf(feature.Get(), 2), Variant(polygon ? 10.0 : 7.0));
        if (polygon) {
          EXPECT_EQ(ValueOf(feature.Get(), 3), Variant(6.0));
        }
        ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_EQ(PlainConnection(path_).Rows(sql), std::vector<std::string>{measured});

        ASSERT_EQ(feature->SetShape(nullptr), S_OK);
        // Without a shape the cell holds the number 0.0 and not null, and the stored columns below
        // show the same.
        EXPECT_EQ(ValueOf(feature.Get(), 2), Variant(0.0));
        ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_EQ(PlainConnection(path_).Rows(sql), std::vector<std::string>{polygon ? "0.0|0.0" : "0.0"});

        SetErrorInfo(0, nullptr);
        // The refusal applies to PutValue. SetShape has just written the same cell, so the
        // provider's own path is not held back by the field being not editable.
        EXPECT_EQ(feature->PutValue(2, Variant(1.5)), kFieldNotEditable);
        EXPECT_EQ(ValueOf(feature.Get(), 2), Variant(0.0));
      }
    }
  }
}

// Only double fields of the derived names count, and only those of the class's kind of shape: a
// point class has none, a polyline class no area field, a polygon class none whose derived name
// holds text. A reopened workspace finds them again.
TEST_F(SqliteAreaLengthTest, OnlyDerivedDoubleFieldsOfTheShapeKind) {
  auto points = NewClass(u"POINTS", {kGeometryPoint});
  // LINES has a double SHAPE_Area, yet its shapes are polylines, so that field is passed over and
  // SHAPE_Length at 3 is the one found.
  auto withArea = ClassWithNamedFields(u"LINES", kGeometryPolyline, kFieldTypeDouble);
  // AREAS is of the right kind, but its SHAPE_Area holds text. That rules out the area field and
  // leaves the length field unaffected.
  auto textual = ClassWithNamedFields(u"AREAS", kGeometryPolygon, kFieldTypeString);
  EXPECT_EQ(Indexes(points.Get()), FieldIndexes(-1, -1));
  EXPECT_EQ(Indexes(withArea.Get()), FieldIndexes(-1, 3));
  EXPECT_EQ(Indexes(textual.Get()), FieldIndexes(-1, 3));
  InterfacePtr<IFieldDefinition> none;
  // S_FALSE with a null pointer means the class has no such field, so callers must test the
  // pointer and not just for failure.
  EXPECT_EQ(As<IGeometryClass>(points)->LengthField(none.Reset()), S_FALSE);
  EXPECT_FALSE(none);
  // All three classes are let go before the reopen, so the indexes checked below are worked out
  // anew from the stored definition.
  points = withArea = textual = nullptr;
  Reopen();
  InterfacePtr<IGeometryClass> reopened;
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"LINES"), reopened.Reset()), S_OK);
  EXPECT_EQ(Indexes(As<IRowTable>(reopened).Get()), FieldIndexes(-1, 3));
}

}  // namespace
}  // namespace sqlite_test
