#include "dictionary/member_class_names.h"

#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace {

using OC = GDB_ObjectClasses;
// The container tables name their rows with the same columns.
using Containers = GDB_ObjectClasses;

// One kind of membership: the container's table, the table of memberships, its column naming the
// container and its column naming the member class.
struct Membership {
  BSTR containers;
  BSTR memberships;
  BSTR containerColumn;
  BSTR classColumn;
};

// "alias.column". Throws std::bad_alloc.
String Aliased(const char16_t* alias, BSTR column) {
  String text;
  text.Format(u"%s.%s", alias, column);
  return text;
}

// The where clause of the join: T1's name parts matched exactly (the table part always, an absent
// owner or database part as IS NULL), then T1 to T2 and T2 to T3. Throws std::bad_alloc.
String MembershipClause(const Membership& kind, const QualifiedNameParts& parts) {
  String where = NameMatchClause({{Aliased(u"T1", Containers::Name), parts.table, AbsentPart::kEmptyText},
                                  parts.OwnerTerm(Aliased(u"T1", Containers::Owner), AbsentPart::kIsNull),
                                  {Aliased(u"T1", Containers::DatabaseName), parts.database, AbsentPart::kIsNull}},
                                 NameMatch::kExact, String());
  String join;
  join.Format(u" AND T1.%s = T2.%s AND T2.%s = T3.%s", Containers::ID, kind.containerColumn, kind.classColumn,
              OC::ID);
  return where + join;
}

// The qualified name of `systemTable` into *qualified: S_OK or the qualification's failure.
HRESULT QualifiedTable(const SystemTableQuery& query, BSTR systemTable, String* qualified) {
  BString name;
  const HRESULT hr = query.Naming()->QualifySystemTableName(systemTable, &name);
  if (SUCCEEDED(hr)) *qualified = TextOf(name);
  return hr;
}

HRESULT ListMemberClassNames(IWorkspace* workspace, const Membership& kind, BSTR name, StringArray* names) {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, kind.containers);
    if (FAILED(hr)) return hr;
    String memberships, classes;
    if (FAILED(hr = QualifiedTable(query, kind.memberships, &memberships)) ||
        FAILED(hr = QualifiedTable(query, OC::kTable, &classes)))
      return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    const String columns[3] = {Aliased(u"T3", OC::DatabaseName), Aliased(u"T3", OC::Owner), Aliased(u"T3", OC::Name)};
    String subFields, tables;
    subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
    tables.Format(u"%s T1, %s T2, %s T3", query.Table(), memberships, classes);
    // A query over the container's table, then set to read the join of the three.
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(subFields, MembershipClause(kind, parts), definition.Reset())) ||
        FAILED(hr = definition->SetTables(BString(tables))) || FAILED(hr = definition->Evaluate(cursor.Reset())))
      return hr;
    LONG positions[3] = {-1, -1, -1};
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      if (FAILED(hr = AppendNameOfRow(query.Rules(), row.Get(), positions, names))) return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

}  // namespace

HRESULT ListNetworkClassNames(IWorkspace* workspace, BSTR name, StringArray* names) {
  using FC = GDB_FeatureClasses;
  return ListMemberClassNames(workspace, {GDB_GeomNetworks::kTable, FC::kTable, FC::GeomNetworkID, FC::ObjectClassID},
                              name, names);
}

HRESULT ListTopologyClassNames(IWorkspace* workspace, BSTR name, StringArray* names) {
  using TC = GDB_TopoClasses;
  return ListMemberClassNames(workspace, {GDB_Topologies::kTable, TC::kTable, TC::TopologyID, TC::ClassID}, name,
                              names);
}
