// The features of a topology's own tables, on rows of a real topology's tables: error rows and
// dirty-area rows written through the row writer and read back by a fresh workspace, the refusals of
// the public row interfaces, the interface table shared with the wrapped feature, the exception and
// retired flags that are put but not stored, and the getters of deleted rows.
#include <string>

#include "com/error_codes.h"
#include "geometry/points.h"
#include "interfaces/cursors.h"
#include "interfaces/fields.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "topology_fixture.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace topology_test {
namespace {

using sqlite_test::Box;
using sqlite_test::Point;

// Fixture in which a test stores rows through the writer and reads them in another workspace.
// SetUp makes the four tables, InsertRow and the Store helpers fill them, and ReadBack swaps
// dataset_ for a freshly opened one before fetching, so what a test checks there comes from
// storage and not from a row still held in memory.
class TopologyTableFeatureTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    // An ASSERT that fails inside a called function returns only from that function, so each step
    // that may fail fatally is followed by this check. Without it SetUp would go on with a
    // half-made topology.
    if (HasFatalFailure()) return;
    {
      // The block ends the topology's lifetime before ReopenDataset replaces the workspace it was
      // opened from.
      LinkedTopology topology;
      OpenStoredTopologyWithMembers(topology);
      if (HasFatalFailure()) return;
      // With false the tables get the topology's own row classes, CLSID_DirtyAreaFeature and
      // CLSID_TopologyErrorFeature. With true they would hold plain CLSID_Feature rows, which are
      // not what these tests are about.
      ASSERT_EQ(topology->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
    }
    ReopenDataset();
  }

  // The old dataset is released before Reopen and fetched again by name after it. Tables and rows
  // obtained earlier still belong to the previous workspace, so callers must open theirs anew.
  void ReopenDataset() {
    dataset_ = nullptr;
    Reopen();
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
  }

  // A failed lookup is recorded without stopping the test and gives an empty pointer, so callers
  // check the result before using it.
  InterfacePtr<IRowTable> OpenTopologyTable(const char16_t* suffix) {
    InterfacePtr<IGeometryClass> opened;
    EXPECT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(TableName(suffix).c_str()),
                                                                         opened.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return opened ? As<IRowTable>(opened) : InterfacePtr<IRowTable>();
  }

  // Looks the column up in the row's own field list, so callers need no fixed positions: on an
  // error row "OriginID" gives 2, after ObjectID and OriginClassID. The answer stays -1 when the
  // row hands out no field list.
  static LONG FieldIndex(IUnknown* row, const char16_t* name) {
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(As<IRowValues>(row)->Fields(fields.Reset()), S_OK);
    LONG position = -1;
    if (fields) {
      EXPECT_EQ(fields->FindField(BString(name), &position), S_OK);
    }
    return position;
  }

  // Goes through ITopologyRowWriter because PutValue on the row's public interfaces answers
  // kTopologyRowReadOnly. The value is only put into the row; the caller must still call Store.
  static void Put(ITopologyRowWriter* writer, IUnknown* row, const char16_t* name, const Variant& value) {
    EXPECT_EQ(writer->PutValue(FieldIndex(row, name), value), S_OK) << Utf16ToUtf8(name) << Utf16ToUtf8(PendingError());
  }

  // Inserts one row with `values` at positions 0, 1, ... (VT_EMPTY left out) through the class's
  // storage insert cursor, as the topology adds rows (a new row of its own would be stored at once
  // with NULL in columns that refuse it); the new object ID.
  static LONG InsertRow(IRowTable* table, std::initializer_list<Variant> values) {
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(As<IClassRowIO>(table)->StorageInsert(VARIANT_FALSE, cursor.Reset()), S_OK);
    // The EXPECTs above only record a failure, so this return is what keeps the lines below from
    // using an empty pointer.
    if (!buffer || !cursor) return -1;
    LONG position = 0;
    for (const Variant& value : values) {
      if (value.vt != VT_EMPTY) {
        EXPECT_EQ(buffer->PutValue(position, value), S_OK) << Utf16ToUtf8(PendingError());
      }
      // Advances for skipped values too, which keeps the later ones in their columns. For
      // {Variant(), 0, box} nothing is put at 0, the object ID, while 0 goes to position 1 and the
      // box to position 2.
      ++position;
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    // A failed insert gives -1, which the tests catch with ASSERT_GT(oid, 0).
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // A point error of rule 0 from Parcels 7 to Blocks 9: inserted with origin 3 at (0, 0), then
  // fetched as an error feature, changed and stored through the writer; its object ID. The new
  // shape goes in through PutValue at the origin-ID column, which must keep its value.
  LONG StorePointError() {
    auto table = OpenTopologyTable(u"PointErrors");
    if (!table) return -1;
    // The values follow the column order of the error tables: 3 is OriginID, 9 is DestID, then 1
    // for TopoRuleType, 0 for TopoRuleID, the shape, and 0 for IsException. The object ID at
    // position 0 is left out and comes back from the insert.
    const LONG oid = InsertRow(
        table.Get(), {Variant(), parcelsId_, 3, blocksId_, 9, 1, 0, Variant(As<IUnknown>(Point(0, 0)).Get()), 0});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!row) return -1;
    auto writer = As<ITopologyRowWriter>(row);
    Put(writer.Get(), row.Get(), u"OriginID", 7);
    // Must come after the 7 is put: reading back both OriginID 7 and the point (10, 20) then shows
    // that the geometry replaced the inserted (0, 0) and not the number in this column.
    Put(writer.Get(), row.Get(), u"OriginID", Variant(As<IUnknown>(Point(10, 20)).Get()));
    EXPECT_EQ(writer->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return oid;
  }

  // A dirty area, not retired, inserted over a box and given a copy of its shape through the
  // writer; its object ID.
  LONG StoreDirtyArea() {
    auto table = OpenTopologyTable(u"DirtyAreas");
    if (!table) return -1;
    // Position 1 is IsRetired and position 2 the DirtyArea shape column.
    const LONG oid = InsertRow(table.Get(), {Variant(), 0, Variant(As<IUnknown>(Box(0, 0, 1, 1)).Get())});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!row) return -1;
    auto writer = As<ITopologyRowWriter>(row);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(As<IFeatureRow>(row)->ShapeCopy(shape.Reset()), S_OK);
    // Covers the writer's PutShape, where StorePointError hands its geometry to PutValue instead.
    EXPECT_EQ(writer->PutShape(shape.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(writer->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return oid;
  }

  // Row `oid` of the table `suffix`, read in a fresh workspace.
  InterfacePtr<IStoredRow> ReadBack(const char16_t* suffix, LONG oid) {
    ReopenDataset();
    auto table = OpenTopologyTable(suffix);
    InterfacePtr<IStoredRow> row;
    // When the table or the row cannot be had the result is empty, and the caller's
    // ASSERT_TRUE(row) ends the test.
    if (table) {
      EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
    return row;
  }

  // A failing statement marks the test as failed but returns only from this helper, not from the
  // test that called it.
  void ExecuteOrFail(const std::u16string& sql) { ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError()); }

  // For topology ID 12 and suffix DirtyAreas this gives T_12_DirtyAreas.
  std::u16string TableName(const char16_t* suffix) const {
    return u"T_" + Wide(std::to_string(topologyId_)) + u"_" + suffix;
  }
};

TEST_F(TopologyTableFeatureTest, ErrorWrittenByTheWriterReadsBackThroughTheErrorRow) {
  const LONG oid = StorePointError();
  ASSERT_GT(oid, 0);
  auto row = ReadBack(u"PointErrors", oid);
  ASSERT_TRUE(row);
  auto error = As<ITopologyErrorRow>(row);
  ASSERT_TRUE(error);

  // Member pointers let every LONG getter pass through the same three checks: its result code, its
  // value, and E_POINTER for a null argument.
  struct Getter {
    const char* name;
    HRESULT (ITopologyErrorRow::*get)(LONG*);
    LONG expected;
  };
  const Getter getters[] = {{"ErrorID", &ITopologyErrorRow::ErrorID, oid},
                            {"OriginOID", &ITopologyErrorRow::OriginOID, 7},
                            {"OriginClassID", &ITopologyErrorRow::OriginClassID, parcelsId_},
                            {"DestinationOID", &ITopologyErrorRow::DestinationOID, 9},
                            {"DestinationClassID", &ITopologyErrorRow::DestinationClassID, blocksId_},
                            {"ShapeType", &ITopologyErrorRow::ShapeType, 1},
                            {"RuleType", &ITopologyErrorRow::RuleType, 0}};
  for (const Getter& getter : getters) {
    // Starts at -2, which is no expected value and also differs from the -1 a failing getter
    // leaves, so a getter that writes nothing is noticed.
    LONG value = -2;
    EXPECT_EQ((error.Get()->*getter.get)(&value), S_OK) << getter.name;
    EXPECT_EQ(value, getter.expected) << getter.name;
    EXPECT_EQ((error.Get()->*getter.get)(nullptr), E_POINTER) << getter.name;
  }
  // The geometry given at the origin-ID column became the shape.
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(As<IFeatureRow>(row)->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  EXPECT_EQ(As<IPointCoords>(shape)->X(&x), S_OK);
  EXPECT_EQ(As<IPointCoords>(shape)->Y(&y), S_OK);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(error->IsException(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(error->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // Rule ID 0: no rule.
  InterfacePtr<IValidationRule> rule;
  // S_FALSE is a success code, so a caller testing only SUCCEEDED would go on with an empty rule
  // pointer.
  EXPECT_EQ(error->Rule(rule.Reset()), S_FALSE);
  EXPECT_FALSE(rule);
  LONG stored = -2;
  EXPECT_EQ(As<ITopologyErrorRowEdit>(row)->StoredRuleID(&stored), S_OK);
  EXPECT_EQ(stored, 0);
}

TEST_F(TopologyTableFeatureTest, PublicRowInterfacesRefuseEveryChange) {
  const LONG errorOid = StorePointError();
  const LONG dirtyOid = StoreDirtyArea();
  ASSERT_GT(errorOid, 0);
  ASSERT_GT(dirtyOid, 0);
  ReopenDataset();
  // Both row classes must refuse in the same way, so one body runs over an error row and a
  // dirty-area row.
  for (const auto& [suffix, oid] : {std::pair{u"PointErrors", errorOid}, std::pair{u"DirtyAreas", dirtyOid}}) {
    SCOPED_TRACE(Utf16ToUtf8(suffix));
    auto table = OpenTopologyTable(suffix);
    ASSERT_TRUE(table);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    auto feature = As<IFeatureRow>(row);
    auto edits = As<IFeatureShapeEdits>(row);
    auto state = As<IRowEditState>(row);
    auto objects = Create<IObjectSet>(CLSID_ObjectSet);
    Variant value(5);

    // PutValue and SetShape are reachable through both IFeatureRow and IRowEditState, so each path
    // is tried.
    EXPECT_EQ(feature->PutValue(0, value), kTopologyRowReadOnly);
    EXPECT_EQ(state->PutValue(0, value), kTopologyRowReadOnly);
    EXPECT_EQ(feature->Store(), kTopologyRowReadOnly);
    EXPECT_EQ(feature->Delete(), kTopologyRowReadOnly);
    EXPECT_EQ(feature->SetShape(Box(1, 1, 2, 2).Get()), kTopologyRowReadOnly);
    EXPECT_EQ(state->SetShape(Box(1, 1, 2, 2).Get()), kTopologyRowReadOnly);
    EXPECT_EQ(edits->DeleteObjectSet(objects.Get()), kTopologyRowReadOnly);
    InterfacePtr<IUnknown> removed;
    // Here and below null arguments are passed on purpose: the read-only code is expected even
    // then, not an argument error.
    EXPECT_EQ(edits->RemoveFromObjectSet(objects.Get(), nullptr, removed.Reset()), kTopologyRowReadOnly);
    EXPECT_EQ(edits->MoveObjectSet(objects.Get(), nullptr), kTopologyRowReadOnly);
    EXPECT_EQ(edits->RotateObjectSet(objects.Get(), nullptr, 1.0), kTopologyRowReadOnly);
    InterfacePtr<IObjectSet> pieces;
    EXPECT_EQ(edits->Split(nullptr, pieces.Reset()), kTopologyRowReadOnly);
    EXPECT_EQ(edits->CopyValuesInto(nullptr), kTopologyRowReadOnly);
    InterfacePtr<IRowTable> owner;
    // Table and Class answer a different code from the edits, and must leave the out pointer
    // empty.
    EXPECT_EQ(feature->Table(owner.Reset()), kTopologyFeatureOperation);
    EXPECT_FALSE(owner);
    InterfacePtr<IObjectClassSchema> objectClass;
    // Clears the thread's error object, so that the text checked below comes from this Class call
    // and not from one of the refusals before it.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(feature->Class(objectClass.Reset()), kTopologyFeatureOperation);
    EXPECT_FALSE(objectClass);
    // The same text is expected for dirty areas, since the loop runs this check for both tables.
    EXPECT_EQ(PendingError(), u"This operation is not supported on topology error features.");

    // Reads go to the wrapped feature; the topology reaches the table through the writer.
    LONG read = -1;
    EXPECT_EQ(feature->OID(&read), S_OK);
    EXPECT_EQ(read, oid);
    EXPECT_EQ(feature->FeatureType(&read), S_OK);
    EXPECT_EQ(read, 1);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    EXPECT_TRUE(shape);
    EXPECT_EQ(As<ITopologyTableFeature>(row)->Table(owner.Reset()), S_OK);
    // COM promises one fixed pointer per object only for IUnknown, so both sides are queried for
    // it before they are compared.
    EXPECT_EQ(As<IUnknown>(owner).Get(), As<IUnknown>(table).Get());
    EXPECT_EQ(As<ITopologyRowWriter>(row)->Class(objectClass.Reset()), S_OK);
    EXPECT_TRUE(objectClass);
  }
  // Nothing changed: both rows are still there as stored.
  auto error = As<ITopologyErrorRow>(ReadBack(u"PointErrors", errorOid));
  ASSERT_TRUE(error);
  LONG origin = -1;
  EXPECT_EQ(error->OriginOID(&origin), S_OK);
  EXPECT_EQ(origin, 7);
  EXPECT_TRUE(OpenTopologyTable(u"DirtyAreas"));
  InterfacePtr<IStoredRow> dirty;
  EXPECT_EQ(OpenTopologyTable(u"DirtyAreas")->GetRow(dirtyOid, dirty.Reset()), S_OK);
}

// A new row of a topology's table, asked of the table or its feature class, is refused with the
// read-only code and its message, and nothing is stored.
TEST_F(TopologyTableFeatureTest, NewRowsOfTheTopologysTablesAreRefused) {
  for (const char16_t* suffix : {u"DirtyAreas", u"PointErrors", u"LineErrors", u"PolyErrors"}) {
    SCOPED_TRACE(Utf16ToUtf8(suffix));
    auto table = OpenTopologyTable(suffix);
    ASSERT_TRUE(table);
    InterfacePtr<IStoredRow> row;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(table->CreateRow(row.Reset()), kTopologyRowReadOnly);
    EXPECT_FALSE(row);
    EXPECT_EQ(PendingError(), u"Topology errors and dirty areas/objects may not be directly modified.");
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(As<IGeometryClass>(table)->CreateFeature(feature.Reset()), kTopologyRowReadOnly);
    EXPECT_FALSE(feature);
    EXPECT_EQ(PendingError(), u"Topology errors and dirty areas/objects may not be directly modified.");
    // Read with plain SQL from the file. SetUp inserts no rows, so any row found here would have
    // been stored by one of the refused calls.
    EXPECT_TRUE(FileRows("SELECT ObjectID FROM " + Utf16ToUtf8(TableName(suffix))).empty());
  }
}

TEST_F(TopologyTableFeatureTest, InterfacesOfTheWrappedFeatureShareTheWrappersIdentity) {
  auto row = Create<IStoredRow>(CLSID_TopologyErrorFeature);
  ASSERT_TRUE(row);
  // Not yet bound to a class, still a simple feature.
  LONG type = 0;
  EXPECT_EQ(As<IFeatureRow>(row)->FeatureType(&type), S_OK);
  EXPECT_EQ(type, 1);
  auto setup = As<IRowSetup>(row);  // the wrapped feature's interface
  ASSERT_TRUE(setup);
  // Queries that start from the wrapped feature's interface must lead back to the wrapper, with
  // the same writer and the same IUnknown. Otherwise a caller could end up holding the inner
  // feature as a separate object.
  EXPECT_EQ(As<ITopologyRowWriter>(setup).Get(), As<ITopologyRowWriter>(row).Get());
  EXPECT_EQ(As<IUnknown>(setup).Get(), As<IUnknown>(row).Get());
  EXPECT_TRUE(As<ITopologyTableRow>(row));
  EXPECT_TRUE(As<ITopologyErrorRowEdit>(row));
  // ConstructQuery gives an empty pointer for an interface the object lacks, which is the wanted
  // answer here: an error row is no dirty area. The last check of this test is the reverse case.
  EXPECT_FALSE(InterfacePtr<IDirtyAreaFeature>::ConstructQuery(row));

  auto dirty = Create<IStoredRow>(CLSID_DirtyAreaFeature);
  ASSERT_TRUE(dirty);
  EXPECT_TRUE(As<IDirtyAreaFeatureEdit>(dirty));
  EXPECT_TRUE(As<ITopologyRowWriter>(dirty));
  EXPECT_FALSE(InterfacePtr<ITopologyErrorRow>::ConstructQuery(dirty));
}

TEST_F(TopologyTableFeatureTest, ExceptionFlagIsPutIntoTheRowAndStoredOnlyByTheWriter) {
  const LONG oid = StorePointError();
  ASSERT_GT(oid, 0);
  auto row = ReadBack(u"PointErrors", oid);
  ASSERT_TRUE(row);
  // Changes the row in memory only: the getter sees it at once, but without a Store it is lost
  // when the row is released.
  ASSERT_EQ(As<ITopologyErrorRowEdit>(row)->SetIsException(VARIANT_TRUE), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(As<ITopologyErrorRow>(row)->IsException(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Released first because the assignment below would otherwise keep the old row alive until
  // ReadBack had already opened the next workspace.
  row = nullptr;
  row = ReadBack(u"PointErrors", oid);  // not stored
  ASSERT_TRUE(row);
  EXPECT_EQ(As<ITopologyErrorRow>(row)->IsException(&flag), S_OK);
  // The flag was still VARIANT_TRUE from the check before, so this also shows that the getter
  // wrote it.
  EXPECT_EQ(flag, VARIANT_FALSE);

  ASSERT_EQ(As<ITopologyErrorRowEdit>(row)->SetIsException(VARIANT_TRUE), S_OK);
  ASSERT_EQ(As<ITopologyRowWriter>(row)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  row = nullptr;
  row = ReadBack(u"PointErrors", oid);
  ASSERT_TRUE(row);
  EXPECT_EQ(As<ITopologyErrorRow>(row)->IsException(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // Only 1 counts as an exception.
  row = nullptr;
  // There is no WHERE clause because the table holds just the one row this test stored. The value
  // 2 tells a test for 1 apart from a test for nonzero.
  ExecuteOrFail(u"UPDATE " + TableName(u"PointErrors") + u" SET IsException = 2");
  row = ReadBack(u"PointErrors", oid);
  ASSERT_TRUE(row);
  EXPECT_EQ(As<ITopologyErrorRow>(row)->IsException(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_F(TopologyTableFeatureTest, RetiredFlagIsPutIntoTheRowAndOnlyOneReadsAsRetired) {
  const LONG oid = StoreDirtyArea();
  ASSERT_GT(oid, 0);
  auto row = ReadBack(u"DirtyAreas", oid);
  ASSERT_TRUE(row);
  // Starts as the opposite of the expected answer, so an IsRetired that writes nothing fails the
  // check.
  VARIANT_BOOL retired = VARIANT_TRUE;
  EXPECT_EQ(As<IDirtyAreaFeature>(row)->IsRetired(&retired), S_OK);
  EXPECT_EQ(retired, VARIANT_FALSE);
  EXPECT_EQ(As<IDirtyAreaFeature>(row)->IsRetired(nullptr), E_POINTER);
  ASSERT_EQ(As<IDirtyAreaFeatureEdit>(row)->SetIsRetired(VARIANT_TRUE), S_OK);
  EXPECT_EQ(As<IDirtyAreaFeature>(row)->IsRetired(&retired), S_OK);
  EXPECT_EQ(retired, VARIANT_TRUE);
  row = nullptr;
  row = ReadBack(u"DirtyAreas", oid);  // not stored
  ASSERT_TRUE(row);
  EXPECT_EQ(As<IDirtyAreaFeature>(row)->IsRetired(&retired), S_OK);
  EXPECT_EQ(retired, VARIANT_FALSE);

  row = nullptr;
  // Puts in a value the setter has no way to ask for, as it takes only a VARIANT_BOOL. 2 must read
  // as not retired although it is nonzero.
  ExecuteOrFail(u"UPDATE " + TableName(u"DirtyAreas") + u" SET IsRetired = 2");
  row = ReadBack(u"DirtyAreas", oid);
  ASSERT_TRUE(row);
  EXPECT_EQ(As<IDirtyAreaFeature>(row)->IsRetired(&retired), S_OK);
  EXPECT_EQ(retired, VARIANT_FALSE);
}

TEST_F(TopologyTableFeatureTest, DeletedErrorAndNullColumnAnswerTheirCodes) {
  const LONG oid = StorePointError();
  ASSERT_GT(oid, 0);
  // DestID is one of the nullable columns of the error tables, so the update is accepted.
  ExecuteOrFail(u"UPDATE " + TableName(u"PointErrors") + u" SET DestID = NULL");
  auto row = ReadBack(u"PointErrors", oid);
  ASSERT_TRUE(row);
  auto error = As<ITopologyErrorRow>(row);
  LONG value = 0;
  EXPECT_TRUE(FAILED(error->DestinationOID(&value)));  // NULL converts to no integer
  // The getter overwrites the 0 with -1 even when it fails, so a caller never keeps a stale ID.
  EXPECT_EQ(value, -1);

  // The writer is the way to delete: Delete on IFeatureRow answers kTopologyRowReadOnly. The row
  // object outlives its stored row, and the checks below are about what it answers then.
  ASSERT_EQ(As<ITopologyRowWriter>(row)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(error->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(error->ErrorID(&value), kRowDeleted);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(error->OriginOID(&value), kRowDeleted);
  flag = VARIANT_TRUE;
  // On a deleted row the ID getters fail with kRowDeleted, but the flag getter answers S_FALSE and
  // clears the flag, and StoredRuleID still answers S_OK with 0.
  EXPECT_EQ(error->IsException(&flag), S_FALSE);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(As<ITopologyErrorRowEdit>(row)->StoredRuleID(&value), S_OK);
  EXPECT_EQ(value, 0);
  // Both interfaces hold the deleted row, so both are dropped before the workspace is replaced.
  row = nullptr;
  error = nullptr;

  ReopenDataset();
  InterfacePtr<IStoredRow> gone;
  // Looking in a fresh workspace shows that the deletion reached storage and was not just marked
  // on the row object.
  EXPECT_TRUE(FAILED(OpenTopologyTable(u"PointErrors")->GetRow(oid, gone.Reset())));
}

}  // namespace
}  // namespace topology_test
