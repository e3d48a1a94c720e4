// The SQLite provider's feature datasets: recording a dataset (its row and its spatial reference
// kept by SRID, in one transaction, and the names it refuses), the dataset object's provider
// operations and identity, and the workspace's services for datasets (the open-class look-up, the
// member names of the catalog).
#include "sqlite/sqlite_feature_dataset.h"

#include <gtest/gtest.h>

#include "com/module.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "sqlite/spatial_reference_store.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

class SqliteFeatureDatasetTest : public SqliteTest {
 protected:
  SqliteWorkspace& Workspace() { return dynamic_cast<SqliteWorkspace&>(*workspace_.Get()); }

  // A spatial reference with a tolerance of its own, so that a copy read back is told apart from a
  // default one.
  InterfacePtr<ISpatialReference> Reference(double tolerance) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(reference->SetDefinition(BString(u"EPSG:4326")), S_OK);
    EXPECT_EQ(reference->SetXYTolerance(tolerance), S_OK);
    return reference;
  }
  static bool SameContents(ISpatialReference* a, ISpatialReference* b) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    return a && b && SUCCEEDED(As<IDuplicable>(InterfacePtr<ISpatialReference>(a))->ContentEquals(b, &equal)) &&
           equal == VARIANT_TRUE;
  }
  LONG StoredSrid(const char16_t* name) {
    LONG id = -1;
    LONG srid = -2;
    EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(name), &id, &srid), S_OK);
    return srid;
  }
  LONG DatasetRows() { return LONG(PlainConnection(path_).Rows("SELECT ID FROM GDB_FeatureDataset").size()); }
};

TEST_F(SqliteFeatureDatasetTest, CreationRecordsTheRowAndTheSpatialReferenceBySrid) {
  auto reference = Reference(0.002);
  const LONG id = CreateFeatureDataset(u"Parcels", reference.Get());
  const LONG plain = CreateFeatureDataset(u"Plain");
  EXPECT_NE(id, plain);
  LONG foundId = -1;
  LONG srid = -2;
  ASSERT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Parcels"), &foundId, &srid), S_OK);
  EXPECT_EQ(foundId, id);
  EXPECT_GE(srid, 0);
  LONG plainSrid = -2;
  ASSERT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Plain"), &foundId, &plainSrid), S_OK);
  EXPECT_EQ(plainSrid, -1);  // no reference, no SRID

  // Read back equal, after the file is opened again; each stored reference takes a new SRID.
  Reopen();
  InterfacePtr<ISpatialReference> stored;
  ASSERT_EQ(SpatialReferenceStore::ReadDatasetReference(Workspace().Database(), srid, IID_IFeatureDataset, &stored),
            S_OK);
  EXPECT_TRUE(SameContents(stored.Get(), reference.Get()));
  EXPECT_EQ(SpatialReferenceStore::ReadDatasetReference(Workspace().Database(), -1, IID_IFeatureDataset, &stored),
            S_FALSE);
  EXPECT_FALSE(stored);
  CreateFeatureDataset(u"Second", reference.Get());
  LONG second = -2;
  ASSERT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Second"), &foundId, &second), S_OK);
  EXPECT_NE(second, srid);

  // The plain sqlite3 shell reads the row.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name, DatabaseName, Owner FROM GDB_FeatureDataset WHERE ID = " +
                                        std::to_string(id)),
            std::vector<std::string>{"Parcels|NULL|NULL"});
}

TEST_F(SqliteFeatureDatasetTest, CreationRefusesTakenAndInvalidNames) {
  CreateFeatureDataset(u"Parcels");
  CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  for (const Case& c : {Case{u"", kTableNameInvalid}, Case{u"GDB_Things", kTableNameInvalid},
                        Case{u"parcels", kTableExists}, Case{u"ROADS", kTableExists}}) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(Workspace().CreateFeatureDataset(BString(c.name), nullptr, dataset.Reset()), c.expected)
        << Utf16ToUtf8(c.name);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_FALSE(dataset);
  }
  EXPECT_EQ(DatasetRows(), 1);
}

TEST_F(SqliteFeatureDatasetTest, CreationJoinsTheCallersTransaction) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  CreateFeatureDataset(u"Parcels", Reference(0.5).Get());
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);  // left to the caller
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(DatasetRows(), 0);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM sqlite_master WHERE name = "
                                        "'KES_DatasetSpatialReferences'"),
            std::vector<std::string>{"0"});
}

// Rows another program stored at ID 2147483647 put the next row ID of a table past the 32 bits of
// an ID: a dataset whose row or spatial reference would take it is refused naming the bound and
// leaves nothing behind, in the caller's transaction or not (its IDs used to come back cut short).
TEST_F(SqliteFeatureDatasetTest, CreationPastTheLargestIdIsRefusedWhole) {
  CreateFeatureDataset(u"First", Reference(0.5).Get());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  const auto stored = [&] {
    return PlainConnection(path_).Rows(
        "SELECT (SELECT group_concat(ID || ':' || Name) FROM GDB_FeatureDataset), "
        "(SELECT group_concat(SRID) FROM KES_DatasetSpatialReferences)");
  };
  const struct {
    const char* put;       // the row at the top
    const char* takeBack;  // and its removal, the table's sequence with it
  } tops[] = {{"INSERT INTO GDB_FeatureDataset (ID, Name) VALUES (2147483647, 'Top')",
               "DELETE FROM GDB_FeatureDataset WHERE ID = 2147483647; UPDATE sqlite_sequence SET seq = "
               "(SELECT max(ID) FROM GDB_FeatureDataset) WHERE name = 'GDB_FeatureDataset'"},
              {"INSERT INTO KES_DatasetSpatialReferences (SRID, Reference) VALUES (2147483647, x'00')",
               "DELETE FROM KES_DatasetSpatialReferences WHERE SRID = 2147483647"}};
  for (const auto& [put, takeBack] : tops) {
    ASSERT_EQ(PlainConnection(path_).Rows(put), std::vector<std::string>{}) << put;
    const std::vector<std::string> before = stored();
    for (const bool inTransaction : {false, true}) {
      SCOPED_TRACE(std::string(put) + (inTransaction ? ", in a transaction" : ""));
      if (inTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      InterfacePtr<IFeatureDataset> dataset;
      EXPECT_EQ(Workspace().CreateFeatureDataset(BString(u"Next"), Reference(0.25).Get(), dataset.Reset()),
                kUnderlyingDatabaseError);
      EXPECT_NE(PendingError().find(u"2147483647"), std::u16string::npos) << Utf16ToUtf8(PendingError());
      EXPECT_FALSE(dataset);
      if (inTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK);
      }
      EXPECT_EQ(stored(), before);
    }
    ASSERT_EQ(PlainConnection(path_).Rows(takeBack), std::vector<std::string>{}) << takeBack;
  }
}

TEST_F(SqliteFeatureDatasetTest, OpeningAnAbsentDatasetFails) {
  InterfacePtr<IFeatureDataset> dataset;
  EXPECT_EQ(Access()->OpenFeatureDataset(BString(u"Missing"), dataset.Reset()), E_FAIL);
  EXPECT_FALSE(dataset);
  EXPECT_EQ(Access()->OpenFeatureDataset(BString(u"Missing"), nullptr), E_POINTER);
}

TEST_F(SqliteFeatureDatasetTest, AnswersTheBaseInterfacesOnOneIdentity) {
  CreateFeatureDataset(u"Parcels");
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  InterfacePtr<IUnknown> identity;
  ASSERT_EQ(dataset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())), S_OK);
  for (const IID* iid :
       {&IID_ISpatialExtentSource, &IID_ISpatialReferenceChange, &IID_IDeletableDataset, &IID_IClassCapabilityFlags,
        &IID_IEditSessionSink, &IID_IFeatureDataset, &IID_IDataset, &IID_IFeatureDatasetCreation,
        &IID_IObjectClassContainer, &IID_IObjectClassByIndex, &IID_IClassContainer, &IID_IUnfilteredClassLookup,
        &IID_IDatasetRelationshipClasses, &IID_IDatasetGeometricNetworks, &IID_IMetadataHolder,
        &IID_IDatasetCopyCheck, &IID_ISchemaLockControl, &IID_IEditContextLink, &IID_IDatasetMemberUpkeep,
        &IID_IDatasetNameQuery, &IID_IDatasetInfoSource, &IID_IDatasetTopologies, &IID_ITopologyEntryUpdate,
        &IID_ISpatialCacheFill}) {
    InterfacePtr<IUnknown> answered;
    ASSERT_EQ(dataset->QueryInterface(*iid, reinterpret_cast<void**>(answered.Reset())), S_OK);
    InterfacePtr<IUnknown> unknown;
    ASSERT_EQ(answered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Reset())), S_OK);
    EXPECT_EQ(unknown.Get(), identity.Get());
  }
  InterfacePtr<IUnknown> other;
  EXPECT_EQ(dataset->QueryInterface(IID_IRowTable, reinterpret_cast<void**>(other.Reset())), E_NOINTERFACE);
}

TEST_F(SqliteFeatureDatasetTest, ProviderOperations) {
  auto reference = Reference(0.25);
  const LONG id = CreateFeatureDataset(u"Parcels", reference.Get());
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  auto* raw = static_cast<SqliteFeatureDataset*>(dataset.Get());

  // The open step holds the reference kept under the SRID: the frame and the recorded one equal it.
  InterfacePtr<ISpatialReference> held;
  ASSERT_EQ(raw->SpatialReference(held.Reset()), S_OK);
  EXPECT_TRUE(SameContents(held.Get(), reference.Get()));
  InterfacePtr<ISpatialReference> recorded;
  ASSERT_EQ(raw->GetRecordedSpatialReference(recorded.Reset()), S_OK);
  EXPECT_TRUE(SameContents(recorded.Get(), reference.Get()));
  EXPECT_NE(recorded.Get(), held.Get());  // a new object each time

  // A new SRID per stored reference, made the row's; only the reference the row names is kept.
  LONG first = -1;
  LONG second = -1;
  ASSERT_EQ(raw->StoreSpatialReference(Reference(1).Get(), &first), S_OK);
  ASSERT_EQ(raw->StoreSpatialReference(Reference(2).Get(), &second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(StoredSrid(u"Parcels"), second);
  EXPECT_EQ(raw->StoreSpatialReference(nullptr, &first), E_POINTER);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT SRID FROM KES_DatasetSpatialReferences"),
            std::vector<std::string>{std::to_string(second)});

  // The query-definition pair runs on the workspace.
  InterfacePtr<IQueryDefinition> query;
  ASSERT_EQ(raw->NewQueryDefinition(query.Reset()), S_OK);
  ASSERT_EQ(query->SetTables(BString(u"GDB_FeatureDataset")), S_OK);
  ASSERT_EQ(query->SetSubFields(BString(u"ID")), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(raw->EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0).lVal, id);

  // IDataset's provider part.
  BSTR text = nullptr;
  EXPECT_EQ(dataset->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Feature Dataset");
  EXPECT_EQ(dataset->BrowseName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(dataset->CanCopy(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(dataset->CanRename(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Its name: a FeatureDatasetName of its name and category, in the workspace's name.
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(dataset->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto moniker = As<IDatasetMoniker>(name);
  EXPECT_EQ(moniker->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  EXPECT_EQ(moniker->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Feature Dataset");
  InterfacePtr<IWorkspaceName> workspaceName;
  EXPECT_EQ(moniker->WorkspaceName(workspaceName.Reset()), S_OK);
  EXPECT_EQ(workspaceName->PathName(&text), S_OK);
  EXPECT_EQ(Take(text), path_);
}

// A changed spatial reference is what a dataset opened anew reads (another workspace on the file);
// a member's refused change leaves the record's SRID, and so the reference read, as they were.
TEST_F(SqliteFeatureDatasetTest, ChangedSpatialReferenceIsReadByADatasetOpenedApart) {
  const LONG id = CreateFeatureDataset(u"Parcels", Reference(0.25).Get());
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  InterfacePtr<IFieldDefinition> shape;
  ASSERT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
  InterfacePtr<IGeometryDefinition> geometry;
  ASSERT_EQ(shape->GeometryDefinition(geometry.Reset()), S_OK);
  ASSERT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetSpatialReference(Reference(0.25).Get()), S_OK);
  CreateClassInDataset(id, u"Roads", fields);  // its reference kept in KES_SpatialReferences
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  auto change = As<ISpatialReferenceChange>(dataset);
  auto heldReference = [&] {
    InterfacePtr<ISpatialReference> held;
    EXPECT_EQ(As<ISpatialExtentSource>(dataset)->SpatialReference(held.Reset()), S_OK);
    return held;
  };
  auto readApart = [&] {
    auto apart = OpenApart(path_);
    InterfacePtr<IFeatureDataset> opened;
    InterfacePtr<ISpatialReference> read;
    if (apart && As<IWorkspaceTableAccess>(apart)->OpenFeatureDataset(BString(u"Parcels"), opened.Reset()) == S_OK) {
      EXPECT_EQ(As<ISpatialExtentSource>(opened)->SpatialReference(read.Reset()), S_OK);
    }
    return read;
  };
  const auto before = heldReference();
  const LONG sridBefore = StoredSrid(u"Parcels");
  auto projected = Reference(0.25);
  ASSERT_EQ(projected->SetDefinition(BString(u"EPSG:3857")), S_OK);

  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON KES_SpatialReferences WHEN NEW.TableKey = 'ROADS' "
                    u"BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(change->ChangeDatasetSpatialReference(projected.Get())));
  EXPECT_EQ(StoredSrid(u"Parcels"), sridBefore);
  EXPECT_TRUE(SameContents(readApart().Get(), before.Get()));

  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  ASSERT_EQ(change->ChangeDatasetSpatialReference(projected.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const auto after = heldReference();
  EXPECT_FALSE(SameContents(after.Get(), before.Get()));
  EXPECT_NE(StoredSrid(u"Parcels"), sridBefore);
  EXPECT_TRUE(SameContents(readApart().Get(), after.Get()));
}

TEST_F(SqliteFeatureDatasetTest, ClassOpenings) {
  CreateFeatureDataset(u"Parcels");
  CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto dataset = OpenDataset(u"Parcels");
  ASSERT_TRUE(dataset);
  auto* raw = static_cast<SqliteFeatureDataset*>(dataset.Get());

  InterfacePtr<IObjectClassSchema> byName;
  ASSERT_EQ(raw->OpenClassByName(BString(u"Roads"), 1, byName.Reset()), S_OK);
  // The open class is the workspace's entry for it, and both other openings hand out that object.
  auto lookup = As<IOpenClassLookup>(workspace_);
  InterfacePtr<IUnknown> entry;
  ASSERT_EQ(lookup->FindOpenClass(BString(u"Parcels"), BString(u"roads"), entry.Reset()), S_OK);
  InterfacePtr<IObjectClassSchema> fromEntry;
  ASSERT_EQ(raw->OpenClassFromCachedEntry(entry.Get(), 1, fromEntry.Reset()), S_OK);
  EXPECT_EQ(fromEntry.Get(), byName.Get());
  InterfacePtr<IObjectClassSchema> described;
  ASSERT_EQ(raw->OpenClassFromDescription(BString(u"Roads"), entry.Get(), described.Reset()), S_OK);
  EXPECT_EQ(described.Get(), byName.Get());
  auto plain = Create<IUnknown>(CLSID_PropertySet);
  EXPECT_EQ(raw->OpenClassFromDescription(BString(u"Roads"), plain.Get(), described.Reset()), E_INVALIDARG);

  // No open class of the name: S_FALSE with null.
  byName = nullptr;
  fromEntry = nullptr;
  entry = nullptr;
  ASSERT_EQ(lookup->FindOpenClass(BString(u"Parcels"), BString(u"Roads"), entry.Reset()), S_FALSE);
  EXPECT_FALSE(entry);
  EXPECT_EQ(lookup->FindOpenClass(BString(u"Parcels"), BString(u"Roads"), nullptr), E_POINTER);
}

// A class's name object: a FeatureClassName that knows the class's shape and the feature dataset it
// lies in (and so opens through it), or a TableName for a table. The classes are opened through the
// workspace, so no dataset owns them: their records say where they lie.
TEST_F(SqliteFeatureDatasetTest, ClassesHandOutNamesOfTheirKind) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  CreateClassInDataset(parcels, u"Lots", ShapeFields(kGeometryPolygon));
  CreateTable(u"Wells", ShapeFields(kGeometryPoint));
  CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  const struct {
    const char16_t* name;
    const CLSID& nameClass;
    LONG geometryType;
    const char16_t* datasetName;  // null: none
  } cases[] = {{u"Lots", CLSID_FeatureClassName, kGeometryPolygon, u"Parcels"},
               {u"Wells", CLSID_FeatureClassName, kGeometryPoint, nullptr},
               {u"Notes", CLSID_TableName, 0, nullptr}};
  for (const auto& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.name));
    InterfacePtr<IObjectClassSchema> opened;
    ASSERT_EQ(Access()->OpenClassByName(BString(each.name), opened.Reset()), S_OK);
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(As<IDataset>(opened)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    CLSID nameClass{};
    EXPECT_EQ(As<IPersist>(name)->GetClassID(&nameClass), S_OK);
    EXPECT_EQ(nameClass, each.nameClass);
    InterfacePtr<IUnknown> reopened;
    ASSERT_EQ(name->Open(reopened.Reset()), S_OK);
    EXPECT_TRUE(reopened.EqualIdentity(opened.Get()));
    if (each.nameClass != CLSID_FeatureClassName) continue;
    auto featureClassName = As<IFeatureClassMoniker>(name);
    LONG type = 0;
    BSTR text = nullptr;
    EXPECT_EQ(featureClassName->GeometryType(&type), S_OK);
    EXPECT_EQ(type, each.geometryType);
    EXPECT_EQ(featureClassName->ShapeFieldName(&text), S_OK);
    EXPECT_EQ(Take(text), u"SHAPE");
    InterfacePtr<IDatasetMoniker> datasetName;
    featureClassName->FeatureDatasetName(datasetName.Reset());
    ASSERT_EQ(bool(datasetName), each.datasetName != nullptr);
    if (!datasetName) continue;
    EXPECT_EQ(datasetName->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.datasetName);
  }
}

// A class the dataset owns passes its references to the dataset. Whichever the caller opens
// first, and whether the workspace is edited (a row inserted in an operation), letting go of
// everything frees every object the test made, and an edit session ends unsaved.
TEST_F(SqliteFeatureDatasetTest, LettingGoOfADatasetAndItsClassFreesThemAll) {
  CreateClassInDataset(CreateFeatureDataset(u"City"), u"Lots",
                       MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
  struct Case {
    bool classFirst;
    bool edited;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "class first " << c.classFirst << ", edited " << c.edited);
    workspace_ = nullptr;
    const LONG before = ModuleObjectCount();
    workspace_ = Open(path_);
    InterfacePtr<IRowTable> lots = c.classFirst ? OpenTable(u"Lots") : nullptr;
    auto dataset = OpenDataset(u"City");
    if (!lots) {
      InterfacePtr<IObjectClassSchema> member;
      ASSERT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByName(BString(u"Lots"), member.Reset()), S_OK);
      lots = As<IRowTable>(member);
    }
    if (c.edited) {
      auto editing = As<IWorkspaceEditing>(workspace_);
      ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
      Insert(lots.Get(), {Variant(), Variant(u"north")});
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
    lots = nullptr;
    dataset = nullptr;
    workspace_ = nullptr;
    EXPECT_EQ(ModuleObjectCount(), before);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM Lots"), std::vector<std::string>{"0"});
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"),
              std::vector<std::string>{"0"});
  }
  workspace_ = Open(path_);
}

// What a caller's aborted transaction made is gone with it: the table, the feature class made
// through a dataset (which keeps its members) and the feature dataset, each held on to while the
// transaction is aborted, then made again under the same name with another field. The second is a
// new object holding the new field, the first answers deleted, and letting go of everything frees
// every object.
TEST_F(SqliteFeatureDatasetTest, WhatAnAbortedTransactionMadeIsMadeAnewUnderItsName) {
  enum Kind { kTable, kClassInDataset, kDataset };
  CreateFeatureDataset(u"City", Reference(0.002).Get());
  const char16_t* names[] = {u"Lots", u"Plots", u"Harbour"};
  const auto make = [&](Kind kind, const char16_t* field) -> InterfacePtr<IUnknown> {
    const BString name(names[kind]);
    if (kind == kDataset) {
      InterfacePtr<IFeatureDataset> dataset;
      EXPECT_EQ(Workspace().CreateFeatureDataset(name, nullptr, dataset.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      return As<IUnknown>(dataset);
    }
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {field, kFieldTypeInteger},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry}});
    if (kind == kTable) return As<IUnknown>(CreateTable(names[kind], fields));
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(OpenDataset(u"City")->CreateFeatureClassInDataset(name, As<IFieldListEdit>(fields).Get(),
                                                                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                                made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IUnknown>(made);
  };
  for (const Kind kind : {kTable, kClassInDataset, kDataset}) {
    SCOPED_TRACE(kind);
    workspace_ = nullptr;
    const LONG before = ModuleObjectCount();
    workspace_ = Open(path_);
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    auto first = make(kind, u"FIRST");
    ASSERT_TRUE(first);
    ASSERT_EQ(transactions->AbortTransaction(), S_OK);
    transactions = nullptr;
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IDeletableDataset>(first)->IsDeleted(&deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    if (kind == kClassInDataset) first = nullptr;  // the dataset keeps it
    auto second = make(kind, u"SECOND");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second.EqualIdentity(first));
    if (kind == kDataset) {
      LONG id = -1, stored = -2;
      ASSERT_EQ(As<IDeletableDataset>(second)->DatasetID(&id), S_OK);
      ASSERT_EQ(FindFeatureDatasetID(workspace_.Get(), BString(names[kind]), &stored), S_OK);
      EXPECT_EQ(id, stored);
    } else {
      InterfacePtr<IFieldList> fields;
      LONG index = -1;
      ASSERT_EQ(As<IObjectClassSchema>(second)->Fields(fields.Reset()), S_OK);
      EXPECT_EQ(fields->FindField(BString(u"SECOND"), &index), S_OK);
      EXPECT_GE(index, 0);
    }
    first = second = nullptr;
    workspace_ = nullptr;
    EXPECT_EQ(ModuleObjectCount(), before);
  }
  workspace_ = Open(path_);
}

TEST_F(SqliteFeatureDatasetTest, CatalogListsNoOtherMemberNames) {
  auto catalog = As<IWorkspaceDatasetCatalog>(workspace_);
  InterfacePtr<IDatasetMonikerEnumerator> members;
  ASSERT_EQ(catalog->EnumFeatureDatasetMembers(3, nullptr, members.Reset()), S_OK);
  InterfacePtr<IDatasetMoniker> name;
  EXPECT_EQ(members->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(members->Reset(), S_OK);
  EXPECT_EQ(members->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(catalog->EnumFeatureDatasetMembers(3, nullptr, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
