/*
 * Keeps a logical network twice: as rows in its N_ tables and the GDB_ system tables, and as
 * vectors and maps in state_, from which look-ups are answered. MakeNew and OpenExisting build the
 * object; Load fills state_ through ReadState and LoadSchema. A change checks its input, prepares
 * the redo and undo, makes room in memory, writes the rows, and finishes the update of state_ only
 * once that succeeds. Write hands its steps to the journal during an edit session and to RunWrite
 * otherwise, which uses a transaction of its own or undoes the work inside the caller's.
 */
#include "logicalnet/stored_logical_network.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network_rows.h"
#include "logicalnet/logical_network_workspace.h"
#include "logicalnet/logicalnet_codes.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_sql_text.h"
#include "logicalnet/network_user_class.h"
#include "logicalnet/weight_association_list.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using logicalnet_rows::Ask;
using logicalnet_rows::ForEachIntegerRow;
using logicalnet_rows::ForEachQueryRow;
using logicalnet_rows::IntegerOf;
using logicalnet_rows::IsElementType;
using logicalnet_rows::kEdge;
using logicalnet_rows::kJunction;
using logicalnet_rows::NetworkFailure;
using logicalnet_rows::Steps;

// The rows of N_n_Props.
constexpr LONG kHighestJunctionProperty = 1;
// The property numbers equal the element types, 1 for junctions and 2 for edges; ReadState relies
// on this when it stores by property - 1 and reads by type - 1.
constexpr LONG kHighestEdgeProperty = 2;
// 3 the version-registration flag (stored_logical_network_roles.cpp); 4 the configuration keyword
// (its TEXTVALUE; networks made before the column existed keep none).
constexpr LONG kKeywordProperty = 4;

// The provider's opening and closing identifier delimiters (the SQL standard's double quote when
// it answers none).
HRESULT Delimiters(IWorkspace* workspace, std::u16string* open, std::u16string* close) {
  auto rules = Ask<ISqlNameRules>(workspace);
  if (!rules) return E_NOINTERFACE;
  BSTR text = nullptr;
  HRESULT hr = rules->SpecialCharacter(3, &text);
  if (FAILED(hr)) return hr;
  *open = WideTextOf(text);
  SysFreeString(text);
  // The pointer still names the freed string; clearing it keeps that out of the second call.
  text = nullptr;
  hr = rules->SpecialCharacter(4, &text);
  if (FAILED(hr)) return hr;
  *close = WideTextOf(text);
  SysFreeString(text);
  // Both fall back together, since an opening delimiter of one kind with a closing one of another
  // would not quote a name.
  if (open->empty() || close->empty()) *open = *close = u"\"";
  return S_OK;
}

// The GDB_Networks rows: (ID, name, network type) of each.
struct NetworkRecord {
  // The row's object ID, from which the network's table names are made.
  LONG id = 0;
  std::u16string name;
  LONG type = 0;
};

// The system table `table` as the provider qualifies it.
HRESULT QualifiedSystemTable(IWorkspace* workspace, const char16_t* table, std::u16string* name) {
  auto naming = Ask<ISystemTableNaming>(workspace);
  if (!naming) return E_NOINTERFACE;
  BSTR qualified = nullptr;
  const HRESULT hr = naming->QualifySystemTableName(BString(table), &qualified);
  if (FAILED(hr)) return hr;
  *name = WideTextOf(qualified);
  SysFreeString(qualified);
  return S_OK;
}

HRESULT QualifiedNetworksTable(IWorkspace* workspace, std::u16string* name) {
  return QualifiedSystemTable(workspace, u"GDB_Networks", name);
}

HRESULT OpenSystemTable(IWorkspace* workspace, const char16_t* table, ole::HeldRef<IRowTable>* opened) {
  std::u16string name;
  HRESULT hr = QualifiedSystemTable(workspace, table, &name);
  if (FAILED(hr)) return hr;
  auto access = Ask<IWorkspaceTableAccess>(workspace);
  if (!access) return E_NOINTERFACE;
  IRowTable* raw = nullptr;
  hr = access->OpenTable(BString(name.c_str()), &raw);
  opened->reset(raw);
  return hr;
}

// The system table `table` qualified and delimited part by part, for statements whose values are
// integers only.
HRESULT DelimitedSystemTable(IWorkspace* workspace, const char16_t* table, const std::u16string& open,
                             const std::u16string& close, std::u16string* delimited) {
  std::u16string name;
  HRESULT hr = QualifiedSystemTable(workspace, table, &name);
  if (FAILED(hr)) return hr;
  auto rules = Ask<ISqlNameRules>(workspace);
  if (!rules) return E_NOINTERFACE;
  BSTR parts[3] = {nullptr, nullptr, nullptr};
  // A split into nothing, main and GDB_Networks gives, with double quotes, "main"."GDB_Networks":
  // empty parts are left out along with their dot.
  hr = rules->SplitQualifiedName(BString(name.c_str()), &parts[0], &parts[1], &parts[2]);
  delimited->clear();
  // The loop goes through all the parts even after a failed split, because each must still be
  // freed.
  for (BSTR part : parts) {
    if (SUCCEEDED(hr) && SysStringLen(part) > 0) {
      // With the double quote, a"b becomes a""b: after the insert the search moves on by two, past
      // both quotes, so it does not double its own insertion. Delimiters does not answer an empty
      // `close`, which would match at each step and never end the loop.
      std::u16string text = WideTextOf(part);
      // A closing delimiter inside a name is doubled.
      for (size_t at = 0; (at = text.find(close, at)) != std::u16string::npos; at += 2 * close.size())
        text.insert(at, close);
      *delimited += (delimited->empty() ? u"" : u".") + open + text + close;
    }
    SysFreeString(part);
  }
  return hr;
}

// Inserts one row of `values` (field name, value) into the opened table through a row buffer; its
// object ID in *oid when asked for.
HRESULT InsertRow(const ole::HeldRef<IRowTable>& opened, std::initializer_list<std::pair<const char16_t*, Variant>> values,
                  LONG* oid = nullptr) {
  HRESULT hr;
  IStoredRow* raw = nullptr;
  if (FAILED(hr = opened->CreateRow(&raw))) return hr;
  ole::HeldRef<IStoredRow> row(raw);
  for (const auto& [field, value] : values) {
    LONG position = -1;
    // The position, preset to -1, decides whether the column is there; FindField's own result is
    // not used.
    opened->FindField(BString(field), &position);
    if (position < 0) return NetworkFailure(E_FAIL, u"A system table lacks a column of the logical networks.");
    if (FAILED(hr = row->PutValue(position, value))) return hr;
  }
  if (FAILED(hr = row->Store())) return hr;
  // Read after Store, once the row is in the table. MakeNew names the network's tables by this ID.
  return oid ? row->OID(oid) : S_OK;
}

// InsertRow into the system table `table`.
HRESULT InsertRecord(IWorkspace* workspace, const char16_t* table,
                     std::initializer_list<std::pair<const char16_t*, Variant>> values, LONG* oid = nullptr) {
  ole::HeldRef<IRowTable> opened;
  const HRESULT hr = OpenSystemTable(workspace, table, &opened);
  return FAILED(hr) ? hr : InsertRow(opened, values, oid);
}

// A stored number: an integer or a real; S_FALSE for anything else.
HRESULT NumberOf(const VARIANT& value, double* number) {
  // All four kinds widen to double without loss, so an integer weight comes back exactly.
  switch (value.vt) {
    case VT_I2: *number = value.iVal; return S_OK;
    case VT_I4: *number = value.lVal; return S_OK;
    case VT_R4: *number = value.fltVal; return S_OK;
    case VT_R8: *number = value.dblVal; return S_OK;
    // S_FALSE is a success code, so a caller has to compare with S_OK; FAILED would let the value
    // through with `number` unset.
    default: return S_FALSE;
  }
}

// Calls `row(values)` for each row of the system table `table`, with the values of `fields`.
template <class Row>
HRESULT ForEachRecord(IWorkspace* workspace, const char16_t* table, std::initializer_list<const char16_t*> fields,
                      Row row) {
  ole::HeldRef<IRowTable> opened;
  HRESULT hr = OpenSystemTable(workspace, table, &opened);
  if (FAILED(hr)) return hr;
  // The positions are found once, before the scan, so a missing column fails the call before the
  // callback has seen a row.
  std::vector<LONG> positions;
  for (const char16_t* field : fields) {
    LONG position = -1;
    opened->FindField(BString(field), &position);
    if (position < 0) return NetworkFailure(E_FAIL, u"A system table lacks a column of the logical networks.");
    positions.push_back(position);
  }
  IRowCursor* rawCursor = nullptr;
  if (FAILED(hr = opened->Search(nullptr, VARIANT_FALSE, &rawCursor))) return hr;
  ole::HeldRef<IRowCursor> cursor(rawCursor);
  std::vector<Variant> values(positions.size());
  for (;;) {
    IStoredRow* rawRow = nullptr;
    hr = cursor->NextRow(&rawRow);
    // A success code other than S_OK means that the rows have run out, which is the normal end of
    // the scan.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    ole::HeldRef<IStoredRow> stored(rawRow);
    for (size_t i = 0; i < positions.size(); ++i) {
      // The vector is reused from row to row; emptying the cell lets go of the last row's value
      // before GetValue fills it.
      values[i] = Variant();
      if (FAILED(hr = stored->GetValue(positions[i], &values[i]))) return hr;
    }
    // A failure from the callback ends the scan and becomes its result. A callback that wants to
    // pass over a row answers S_OK.
    if (FAILED(hr = row(values))) return hr;
  }
}

// A stored text: VT_BSTR as it is, NULL as empty; S_FALSE for anything else.
HRESULT TextOf(const VARIANT& value, std::u16string* text) {
  text->clear();
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return S_OK;
  if (value.vt != VT_BSTR) return S_FALSE;
  *text = WideTextOf(value.bstrVal);
  return S_OK;
}

// A text to store: NULL for an empty one.
Variant StoredText(const std::u16string& text) {
  // TextOf reads the NULL back as an empty text, so a field name that was not set survives a store
  // and a load.
  if (text.empty()) {
    Variant null;
    null.vt = VT_NULL;
    return null;
  }
  return Variant(std::u16string_view(text));
}

// The table part of `name` as the provider splits it (the whole name when it cannot).
std::u16string TablePart(IWorkspace* workspace, BSTR name) {
  auto rules = Ask<ISqlNameRules>(workspace);
  BSTR database = nullptr, owner = nullptr, table = nullptr;
  // The whole name is the answer unless the split succeeds and finds a table part. Where the
  // provider splits main.Pipes at the dot, the answer is Pipes.
  std::u16string part = WideTextOf(name);
  if (rules && SUCCEEDED(rules->SplitQualifiedName(name, &database, &owner, &table)) && SysStringLen(table) > 0)
    part = WideTextOf(table);
  // Freed whatever the split answered; SysFreeString accepts the nulls that remain when no split
  // took place.
  SysFreeString(database);
  SysFreeString(owner);
  SysFreeString(table);
  return part;
}

// The GDB_Networks row whose Name matches `name` ignoring case: S_OK with it, S_FALSE when none.
HRESULT FindNetworkRecord(IWorkspace* workspace, BSTR name, NetworkRecord* record) {
  std::u16string networks;
  HRESULT hr = QualifiedNetworksTable(workspace, &networks);
  if (FAILED(hr)) return hr;
  auto access = Ask<IWorkspaceTableAccess>(workspace);
  if (!access) return E_NOINTERFACE;
  IRowTable* rawTable = nullptr;
  if (FAILED(hr = access->OpenTable(BString(networks.c_str()), &rawTable))) return hr;
  ole::HeldRef<IRowTable> table(rawTable);
  LONG namePosition = -1, typePosition = -1;
  table->FindField(BString(u"Name"), &namePosition);
  table->FindField(BString(u"NetworkType"), &typePosition);
  if (namePosition < 0 || typePosition < 0)
    return NetworkFailure(E_FAIL, u"GDB_Networks lacks the Name or NetworkType column.");
  IRowCursor* rawCursor = nullptr;
  if (FAILED(hr = table->Search(nullptr, VARIANT_FALSE, &rawCursor))) return hr;
  ole::HeldRef<IRowCursor> cursor(rawCursor);
  // Both sides are cut down to the table part, so a qualified name finds a row stored without its
  // owner. It also means that two names differing only in the owner count as the same network.
  const std::u16string wanted = TablePart(workspace, name);
  for (;;) {
    IStoredRow* rawRow = nullptr;
    hr = cursor->NextRow(&rawRow);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return S_FALSE;
    ole::HeldRef<IStoredRow> row(rawRow);
    Variant stored, type;
    if (FAILED(hr = row->GetValue(namePosition, &stored)) || FAILED(hr = row->GetValue(typePosition, &type))) return hr;
    // A row without a text name cannot match; it is passed over and does not fail the look-up.
    if (stored.vt != VT_BSTR) continue;
    if (CompareNoCase(TablePart(workspace, stored.bstrVal), wanted) != 0) continue;
    if (FAILED(hr = row->OID(&record->id))) return hr;
    record->name = WideTextOf(stored.bstrVal);
    // An unreadable type becomes -1, which equals neither 0 nor 1 when OpenExisting compares,
    // while MakeNew still sees that the name is taken.
    if (IntegerOf(type, &record->type) != S_OK) record->type = -1;
    return S_OK;
  }
}

// An integer creation parameter: empty (or -1) stores 0; E_INVALIDARG for a value that is not one.
HRESULT CreationParameter(const VARIANT& value, LONG* stored) {
  *stored = 0;
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  Variant converted;
  // The conversion is VariantChangeType's, so the text "12" is taken as 12, while a number beyond
  // a LONG or a text that is no number is refused.
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return E_INVALIDARG;
  *stored = converted.lVal == -1 ? 0 : converted.lVal;
  return S_OK;
}

// The ten tables' suffixes with their columns, in the order they are made.
struct TableShape {
  const char16_t* suffix;
  const char16_t* columns;
};
// The column orders matter beyond the CREATE statements: the INSERT texts for elements and the
// typed rows of AddElement name no columns, so their values must follow the order given here.
constexpr TableShape kTables[] = {
    {u"Props", u"(PROPERTY INTEGER PRIMARY KEY, VALUE INTEGER NOT NULL, TEXTVALUE TEXT)"},
    {u"JTopo2", u"(EID INTEGER NOT NULL, POSITION INTEGER NOT NULL, JUNCTIONEID INTEGER NOT NULL)"},
    {u"JTopo", u"(JUNCTIONEID INTEGER NOT NULL, EDGEEID INTEGER NOT NULL, ATTOEND INTEGER NOT NULL)"},
    {u"JStatus", u"(EID INTEGER PRIMARY KEY, DISABLED INTEGER NOT NULL, DELETEDCLASSID INTEGER NOT NULL, "
                 u"DELETEDUSERID INTEGER NOT NULL, DELETEDSUBID INTEGER NOT NULL)"},
    {u"JDesc", u"(EID INTEGER PRIMARY KEY, USERCLASSID INTEGER NOT NULL, USERID INTEGER NOT NULL, "
               u"USERSUBID INTEGER NOT NULL)"},
    {u"FloDir", u"(EID INTEGER PRIMARY KEY, DIRECTION INTEGER NOT NULL)"},
    {u"ETopo", u"(EID INTEGER PRIMARY KEY, FROMEID INTEGER NOT NULL, TOEID INTEGER NOT NULL)"},
    {u"EStatus", u"(EID INTEGER PRIMARY KEY, DISABLED INTEGER NOT NULL, DELETEDCLASSID INTEGER NOT NULL, "
                 u"DELETEDUSERID INTEGER NOT NULL, DELETEDSUBID INTEGER NOT NULL)"},
    {u"EDesc", u"(EID INTEGER PRIMARY KEY, USERCLASSID INTEGER NOT NULL, USERID INTEGER NOT NULL, "
               u"USERSUBID INTEGER NOT NULL)"},
    {u"Desc", u"(EID INTEGER NOT NULL, ELEMENTTYPE INTEGER NOT NULL, USERCLASSID INTEGER NOT NULL, "
              u"USERID INTEGER NOT NULL, USERSUBID INTEGER NOT NULL)"},
};

// Room in `items` for `more` items, growing by doubling (a reserve of the exact size would copy the
// whole vector on every add). Throws std::bad_alloc.
template <class T>
void RoomFor(std::vector<T>& items, size_t more) {
  // With 8 items in a capacity of 8 and one more to come, the reserve asks for the larger of 9 and
  // 16. An empty vector of capacity 0 asks for 1.
  if (items.capacity() - items.size() < more) items.reserve(std::max(items.size() + more, 2 * items.capacity()));
}

// A stored weight value as its weight's type hands it out.
Variant OldWeightValue(LONG weightType, double value) {
  // Values are kept in memory as double; types 3 and 4 are the real ones, and the lower types get
  // their integer back.
  return weightType >= 3 ? Variant(value) : Variant(LONG(value));
}

// Starts a transaction of the caller's own unless one runs: *own is true only when this call started
// it. A workspace whose edit operation is open answers the start with S_FALSE; the writes then belong
// to that operation, which commits or rolls them back.
HRESULT StartOwnTransaction(IWorkspaceTransactions* transactions, bool* own) {
  *own = false;
  VARIANT_BOOL open = VARIANT_FALSE;
  HRESULT hr = transactions->IsInTransaction(&open);
  // A transaction already open belongs to the caller: *own stays false, and RunWrite then undoes a
  // failure by statements and does not abort.
  if (FAILED(hr) || open == VARIANT_TRUE) return hr;
  if (FAILED(hr = transactions->StartTransaction())) return hr;
  *own = hr == S_OK;
  return S_OK;
}

const char16_t* DescTable(LONG type) { return type == kJunction ? u"JDesc" : u"EDesc"; }
const char16_t* StatusTable(LONG type) { return type == kJunction ? u"JStatus" : u"EStatus"; }

}  // namespace

// For ID 7 the row writer gets the prefix N_7_, without delimiters, because it opens tables by
// name and composes no statements. workspace_ is the plain pointer that stays set when
// workspaceHold_ is dropped.
StoredLogicalNetwork::StoredLogicalNetwork(IWorkspace* workspace, LONG id, LONG networkType, std::u16string name,
                                           std::u16string open, std::u16string close)
    : workspace_(workspace), workspaceHold_(ole::Hold(workspace)), id_(id), networkType_(networkType), name_(std::move(name)),
      open_(std::move(open)), close_(std::move(close)), rows_(workspace, u"N_" + NetworkDecimal(id) + u"_") {}

StoredLogicalNetwork::~StoredLogicalNetwork() {
  // The owner is told while the members still stand, before they are destroyed.
  if (owner_) owner_->Forget(this);
}

ULONG StoredLogicalNetwork::AddRef() {
  const ULONG count = PlatformObject::AddRef();
  // When the workspace is held weakly, a second reference makes the count 2, and the hold is taken
  // again before the new holder can use the network.
  if (!workspaceHold_) HoldWorkspaceAsNeeded(LONG(count));
  return count;
}

ULONG StoredLogicalNetwork::Release() {
  const ULONG count = PlatformObject::Release();  // the object is gone at 0
  // The test is on the local count, since no member may be read at 0. With one reference left, the
  // hold may go if HoldWorkspaceWeakly has asked for that.
  if (count == 1) HoldWorkspaceAsNeeded(1);
  return count;
}

// Applies at once to the present number of references, and later through AddRef and Release.
void StoredLogicalNetwork::HoldWorkspaceWeakly(bool weakly) {
  weakHoldAsked_ = weakly;
  HoldWorkspaceAsNeeded(References());
}

void StoredLogicalNetwork::HoldWorkspaceAsNeeded(LONG count) noexcept {
  const bool weakly = weakHoldAsked_ && count == 1;
  // Nothing changes when a weak hold has no reference or a strong one already has it, so the
  // method can be called at each change of the count.
  if (weakly == !workspaceHold_) return;
  if (!weakly) {
    workspaceHold_ = ole::Hold(workspace_);
    return;
  }
  // The cursors, buffers and rows go before the workspace reference: they belong to its tables,
  // and the reset below may give up the last reference to it.
  rows_.Release();
  workspaceHold_.reset();
}

HRESULT StoredLogicalNetwork::NetworkType(LONG* type) const { return HandOutValue(networkType_, type); }

// For ID 7, the suffix Props and double quotes, this is "N_7_Props", ready for a statement.
std::u16string StoredLogicalNetwork::Table(std::u16string_view suffix) const {
  // The name holds letters, digits and underscores only, so no delimiter needs doubling.
  return open_ + u"N_" + NetworkDecimal(id_) + u"_" + std::u16string(suffix) + close_;
}

// The values of weight 2 in network 7 lie in N_7_J2 for junctions and in N_7_E2 for edges.
std::u16string StoredLogicalNetwork::WeightTable(LONG type, LONG weightId) const {
  return Table((type == kJunction ? u"J" : u"E") + NetworkDecimal(weightId));
}

// Records the network, creates its tables and hands out an empty object. Once the transaction is
// settled, each stage runs only while hr is a success, and a failed stage falls through to the
// shared commit or undo at the end.
HRESULT StoredLogicalNetwork::MakeNew(IWorkspace* workspace, BSTR name, LONG networkType, VARIANT indexType,
                                     VARIANT normalized, StoredLogicalNetwork** network, BSTR keyword) {
  if (!network) return E_POINTER;
  *network = nullptr;
  if (!workspace) return E_POINTER;
  if (SysStringLen(name) == 0 || (networkType != 0 && networkType != 1))
    return NetworkFailure(E_INVALIDARG, u"A logical network needs a name and a network type of 0 or 1.");
  try {
    LONG storedIndexType = 0, storedNormalized = 0;
    if (FAILED(CreationParameter(indexType, &storedIndexType)) || FAILED(CreationParameter(normalized, &storedNormalized)))
      return NetworkFailure(E_INVALIDARG, u"The creation parameters of a logical network are integers.");
    std::u16string open, close;
    HRESULT hr = Delimiters(workspace, &open, &close);
    if (FAILED(hr)) return hr;
    NetworkRecord existing;
    if (FAILED(hr = FindNetworkRecord(workspace, name, &existing))) return hr;
    // S_OK means that a row was found. The wanted answer here is S_FALSE, which passes the FAILED
    // test above.
    if (hr == S_OK) return NetworkFailure(E_INVALIDARG, u"A logical network of that name is already recorded.");
    auto transactions = Ask<IWorkspaceTransactions>(workspace);
    auto access = Ask<IWorkspaceTableAccess>(workspace);
    if (!transactions || !access) return E_NOINTERFACE;
    bool own = false;
    // Started after the checks, so that a refused request leaves no transaction open.
    if (FAILED(hr = StartOwnTransaction(transactions.get(), &own))) return hr;

    // The GDB_Networks row, through a row buffer (the name never enters a statement).
    LONG id = 0;
    // `id` stays 0 when the insert fails, and the undo below reads id > 0 as a row to delete.
    hr = InsertRecord(workspace, u"GDB_Networks",
                      {{u"Name", Variant(name)},
                       {u"NetworkType", Variant(networkType)},
                       {u"IndexType", Variant(storedIndexType)},
                       {u"Normalized", Variant(storedNormalized)}},
                      &id);

    ole::HeldRef<StoredLogicalNetwork> made;
    if (SUCCEEDED(hr)) {
      // The object is needed before its tables exist, because its Table and Write compose and run
      // the statements that make them.
      made.reset(StoredLogicalNetwork::Create(workspace, id, networkType, WideTextOf(name), open, close));
      if (!made) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
      // EIDs start at 1, so slot 0 of each vector stays unused. The vectors must have it from the
      // start: the counts are size() - 1 and the next EID is size().
      made->state_.incidences.resize(1);
      for (auto& elements : made->state_.elements) elements.resize(1);
    }
    if (SUCCEEDED(hr)) {
      // Each step pairs a statement with the one that takes it back.
      Steps steps;
      for (const TableShape& shape : kTables)
        steps.emplace_back(u"CREATE TABLE " + made->Table(shape.suffix) + u" " + shape.columns,
                           u"DROP TABLE " + made->Table(shape.suffix));
      // The owner indexes come after the tables they cover, so an undo, which runs last step
      // first, drops them before the tables.
      steps.emplace_back(u"CREATE INDEX " + made->Table(u"JDesc_Owner") + u" ON " + made->Table(u"JDesc") +
                             u" (USERCLASSID, USERID, USERSUBID)",
                         u"DROP INDEX " + made->Table(u"JDesc_Owner"));
      steps.emplace_back(u"CREATE INDEX " + made->Table(u"EDesc_Owner") + u" ON " + made->Table(u"EDesc") +
                             u" (USERCLASSID, USERID, USERSUBID)",
                         u"DROP INDEX " + made->Table(u"EDesc_Owner"));
      // The counters hold the highest EID handed out. They start at 0, and the first element of
      // each type gets 1.
      for (LONG property : {kHighestJunctionProperty, kHighestEdgeProperty})
        steps.emplace_back(u"INSERT INTO " + made->Table(u"Props") + u" (PROPERTY, VALUE) VALUES (" + NetworkDecimal(property) + u", 0)",
                           u"DELETE FROM " + made->Table(u"Props") + u" WHERE PROPERTY = " + NetworkDecimal(property));
      // On failure Write has already undone the steps that ran, so only the network's row in
      // GDB_Networks is left for the code below.
      hr = made->Write(steps);
      if (SUCCEEDED(hr) && SysStringLen(keyword) > 0) {
        // The keyword is text: it reaches its row through a row buffer. The property number is the
        // table's row ID, which the buffer hands out; it is then renumbered.
        const std::u16string props = u"N_" + NetworkDecimal(id) + u"_Props";
        IRowTable* raw = nullptr;
        hr = access->OpenTable(BString(props.c_str()), &raw);
        ole::HeldRef<IRowTable> table(raw);
        LONG row = 0;
        // If the table gives the new row the ID 3, the UPDATE below turns its PROPERTY from 3 into
        // 4.
        if (SUCCEEDED(hr)) hr = InsertRow(table, {{u"VALUE", Variant(0)}, {u"TEXTVALUE", Variant(keyword)}}, &row);
        if (SUCCEEDED(hr))
          hr = workspace->ExecuteSQL(BString((u"UPDATE " + made->Table(u"Props") + u" SET PROPERTY = " +
                                              NetworkDecimal(kKeywordProperty) + u" WHERE PROPERTY = " + NetworkDecimal(row))
                                                 .c_str()));
        // Write has succeeded by now, so its own undo no longer covers the tables. Inside the
        // caller's transaction they are dropped here, last first; with a transaction of our own
        // the abort takes them back.
        if (FAILED(hr) && !own)
          for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            workspace->ExecuteSQL(BString(step->second.c_str()));
      }
    }
    if (own) {
      if (SUCCEEDED(hr)) hr = transactions->CommitTransaction();
      // hr is tested again after the commit, so a commit that fails is followed by the abort too.
      if (FAILED(hr)) transactions->AbortTransaction();
    } else if (FAILED(hr) && id > 0) {
      // Inside the caller's transaction: the tables are undone by Write; the row goes too, and the
      // failure's error information is kept.
      IErrorInfo* info = nullptr;
      // GetErrorInfo takes the error object off the thread, and SetErrorInfo puts it back
      // afterwards, because the statement in between may replace or clear it.
      GetErrorInfo(0, &info);
      std::u16string table;
      if (SUCCEEDED(DelimitedSystemTable(workspace, u"GDB_Networks", open, close, &table)))
        workspace->ExecuteSQL(BString((u"DELETE FROM " + table + u" WHERE ID = " + NetworkDecimal(id)).c_str()));
      SetErrorInfo(0, info);
      if (info) info->Release();
    }
    if (FAILED(hr)) return hr;
    *network = made.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::OpenExisting(IWorkspace* workspace, BSTR name, LONG networkType, StoredLogicalNetwork** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  if (!workspace) return E_POINTER;
  try {
    std::u16string open, close;
    HRESULT hr = Delimiters(workspace, &open, &close);
    if (FAILED(hr)) return hr;
    NetworkRecord record;
    if (FAILED(hr = FindNetworkRecord(workspace, name, &record))) return hr;
    // S_FALSE from the look-up means no row of that name. A network of the name but of another
    // type is refused with the same message.
    if (hr != S_OK || record.type != networkType)
      return NetworkFailure(E_INVALIDARG, u"No logical network of that name and type is recorded.");
    ole::HeldRef<StoredLogicalNetwork> made(
        StoredLogicalNetwork::Create(workspace, record.id, record.type, std::move(record.name), open, close));
    if (!made) return E_OUTOFMEMORY;
    // The network is read whole before it is handed out; after a failure `made` lets it go and the
    // caller keeps null.
    if (FAILED(hr = made->Load())) return hr;
    *network = made.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Reads into a State of its own and moves it in only when the whole read succeeded, so a failed
// load leaves the former content in place.
HRESULT StoredLogicalNetwork::Load() {
  State state;
  const HRESULT hr = ReadState(state);
  if (SUCCEEDED(hr)) TakeState(std::move(state));
  return hr;
}

// The two marks about forgotten chains speak of the old state, so they are reset together with it.
void StoredLogicalNetwork::TakeState(State&& state) noexcept {
  state_ = std::move(state);
  chainsForgotten_ = false;
  forgottenChains_.clear();
}

// Reads in order of dependence: counters, descriptions and status rows, edge ends, descriptions by
// feature, chains and flow, the schema, and last the weight values. Later parts are checked
// against earlier ones; an edge's end, for example, must be 0 or a junction already read.
HRESULT StoredLogicalNetwork::ReadState(State& state) {
  const auto outOfRange = [] {
    return NetworkFailure(E_UNEXPECTED, u"A logical network table holds an element ID, type or count out of range.");
  };
  // The counters first: they bound every EID. A count beyond the rows stored (each EID handed out
  // keeps a description or a status row) is refused before memory is set aside for it.
  LONG highest[2] = {-1, -1};
  // Only the counters' values are integers for certain (the keyword is text).
  HRESULT hr = ForEachQueryRow(workspace_, Table(u"Props"), u"PROPERTY, VALUE", 2, [&](const std::vector<Variant>& v) {
    LONG property = 0;
    if (IntegerOf(v[0], &property) != S_OK) return outOfRange();
    if (property != kHighestJunctionProperty && property != kHighestEdgeProperty) return S_OK;
    // Property 1 lands in highest[0] and property 2 in highest[1]. A counter without a row stays
    // at -1 and is refused below.
    return IntegerOf(v[1], &highest[property - 1]) == S_OK ? S_OK : outOfRange();
  });
  if (FAILED(hr)) return hr;
  std::vector<std::vector<LONG>> rows[2][2];  // [type][0 desc, 1 status]
  for (LONG type : {kJunction, kEdge}) {
    // The rows are gathered first and judged afterwards, because the number of description and
    // status rows together is what bounds the counter.
    const auto collect = [&](std::vector<std::vector<LONG>>* into) {
      return [into](const std::vector<LONG>& v) {
        into->push_back(v);
        return S_OK;
      };
    };
    hr = ForEachIntegerRow(workspace_, Table(DescTable(type)), u"EID, USERCLASSID, USERID, USERSUBID", 4,
                           collect(&rows[type - 1][0]));
    if (SUCCEEDED(hr))
      hr = ForEachIntegerRow(workspace_, Table(StatusTable(type)),
                             u"EID, DISABLED, DELETEDCLASSID, DELETEDUSERID, DELETEDSUBID", 5,
                             collect(&rows[type - 1][1]));
    if (FAILED(hr)) return hr;
    const LONG count = highest[type - 1];
    // A counter of 5 is accepted with three descriptions and two status rows; a counter of 6 over
    // the same rows is refused.
    if (count < 0 || size_t(count) > rows[type - 1][0].size() + rows[type - 1][1].size()) return outOfRange();
    state.elements[type - 1].resize(size_t(count) + 1);
    // Status rows are checked here but applied only after the descriptions, because what they mean
    // depends on whether the element exists.
    for (const std::vector<LONG>& v : rows[type - 1][1])
      if (v[0] < 1 || v[0] > count) return outOfRange();
    for (const std::vector<LONG>& v : rows[type - 1][0]) {
      // A negative sub ID is refused as AddElement refuses it; ElementEID uses -1 to ask for any
      // sub ID.
      if (v[0] < 1 || v[0] > count || v[3] < 0) return outOfRange();
      Element& element = state.elements[type - 1][size_t(v[0])];
      // A second description for the same EID would give one element two owners.
      if (element.exists) return outOfRange();
      state.TakeOwner(type, {v[1], v[2], v[3]}, v[0]);
      element = Element{true, false, v[1], v[2], v[3], 0, 0};
    }
    // A status row of an existing element holds its disabled state; one of a deleted element, its
    // former owner.
    for (const std::vector<LONG>& v : rows[type - 1][1]) {
      Element& element = state.elements[type - 1][size_t(v[0])];
      element.disabled = v[1] != 0;
      if (!element.exists) std::tie(element.classId, element.userId, element.subId) = std::tie(v[2], v[3], v[4]);
    }
  }
  // The highest sub ID each feature's edges have had.
  for (const Element& edge : state.elements[1])
    if (edge.classId != 0) {
      // Deleted edges count too, since their slots keep the former owner. After the sub IDs 0, 1
      // and 2, with the edge of sub ID 2 deleted, the highest is still 2.
      LONG& highest = state.highestEdgeSubIds.try_emplace({edge.classId, edge.userId}, edge.subId).first->second;
      highest = std::max(highest, edge.subId);
    }
  // As long as the vector of junctions, so that a junction's EID serves as the index in both.
  state.incidences.resize(state.elements[0].size());
  std::vector<std::vector<LONG>> ends;
  hr = ForEachIntegerRow(workspace_, Table(u"ETopo"), u"EID, FROMEID, TOEID", 3, [&](const std::vector<LONG>& v) {
    ends.push_back(v);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // The edges at each junction in the order the edges were added (by EID).
  std::sort(ends.begin(), ends.end());
  // 0 stands for an end whose junction has been deleted; DeleteMany writes it there. Any other end
  // must name a junction that exists.
  const auto junctionOrNone = [&](LONG eid) {
    return eid == 0 || (eid > 0 && size_t(eid) < state.elements[0].size() && state.elements[0][size_t(eid)].exists);
  };
  for (const std::vector<LONG>& v : ends) {
    if (v[0] < 1 || size_t(v[0]) >= state.elements[1].size() || !state.elements[1][size_t(v[0])].exists ||
        !junctionOrNone(v[1]) || !junctionOrNone(v[2]))
      return outOfRange();
    Element& edge = state.elements[1][size_t(v[0])];
    edge.from = v[1];
    edge.to = v[2];
    // An edge from a junction to itself gets two entries at that junction, one for each end.
    if (v[1] > 0) state.incidences[size_t(v[1])].push_back({v[0], false});
    if (v[2] > 0) state.incidences[size_t(v[2])].push_back({v[0], true});
  }
  // These are ordered by owner; the loop below keys them by EID as well, so that DeleteMany finds
  // the descriptions of one element without a scan.
  if (FAILED(hr = ReadDescriptions(state, u"", state.descriptions))) return hr;
  for (LONG type : {kJunction, kEdge})
    for (const Description& description : state.descriptions[type - 1])
      state.descriptionsByEid[type - 1].emplace(std::get<3>(description), description);
  if (FAILED(hr = ReadChains(state, u"", &state.chains)) || FAILED(hr = ReadFlow(&state))) return hr;
  // Must come before the weight values, because the number of weights decides which value tables
  // are read.
  if (FAILED(hr = LoadSchema(&state))) return hr;
  // The weight values: each within its element type's EIDs (a deleted element's stay, unread).
  for (LONG type : {kJunction, kEdge}) {
    state.weightValues[type - 1].resize(state.weights.size());
    for (size_t w = 0; w < state.weights.size(); ++w) {
      hr = ForEachQueryRow(workspace_, WeightTable(type, LONG(w)), u"EID, VALUE", 2,
                           [&](const std::vector<Variant>& v) -> HRESULT {
                             LONG eid = 0;
                             double value = 0;
                             if (IntegerOf(v[0], &eid) != S_OK || eid < 1 ||
                                 size_t(eid) >= state.elements[type - 1].size())
                               return outOfRange();
                             // A NULL is treated like a missing row: nothing is entered, and
                             // GetWeightValue answers NULL for both.
                             if (v[1].vt == VT_NULL) return S_OK;
                             if (NumberOf(v[1], &value) != S_OK) return outOfRange();
                             state.weightValues[type - 1][w][eid] = value;
                             return S_OK;
                           });
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// Fills the classes, weights and weight associations of `state` from the three system tables,
// which hold the rows of all networks. It does not touch state_, so Classes can use it to read the
// classes alone anew.
HRESULT StoredLogicalNetwork::LoadSchema(State* state) const {
  const auto outOfRange = [] {
    return NetworkFailure(E_UNEXPECTED, u"A logical network's schema rows hold a value out of range.");
  };
  IWorkspace* workspace = workspace_;
  HRESULT hr = ForEachRecord(workspace, u"GDB_NetClasses",
                             {u"NetworkID", u"ClassID", u"AncillaryRole", u"AncillaryField", u"EnabledField"},
                             [&](const std::vector<Variant>& v) -> HRESULT {
                               LONG network = 0;
                               // Rows of other networks are passed over before their other columns
                               // are judged, so a bad value there does not keep this network from
                               // opening.
                               if (IntegerOf(v[0], &network) != S_OK || network != id_) return S_OK;
                               UserClass record;
                               if (IntegerOf(v[1], &record.classId) != S_OK) return outOfRange();
                               if (v[2].vt != VT_NULL && IntegerOf(v[2], &record.role) != S_OK) return outOfRange();
                               if (TextOf(v[3], &record.roleField) != S_OK || TextOf(v[4], &record.enabledField) != S_OK)
                                 return outOfRange();
                               // FindClass answers the first match, so a class recorded twice
                               // would leave the second record out of reach.
                               for (const UserClass& known : state->classes)
                                 if (known.classId == record.classId) return outOfRange();
                               state->classes.push_back(std::move(record));
                               return S_OK;
                             });
  if (FAILED(hr)) return hr;
  std::vector<std::pair<LONG, Weight>> weights;
  hr = ForEachRecord(workspace, u"GDB_NetWeights", {u"NetworkID", u"WeightID", u"Name", u"WeightType", u"BitGateSize"},
                     [&](const std::vector<Variant>& v) -> HRESULT {
                       LONG network = 0, weightId = 0;
                       if (IntegerOf(v[0], &network) != S_OK || network != id_) return S_OK;
                       Weight weight;
                       // The range of the type is a rule other code builds on: SetWeightValue uses
                       // it as an index into a table of five variant types.
                       if (IntegerOf(v[1], &weightId) != S_OK || TextOf(v[2], &weight.name) != S_OK ||
                           IntegerOf(v[3], &weight.type) != S_OK || weight.type < 0 || weight.type > 4)
                         return outOfRange();
                       if (v[4].vt != VT_NULL && IntegerOf(v[4], &weight.bitGateSize) != S_OK) return outOfRange();
                       weights.emplace_back(weightId, std::move(weight));
                       return S_OK;
                     });
  if (FAILED(hr)) return hr;
  // Weight IDs are 0 to count - 1, each once.
  std::sort(weights.begin(), weights.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < weights.size(); ++i) {
    // Sorted IDs of 0, 1 and 3 fail at i = 2, and 0, 1, 1 fail there as well. Once this holds, a
    // weight's ID is its index in the vector.
    if (weights[i].first != LONG(i)) return outOfRange();
    state->weights.push_back(std::move(weights[i].second));
  }
  // Read last, because each association's weight ID is checked against the weights just taken in.
  return ForEachRecord(workspace, u"GDB_NetWeightAsocs", {u"NetworkID", u"WeightID", u"TableName", u"FieldName"},
                       [&](const std::vector<Variant>& v) -> HRESULT {
                         LONG network = 0;
                         if (IntegerOf(v[0], &network) != S_OK || network != id_) return S_OK;
                         WeightAssociation association;
                         if (IntegerOf(v[1], &association.weightId) != S_OK || association.weightId < 0 ||
                             size_t(association.weightId) >= state->weights.size() ||
                             TextOf(v[2], &association.table) != S_OK || TextOf(v[3], &association.field) != S_OK)
                           return outOfRange();
                         state->associations.push_back(std::move(association));
                         return S_OK;
                       });
}

// Runs `body` inside a transaction. If this call started it, success commits and failure aborts;
// inside the caller's transaction it may not abort, so `undo` takes back what ran. With `keep`
// false the work is taken back even after a success, and the body's result is still what the
// caller gets.
template <class Body, class Revert>
HRESULT StoredLogicalNetwork::RunWrite(Body body, Revert undo, bool keep) {
  auto transactions = Ask<IWorkspaceTransactions>(workspace_);
  if (!transactions) return E_NOINTERFACE;
  bool own = false;
  HRESULT hr = StartOwnTransaction(transactions.get(), &own);
  if (FAILED(hr)) return hr;
  hr = body();
  if (own) {
    if (SUCCEEDED(hr) && keep) hr = transactions->CommitTransaction();
    if (FAILED(hr) || !keep) transactions->AbortTransaction();
  } else if (FAILED(hr) || !keep) {
    // Inside the caller's transaction: undo what ran. The failure's error information is kept.
    IErrorInfo* info = nullptr;
    GetErrorInfo(0, &info);
    // `undo` has to cope with a body that stopped halfway, since it is not told how far the body
    // came.
    undo();
    SetErrorInfo(0, info);
    if (info) info->Release();
  }
  return hr;
}

HRESULT StoredLogicalNetwork::Write(const Steps& steps, const std::vector<NetworkRowWriter::Row>* rows) {
  // While an edit session lasts the rows wait in its log for the save (see
  // stored_logical_network_editing.cpp); logging cannot fail once the change is made ready.
  if (journal_.Editing()) {
    NetworkEditJournal::Change change;
    if (HRESULT prepared = PrepareChange(steps, rows, &change); FAILED(prepared)) return prepared;
    journal_.Add(std::move(change));
    return S_OK;
  }
  // RunSteps has undone its own steps by the time it reports a failure, so the undo given to
  // RunWrite is empty.
  return RunWrite([&] { return RunSteps(steps, rows); }, [] {});
}

// Runs the steps in order and, after a failure, undoes those that succeeded. `rows`, where given,
// has one entry for each step: the typed form of the same write, or an entry without a table when
// the step exists as text only.
HRESULT StoredLogicalNetwork::RunSteps(const Steps& steps, const std::vector<NetworkRowWriter::Row>* rows) {
  size_t done = 0;
  HRESULT hr = S_OK;
  for (; done < steps.size(); ++done) {
    const bool typed = rows && (*rows)[done].table;
    hr = typed ? rows_.Write((*rows)[done]) : workspace_->ExecuteSQL(BString(steps[done].first.c_str()));
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) return hr;
  // The steps that ran are undone, last first; the failure's error information is kept.
  IErrorInfo* info = nullptr;
  // `done` is the number of steps that succeeded. If the third of five fails it is 2, and the loop
  // below undoes steps[1] and then steps[0].
  GetErrorInfo(0, &info);
  while (done-- > 0) workspace_->ExecuteSQL(BString(steps[done].second.c_str()));
  SetErrorInfo(0, info);
  if (info) info->Release();
  return hr;
}

// Wraps the RunWrite template in std::function, so that a caller needs no view of the template's
// definition.
HRESULT StoredLogicalNetwork::Bracket(const std::function<HRESULT()>& body, const std::function<void()>& undo,
                                      bool keep) {
  return RunWrite(body, undo, keep);
}

HRESULT StoredLogicalNetwork::DelimitedTable(const char16_t* table, std::u16string* delimited) const {
  return DelimitedSystemTable(workspace_, table, open_, close_, delimited);
}

HRESULT StoredLogicalNetwork::ReadProperty(LONG property, LONG* value) const {
  *value = 0;
  bool found = false;
  HRESULT hr = ForEachQueryRow(workspace_, Table(u"Props"), u"PROPERTY, VALUE", 2, [&](const std::vector<Variant>& v) {
    LONG stored = 0;
    // Other rows are passed over before their VALUE is read, so only the wanted property has to
    // hold an integer.
    if (IntegerOf(v[0], &stored) != S_OK || stored != property) return S_OK;
    found = true;
    return IntegerOf(v[1], value) == S_OK
               ? S_OK
               : NetworkFailure(E_UNEXPECTED, u"A logical network's property holds a value out of range.");
  });
  // A property without a row answers S_FALSE with 0, which tells it from a stored 0, answered with
  // S_OK.
  return FAILED(hr) ? hr : found ? S_OK : S_FALSE;
}

// Deletes and then inserts, so it works whether or not the element has a row; for a NULL value the
// delete is all there is to do. It starts no transaction, so after a failed insert the old row is
// back only if the caller's transaction takes the delete back.
HRESULT StoredLogicalNetwork::StoreWeightRow(LONG type, LONG weightId, LONG eid, const VARIANT& value) {
  HRESULT hr = workspace_->ExecuteSQL(
      BString((u"DELETE FROM " + WeightTable(type, weightId) + u" WHERE EID = " + NetworkDecimal(eid)).c_str()));
  if (FAILED(hr) || value.vt == VT_NULL) return hr;
  auto access = Ask<IWorkspaceTableAccess>(workspace_);
  if (!access) return E_NOINTERFACE;
  // OpenTable gets the plain name, without the delimiters that WeightTable puts around it for
  // statements.
  const std::u16string name = u"N_" + NetworkDecimal(id_) + (type == kJunction ? u"_J" : u"_E") + NetworkDecimal(weightId);
  IRowTable* raw = nullptr;
  hr = access->OpenTable(BString(name.c_str()), &raw);
  ole::HeldRef<IRowTable> table(raw);
  return FAILED(hr) ? hr : InsertRow(table, {{u"EID", Variant(eid)}, {u"VALUE", Variant(value)}});
}

// Answers the slot of any EID in range, deleted elements included, so callers must test `exists`
// as well. The pointer leads into the vector: it is good only until an element of the type is
// added or state_ is replaced.
const StoredLogicalNetwork::Element* StoredLogicalNetwork::Find(LONG eid, LONG type) const {
  if (!IsElementType(type) || eid < 1) return nullptr;
  const std::vector<Element>& elements = state_.elements[type - 1];
  return size_t(eid) < elements.size() ? &elements[size_t(eid)] : nullptr;
}

// ILogicalNetwork

HRESULT StoredLogicalNetwork::ElementExists(LONG eid, LONG type, VARIANT_BOOL* exists) {
  if (!IsElementType(type)) return E_INVALIDARG;
  // An EID that was never handed out is no error: the answer is simply false.
  const Element* element = Find(eid, type);
  return HandOutFlag(element && element->exists, exists);
}

HRESULT StoredLogicalNetwork::ElementEID(LONG classId, LONG userId, LONG subId, LONG type, LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = 0;
  if (!IsElementType(type)) return E_INVALIDARG;
  // The lowest EID the descriptions give the owner (with any sub ID for -1).
  const auto& descriptions = state_.descriptions[type - 1];
  // For -1 the search starts at the owner's lowest possible key and runs over all its sub IDs.
  const bool any = subId == -1;
  // The keys are ordered by class, user, sub ID and then EID, so the lowest EID need not come
  // first. An owner with EID 9 under sub ID 0 and EID 4 under sub ID 1 gets 4 only because the
  // whole range is walked.
  for (auto it = descriptions.lower_bound({classId, userId, any ? LONG_MIN : subId, LONG_MIN});
       it != descriptions.end() && std::get<0>(*it) == classId && std::get<1>(*it) == userId &&
       (any || std::get<2>(*it) == subId);
       ++it)
    if (*eid == 0 || std::get<3>(*it) < *eid) *eid = std::get<3>(*it);
  return *eid ? S_OK : S_FALSE;
}

HRESULT StoredLogicalNetwork::FeatureElementCount(LONG classId, LONG userId, LONG type, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  IEnumNetworkEID* list = nullptr;
  // Counted from the list that FeatureElements builds, so the count and the list cannot disagree.
  const HRESULT hr = FeatureElements(classId, userId, type, &list);
  if (FAILED(hr)) return hr;
  list->Count(count);
  list->Release();
  return S_OK;
}

HRESULT StoredLogicalNetwork::FeatureElements(LONG classId, LONG userId, LONG type, IEnumNetworkEID** eids) {
  return ElementsOfFeatures(classId, type, 1, &userId, eids);
}

HRESULT StoredLogicalNetwork::ElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) {
  if (!classId || !userId || !subId) return E_POINTER;
  *classId = *userId = *subId = 0;
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* element = Find(eid, type);
  // The slot of a deleted element still holds its former owner, but that is not given out here:
  // the answer is S_FALSE with three zeros.
  if (!element || !element->exists) return S_FALSE;
  *classId = element->classId;
  *userId = element->userId;
  *subId = element->subId;
  return S_OK;
}

// Counts the EIDs handed out, not the junctions that exist: after three adds and one delete the
// answer is still 3. EdgeCount works the same way.
HRESULT StoredLogicalNetwork::JunctionCount(LONG* count) {
  return HandOutValue(LONG(state_.elements[0].size() - 1), count);
}

HRESULT StoredLogicalNetwork::EdgeCount(LONG* count) {
  return HandOutValue(LONG(state_.elements[1].size() - 1), count);
}

HRESULT StoredLogicalNetwork::EnumerateElements(LONG type, IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!IsElementType(type)) return E_INVALIDARG;
  try {
    std::vector<LONG> list;
    // A list given by SetElementList is answered in its own order and as it stands. AddElement and
    // DeleteMany drop it for their type, after which the elements are listed by ascending EID.
    if (hasElementList_[type - 1]) {
      list = elementLists_[type - 1];
    } else {
      const std::vector<Element>& elements = state_.elements[type - 1];
      for (size_t eid = 1; eid < elements.size(); ++eid)
        if (elements[eid].exists) list.push_back(LONG(eid));
    }
    *eids = NetworkEIDList::Make(std::move(list), type);
    return *eids ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::SetElementList(LONG type, LONG count, const LONG* eids) {
  if (!IsElementType(type) || count < 0) return E_INVALIDARG;
  if (count > 0 && !eids) return E_POINTER;
  try {
    elementLists_[type - 1].assign(eids, eids + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A count of 0 sets an empty list, which is not the same as having none: EnumerateElements then
  // answers no elements.
  hasElementList_[type - 1] = true;
  return S_OK;
}

// ILogicalNetworkEdit and ILogicalNetworkTopology

HRESULT StoredLogicalNetwork::EdgeJunctions(LONG edge, LONG* fromEid, LONG* toEid) {
  return EdgeEnds(edge, fromEid, toEid);
}

HRESULT StoredLogicalNetwork::EdgeEnds(LONG edge, LONG* fromEid, LONG* toEid) {
  if (!fromEid || !toEid) return E_POINTER;
  *fromEid = *toEid = 0;
  // An end whose junction has been deleted is handed out as 0, so callers must not take both ends
  // for existing junctions.
  const Element* element = Find(edge, kEdge);
  if (!element || !element->exists) return E_INVALIDARG;
  *fromEid = element->from;
  *toEid = element->to;
  return S_OK;
}

// Counts ends and not edges, so an edge from the junction to itself counts twice.
HRESULT StoredLogicalNetwork::JunctionEdgeCount(LONG junction, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  const Element* element = Find(junction, kJunction);
  if (!element || !element->exists) return E_INVALIDARG;
  *count = LONG(state_.incidences[size_t(junction)].size());
  return S_OK;
}

// The index starts at 0 and follows the order in which the edges were added. Deleting an edge
// moves the later ones down, so an index does not outlive a change.
HRESULT StoredLogicalNetwork::JunctionEdgeAt(LONG junction, LONG index, LONG* edgeEid, SHORT* atToEnd) {
  if (!edgeEid || !atToEnd) return E_POINTER;
  *edgeEid = 0;
  *atToEnd = 0;
  const Element* element = Find(junction, kJunction);
  if (!element || !element->exists) return E_INVALIDARG;
  const std::vector<Incidence>& edges = state_.incidences[size_t(junction)];
  if (index < 0 || size_t(index) >= edges.size()) return E_INVALIDARG;
  *edgeEid = edges[size_t(index)].edge;
  *atToEnd = edges[size_t(index)].atToEnd ? 1 : 0;
  return S_OK;
}

HRESULT StoredLogicalNetwork::JunctionEdges(LONG junction, LONG count, LONG* eids, SHORT* flags) {
  if (count < 0) return E_INVALIDARG;
  if (count > 0 && (!eids || !flags)) return E_POINTER;
  const Element* element = Find(junction, kJunction);
  if (!element || !element->exists) return E_INVALIDARG;
  const std::vector<Incidence>& edges = state_.incidences[size_t(junction)];
  // Asking for fewer edges than there are gives the first ones; asking for more is an error, so
  // the arrays are best sized from JunctionEdgeCount.
  if (size_t(count) > edges.size()) return E_INVALIDARG;
  for (LONG i = 0; i < count; ++i) {
    eids[i] = edges[size_t(i)].edge;
    flags[i] = edges[size_t(i)].atToEnd ? 1 : 0;
  }
  return S_OK;
}

// A junction has no ends, so both go in as 0.
HRESULT StoredLogicalNetwork::AddJunction(INetworkElementUserIds* descriptor, LONG* eid) {
  return AddElement(descriptor, kJunction, 0, 0, eid);
}

HRESULT StoredLogicalNetwork::AddEdge(INetworkElementUserIds* descriptor, LONG fromEid, LONG toEid, LONG* eid) {
  return AddElement(descriptor, kEdge, fromEid, toEid, eid);
}

// Gives the new element the next EID, which is the size of its vector. The order is deliberate:
// first the checks and the statements, then all that may need memory, then the write. Nothing
// after the write may fail, or the tables would hold an element that state_ does not know.
HRESULT StoredLogicalNetwork::AddElement(INetworkElementUserIds* descriptor, LONG type, LONG fromEid, LONG toEid,
                                         LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = 0;
  if (!descriptor) return E_POINTER;
  LONG classId = 0, userId = 0, subId = 0, given = 0;
  HRESULT hr;
  if (FAILED(hr = descriptor->UserClassID(&classId)) || FAILED(hr = descriptor->UserID(&userId)) ||
      FAILED(hr = descriptor->UserSubID(&subId)) || FAILED(hr = descriptor->ElementType(&given)))
    return hr;
  // A type of 0 means that the descriptor was given none, and fits both kinds.
  if (given != 0 && given != type)
    return NetworkFailure(E_INVALIDARG, u"The descriptor names the other element type.");
  if (subId < 0) return NetworkFailure(E_INVALIDARG, u"An element's sub ID is 0 or more.");
  if (type == kEdge) {
    const Element* from = Find(fromEid, kJunction);
    const Element* to = Find(toEid, kJunction);
    if (!from || !from->exists || !to || !to->exists)
      return NetworkFailure(E_INVALIDARG, u"An edge's ends are existing junctions.");
  }
  std::vector<Element>& elements = state_.elements[type - 1];
  // The size is the EID about to be given out, so LONG_MAX itself can still be used and one more
  // cannot.
  if (elements.size() > size_t(LONG_MAX)) return NetworkFailure(E_FAIL, u"No element ID is left.");
  const LONG made = LONG(elements.size());
  try {
    const std::u16string id = NetworkDecimal(made), owner = NetworkDecimal(classId) + u", " + NetworkDecimal(userId) + u", " + NetworkDecimal(subId);
    const LONG property = type == kJunction ? kHighestJunctionProperty : kHighestEdgeProperty;
    // The rows go through the statements rows_ prepares once; each keeps its text (what the journal
    // runs on a redo) and its undo text.
    Steps steps;
    std::vector<NetworkRowWriter::Row> rows;
    // Fills both vectors together, so that entry i of each describes the same write, as RunSteps
    // expects.
    const auto add = [&](NetworkRowWriter::Row row, std::u16string redo, std::u16string undo) {
      rows.push_back(row);
      steps.emplace_back(std::move(redo), std::move(undo));
    };
    add({DescTable(type), {made, classId, userId, subId}, 4},
        u"INSERT INTO " + Table(DescTable(type)) + u" VALUES (" + id + u", " + owner + u")",
        u"DELETE FROM " + Table(DescTable(type)) + u" WHERE EID = " + id);
    // The owner is stored a second time in Desc, a table of both element types, where ELEMENTTYPE
    // tells junction 5 from edge 5. The undo must therefore name the type too.
    add({u"Desc", {made, type, classId, userId, subId}, 5},
        u"INSERT INTO " + Table(u"Desc") + u" VALUES (" + id + u", " + NetworkDecimal(type) + u", " + owner + u")",
        u"DELETE FROM " + Table(u"Desc") + u" WHERE EID = " + id + u" AND ELEMENTTYPE = " + NetworkDecimal(type));
    if (type == kEdge) {
      add({u"ETopo", {made, fromEid, toEid}, 3},
          u"INSERT INTO " + Table(u"ETopo") + u" VALUES (" + id + u", " + NetworkDecimal(fromEid) + u", " +
              NetworkDecimal(toEid) + u")",
          u"DELETE FROM " + Table(u"ETopo") + u" WHERE EID = " + id);
      // The two ends one row each, so that either is undone alone.
      for (const LONG atTo : {0, 1}) {
        const LONG end = atTo ? toEid : fromEid;
        add({u"JTopo", {end, made, atTo}, 3},
            u"INSERT INTO " + Table(u"JTopo") + u" VALUES (" + NetworkDecimal(end) + u", " + id + u", " +
                NetworkDecimal(atTo) + u")",
            u"DELETE FROM " + Table(u"JTopo") + u" WHERE EDGEEID = " + id + u" AND ATTOEND = " + NetworkDecimal(atTo));
      }
    }
    // The counter is part of the same write as the element, so a later load cannot hand the EID
    // out again. For the sixth element VALUE goes from 5 to 6, and the undo puts 5 back.
    add({u"Props", {made}, 1, property},
        u"UPDATE " + Table(u"Props") + u" SET VALUE = " + id + u" WHERE PROPERTY = " + NetworkDecimal(property),
        u"UPDATE " + Table(u"Props") + u" SET VALUE = " + NetworkDecimal(made - 1) + u" WHERE PROPERTY = " +
            NetworkDecimal(property));
    // A feature of several edges keeps its chain.
    const Feature feature{classId, userId};
    std::vector<ChainLink> chain;
    if (type == kEdge) {
      std::vector<ChainEdge> edges = FeatureEdges(feature);
      // The new edge is not in state_ yet, so it has to be added by hand to those FeatureEdges
      // finds there.
      edges.push_back({made, subId, fromEid, toEid});
      if (FAILED(hr = PlanChain(feature, edges, &steps, &chain))) return hr;
      // The padding entries have no table, which is how RunSteps knows to run the chain's steps as
      // text.
      rows.resize(steps.size());  // the chain's steps run as text
    }
    // Room in memory first, so that nothing can fail once the rows are written.
    RoomFor(elements, 1);
    if (type == kJunction) RoomFor(state_.incidences, 1);
    if (type == kEdge) {
      RoomFor(state_.incidences[size_t(fromEid)], 1);
      // Room for two: when both ends are the same junction it gets two entries, and the reserve
      // above would cover only one.
      RoomFor(state_.incidences[size_t(toEid)], 2);
    }
    const Description description{classId, userId, subId, made};
    // Entered before the write because it may fail; from here on, a failure has to take it out
    // again.
    if (FAILED(hr = state_.Describe(type, description))) return hr;
    try {
      // This can run out of memory when the description is already in. The inner catch removes the
      // description and passes the exception on to the outer one.
      state_.TakeOwner(type, {classId, userId, subId}, made);
    } catch (const std::bad_alloc&) {
      state_.Undescribe(type, description);
      throw;
    }
    // Remembers whether the entry is new, so that a failed write erases only what this call added
    // and leaves an earlier highest sub ID alone.
    const bool newSubIds = type == kEdge && !state_.highestEdgeSubIds.count(feature);
    if (type == kEdge) state_.highestEdgeSubIds.try_emplace(feature, subId);
    const bool newChain = !chain.empty() && !state_.chains.count(feature);
    // Creates the map entry now, so that the swap after the write needs no memory.
    if (!chain.empty()) state_.chains[feature].reserve(chain.size());
    if (FAILED(hr = Write(steps, &rows))) {
      state_.ReleaseOwner(type, {classId, userId, subId}, made);
      state_.Undescribe(type, description);
      if (newSubIds) state_.highestEdgeSubIds.erase(feature);
      if (newChain) state_.chains.erase(feature);
      return hr;
    }
    // The rows are written: the indexes follow (nothing here allocates).
    if (type == kEdge) {
      LONG& highest = state_.highestEdgeSubIds[feature];
      // try_emplace left an older entry as it was, so the maximum is taken here, once the write
      // stands: a highest of 4 stays 4 when the new sub ID is 2.
      highest = std::max(highest, subId);
      if (chain.empty())
        state_.chains.erase(feature);
      else
        state_.chains[feature].swap(chain);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A list given by SetElementList would lack the new element, so it no longer counts.
  hasElementList_[type - 1] = false;
  // The element lands in slot `made` only because the vector has not grown since the EID was taken
  // from its size.
  elements.push_back(Element{true, false, classId, userId, subId, fromEid, toEid});
  if (type == kJunction) {
    state_.incidences.emplace_back();
  } else {
    state_.incidences[size_t(fromEid)].push_back({made, false});
    state_.incidences[size_t(toEid)].push_back({made, true});
  }
  *eid = made;
  return S_OK;
}

HRESULT StoredLogicalNetwork::DeleteElement(LONG eid, LONG type) { return DeleteElements(type, 1, &eid); }

HRESULT StoredLogicalNetwork::DeleteElements(LONG type, LONG count, const LONG* eids) {
  if (!IsElementType(type) || count < 0) return E_INVALIDARG;
  // Settled before the pointer is looked at, so a null array is allowed with a count of 0.
  if (count == 0) return S_OK;
  if (!eids) return E_POINTER;
  try {
    return DeleteMany(type, std::vector<LONG>(eids, eids + count));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::DeleteElementList(IEnumNetworkEID* list, LONG type) {
  if (!list) return E_POINTER;
  if (!IsElementType(type)) return E_INVALIDARG;
  try {
    std::vector<LONG> eids;
    // The cursor may stand anywhere in the caller's list; without the Reset only the EIDs after it
    // would be deleted. The list is left with its cursor at the end.
    HRESULT hr = list->Reset();
    LONG eid = 0;
    while (SUCCEEDED(hr) && (hr = list->Next(&eid)) == S_OK) eids.push_back(eid);
    // The loop ends on S_FALSE when the list runs out. Only a real failure stops here, before
    // anything has been deleted.
    if (FAILED(hr)) return hr;
    return eids.empty() ? S_OK : DeleteMany(type, std::move(eids));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Deletes the elements as one write: the whole list is checked first, the steps for all of them
// are composed together, and state_ follows after the rows. An EID that names neither an element
// nor a description refuses the entire request.
HRESULT StoredLogicalNetwork::DeleteMany(LONG type, std::vector<LONG> eids) {
  // Sorted for set_difference and binary_search further down. Duplicates go because a second
  // INSERT of the same EID into the status table would break its primary key.
  std::sort(eids.begin(), eids.end());
  eids.erase(std::unique(eids.begin(), eids.end()), eids.end());
  // An element already gone that descriptions still name loses those descriptions alone.
  std::vector<LONG> described;
  for (LONG eid : eids) {
    const Element* element = Find(eid, type);
    if (element && element->exists) continue;
    if (!state_.descriptionsByEid[type - 1].count(eid))
      return NetworkFailure(E_INVALIDARG, u"No element of that ID exists.");
    described.push_back(eid);
  }
  std::vector<LONG> gone;
  // For the EIDs 3, 5 and 9, where only descriptions are left of 5, `gone` becomes 3 and 9.
  // `described` was filled in ascending order, as set_difference requires.
  std::set_difference(eids.begin(), eids.end(), described.begin(), described.end(), std::back_inserter(gone));
  eids.swap(gone);
  std::vector<Element>& elements = state_.elements[type - 1];
  Steps steps;
  for (LONG eid : described) DescriptionDeleteSteps(type, eid, &steps);
  // The edges whose ends lose a deleted junction, with the end each loses.
  std::vector<std::pair<LONG, bool>> detached;
  for (LONG eid : eids) {
    const Element& element = elements[size_t(eid)];
    const std::u16string id = NetworkDecimal(eid);
    const std::u16string owner = NetworkDecimal(element.classId) + u", " + NetworkDecimal(element.userId) + u", " + NetworkDecimal(element.subId);
    steps.emplace_back(u"DELETE FROM " + Table(DescTable(type)) + u" WHERE EID = " + id,
                       u"INSERT INTO " + Table(DescTable(type)) + u" VALUES (" + id + u", " + owner + u")");
    DescriptionDeleteSteps(type, eid, &steps);
    // A disabled element already has a status row, and EID is that table's primary key, so the row
    // is changed where an enabled element gets a new one.
    if (element.disabled) {
      // Its status row stays, and now keeps the former owner too.
      steps.emplace_back(u"UPDATE " + Table(StatusTable(type)) + u" SET DELETEDCLASSID = " + NetworkDecimal(element.classId) +
                             u", DELETEDUSERID = " + NetworkDecimal(element.userId) + u", DELETEDSUBID = " +
                             NetworkDecimal(element.subId) + u" WHERE EID = " + id,
                         u"UPDATE " + Table(StatusTable(type)) +
                             u" SET DELETEDCLASSID = 0, DELETEDUSERID = 0, DELETEDSUBID = 0 WHERE EID = " + id);
    } else {
      // DISABLED is 0 here; ReadState finds no description for the EID and so takes the last three
      // columns as the former owner.
      steps.emplace_back(u"INSERT INTO " + Table(StatusTable(type)) + u" VALUES (" + id + u", 0, " + owner + u")",
                         u"DELETE FROM " + Table(StatusTable(type)) + u" WHERE EID = " + id);
    }
    if (type == kEdge) {
      const std::u16string ends = NetworkDecimal(element.from) + u", " + NetworkDecimal(element.to);
      steps.emplace_back(u"DELETE FROM " + Table(u"ETopo") + u" WHERE EID = " + id,
                         u"INSERT INTO " + Table(u"ETopo") + u" VALUES (" + id + u", " + ends + u")");
      // One DELETE removes the rows of both ends, so the undo inserts two: for edge 9 from
      // junction 4 to 6 these are (4, 9, 0) and (6, 9, 1).
      steps.emplace_back(u"DELETE FROM " + Table(u"JTopo") + u" WHERE EDGEEID = " + id,
                         u"INSERT INTO " + Table(u"JTopo") + u" VALUES (" + NetworkDecimal(element.from) + u", " + id +
                             u", 0), (" + NetworkDecimal(element.to) + u", " + id + u", 1)");
    } else {
      // The junction's JTopo rows go first, so that undoing rebuilds them from the restored ends.
      steps.emplace_back(u"DELETE FROM " + Table(u"JTopo") + u" WHERE JUNCTIONEID = " + id,
                         u"INSERT INTO " + Table(u"JTopo") + u" SELECT " + id + u", EID, 0 FROM " + Table(u"ETopo") +
                             u" WHERE FROMEID = " + id + u" UNION ALL SELECT " + id + u", EID, 1 FROM " +
                             Table(u"ETopo") + u" WHERE TOEID = " + id);
      // The edges stay in the network with 0 at the end that loses its junction. An edge from the
      // junction to itself has two incidences and so gets two updates.
      for (const Incidence& at : state_.incidences[size_t(eid)]) {
        const std::u16string column = at.atToEnd ? u"TOEID" : u"FROMEID";
        const std::u16string edge = NetworkDecimal(at.edge);
        steps.emplace_back(u"UPDATE " + Table(u"ETopo") + u" SET " + column + u" = 0 WHERE EID = " + edge,
                           u"UPDATE " + Table(u"ETopo") + u" SET " + column + u" = " + id + u" WHERE EID = " + edge);
        detached.emplace_back(at.edge, at.atToEnd);
      }
    }
  }
  // The chains of the features whose edges go or lose an end.
  std::map<Feature, std::vector<ChainLink>> chains;
  for (LONG eid : eids) {
    const Element& element = elements[size_t(eid)];
    // The map takes each feature once, however many of its edges are deleted, so its chain is
    // planned a single time.
    if (type == kEdge) chains.try_emplace({element.classId, element.userId});
  }
  for (const auto& [edge, atToEnd] : detached) {
    const Element& loser = state_.elements[1][size_t(edge)];
    chains.try_emplace({loser.classId, loser.userId});
  }
  HRESULT hr;
  for (auto& [feature, chain] : chains) {
    std::vector<ChainEdge> edges;
    // state_ still shows the network before the deletion, so the chain is planned from a corrected
    // copy: deleted edges are left out, and an end at a deleted junction becomes 0.
    for (ChainEdge edge : FeatureEdges(feature)) {
      if (type == kEdge && std::binary_search(eids.begin(), eids.end(), edge.edge)) continue;
      if (type == kJunction && std::binary_search(eids.begin(), eids.end(), edge.from)) edge.from = 0;
      if (type == kJunction && std::binary_search(eids.begin(), eids.end(), edge.to)) edge.to = 0;
      edges.push_back(edge);
    }
    if (FAILED(hr = PlanChain(feature, edges, &steps, &chain))) return hr;
    if (!chain.empty()) state_.chains[feature].reserve(chain.size());  // room first
  }
  hr = Write(steps);
  if (FAILED(hr)) return hr;
  // The rows are written: the indexes follow (nothing here allocates).
  for (auto& [feature, chain] : chains) {
    if (chain.empty())
      state_.chains.erase(feature);
    else
      state_.chains[feature].swap(chain);
  }
  for (const std::vector<LONG>* list : {&eids, &described})
    for (LONG eid : *list) {
      // Each entry by EID holds the full key of a description, which is what erases it from the
      // ordered set. The entries themselves go only afterwards, since their values are still
      // needed here.
      for (auto [at, end] = state_.descriptionsByEid[type - 1].equal_range(eid); at != end;)
        state_.descriptions[type - 1].erase((at++)->second);
      state_.descriptionsByEid[type - 1].erase(eid);
    }
  hasElementList_[type - 1] = false;
  for (LONG eid : eids) {
    Element& element = elements[size_t(eid)];
    // Must come before the slot is rewritten below and while the EID is still tied to this owner.
    state_.ReleaseOwner(type, {element.classId, element.userId, element.subId}, eid);
    if (type == kEdge) {
      for (LONG junction : {element.from, element.to}) {
        // An end may name no junction (0, or an EID never handed out after a break): nothing to detach.
        if (junction <= 0 || size_t(junction) >= state_.incidences.size()) continue;
        auto& at = state_.incidences[size_t(junction)];
        // Removes by EID, so both entries of an edge from a junction to itself go in the first
        // round, and the second finds nothing left to remove.
        at.erase(std::remove_if(at.begin(), at.end(), [eid](const Incidence& i) { return i.edge == eid; }), at.end());
      }
    } else {
      // Only the junction's own list is emptied here; the edges that met it lose their end in the
      // last loop, from `detached`.
      state_.incidences[size_t(eid)].clear();
    }
    // The slot keeps the former owner.
    element = Element{false, false, element.classId, element.userId, element.subId, 0, 0};
  }
  for (const auto& [edge, atToEnd] : detached) {
    Element& loser = state_.elements[1][size_t(edge)];
    (atToEnd ? loser.to : loser.from) = 0;
  }
  return S_OK;
}

// ILogicalNetworkIdentity

HRESULT StoredLogicalNetwork::ID(LONG* id) { return HandOutValue(id_, id); }

// INetworkElementAttributes

HRESULT StoredLogicalNetwork::SetDisabled(LONG eid, LONG type, VARIANT_BOOL disabled) {
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* found = Find(eid, type);
  if (!found || !found->exists) return NetworkFailure(E_INVALIDARG, u"No element of that ID exists.");
  const bool wanted = disabled != VARIANT_FALSE;
  // Asking for the state that already holds writes nothing. A second INSERT for the EID would
  // break the status table's primary key.
  if (found->disabled == wanted) return S_OK;
  try {
    const std::u16string insert = u"INSERT INTO " + Table(StatusTable(type)) + u" VALUES (" + NetworkDecimal(eid) + u", 1, 0, 0, 0)";
    const std::u16string remove = u"DELETE FROM " + Table(StatusTable(type)) + u" WHERE EID = " + NetworkDecimal(eid);
    // A disabled element has a status row with a 1 and no former owner, and an enabled one has no
    // row. Enabling is therefore the same pair of statements with redo and undo exchanged.
    const HRESULT hr = Write({wanted ? std::make_pair(insert, remove) : std::make_pair(remove, insert)});
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  state_.elements[type - 1][size_t(eid)].disabled = wanted;
  return S_OK;
}

HRESULT StoredLogicalNetwork::GetDisabled(LONG eid, LONG type, VARIANT_BOOL* disabled) {
  if (!disabled) return E_POINTER;
  *disabled = VARIANT_FALSE;
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* found = Find(eid, type);
  if (!found || !found->exists) return NetworkFailure(E_INVALIDARG, u"No element of that ID exists.");
  return HandOutFlag(found->disabled, disabled);
}

// Sets or clears one weight value. Unlike the element changes it composes no Steps, because the
// value travels through a row buffer; the write and its undo are closures given to RunWrite.
// During an edit session a prepared change takes their place and joins the journal at the end.
HRESULT StoredLogicalNetwork::SetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT value) {
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* found = Find(eid, type);
  if (!found || !found->exists) return NetworkFailure(E_INVALIDARG, u"No element of that ID exists.");
  if (weightId < 0 || size_t(weightId) >= state_.weights.size())
    return NetworkFailure(E_INVALIDARG, u"The logical network has no weight of that ID.");
  const Weight& weight = state_.weights[size_t(weightId)];
  // The value in the weight's type; empty or NULL clears it.
  const bool clears = value.vt == VT_EMPTY || value.vt == VT_NULL;
  Variant stored;
  if (!clears) {
    // Indexed by the weight's type: 1 and 2 become a 32-bit integer, 3 a float and 4 a double.
    // Slot 0 is not reached, since type 0 is refused first.
    static constexpr VARTYPE kTypes[] = {VT_NULL, VT_I4, VT_I4, VT_R4, VT_R8};
    if (weight.type == 0 || FAILED(VariantChangeType(&stored, &value, 0, kTypes[weight.type])))
      return NetworkFailure(E_INVALIDARG, u"The value does not fit the weight's type.");
    if (weight.type == 1 && weight.bitGateSize < 32 &&
        (stored.lVal < 0 || stored.lVal >= (LONG(1) << weight.bitGateSize)))
      return NetworkFailure(E_INVALIDARG, u"The value does not fit the weight's bit gate.");
  }
  std::map<LONG, double>& values = state_.weightValues[type - 1][size_t(weightId)];
  const auto previous = values.find(eid);
  // Decides two things later: whether a row must be deleted before the insert, and whether the
  // undo has a value to put back.
  const bool had = previous != values.end();
  const double old = had ? previous->second : 0;
  double number = 0;
  // `stored` is an integer, a float or a double by now, all of which NumberOf takes, so its result
  // needs no check.
  if (!clears) NumberOf(stored, &number);
  NetworkEditJournal::Change change;
  if (journal_.Editing()) {
    Variant before, after = clears ? Variant() : stored;
    // On either side of the change, NULL stands for an element without a value.
    before.vt = VT_NULL;
    if (had) before = OldWeightValue(weight.type, old);
    if (clears) after.vt = VT_NULL;
    if (HRESULT prepared = PrepareWeightChange(type, weightId, eid, before, after, &change); FAILED(prepared))
      return prepared;
  }
  try {
    const std::u16string remove = u"DELETE FROM " + WeightTable(type, weightId) + u" WHERE EID = " + NetworkDecimal(eid);
    const std::u16string name = u"N_" + NetworkDecimal(id_) + (type == kJunction ? u"_J" : u"_E") + NetworkDecimal(weightId);
    auto access = Ask<IWorkspaceTableAccess>(workspace_);
    if (!access) return E_NOINTERFACE;
    // The value goes through a row buffer: it is never composed into a statement.
    const auto insert = [&](const VARIANT& cell) {
      IRowTable* raw = nullptr;
      HRESULT step = access->OpenTable(BString(name.c_str()), &raw);
      ole::HeldRef<IRowTable> table(raw);
      return FAILED(step) ? step : InsertRow(table, {{u"EID", Variant(eid)}, {u"VALUE", Variant(cell)}});
    };
    if (!clears) values.emplace_hint(previous, eid, 0.0);  // room first: nothing fails after the write
    // In an edit session the row waits in the log for the save.
    const HRESULT hr = change.redo ? S_OK : RunWrite(
        [&] {
          // EID is unique in a value table, so the old row has to go before the new one comes.
          // Clearing a value that was not there runs no statement at all.
          HRESULT step = had ? workspace_->ExecuteSQL(BString(remove.c_str())) : S_OK;
          return FAILED(step) || clears ? step : insert(stored);
        },
        [&] {
          // Deletes whichever row stands there, old or new, so that putting the old value back
          // cannot meet a duplicate EID.
          workspace_->ExecuteSQL(BString(remove.c_str()));
          if (had) insert(Variant(old));
        });
    if (FAILED(hr)) {
      // Takes out the placeholder 0 entered above. A value that existed before has not been
      // touched yet and stays.
      if (!had && !clears) values.erase(eid);
      return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (clears)
    values.erase(eid);
  else
    values[eid] = number;
  if (change.redo) journal_.Add(std::move(change));
  return S_OK;
}

HRESULT StoredLogicalNetwork::GetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* found = Find(eid, type);
  if (!found || !found->exists) return NetworkFailure(E_INVALIDARG, u"No element of that ID exists.");
  if (weightId < 0 || size_t(weightId) >= state_.weights.size())
    return NetworkFailure(E_INVALIDARG, u"The logical network has no weight of that ID.");
  const std::map<LONG, double>& values = state_.weightValues[type - 1][size_t(weightId)];
  const auto stored = values.find(eid);
  const LONG weightType = state_.weights[size_t(weightId)].type;
  // An element without a value and a weight of type 0 both answer S_OK with NULL, so a caller has
  // to look at the variant's type.
  if (stored == values.end() || weightType == 0) {
    value->vt = VT_NULL;
    return S_OK;
  }
  // Turns the double kept in memory back into the type SetWeightValue converted to: for types 1
  // and 2 a stored 5 comes out as the integer 5, not as 5.0.
  switch (weightType) {
    case 1:
    case 2: value->vt = VT_I4, value->lVal = LONG(stored->second); break;
    case 3: value->vt = VT_R4, value->fltVal = FLOAT(stored->second); break;
    default: value->vt = VT_R8, value->dblVal = stored->second; break;
  }
  return S_OK;
}

// ILogicalNetworkSchemaEdit

StoredLogicalNetwork::UserClass* StoredLogicalNetwork::FindClass(LONG classId) {
  // Goes through Classes, so the records may be read anew first. The pointer answered is good only
  // until the classes are next reread or added to.
  for (UserClass& record : Classes())
    if (record.classId == classId) return &record;
  return nullptr;
}

// Answers the class records, reading them again when a transaction has ended since NoteClassChange
// took its count. That transaction may have been rolled back and taken the rows with it, while
// state_ still held the change.
std::vector<StoredLogicalNetwork::UserClass>& StoredLogicalNetwork::Classes() noexcept {
  ULONG ends = 0;
  auto count = Ask<ITransactionEndCount>(workspace_);
  // Memory is trusted to match the tables when no change was noted, when there is no count to ask
  // for, or when the count has not moved. With 3 noted and 3 now, nothing is read; with 4 now, the
  // rows are.
  if (!endsAtClassChange_ || !count || FAILED(count->TransactionEnds(&ends)) || ends == *endsAtClassChange_)
    return state_.classes;
  IErrorInfo* info = nullptr;  // a failed read is no caller's failure
  GetErrorInfo(0, &info);
  try {
    // LoadSchema fills a fresh State, weights and associations included, but only the classes are
    // taken over from it.
    State stored;
    if (SUCCEEDED(LoadSchema(&stored))) {
      state_.classes = std::move(stored.classes);
      // Cleared only after a read that succeeded, so a failed one is tried again at the next call.
      endsAtClassChange_.reset();
    }
  } catch (const std::bad_alloc&) {
  }
  SetErrorInfo(0, info);
  if (info) info->Release();
  return state_.classes;
}

// Notes the number of ended transactions, but only while one is open. A change made outside has
// been committed by RunWrite already, so no later rollback can take it away.
void StoredLogicalNetwork::NoteClassChange() noexcept {
  auto transactions = Ask<IWorkspaceTransactions>(workspace_);
  auto count = Ask<ITransactionEndCount>(workspace_);
  VARIANT_BOOL open = VARIANT_FALSE;
  ULONG ends = 0;
  if (transactions && count && SUCCEEDED(transactions->IsInTransaction(&open)) && open &&
      SUCCEEDED(count->TransactionEnds(&ends)))
    endsAtClassChange_ = ends;
}

// Writes the record as a new row. With `previous` given, the old row is deleted first, and the
// undo puts it back; without it, the undo only removes the new row.
HRESULT StoredLogicalNetwork::StoreClass(const UserClass& record, const UserClass* previous) {
  std::u16string table;
  HRESULT hr = DelimitedSystemTable(workspace_, u"GDB_NetClasses", open_, close_, &table);
  if (FAILED(hr)) return hr;
  const std::u16string remove = u"DELETE FROM " + table + u" WHERE NetworkID = " + NetworkDecimal(id_) +
                                u" AND ClassID = " + NetworkDecimal(record.classId);
  // The field names are text, so they reach the row through InsertRecord; the DELETE above is
  // composed from the two integer IDs alone.
  const auto insert = [&](const UserClass& row) {
    return InsertRecord(workspace_, u"GDB_NetClasses",
                        {{u"ClassID", Variant(row.classId)},
                         {u"NetworkID", Variant(id_)},
                         {u"EnabledField", StoredText(row.enabledField)},
                         {u"AncillaryRole", Variant(row.role)},
                         {u"AncillaryField", StoredText(row.roleField)}});
  };
  return RunWrite(
      [&] {
        HRESULT step = previous ? workspace_->ExecuteSQL(BString(remove.c_str())) : S_OK;
        return FAILED(step) ? step : insert(record);
      },
      [&] {
        workspace_->ExecuteSQL(BString(remove.c_str()));
        if (previous) insert(*previous);
      });
}

HRESULT StoredLogicalNetwork::RegisterUserClass(LONG classId, IUnknown** classObject) {
  if (classObject) *classObject = nullptr;
  // The description is made first: once the row is written, nothing fails.
  ole::HeldRef<NetworkUserClass> described;
  if (classObject) {
    described.reset(NetworkUserClass::Make(classId, id_));
    if (!described) return E_OUTOFMEMORY;
  }
  const auto handOut = [&] {
    if (classObject) *classObject = static_cast<INetworkUserClass*>(described.release());
    return S_OK;
  };
  // Registering a class a second time is no error: its description is handed out again and nothing
  // is written.
  if (FindClass(classId)) return handOut();
  try {
    UserClass record;
    record.classId = classId;
    // Makes room before the row is stored, so that push_back has nothing to allocate afterwards.
    state_.classes.reserve(state_.classes.size() + 1);
    const HRESULT hr = StoreClass(record, nullptr);
    if (FAILED(hr)) return hr;
    state_.classes.push_back(std::move(record));
    // Lets Classes notice when the caller's transaction, and the new row with it, is rolled back
    // later.
    NoteClassChange();
    return handOut();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Edits a copy of the record, stores it with the old one at hand for the undo, and swaps it in,
// which allocates nothing. `known` stays good throughout, because nothing between the look-up and
// the swap rereads the classes.
template <class Change>
HRESULT StoredLogicalNetwork::ChangeClass(LONG classId, Change change) {
  UserClass* known = FindClass(classId);
  if (!known) return NetworkFailure(E_INVALIDARG, u"The class is not registered with the logical network.");
  try {
    UserClass record = *known;
    change(record);
    const HRESULT hr = StoreClass(record, known);
    if (FAILED(hr)) return hr;
    std::swap(*known, record);
    NoteClassChange();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::SetAncillaryRole(LONG classId, LONG kind, BSTR fieldName) {
  // An empty role field is how AncillaryRoleField recognises a class without a role, so a role may
  // not be set without one.
  if (SysStringLen(fieldName) == 0) return NetworkFailure(E_INVALIDARG, u"An ancillary role needs its field.");
  return ChangeClass(classId, [&](UserClass& record) {
    record.role = kind;
    record.roleField = WideTextOf(fieldName);
  });
}

HRESULT StoredLogicalNetwork::SetEnabledField(LONG classId, BSTR fieldName) {
  // SysStringLen gives 0 for a null BSTR, so a missing name is refused just like an empty one.
  if (SysStringLen(fieldName) == 0) return NetworkFailure(E_INVALIDARG, u"The enabled field needs a name.");
  return ChangeClass(classId, [&](UserClass& record) { record.enabledField = WideTextOf(fieldName); });
}

HRESULT StoredLogicalNetwork::AddWeight(BSTR name, LONG type, LONG bitGateSize, LONG* weightId) {
  if (!weightId) return E_POINTER;
  *weightId = -1;
  if (SysStringLen(name) == 0 || type < 0 || type > 4 || (type == 1 && (bitGateSize < 1 || bitGateSize > 32)))
    return NetworkFailure(E_INVALIDARG, u"A weight needs a name, a type of 0 to 4 and, for a bit gate, 1 to 32 bits.");
  try {
    Weight weight{WideTextOf(name), type, type == 1 ? bitGateSize : 0};
    for (const Weight& known : state_.weights)
      if (CompareNoCase(known.name, weight.name) == 0)
        return NetworkFailure(E_INVALIDARG, u"The logical network has a weight of that name.");
    // The ID is the number of weights so far. This keeps the IDs running from 0 without a gap,
    // which LoadSchema insists on when the network is opened.
    const LONG id = LONG(state_.weights.size());
    const std::u16string column = type >= 3 ? u"REAL" : u"INTEGER";
    std::u16string weights;
    // The delimited name is worked out before the write, because the undo needs it and has no way
    // to report a failure.
    HRESULT hr = DelimitedSystemTable(workspace_, u"GDB_NetWeights", open_, close_, &weights);
    if (FAILED(hr)) return hr;
    const std::u16string tables[] = {Table(u"J" + NetworkDecimal(id)), Table(u"E" + NetworkDecimal(id))};
    state_.weights.reserve(state_.weights.size() + 1);
    // One more map of values for each element type, made before the write like the room for the
    // weight. After a failure they are cut back to the number of weights.
    for (auto& values : state_.weightValues) values.resize(state_.weights.size() + 1);
    hr = RunWrite(
        [&] {
          HRESULT step = InsertRecord(workspace_, u"GDB_NetWeights",
                                      {{u"NetworkID", Variant(id_)},
                                       {u"Name", Variant(name)},
                                       {u"WeightID", Variant(id)},
                                       {u"WeightType", Variant(type)},
                                       {u"BitGateSize", Variant(weight.bitGateSize)}});
          // Stops at the first failure, so the second table may not exist when the undo runs; that
          // is why the undo drops with IF EXISTS.
          for (const std::u16string& table : tables) {
            if (FAILED(step)) break;
            step = workspace_->ExecuteSQL(
                BString((u"CREATE TABLE " + table + u" (EID INTEGER NOT NULL UNIQUE, VALUE " + column + u")").c_str()));
          }
          return step;
        },
        [&] {
          for (const std::u16string& table : tables)
            workspace_->ExecuteSQL(BString((u"DROP TABLE IF EXISTS " + table).c_str()));
          workspace_->ExecuteSQL(BString((u"DELETE FROM " + weights + u" WHERE NetworkID = " + NetworkDecimal(id_) +
                                          u" AND WeightID = " + NetworkDecimal(id))
                                             .c_str()));
        });
    if (FAILED(hr)) {
      for (auto& values : state_.weightValues) values.resize(state_.weights.size());
      return hr;
    }
    state_.weights.push_back(std::move(weight));
    *weightId = id;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::AddWeightAssociation(LONG weightId, BSTR tableName, BSTR fieldName) {
  if (weightId < 0 || size_t(weightId) >= state_.weights.size())
    return NetworkFailure(E_INVALIDARG, u"The logical network has no weight of that ID.");
  if (SysStringLen(tableName) == 0 || SysStringLen(fieldName) == 0)
    return NetworkFailure(E_INVALIDARG, u"A weight association needs a table and a field.");
  try {
    // The table and field names are kept as given; neither is looked up here.
    WeightAssociation association{weightId, WideTextOf(tableName), WideTextOf(fieldName)};
    state_.associations.reserve(state_.associations.size() + 1);
    // One row: when it fails, nothing was written.
    const HRESULT hr = RunWrite(
        [&] {
          return InsertRecord(workspace_, u"GDB_NetWeightAsocs",
                              {{u"NetworkID", Variant(id_)},
                               {u"WeightID", Variant(weightId)},
                               {u"TableName", Variant(tableName)},
                               {u"FieldName", Variant(fieldName)}});
        },
        [] {});
    if (FAILED(hr)) return hr;
    state_.associations.push_back(std::move(association));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ILogicalNetworkClassInfo

HRESULT StoredLogicalNetwork::ElementClassCount(LONG* count) { return HandOutValue(LONG(Classes().size()), count); }

HRESULT StoredLogicalNetwork::ElementClassID(LONG index, LONG* classId) {
  if (!classId) return E_POINTER;
  *classId = 0;
  // Classes may reread the records, so the bound comes from it, and state_.classes is read
  // directly after, while it is up to date. An index is good only until the classes change.
  if (index < 0 || size_t(index) >= Classes().size()) return E_INVALIDARG;
  *classId = state_.classes[size_t(index)].classId;
  return S_OK;
}

HRESULT StoredLogicalNetwork::ElementClassInfo(LONG index, LONG* role, BSTR* roleFieldName, BSTR* enabledFieldName) {
  if (!role || !roleFieldName || !enabledFieldName) return E_POINTER;
  *role = 0;
  *roleFieldName = *enabledFieldName = nullptr;
  if (index < 0 || size_t(index) >= Classes().size()) return E_INVALIDARG;
  const UserClass& record = state_.classes[size_t(index)];
  HRESULT hr = HandOutText(record.roleField, roleFieldName);
  if (SUCCEEDED(hr)) hr = HandOutText(record.enabledField, enabledFieldName);
  // The caller gets both texts or neither: when the second fails, the first is freed and nulled,
  // so that nothing is left to free after an error.
  if (FAILED(hr)) {
    SysFreeString(*roleFieldName);
    *roleFieldName = nullptr;
    return hr;
  }
  *role = record.role;
  return S_OK;
}

HRESULT StoredLogicalNetwork::WeightCount(LONG* count) { return HandOutValue(LONG(state_.weights.size()), count); }

HRESULT StoredLogicalNetwork::WeightInfo(LONG index, BSTR* name, LONG* type, LONG* bitGateSize) {
  if (!name || !type || !bitGateSize) return E_POINTER;
  *name = nullptr;
  *type = *bitGateSize = 0;
  if (index < 0 || size_t(index) >= state_.weights.size()) return E_INVALIDARG;
  const Weight& weight = state_.weights[size_t(index)];
  // The name is the one step that can fail, so it comes first; after an error the two numbers are
  // still 0.
  const HRESULT hr = HandOutText(weight.name, name);
  if (FAILED(hr)) return hr;
  *type = weight.type;
  *bitGateSize = weight.bitGateSize;
  return S_OK;
}

HRESULT StoredLogicalNetwork::WeightFieldAssociations(LONG weightIndex, IUnknown** associations) {
  if (!associations) return E_POINTER;
  *associations = nullptr;
  if (weightIndex < 0 || size_t(weightIndex) >= state_.weights.size()) return E_INVALIDARG;
  // The index can be compared with weight IDs because the two are the same.
  return HandOutAssociations([&](const WeightAssociation& a) { return a.weightId == weightIndex; }, associations);
}

HRESULT StoredLogicalNetwork::WeightAssociationsOfTable(BSTR tableName, IUnknown** associations) {
  if (!associations) return E_POINTER;
  *associations = nullptr;
  // Compares the table parts without regard to case, so an association kept as main.Pipes is found
  // under pipes where the provider splits the name at the dot.
  const std::u16string wanted = TablePart(workspace_, tableName);
  return HandOutAssociations(
      [&](const WeightAssociation& a) {
        return CompareNoCase(TablePart(workspace_, BString(a.table.c_str())), wanted) == 0;
      },
      associations);
}

// Copies the associations that `keep` accepts into a new list, which therefore does not follow
// later changes of the network. When none is accepted the caller gets an empty list, not null.
template <class Keep>
HRESULT StoredLogicalNetwork::HandOutAssociations(Keep keep, IUnknown** associations) const {
  try {
    std::vector<WeightAssociationList::Entry> entries;
    for (const WeightAssociation& association : state_.associations)
      if (keep(association)) entries.push_back({association.weightId, association.table, association.field});
    WeightAssociationList* list = WeightAssociationList::Make(std::move(entries));
    if (!list) return E_OUTOFMEMORY;
    *associations = static_cast<IEnumWeightAssociation*>(list);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
HRESULT StoredLogicalNetwork::ReservedOperation() { return E_NOTIMPL; }

HRESULT StoredLogicalNetwork::AncillaryRoleField(LONG classId, LONG* role, BSTR* fieldName) {
  if (!role || !fieldName) return E_POINTER;
  *role = 0;
  *fieldName = nullptr;
  const UserClass* record = FindClass(classId);
  // An unknown class and a class without a role field both answer S_FALSE here, whereas
  // EnabledFieldName treats an unknown class as an error.
  if (!record || record->roleField.empty()) return S_FALSE;
  const HRESULT hr = HandOutText(record->roleField, fieldName);
  // Set only once the text has been handed out, so a failure leaves the role at 0.
  if (SUCCEEDED(hr)) *role = record->role;
  return hr;
}

HRESULT StoredLogicalNetwork::EnabledFieldName(LONG classId, BSTR* fieldName) {
  if (!fieldName) return E_POINTER;
  *fieldName = nullptr;
  const UserClass* record = FindClass(classId);
  if (!record) return NetworkFailure(E_INVALIDARG, u"The class is not registered with the logical network.");
  return HandOutText(record->enabledField, fieldName);
}

// IDataset

HRESULT StoredLogicalNetwork::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT StoredLogicalNetwork::FullName(INameMoniker** name) { return HandOutNull(name, E_NOTIMPL); }
// The browse name is the stored name itself; SetBrowseName does not change it.
HRESULT StoredLogicalNetwork::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT StoredLogicalNetwork::SetBrowseName(BSTR) { return E_NOTIMPL; }
HRESULT StoredLogicalNetwork::Type(LONG* type) { return HandOutValue(LONG(0), type); }
HRESULT StoredLogicalNetwork::Category(BSTR* category) { return HandOutText(u"Logical Network", category); }
HRESULT StoredLogicalNetwork::Subsets(IEnumDataset** subsets) { return HandOutNull(subsets, E_NOTIMPL); }
// Uses the plain pointer, so it does not depend on workspaceHold_, and adds a reference that the
// caller has to release.
HRESULT StoredLogicalNetwork::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = workspace_;
  (*workspace)->AddRef();
  return S_OK;
}
HRESULT StoredLogicalNetwork::PropertySet(IPropertyCollection** properties) { return HandOutNull(properties, E_NOTIMPL); }
// Copying, like renaming below, is declined in both ways: the query answers false and the call
// itself E_NOTIMPL.
HRESULT StoredLogicalNetwork::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredLogicalNetwork::Copy(BSTR, IWorkspace*, IDataset** copy) { return HandOutNull(copy, E_NOTIMPL); }
HRESULT StoredLogicalNetwork::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(!deleted_, can); }
HRESULT StoredLogicalNetwork::Delete() { return E_NOTIMPL; }
HRESULT StoredLogicalNetwork::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredLogicalNetwork::Rename(BSTR) { return E_NOTIMPL; }
