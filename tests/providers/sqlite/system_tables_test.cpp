// The system tables of a new geodatabase file: every table the schema gives columns, with its
// columns in order, each value kind going in and coming back through insert cursors and searches,
// texts comparing padded in the provider's statements while other programs read the plain file;
// files laid out as older releases made them; and files made before the system tables, which open
// as they are.
#include <algorithm>
#include <span>

#include "test_support/blob_bytes.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

using SystemTablesTest = SqliteTest;

std::string Utf8(BSTR constant) { return Utf16ToUtf8(std::u16string_view(constant, SysStringLen(constant))); }

// The tables a new file has: those of the schema with columns (GDB_ReleaseInfo and the name-only
// tables have none), then the change-record tables.
std::vector<const SystemTable*> CreatedTables() {
  std::vector<const SystemTable*> tables;
  for (std::span<const SystemTable> list :
       {std::span<const SystemTable>(kSystemTables), std::span<const SystemTable>(kChangeRecordTables)})
    for (const SystemTable& table : list)
      if (!table.columns.empty()) tables.push_back(&table);
  return tables;
}

LONG FieldType(IRowTable* table, LONG position) {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  LONG type = -1;
  EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
  field->Type(&type);
  return type;
}

// The VARIANT type a column of `kind` hands back; a kind the schema leaves open comes back as the
// type its stored field has.
VARTYPE ValueType(SystemColumnKind kind, LONG fieldType) {
  switch (kind) {
    case SystemColumnKind::kObjectId:
    case SystemColumnKind::kInteger:
    case SystemColumnKind::kBooleanInteger: return VT_I4;
    case SystemColumnKind::kSmallInteger: return VT_I2;
    case SystemColumnKind::kDouble: return VT_R8;
    case SystemColumnKind::kDate: return VT_DATE;
    case SystemColumnKind::kText:
    case SystemColumnKind::kGuidText: return VT_BSTR;
    case SystemColumnKind::kBlob: return VT_UNKNOWN;
    case SystemColumnKind::kProviderChosen: break;
  }
  switch (fieldType) {
    case kFieldTypeInteger: return VT_I4;
    case kFieldTypeDouble: return VT_R8;
    case kFieldTypeString: return VT_BSTR;
    case kFieldTypeBlob: return VT_UNKNOWN;
    default: return VT_EMPTY;  // no other choice is expected
  }
}

// A value of type `type` that differs per column `seed`.
Variant SampleValue(VARTYPE type, int seed) {
  Variant value;
  switch (type) {
    case VT_I4: return Variant(int32_t(-1000 + seed));
    case VT_I2: value.vt = VT_I2, value.iVal = SHORT(-seed); return value;
    case VT_R8: return Variant(seed + 0.25);
    case VT_DATE: value.vt = VT_DATE, value.date = 43831.5 + seed; return value;
    case VT_BSTR: return Variant((u"Ålesund " + Utf8ToUtf16(std::to_string(seed))).c_str());
    case VT_UNKNOWN: {
      InterfacePtr<IStream> stream;
      stream.Attach(CreateMemoryStream());
      const std::string bytes = std::string("b\0", 2) + std::to_string(seed);
      ULONG written = 0;
      EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
      return Variant(static_cast<IUnknown*>(stream.Get()));
    }
  }
  return value;
}

// Whether a value read back is `expected` (blobs by their bytes).
bool SameValue(const Variant& read, const Variant& expected) {
  if (read.vt != expected.vt) return false;
  switch (expected.vt) {
    case VT_NULL: return true;
    case VT_I4: return read.lVal == expected.lVal;
    case VT_I2: return read.iVal == expected.iVal;
    case VT_R8: return read.dblVal == expected.dblVal;
    case VT_DATE: return read.date == expected.date;
    case VT_BSTR: return std::u16string(read.bstrVal) == std::u16string(expected.bstrVal);
    case VT_UNKNOWN: return BytesOf(read) == BytesOf(expected);
  }
  return false;
}

// An integer or a text as an SQL literal.
std::u16string Literal(const Variant& value) {
  if (value.vt == VT_BSTR) return u"'" + std::u16string(value.bstrVal) + u"'";
  EXPECT_EQ(value.vt, VT_I4);
  return Utf8ToUtf16(std::to_string(value.lVal));
}

// One row of `table` read from a cursor: its values in field order.
std::vector<Variant> ValuesOf(IStoredRow* row, size_t count) {
  std::vector<Variant> values;
  for (size_t i = 0; i < count; ++i) values.push_back(ValueOf(row, LONG(i)));
  return values;
}

TEST_F(SystemTablesTest, EveryTableHasItsColumnsInOrderAndOnlyObjectIdsAreRequired) {
  PlainConnection other(path_);
  for (const SystemTable* schema : CreatedTables()) {
    const std::string name = Utf8(schema->name);
    auto table = OpenTable(schema->name);
    ASSERT_TRUE(table) << name;
    std::vector<std::u16string> expected;
    std::vector<std::string> declared;
    for (const SystemColumn& column : schema->columns) {
      expected.emplace_back(column.name);
      declared.push_back(Utf8(column.name) + (column.kind == SystemColumnKind::kObjectId ? "|0|1" : "|0|0"));
    }
    EXPECT_EQ(FieldNames(table.Get()), expected) << name;
    // Seen by a program that registers nothing: the same columns, none declared NOT NULL, the object
    // ID the primary key (a rowid, never null), and no collation named in the stored schema.
    EXPECT_EQ(other.Rows("SELECT name, \"notnull\", pk FROM pragma_table_info('" + name + "')"), declared);
    EXPECT_EQ(other.Rows("SELECT instr(upper(sql), 'COLLATE') FROM sqlite_master WHERE name = '" + name + "'"),
              std::vector<std::string>{"0"});
  }
  for (const char* absent : {"GDB_ReleaseInfo", "GDB_Selections", "GDB_SelectedObjects", "GDB_DatabaseLocks",
                             "GDB_TopoDirtyObjects", "GDB_TopoDirtyAreas", "GDB_TopoLineErrors", "GDB_TopoPointErrors"})
    EXPECT_EQ(other.Rows(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + absent + "'"),
              std::vector<std::string>{"0"})
        << absent;
}

TEST_F(SystemTablesTest, EveryValueKindGoesInAndComesBackThroughInsertAndSearch) {
  for (const SystemTable* schema : CreatedTables()) {
    const std::string name = Utf8(schema->name);
    SCOPED_TRACE(name);
    ASSERT_EQ(Execute((u"DELETE FROM " + std::u16string(schema->name)).c_str()), S_OK);  // the release row
    auto table = OpenTable(schema->name);
    ASSERT_TRUE(table);
    const size_t count = schema->columns.size();
    std::vector<Variant> full(count), empty(count);
    LONG oidColumn = -1;
    for (size_t i = 0; i < count; ++i) {
      const SystemColumn& column = schema->columns[i];
      if (column.kind == SystemColumnKind::kObjectId) {
        oidColumn = LONG(i);
        continue;
      }
      const VARTYPE type = ValueType(column.kind, FieldType(table.Get(), LONG(i)));
      ASSERT_NE(type, VT_EMPTY) << Utf8(column.name);
      full[i] = SampleValue(type, int(i) + 1);
    }
    VARIANT_BOOL hasOid = VARIANT_FALSE;
    EXPECT_EQ(table->HasOID(&hasOid), S_OK);
    EXPECT_EQ(hasOid == VARIANT_TRUE, oidColumn >= 0);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> insert;
    ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table->Insert(VARIANT_FALSE, insert.Reset()), S_OK);
    std::vector<LONG> ids;
    for (const std::vector<Variant>* values : {&full, &empty}) {
      for (size_t i = 0; i < count; ++i) {
        if (LONG(i) != oidColumn) {
          ASSERT_EQ(buffer->PutValue(LONG(i), (*values)[i]), S_OK) << Utf16ToUtf8(PendingError());
        }
      }
      Variant id;
      ASSERT_EQ(insert->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(id.vt, VT_I4);
      ids.push_back(id.lVal);
    }
    insert = nullptr;
    EXPECT_LT(ids[0], ids[1]);
    if (oidColumn >= 0) full[size_t(oidColumn)] = Variant(ids[0]), empty[size_t(oidColumn)] = Variant(ids[1]);
    for (Variant& value : empty)
      if (value.vt == VT_EMPTY) value.vt = VT_NULL;

    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    for (const std::vector<Variant>* expected : {&full, &empty}) {
      ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
      const std::vector<Variant> read = ValuesOf(row.Get(), count);
      for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(SameValue(read[i], (*expected)[i]))
            << Utf8(schema->columns[i].name) << " came back as type " << read[i].vt;
    }
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
    // A where clause over the first integer or text column that is no object ID finds the full row alone.
    size_t key = 0;
    while (key < count && (LONG(key) == oidColumn || (full[key].vt != VT_I4 && full[key].vt != VT_BSTR))) ++key;
    if (key == count) continue;  // GDB_AnnoSymbols: an object ID and a blob
    const std::u16string where = std::u16string(schema->columns[key].name) + u" = " + Literal(full[key]);
    EXPECT_EQ(Column(table.Get(), Filter(where.c_str()).Get(), LONG(key)).size(), 1u) << Utf16ToUtf8(where);
  }
}

TEST_F(SystemTablesTest, TextsComparePaddedInTheProvidersStatementsAndPlainElsewhere) {
  auto classes = OpenTable(GDB_ObjectClasses::kTable);
  const LONG parcels = Insert(classes.Get(), {Variant(), Variant(), Variant(), Variant(u"Parcels")});
  Insert(classes.Get(), {Variant(), Variant(), Variant(u"OWNER"), Variant(u"Roads")});
  EXPECT_EQ(Ids(classes.Get(), Filter(u"Name = 'Parcels   ' AND Owner IS NULL").Get()), std::vector<LONG>{parcels});
  EXPECT_EQ(Ids(classes.Get(), Filter(u"UPPER(Name) = 'PARCELS'").Get()), std::vector<LONG>{parcels});
  PlainConnection other(path_);
  EXPECT_EQ(other.Rows("SELECT ID FROM GDB_ObjectClasses WHERE Name = 'Parcels' ORDER BY Name"),
            std::vector<std::string>{std::to_string(parcels)});
  EXPECT_EQ(other.Rows("SELECT Name FROM GDB_ObjectClasses ORDER BY Name DESC"),
            (std::vector<std::string>{"Roads", "Parcels"}));
}

TEST_F(SystemTablesTest, ANewFileHoldsTheCurrentReleaseInOneRow) {
  auto release = OpenTable(GDB_Release::kTable);
  std::vector<std::string> rows;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(release->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    std::string text;
    for (LONG i = 0; i < 3; ++i) {
      const Variant value = ValueOf(row.Get(), i);
      EXPECT_EQ(value.vt, VT_I4);
      text += (i ? "." : "") + std::to_string(value.lVal);
    }
    rows.push_back(text);
  }
  EXPECT_EQ(rows, std::vector<std::string>{"1.3.0"});
}

TEST_F(SystemTablesTest, FilesOfEveryKnownReleaseLackWhatThatReleaseLacks) {
  struct Case {
    GeodatabaseRelease release;
    bool releaseInfo, isDefault, extensions, topologies;
  } cases[] = {
      {{0, 0, 2}, true, false, false, false},  {{0, 0, 2}, false, false, false, false},
      {{1, 0, 0}, false, false, false, false}, {{1, 1, 0}, false, true, true, false},
      {{1, 2, 0}, false, true, true, false},   {{1, 3, -1}, false, true, true, true},
      {{1, 3, 0}, false, true, true, true},    {{1, 3, 0}, true, true, true, true},
  };
  int made = 0;
  for (const Case& c : cases) {
    const std::string release = std::to_string(c.release.major) + "." + std::to_string(c.release.minor) + "." +
                                std::to_string(c.release.bugfix) + (c.releaseInfo ? " in GDB_ReleaseInfo" : "");
    SCOPED_TRACE(release);
    const std::string path = folder_.path() + "/release" + std::to_string(++made) + ".geodatabase";
    ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(path, c.release, c.releaseInfo), S_OK);
    workspace_ = Open(Wide(path));
    ASSERT_TRUE(workspace_);
    auto exists = [&](BSTR name) {
      InterfacePtr<IRowTable> table;
      const HRESULT hr = Access()->OpenTable(name, table.Reset());
      EXPECT_TRUE(hr == S_OK || hr == kTableNotFound) << Utf8(name);
      PendingError();
      return hr == S_OK;
    };
    EXPECT_EQ(exists(GDB_Release::kTable), !c.releaseInfo);
    EXPECT_EQ(exists(GDB_ReleaseInfo::kTable), c.releaseInfo);
    EXPECT_EQ(exists(GDB_Extensions::kTable), c.extensions);
    for (BSTR topology : {GDB_Topologies::kTable.operator BSTR(), GDB_TopoClasses::kTable.operator BSTR(),
                          GDB_TopoRules::kTable.operator BSTR()})
      EXPECT_EQ(exists(topology), c.topologies);
    EXPECT_TRUE(exists(GDB_Replicas::kTable));
    LONG isDefault = -2;
    EXPECT_EQ(OpenTable(GDB_JnConnRules::kTable)->FindField(GDB_JnConnRules::IsDefault, &isDefault), S_OK);
    EXPECT_EQ(isDefault >= 0, c.isDefault);
    // The release row, read through the column names of GDB_Release whichever table holds it.
    auto holder = OpenTable(c.releaseInfo ? GDB_ReleaseInfo::kTable : GDB_Release::kTable);
    std::vector<LONG> numbers;
    for (BSTR column : {GDB_Release::Major.operator BSTR(), GDB_Release::Minor.operator BSTR(),
                        GDB_Release::Bugfix.operator BSTR()}) {
      LONG position = -1;
      ASSERT_EQ(holder->FindField(column, &position), S_OK);
      ASSERT_GE(position, 0);
      const std::vector<Variant> values = Column(holder.Get(), nullptr, position);
      ASSERT_EQ(values.size(), 1u);
      numbers.push_back(values[0].lVal);
    }
    EXPECT_EQ(numbers, (std::vector<LONG>{c.release.major, c.release.minor, c.release.bugfix}));
  }
  const std::string unknown = folder_.path() + "/unknown.geodatabase";
  EXPECT_EQ(test_support::CreateGeodatabaseOfRelease(unknown, {1, 4, 0}), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(unknown));
}

TEST_F(SystemTablesTest, FilesMadeBeforeTheSystemTablesOpenAsTheyAre) {
  workspace_ = nullptr;
  {
    // What earlier versions made: the catalog and no GDB_ table.
    PlainConnection other(path_);
    for (const std::string& table : other.Rows("SELECT name FROM sqlite_master WHERE name LIKE 'GDB%'"))
      EXPECT_TRUE(other.Rows("DROP TABLE \"" + table + "\"").empty());
    EXPECT_TRUE(other.Rows("DELETE FROM KES_Fields WHERE TableKey LIKE 'GDB%'").empty());
    EXPECT_TRUE(other.Rows("DELETE FROM KES_Tables WHERE TableKey LIKE 'GDB%'").empty());
  }
  Reopen();
  ASSERT_TRUE(workspace_);
  InterfacePtr<IRowTable> release;
  EXPECT_EQ(Access()->OpenTable(GDB_Release::kTable, release.Reset()), kTableNotFound);
  EXPECT_FALSE(PendingError().empty());
  CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  workspace_ = nullptr;
  PlainConnection other(path_);
  EXPECT_EQ(other.Rows("SELECT count(*) FROM sqlite_master WHERE name LIKE 'GDB%'"), std::vector<std::string>{"0"});
}

// The columns the dictionary's record functions of networks, topologies, rules and metadata read and
// write, listed here apart from the schema so that a column the schema loses shows: a new file has
// each, and a program that registers nothing selects, filters and sorts by them.
// A logical network's tables ("N_", digits, "_", a suffix) are made, opened and dropped as plain
// tables, like the system tables: no dictionary records. Names that only look alike stay classes.
TEST_F(SystemTablesTest, LogicalNetworkTablesAreKeptAsPlainTables) {
  struct Case {
    const char16_t* name;
    bool plain;
  };
  const Case cases[] = {{u"N_3_Props", true}, {u"n_12_J0", true}, {u"N_3", false},
                        {u"N_x_Props", false}, {u"N__Props", false}, {u"N_3_", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    auto table = CreateTable(c.name, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"VALUE"}}));
    ASSERT_TRUE(table);
    Insert(table.Get(), {Variant(), Variant(4)});
    table = nullptr;
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM GDB_ObjectClasses WHERE Name = '" +
                                          Utf16ToUtf8(c.name) + "'"),
              std::vector<std::string>{c.plain ? "0" : "1"});
    auto opened = OpenTable(c.name);
    ASSERT_TRUE(opened);
    LONG rows = -1;
    EXPECT_EQ(opened->RowCount(nullptr, &rows), S_OK);
    EXPECT_EQ(rows, 1);
  }
}

TEST_F(SystemTablesTest, ANewFileHasEveryColumnTheDictionaryRecordsUse) {
  const struct {
    const char* table;
    const char* columns;
  } used[] = {
      {"GDB_UserMetadata", "ID, DatabaseName, Owner, Name, DatasetType, Xml"},
      {"GDB_ValidRules", "ID, ClassID, RuleType, RuleCategory, HelpString"},
      {"GDB_AttrRules", "RuleID, FieldName"},
      {"GDB_RelRules", "RuleID"},
      {"GDB_JnConnRules", "RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, JunctionClassID, "
                          "JunctionSubtype, JunctionMinCard, JunctionMaxCard, IsDefault"},
      {"GDB_EdgeConnRules", "RuleID, FromClassID, FromSubtype, ToClassID, ToSubtype, Junctions"},
      {"GDB_RelClasses", "ID, DatabaseName, Owner, Name, OriginClassID, DestClassID, ForwardLabel, BackwardLabel, "
                         "IsComposite"},
      {"GDB_Subtypes", "ClassID"},
      {"GDB_DefaultValues", "ClassID"},
      {"GDB_FieldInfo", "ClassID, FieldName, ModelName"},
      {"GDB_ObjectClasses", "ID, DatabaseName, Owner, Name, AliasName, ModelName, CLSID, EXTCLSID, EXTPROPS, "
                            "SubtypeField, DatasetID"},
      {"GDB_FeatureDataset", "ID, DatabaseName, Owner, Name, SRID"},
      {"GDB_FeatureClasses", "ObjectClassID, FeatureType, GeometryType, ShapeField, GeomNetworkID, GraphID"},
      {"GDB_GeomNetworks", "ID, DatabaseName, Owner, Name, DatasetID"},
      {"GDB_Networks", "ID, DatabaseName, Owner, Name"},
      {"GDB_NetClasses", "NetworkID, ClassID, EnabledField, AncillaryRole, AncillaryField"},
      {"GDB_NetWeights", "OID, NetworkID, Name, WeightID, WeightType, BitGateSize"},
      {"GDB_NetWeightAsocs", "NetworkID, WeightID, TableName, FieldName"},
      {"GDB_Topologies", "ID, DatabaseName, Owner, Name, DatasetID, Properties"},
      {"GDB_TopoClasses", "ClassID, TopologyID"},
  };
  PlainConnection other(path_);
  for (const auto& use : used) {
    SCOPED_TRACE(use.table);
    const std::string columns = use.columns;
    const std::string first = columns.substr(0, columns.find(','));
    EXPECT_EQ(other.Rows("SELECT " + columns + " FROM " + use.table + " WHERE " + first + " IS NOT NULL ORDER BY " +
                         columns),
              std::vector<std::string>{});
  }
  // Nothing of the provider's own (a collation, a function) in the stored schema of a system table.
  EXPECT_EQ(other.Rows("SELECT count(*) FROM sqlite_master WHERE tbl_name LIKE 'GDB%' AND "
                       "(sql LIKE '%COLLATE%' OR sql LIKE '%KES%')"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace sqlite_test
