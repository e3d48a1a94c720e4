/*
 * Turns a row filter, or a list of object IDs, into one SELECT and steps through the rows that
 * qualify. Planning settles the fetched fields, the condition, the IDs and the spatial test, and
 * then Compile writes the SQL and records which column holds each field. Start binds the
 * parameters and rewinds, and Next returns one row per call, testing shapes that SQL could not
 * decide. Parameter numbers link these stages: the text written by Compile and the values bound
 * later must agree on them. Adopt instead takes over a statement prepared elsewhere.
 */
#include "sqlite/row_search.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "com/interface_ptr.h"
#include "interfaces/idsets.h"
#include "common/row_filter_fields.h"
#include "common/sql_quoting.h"
#include "sqlite/sql_functions.h"
#include "sqlite/sql_translator.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "common/trimmed.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Parameters of the search statement after the where clause's listed keys (RowSearch::Parameter):
// the search envelope, then the ID of a keyed look-up.
constexpr int kXMaxParameter = 1, kXMinParameter = 2, kYMaxParameter = 3, kYMinParameter = 4, kIdParameter = 5;

// "?" and the number `parameter`.
std::u16string ParameterText(int parameter) {
  const std::string digits = std::to_string(parameter);
  return u"?" + std::u16string(digits.begin(), digits.end());
}

// The ID a where clause that is exactly "<field> = <integer>" names, <field> (plain or in double
// quotes) being the object-ID field of `table` (a catalogued table's rowid); nullopt for any other
// clause.
std::optional<LONG> ObjectIdEquality(const TableDefinition& table, std::u16string_view where) {
  // Splitting at the first "=" is enough because both sides are then checked strictly. "OBJECTID
  // >= 5" leaves the name "OBJECTID >", which is refused for its space and ">", and "OBJECTID = 5
  // OR 1 = 1" leaves a right side that is not all digits.
  const size_t equals = where.find(u'=');
  if (!table.catalogued || table.oidField < 0 || equals == std::u16string_view::npos) return std::nullopt;
  const std::u16string name = Trimmed(where.substr(0, equals));
  const std::u16string number = Trimmed(where.substr(equals + 1));
  const bool quoted = name.size() > 2 && name.front() == u'"' && name.back() == u'"';
  const std::u16string_view bare = quoted ? std::u16string_view(name).substr(1, name.size() - 2) : name;
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const auto isNamePart = [&](char16_t c) {
    return c == u'_' || isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  };
  if (bare.empty() || isDigit(bare.front()) || !std::all_of(bare.begin(), bare.end(), isNamePart))
    return std::nullopt;
  if (FieldNamed(table, std::u16string(bare)) != table.oidField) return std::nullopt;
  const bool negative = !number.empty() && number.front() == u'-';
  const std::u16string_view digits = std::u16string_view(number).substr(negative ? 1 : 0);
  // Ten digits at most keep the sum below far within 64 bits. "3000000000" passes here but fails
  // the 32-bit range check, so it stays an ordinary clause.
  if (digits.empty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), isDigit))
    return std::nullopt;
  int64_t value = 0;
  for (const char16_t digit : digits) value = value * 10 + (digit - u'0');
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return LONG(value);
}

// The most numbers of a key search's list `database` takes as parameters after the search's own.
size_t ListLimit(const SqliteDatabase& database) {
  // Passing -1 reads the limit without changing it. A limit of 999 leaves 994 listed keys after
  // the five parameters of the search itself.
  const int parameters = sqlite3_limit(database.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  return parameters > kIdParameter ? size_t(parameters - kIdParameter) : 0;
}

}  // namespace

// The filter's parts are read in turn and the first failure stops the planning before anything is
// compiled. A null filter selects every row with all its fields, unless PlanFrom has narrowed
// them.
HRESULT RowSearch::Plan(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table, IRowFilter* filter,
                        const IID& failingInterface) {
  database_ = &database;
  table_ = std::move(table);
  HRESULT hr = PlanFields(filter, failingInterface);
  TranslatedClause clause;
  BString where;
  if (SUCCEEDED(hr) && filter) {
    hr = filter->WhereClause(&where);
    PaddedColumns padded;
    TableCatalog::AddPaddedColumns(ReadTable(), &padded);
    if (SUCCEEDED(hr))
      hr = database.WhereClauses().Translate({static_cast<BSTR>(where), where.Length()}, padded, failingInterface,
                                             &clause, ListLimit(database));
  }
  if (SUCCEEDED(hr)) hr = FilterIds(filter, &useIds_, &ids_, failingInterface);
  if (SUCCEEDED(hr)) hr = PrepareSpatial(filter, failingInterface);
  if (FAILED(hr)) return hr;
  shapeOutput_ = FilterShapeOutput(filter, *table_);
  // A look-up by object ID (a class re-reading one row) is a keyed look-up, whose statement is the
  // same for every ID and so compiled once.
  if (filter && !useIds_ && !spatial_.IsActive() && clause.orderBy.empty())
    if (const auto id = ObjectIdEquality(*table_, {static_cast<BSTR>(where), where.Length()})) {
      useIds_ = true;
      ids_ = {*id};
      // The bound ID replaces the condition, so "OBJECTID = 7" and "OBJECTID = 8" give the same
      // SQL text with a different value for its ID parameter.
      clause.condition.clear();
    }
  // An ID filter with an empty list matches no row, unlike having no ID filter at all. The
  // statement is still compiled, but Next and Count answer without running it.
  nothing_ = (useIds_ && ids_.empty()) || spatial_.IsEmpty();
  // The keys must be in place before Compile, which numbers the search's own parameters after
  // them: with three keys the envelope takes ?4 to ?7 and the ID ?8.
  listed_ = std::move(clause.listed);
  return Compile(clause.condition, clause.orderBy, failingInterface);
}

// Plans a search of `table` whose rows are read from `source`, each identified by the source's
// column named like the table's object-ID field. The source members must be set before Plan is
// called, because Plan uses them for the fields, the FROM clause and the spatial index.
HRESULT RowSearch::PlanFrom(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table,
                            std::shared_ptr<const TableDefinition> source, std::u16string_view sourceFields,
                            std::u16string_view sourceCondition, IRowFilter* filter, const IID& failingInterface) {
  if (table->oidField < 0) return ReportFailure(kNoOidField, failingInterface, table->name);
  const std::u16string& oidName = table->fields[size_t(table->oidField)].name;
  const LONG copiedId = FieldNamed(*source, oidName);
  if (copiedId < 0) return ReportFailure(kColumnNotFound, failingInterface, oidName);
  PaddedColumns padded;
  TableCatalog::AddPaddedColumns(*source, &padded);
  TranslatedClause clause;
  HRESULT hr = database.WhereClauses().Translate(sourceCondition, padded, failingInterface, &clause);
  if (SUCCEEDED(hr)) hr = FieldsNamed(*table, sourceFields, &sourceFetched_, failingInterface);
  if (FAILED(hr)) return hr;
  // The condition is put in parentheses into the WHERE clause, which has no place for an order.
  if (!clause.orderBy.empty()) return ReportFailure(kInvalidSql, failingInterface, u"ORDER BY in a reading query");
  idColumn_ = QuoteIdentifier(source->fields[size_t(copiedId)].name);
  // The source's own R*Tree chooses the candidates when it indexes the column the shape is read from.
  if (table->shapeField >= 0 && source->shapeField >= 0 &&
      FieldNamed(*source, table->fields[size_t(table->shapeField)].name) == source->shapeField)
    sourceSpatialIndex_ = source->spatialIndex;
  sourceCondition_ = std::move(clause.condition);
  source_ = std::move(source);
  return Plan(database, std::move(table), filter, failingInterface);
}

// Searches by the given IDs alone. An empty `fetched` means all fields; otherwise it holds one
// flag per field of the table and must not be longer than the field list, as its positions index
// columnOf_.
HRESULT RowSearch::PlanIds(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table,
                           std::vector<LONG> ids, std::vector<bool> fetched, const IID& failingInterface) {
  database_ = &database;
  table_ = std::move(table);
  fetched_ = fetched.empty() ? std::vector<bool>(table_->fields.size(), true) : std::move(fetched);
  useIds_ = true;
  ids_ = std::move(ids);
  nothing_ = ids_.empty();
  return Compile({}, {}, failingInterface);
}

// A filter without the spatial interface leaves the spatial test inactive and is no failure.
HRESULT RowSearch::PrepareSpatial(IRowFilter* filter, const IID& failingInterface) {
  auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
  return spatial ? spatial_.Prepare(spatial.Get(), *table_, failingInterface) : S_OK;
}

// Reads columnOf_, so the statement must have been adopted first, with the shape among its
// columns. `indexed` says whether that statement already narrows the rows by the spatial index,
// which can make the test of each row needless; shapeColumn_ is then -1 and Next skips it.
void RowSearch::AdoptSpatialTest(IRowFilter* filter, const SpatialTest* spatial, bool indexed) {
  if (spatial) spatial_ = *spatial;
  shapeOutput_ = FilterShapeOutput(filter, *table_);
  nothing_ = spatial_.IsEmpty();
  shapeColumn_ = spatial_.NeedsRowTest(indexed) ? columnOf_[size_t(spatial_.Field())] : -1;
}

// Two boxes meet when each begins no later than the other ends, on both axes; touching counts. For
// a window from x 10 to 20, a stored box from 20 to 30 is a candidate, as 20 <= 20 and 30 >= 10.
// With firstParameter 4 the text uses ?4 to ?7, in the order BindEnvelope binds them.
std::u16string RowSearch::EnvelopeCondition(std::u16string_view idColumn, std::u16string_view index,
                                            int firstParameter) {
  return std::u16string(idColumn) + u" IN (SELECT id FROM " + QuoteIdentifier(index) + u" WHERE minx <= " +
         ParameterText(firstParameter + kXMaxParameter - 1) + u" AND maxx >= " +
         ParameterText(firstParameter + kXMinParameter - 1) + u" AND miny <= " +
         ParameterText(firstParameter + kYMaxParameter - 1) + u" AND maxy >= " +
         ParameterText(firstParameter + kYMinParameter - 1) + u")";
}

int RowSearch::BindEnvelope(SqlStatement& statement, int firstParameter, const WKSEnvelope& window) noexcept {
  const WKSEnvelope box = SpatialIndexBounds(window);  // rounded as the stored bounds are
  const int results[] = {statement.BindDouble(firstParameter + kXMaxParameter - 1, box.XMax),
                         statement.BindDouble(firstParameter + kXMinParameter - 1, box.XMin),
                         statement.BindDouble(firstParameter + kYMaxParameter - 1, box.YMax),
                         statement.BindDouble(firstParameter + kYMinParameter - 1, box.YMin)};
  for (const int rc : results)
    if (rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

// The statement must return the table's fields in their order from column 0, with no ID column in
// front as Compile puts one. sql_ is not set, so the destructor does not hand this statement to
// the database for reuse.
void RowSearch::Adopt(SqliteDatabase& database, std::shared_ptr<const TableDefinition> table, SqlStatement statement) {
  database_ = &database;
  table_ = std::move(table);
  statement_ = std::move(statement);
  fetched_.assign(table_->fields.size(), true);
  columnOf_.resize(table_->fields.size());
  for (size_t i = 0; i < columnOf_.size(); ++i) columnOf_[i] = int(i);
}

HRESULT RowSearch::PlanFields(IRowFilter* filter, const IID& failingInterface) {
  BString subFields;
  if (filter) {
    const HRESULT hr = filter->SubFields(&subFields);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the filter's sub-fields cannot be read");
  }
  HRESULT hr = FieldsNamed(*table_, {static_cast<BSTR>(subFields), subFields.Length()}, &fetched_, failingInterface);
  // A field is fetched only when both the filter and the source's field list name it. Without a
  // source list sourceFetched_ is empty and the loop does nothing.
  for (size_t i = 0; SUCCEEDED(hr) && i < sourceFetched_.size() && i < fetched_.size(); ++i)
    fetched_[i] = fetched_[i] && sourceFetched_[i];
  return hr;
}

const std::u16string& RowSearch::SpatialIndex() const noexcept {
  return source_ ? sourceSpatialIndex_ : table_->spatialIndex;
}

// Whether the envelope condition is part of the SQL. Compile and BindParameters both ask this, so
// what it depends on must not change between them, or values would be bound to parameters the
// statement lacks.
bool RowSearch::IndexInSql() const noexcept {
  return spatial_.IsActive() && !useIds_ && !SpatialIndex().empty() && spatial_.Field() == table_->shapeField;
}

// Column 0 is the row's ID and the fetched fields follow from 1. With fields A, B and C of which A
// and C are fetched, columnOf_ is 1, -1, 2; if B is a shape that the row test needs, it is added
// as column 3 while its columnOf_ entry stays -1, so it does not count as fetched.
HRESULT RowSearch::Compile(const std::u16string& condition, const std::u16string& orderBy,
                           const IID& failingInterface) {
  std::u16string sql = u"SELECT " + idColumn_;
  int column = 1;
  auto select = [&](size_t field) {
    sql += u", " + QuoteIdentifier(table_->fields[field].name);
    return column++;
  };
  columnOf_.assign(table_->fields.size(), -1);
  for (size_t i = 0; i < fetched_.size(); ++i)
    if (fetched_[i]) columnOf_[i] = select(i);
  shapeColumn_ = -1;
  if (spatial_.NeedsRowTest(IndexInSql())) {  // the test reads the shape, fetched or not
    const size_t shape = size_t(spatial_.Field());
    shapeColumn_ = columnOf_[shape] >= 0 ? columnOf_[shape] : select(shape);
  }
  // The condition comes first: its listed keys are the statement's first parameters.
  std::vector<std::u16string> conditions;
  if (!condition.empty()) conditions.push_back(u"(" + condition + u")");
  if (!sourceCondition_.empty()) conditions.push_back(u"(" + sourceCondition_ + u")");
  if (IndexInSql()) conditions.push_back(EnvelopeCondition(u"rowid", SpatialIndex(), Parameter(kXMaxParameter)));
  if (useIds_) conditions.push_back(idColumn_ + u" = " + ParameterText(Parameter(kIdParameter)));
  std::u16string rows = u" FROM " + QuoteIdentifier(ReadTable().name);
  for (size_t i = 0; i < conditions.size(); ++i) rows += (i ? u" AND " : u" WHERE ") + conditions[i];
  // Built from the same FROM and WHERE text, so BindParameters serves both statements. The order
  // is left out, as it cannot change a count.
  countSql_ = u"SELECT count(*)" + rows;
  sql += rows;
  if (!orderBy.empty()) sql += u" ORDER BY " + orderBy;
  const HRESULT hr = database_->PrepareKeptQuery(sql, &statement_, &compiledFor_, failingInterface);
  // The text is kept only after a successful prepare; an empty sql_ tells the destructor that
  // there is nothing to give back.
  if (SUCCEEDED(hr)) sql_ = std::move(sql);
  return hr;
}

// Gives the compiled statement back to the database under its SQL text, so the database must
// outlive the search.
RowSearch::~RowSearch() {
  if (database_ && !sql_.empty()) database_->KeepQuery(std::move(sql_), std::move(statement_), compiledFor_);
}

// Must run before the first Next, and again to read the rows from the beginning. The reset comes
// before the binding because SQLite refuses to bind to a statement that is in the middle of its
// rows.
HRESULT RowSearch::Start(const IID& failingInterface) {
  statement_.Reset();
  ended_ = false;
  nextId_ = 0;
  idPending_ = true;
  return BindParameters(statement_, failingInterface);
}

// Binds what stays the same for the whole search. The ID parameter is left to Next, which gives it
// a new value for each ID.
HRESULT RowSearch::BindParameters(SqlStatement& statement, const IID& failingInterface) {
  for (size_t i = 0; i < listed_.size(); ++i)
    if (const int rc = statement.BindInt(int(i) + 1, listed_[i]); rc != SQLITE_OK)
      return database_->Fail(rc, failingInterface);
  if (!IndexInSql()) return S_OK;
  const int rc = BindEnvelope(statement, Parameter(kXMaxParameter), spatial_.Envelope());
  return rc == SQLITE_OK ? S_OK : database_->Fail(rc, failingInterface);
}

// With IDs, the statement runs once per ID, in list order, so an ID listed twice gives its row
// twice. For the IDs 7 and 9 where no row 7 exists, the first step ends without a row, the loop
// binds 9 and returns its row, and the next call ends the search.
HRESULT RowSearch::Next(const IID& failingInterface) {
  // ended_ keeps a finished statement from being stepped again, which in SQLite would start it
  // over from the first row.
  if (nothing_ || ended_) return S_FALSE;
  for (;;) {
    if (useIds_ && idPending_) {
      if (nextId_ >= ids_.size()) return ended_ = true, S_FALSE;
      statement_.Reset();
      statement_.BindInt(Parameter(kIdParameter), ids_[nextId_++]);
      idPending_ = false;
    }
    const int rc = database_->StepQuery(statement_);
    if (rc == SQLITE_DONE && useIds_) {
      idPending_ = true;
      continue;
    }
    if (rc == SQLITE_DONE) return ended_ = true, S_FALSE;
    if (rc != SQLITE_ROW) return database_->Fail(rc, failingInterface);
    if (useIds_) idPending_ = true;  // one row per ID
    if (shapeColumn_ < 0) return S_OK;
    bool qualifies = false;
    sqlite3_stmt* row = statement_.Handle();
    // The pointer SQLite gives for the blob lasts only until the statement is stepped or reset, so
    // the shape is tested here, before the loop goes on. A column that holds no blob is passed as
    // null.
    const bool hasShape = sqlite3_column_type(row, shapeColumn_) == SQLITE_BLOB;
    const HRESULT hr = spatial_.Test(hasShape ? sqlite3_column_blob(row, shapeColumn_) : nullptr,
                                     size_t(sqlite3_column_bytes(row, shapeColumn_)), &qualifies, failingInterface);
    if (FAILED(hr)) return hr;
    if (qualifies) return S_OK;
  }
}

HRESULT RowSearch::Count(LONG* count, const IID& failingInterface) {
  *count = 0;
  if (nothing_) return S_OK;
  // With IDs the count text cannot serve, as its ID parameter takes a single value and the list
  // may hold many.
  if (shapeColumn_ < 0 && !useIds_) {  // SQL alone decides: let it count
    // A separate statement does the counting, so the position of a search under way is kept.
    SqlStatement counter;
    HRESULT hr = database_->PrepareQuery(countSql_, &counter, failingInterface);
    if (SUCCEEDED(hr)) hr = BindParameters(counter, failingInterface);
    if (FAILED(hr)) return hr;
    const int rc = database_->StepQuery(counter);
    if (rc != SQLITE_ROW) return database_->Fail(rc, failingInterface);
    *count = LONG(sqlite3_column_int64(counter.Handle(), 0));
    return S_OK;
  }
  // This way runs the search's own statement to its end, so a caller that was reading rows must
  // call Start again before the next one.
  HRESULT hr = Start(failingInterface);
  while (SUCCEEDED(hr) && (hr = Next(failingInterface)) == S_OK) ++*count;
  return FAILED(hr) ? hr : S_OK;
}
