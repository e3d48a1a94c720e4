/*
 * Turns a cursor's pending rows into PostgreSQL binary COPY data and sends them either as one
 * buffer or as a stream kept open between calls. Both ways first check the cached column types,
 * then let Plan fix the column list from the first row; Encode lays each row out in that order, so
 * it needs Plan to have run. The stream follows state_: Start opens it, Add fills block_, Pause
 * and Resume end and reopen the COPY inside one savepoint, and Finish releases that savepoint. A
 * streamed row that cannot be encoded or sent leads to TakeBack, which rolls the savepoint back.
 */
#include "postgres/pg_copy_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "ole/error_info.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_sql_translator.h"
#include "system/text.h"

namespace {

// The binary COPY stream's header (signature, flags and header extension length, both none) and
// trailer.
constexpr std::string_view kHeader("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
// A 16-bit -1 where the next row's field count would stand. The explicit length here and above
// matters for the header, whose zero bytes would otherwise end the view early.
constexpr std::string_view kTrailer("\377\377", 2);
// A streamed batch's rows go to the connection in blocks of about this size.
constexpr size_t kBlockBytes = size_t(64) << 10;

// PostgreSQL's types (their oids in pg_type) whose binary form Encode writes.
constexpr unsigned kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
                   kBox = 603, kVarchar = 1043;

bool Encodable(unsigned type) {
  switch (type) {
    case kBytea:
    case kInt8:
    case kInt2:
    case kInt4:
    case kText:
    case kFloat4:
    case kFloat8:
    case kBox:
    case kVarchar:
      return true;
    default:
      return false;
  }
}

// Writes the low `bytes` bytes, highest first: 258 in 2 bytes gives 01 02.
void AppendBigEndian(std::string* data, uint64_t value, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) data->push_back(char(value >> (8 * b)));
}

void AppendField(std::string* data, std::string_view bytes) {
  AppendBigEndian(data, bytes.size(), 4);
  data->append(bytes);
}

// A whole number into an integer column of `size` bytes; false when it is beyond the column's range.
bool AppendInteger(std::string* data, int64_t value, int size) {
  // For size 2 this is 32767, and -high - 1 below is -32768. Size 8 is set apart because shifting
  // a signed 1 by 63 and subtracting 1 would overflow.
  const int64_t high = size == 8 ? INT64_MAX : (int64_t(1) << (8 * size - 1)) - 1;
  if (value < -high - 1 || value > high) return false;
  AppendBigEndian(data, uint64_t(size), 4);
  AppendBigEndian(data, uint64_t(value), size);
  return true;
}

// A number into a real (`size` 4) or double column; false beyond a real's range (the server refuses
// that text: an INSERT says so).
bool AppendReal(std::string* data, double value, int size) {
  AppendBigEndian(data, uint64_t(size), 4);
  if (size == 8) {
    AppendBigEndian(data, std::bit_cast<uint64_t>(value), 8);
    return true;
  }
  // Infinities and NaN go through, since a real holds them; a finite 1e39 does not. The length is
  // already appended by then, so a caller that gets false must discard the buffer.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
  AppendBigEndian(data, std::bit_cast<uint32_t>(float(value)), 4);
  return true;
}

// A number into a column of `type` (an integer or a floating-point one) from its value, a text (and
// a double into an integer column) from its digits as the server would read them. False when it
// takes none.
bool AppendNumber(std::string* data, const PgValue& value, unsigned type) {
  const bool real = type == kFloat4 || type == kFloat8;
  const int size = type == kInt2 ? 2 : type == kInt4 || type == kFloat4 ? 4 : 8;
  if (value.IsDouble() && real) return AppendReal(data, value.DoubleValue(), size);
  // A double bound for an integer column matches neither test and goes on to its digits.
  if (value.IsInteger()) return real ? AppendReal(data, double(value.IntegerValue()), size)
                                     : AppendInteger(data, value.IntegerValue(), size);
  // A text's digits, read as they are.
  const std::string& digits = value.Data();
  const char* const end = digits.data() + digits.size();
  if (real) {
    double number = 0;
    const auto [at, error] = std::from_chars(digits.data(), end, number);
    return error == std::errc() && at == end && AppendReal(data, number, size);
  }
  int64_t number = 0;
  const auto [at, error] = std::from_chars(digits.data(), end, number);
  // The whole text must be consumed: "12" passes, while "12.5", "12 ", "+12" and an empty text are
  // refused, as is a number beyond 64 bits.
  return error == std::errc() && at == end && AppendInteger(data, number, size);
}

// `value` in the binary form of a column of `type` appended to *data; false when it has none here.
bool AppendValue(std::string* data, const PgValue& value, unsigned type) {
  if (value.IsNull()) {
    // A null is a length of -1 with no bytes after it, whatever the column's type, so it is
    // settled before the type is looked at.
    AppendBigEndian(data, uint32_t(-1), 4);
    return true;
  }
  if (type == kBytea) {
    if (!value.IsBinary()) return false;
    AppendField(data, value.Data());
    return true;
  }
  if (value.IsBinary()) return false;
  switch (type) {
    case kText:
    case kVarchar:
      AppendField(data, value.Data());
      return true;
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
      return AppendNumber(data, value, type);
    default:
      return false;
  }
}

}  // namespace

// Uses the table's connection, so the table must outlive the writer.
PgCopyWriter::~PgCopyWriter() {
  if (Streaming()) TakeBack();
}

HRESULT PgCopyWriter::TakesTable(const IID& failingInterface, bool* takes) {
  // Compares pointers, not contents: another definition object means a new read. After a failed
  // read *takes still holds the previous answer, so callers test the HRESULT first.
  const HRESULT hr = definition_ == table_.Definition() ? S_OK : ReadColumnTypes(failingInterface);
  *takes = usable_;
  return hr;
}

HRESULT PgCopyWriter::Write(std::span<const PgTable::PendingRow> rows, const IID& failingInterface) {
  bool takes = false;
  const HRESULT read = TakesTable(failingInterface, &takes);
  if (FAILED(read)) return read;
  std::u16string sql;
  // The order counts: Plan indexes types_, which TakesTable fills, and front() needs a row.
  if (!takes || rows.empty() || !Plan(rows.front(), &sql)) return S_FALSE;
  std::string data(kHeader);
  // Every row is encoded before the savepoint begins, so a row refused here has sent nothing to
  // the server.
  for (const PgTable::PendingRow& row : rows)
    if (!Encode(row, &data)) return S_FALSE;
  data += kTrailer;
  // In a savepoint, as a streamed batch: a refused batch leaves a transaction around it usable.
  PgSavepoint savepoint(table_.Connection());
  HRESULT hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = table_.Connection().CopyIn(sql, data, failingInterface);
  return SUCCEEDED(hr) ? savepoint.Release(failingInterface) : hr;
}

bool PgCopyWriter::Start(std::span<const PgTable::PendingRow> rows) {
  bool takes = false;
  if (state_ != State::kNone || rows.empty() || FAILED(TakesTable(IID_IRowCursor, &takes)) || !takes ||
      !Plan(rows.front(), &statement_)) {
    SetErrorInfo(0, nullptr);
    return false;
  }
  // The savepoint comes before the COPY, because the connection takes no other statement while a
  // COPY is open.
  savepoint_ = std::make_unique<PgSavepoint>(table_.Connection());
  if (FAILED(savepoint_->Begin(IID_IRowCursor)) || !OpenStream()) {
    savepoint_.reset();
    SetErrorInfo(0, nullptr);
    return false;
  }
  // Set before the loop, as Add refuses rows in any other state.
  state_ = State::kOpen;
  for (const PgTable::PendingRow& row : rows)
    if (!Add(row)) return false;
  return true;
}

bool PgCopyWriter::Add(const PgTable::PendingRow& row) {
  if (state_ != State::kOpen) return false;
  // A row joins block_, which goes out whole once it reaches 65536 bytes: at 65000 it waits, and a
  // 600-byte row then sends all 65600. A row refused halfway leaves part of itself in block_,
  // which TakeBack clears.
  if (Encode(row, &block_) && Send(kBlockBytes)) return true;
  TakeBack();
  return false;
}

bool PgCopyWriter::Pause() {
  if (state_ != State::kOpen) return false;
  block_ += kTrailer;
  if (!Send(0)) {
    TakeBack();
    return false;
  }
  // Set before EndCopy, so that TakeBack after a failure does not end the same COPY twice.
  state_ = State::kPaused;
  if (FAILED(table_.Connection().EndCopy(nullptr, IID_IRowCursor))) {
    SetErrorInfo(0, nullptr);  // the batch written whole reports it
    TakeBack();
    return false;
  }
  return true;
}

void PgCopyWriter::Resume(bool goOn) {
  if (state_ != State::kPaused) return;
  // The state is still kPaused while the COPY opens; if that fails, TakeBack has only the
  // savepoint to roll back.
  if (goOn && OpenStream()) {
    state_ = State::kOpen;
  } else {
    TakeBack();
  }
}

HRESULT PgCopyWriter::Finish(const IID& failingInterface) {
  if (!Streaming()) {
    state_ = State::kNone;
    return S_FALSE;
  }
  if (state_ == State::kOpen) {
    block_ += kTrailer;
    if (!Send(0)) {
      TakeBack();
      // TakeBack leaves kTakenBack, in which Start would refuse the next batch.
      state_ = State::kNone;
      return S_FALSE;
    }
  }
  // A paused stream has already ended its COPY, so only the savepoint is left to release.
  HRESULT hr = state_ == State::kOpen ? table_.Connection().EndCopy(nullptr, failingInterface) : S_OK;
  state_ = State::kNone;
  if (SUCCEEDED(hr)) hr = savepoint_->Release(failingInterface);
  savepoint_.reset();  // after a failure: rolled back
  return hr;
}

void PgCopyWriter::Drop() noexcept {
  if (Streaming()) TakeBack();
  state_ = State::kNone;
}

bool PgCopyWriter::OpenStream() {
  // Each COPY is a complete binary stream of its own, so a resumed one needs the header again.
  block_.assign(kHeader);
  // The callback holds `this` and lets the connection take the stream back. It reuses statement_,
  // so a resumed COPY has the same columns.
  if (SUCCEEDED(table_.Connection().OpenCopy(statement_, [this]() noexcept { TakeBack(); }, IID_IRowCursor)))
    return true;
  SetErrorInfo(0, nullptr);  // the batch written whole reports it
  return false;
}

bool PgCopyWriter::Send(size_t least) noexcept {
  if (block_.size() < least) return true;
  const bool sent = table_.Connection().PutCopyData(block_);
  // Cleared even when the send failed: those rows are then lost from the buffer, so the callers
  // take the whole batch back.
  block_.clear();
  return sent;
}

void PgCopyWriter::TakeBack() noexcept {
  // The COPY must end before the savepoint can be rolled back. The text given makes the server
  // refuse the COPY's rows, where nullptr completes it.
  if (state_ == State::kOpen) table_.Connection().EndCopy("the batch was taken back", IID_IRowCursor);
  savepoint_.reset();
  block_.clear();
  // Not kNone: Start refuses until Finish or Drop closes this batch, so it does not begin
  // streaming again midway.
  state_ = State::kTakenBack;
}

HRESULT PgCopyWriter::ReadColumnTypes(const IID& failingInterface) {
  const PgValue table[] = {PgValue::Text(table_.SqlName())};
  PgResult columns;
  const HRESULT hr = table_.Connection().Execute(
      u"SELECT c.relkind IN ('r', 'p') AND NOT c.relhasrules AND NOT c.relrowsecurity, a.attname, a.atttypid "
      u"FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
      u"WHERE c.oid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped",
      table, failingInterface, &columns);
  if (FAILED(hr)) return hr;
  // Recorded only after a successful query, so that a failure is followed by another try at the
  // next call.
  definition_ = table_.Definition();
  const std::vector<StoredField>& fields = definition_->fields;
  // One slot more than the fields, the last for the box column. A slot no column name matches
  // stays 0, which Plan refuses if a row binds it.
  types_.assign(fields.size() + 1, 0);
  // The first result column repeats the table's verdict on each row, so row 0 is enough; no rows
  // at all means not usable.
  usable_ = columns.Rows() > 0 && columns.Utf8(0, 0) == "t";
  for (int row = 0; usable_ && row < columns.Rows(); ++row) {
    const std::u16string name = Utf8ToUtf16(columns.Utf8(row, 1));
    const auto type = unsigned(columns.Integer(row, 2));
    for (size_t i = 0; i < fields.size(); ++i)
      if (PgStoredName(fields[i].name) == name) types_[i] = type;
    if (name == kPgShapeBoxColumn) types_.back() = type;
  }
  return S_OK;
}

bool PgCopyWriter::Plan(const PgTable::PendingRow& first, std::u16string* sql) {
  const std::vector<StoredField>& fields = table_.Definition()->fields;
  const LONG shapeField = table_.BoxedShapeField();
  std::u16string columns;
  written_.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    // An unbound field is left out before its type is checked, so a type not encoded here matters
    // only when bound. With fields 0 and 2 of three bound, written_ is {0, 2}.
    if (!first[i]) continue;
    if (!Encodable(types_[i])) return false;
    written_.push_back(i);
    columns += (columns.empty() ? u"" : u", ") + QuotePgName(fields[i].name);
  }
  boxedField_ = shapeField >= 0 && first[size_t(shapeField)] ? shapeField : -1;
  if (boxedField_ >= 0 && types_.back() != kBox) return false;
  // The box column goes last, where Encode puts its value. The leading comma is right because the
  // shape field itself is already in the list.
  if (boxedField_ >= 0) columns += u", " + QuotePgName(kPgShapeBoxColumn);
  if (written_.empty()) return false;
  *sql = u"COPY " + table_.SqlName() + u" (" + columns + u") FROM STDIN (FORMAT binary)";
  return true;
}

bool PgCopyWriter::Encode(const PgTable::PendingRow& row, std::string* data) const {
  size_t bound = 0;
  for (const std::optional<PgValue>& cell : row) bound += cell ? 1 : 0;
  // An equal count, with each written_ field found bound below, proves the same set of columns.
  // Against {0, 2}, a row binding 0 and 1 passes the count but fails at field 2.
  if (bound != written_.size()) return false;
  AppendBigEndian(data, written_.size() + (boxedField_ >= 0 ? 1 : 0), 2);
  for (const size_t i : written_)
    if (!row[i] || !AppendValue(data, *row[i], types_[i])) return false;
  if (boxedField_ < 0) return true;
  PgBoxBytes box;
  if (!PgShapeBoxBytes(*row[size_t(boxedField_)], &box)) {
    // A shape that yields no box still needs its field, since the count above includes it, so a
    // null is written.
    AppendBigEndian(data, uint32_t(-1), 4);
    return true;
  }
  AppendField(data, std::string_view(reinterpret_cast<const char*>(box.data()), box.size()));
  return true;
}
