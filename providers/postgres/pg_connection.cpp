#include "postgres/pg_connection.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "common/sql_quoting.h"
#include "common/sql_refusal.h"
#include "postgres/pg_errors.h"
#include "system/text.h"

namespace {

// `text` with every occurrence of `secret` blotted out, so that no message carries a password.
std::string Without(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "***");
  return text;
}

// The settings' connection parameters for PQconnectdbParams; `keys` and `values` are null-ended and
// point into `settings`. A value is never read as a connection string (expand_dbname 0).
void ConnectionParameters(const PgConnectionSettings& settings, std::vector<const char*>* keys,
                          std::vector<const char*>* values) {
  const auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    keys->push_back(key);
    values->push_back(value.c_str());
  };
  add("host", settings.host);
  add("port", settings.port);
  add("dbname", settings.database);
  add("user", settings.user);
  add("password", settings.password);
  keys->push_back("client_encoding");
  values->push_back("UTF8");
  keys->push_back("application_name");
  values->push_back("kestrum");
  keys->push_back(nullptr);
  values->push_back(nullptr);
}

// The key of a connection to `host`, `port`, `database` as `user` (PgConnection::Key): each part
// quoted, so that no two sets of parts give one text.
std::u16string KeyOfParts(const char* host, const char* port, const char* database, const char* user) {
  std::u16string key;
  for (const char* part : {host, port, database, user})
    key += (key.empty() ? u"" : u" ") + QuoteIdentifier(Utf8ToUtf16(part ? part : ""));
  return key;
}

// The first word of `sql` in upper case, after blanks and comments ("--" to the line's end, "/* */").
std::u16string FirstWord(std::u16string_view sql) {
  size_t at = 0;
  while (at < sql.size()) {
    if (sql[at] == u' ' || sql[at] == u'\t' || sql[at] == u'\n' || sql[at] == u'\r' || sql[at] == u'\f') {
      ++at;
    } else if (sql.substr(at, 2) == u"--") {
      const size_t end = sql.find(u'\n', at);
      at = end == std::u16string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == u"/*") {
      const size_t end = sql.find(u"*/", at + 2);
      at = end == std::u16string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  std::u16string word;
  for (; at < sql.size() && ((sql[at] >= u'A' && sql[at] <= u'Z') || (sql[at] >= u'a' && sql[at] <= u'z')); ++at)
    word += sql[at] >= u'a' ? char16_t(sql[at] - u'a' + u'A') : sql[at];
  return word;
}

// Runs libpq's connection steps on `made` until they end or `seconds` have passed. False when the
// time ran out.
bool CompleteConnection(PGconn* made, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;  // as libpq asks of the first wait
  while (step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED && PQstatus(made) != CONNECTION_BAD) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{PQsocket(made), short(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&wait, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    step = PQconnectPoll(made);
  }
  return true;
}

// A failed connection's message with verbose errors: where the server answered, its last error
// reads "SEVERITY:  SQLSTATE: message". The SQLSTATE into *state (empty when there is none) and the
// message into *text as the provider reports a server's failure (the SQLSTATE at the end), without
// the server's source location.
void ReadConnectionFailure(std::string_view message, std::string* state, std::string* text) {
  state->clear();
  size_t at = std::string_view::npos;
  for (size_t found = message.find(":  "); found != std::string_view::npos; found = message.find(":  ", found + 1)) {
    const std::string_view code = message.substr(found + 3, 7);
    if (code.size() == 7 && code.substr(5) == ": " &&
        std::all_of(code.begin(), code.begin() + 5, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }))
      at = found + 3;
  }
  std::string kept;
  if (at != std::string_view::npos) {
    *state = std::string(message.substr(at, 5));
    kept = std::string(message.substr(0, at)) + std::string(message.substr(at + 7));
  } else {
    kept = std::string(message);
  }
  text->clear();
  for (size_t line = 0; line < kept.size();) {
    const size_t end = std::min(kept.find('\n', line), kept.size());
    const std::string_view read = std::string_view(kept).substr(line, end - line);
    if (!read.starts_with("LOCATION:")) *text += (text->empty() ? "" : "\n") + std::string(read);
    line = end + 1;
  }
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  if (!state->empty()) *text += " (SQLSTATE " + *state + ")";
}

bool IsTransactionControl(std::u16string_view sql) {
  static constexpr std::u16string_view kWords[] = {u"BEGIN", u"START",     u"COMMIT",  u"END",    u"ROLLBACK",
                                                   u"ABORT", u"SAVEPOINT", u"RELEASE", u"PREPARE"};
  const std::u16string word = FirstWord(sql);
  for (const std::u16string_view control : kWords)
    if (word == control) return true;
  return false;
}

}  // namespace

// PgValue

PgValue PgValue::Text(std::u16string_view text) {
  std::string utf8;
  if (Utf16ToUtf8Strict(text, &utf8)) return Utf8(std::move(utf8));
  PgValue refused = Utf8({});
  refused.refused_ = true;
  return refused;
}

PgValue PgValue::Utf8(std::string text) {
  PgValue value;
  value.null_ = false;
  value.data_ = std::move(text);
  return value;
}

PgValue PgValue::Integer(int64_t number) {
  PgValue value = Utf8({});
  value.number_ = Number::kInteger;
  value.integer_ = number;
  return value;
}

PgValue PgValue::Double(double number) {
  PgValue value = Utf8({});
  value.number_ = Number::kDouble;
  value.double_ = number;
  return value;
}

void PgValue::WriteDigits() const {
  char text[32];
  const auto written = number_ == Number::kInteger
                           ? std::to_chars(text, text + sizeof text, integer_)
                           : std::to_chars(text, text + sizeof text, double_);  // shortest exact, no locale
  data_.assign(text, written.ptr);
}

PgValue PgValue::Bytes(std::span<const uint8_t> bytes) {
  return Bytes(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PgValue PgValue::Bytes(std::string bytes) {
  PgValue value = Utf8(std::move(bytes));
  value.binary_ = true;
  return value;
}

// PgResult

PgResult::PgResult() noexcept : result_(nullptr, PQclear) {}
PgResult::PgResult(pg_result* result) noexcept : result_(result, PQclear) {
  try {
    forms_.resize(size_t(Columns()));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int column = 0; column < int(forms_.size()); ++column)
    forms_[size_t(column)] = {PQftype(result, column), PQfformat(result, column) == 1};
}

int PgResult::Rows() const noexcept { return result_ ? PQntuples(result_.get()) : 0; }
int PgResult::Columns() const noexcept { return result_ ? PQnfields(result_.get()) : 0; }
std::string PgResult::ColumnName(int column) const { return PQfname(result_.get(), column); }
unsigned PgResult::ColumnType(int column) const noexcept {
  return size_t(column) < forms_.size() ? forms_[size_t(column)].type : PQftype(result_.get(), column);
}
std::string_view PgResult::CommandStatus() const noexcept { return result_ ? PQcmdStatus(result_.get()) : ""; }

int64_t PgResult::AffectedRows() const noexcept {
  const std::string_view count = result_ ? PQcmdTuples(result_.get()) : "";
  int64_t rows = 0;
  std::from_chars(count.data(), count.data() + count.size(), rows);
  return rows;
}
bool PgResult::IsNull(int row, int column) const noexcept { return PQgetisnull(result_.get(), row, column); }
bool PgResult::Binary(int column) const noexcept {
  return size_t(column) < forms_.size() ? forms_[size_t(column)].binary : PQfformat(result_.get(), column) == 1;
}

namespace {

// The types (their oids in pg_type) a result reads in binary.
enum PgTypeOid : unsigned {
  kByteaOid = 17, kNameOid = 19, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25,
  kFloat4Oid = 700, kFloat8Oid = 701, kBpcharOid = 1042, kVarcharOid = 1043,
};

// The unsigned number of `Unsigned`'s size at `bytes` in network order (most significant first).
template <class Unsigned>
Unsigned BigEndian(const char* bytes) noexcept {
  std::array<char, sizeof(Unsigned)> raw;
  std::copy_n(bytes, raw.size(), raw.begin());
  const auto number = std::bit_cast<Unsigned>(raw);
  if constexpr (std::endian::native == std::endian::big) {
    return number;
  } else if constexpr (sizeof number == 2) {
    return __builtin_bswap16(number);
  } else if constexpr (sizeof number == 4) {
    return __builtin_bswap32(number);
  } else {
    return __builtin_bswap64(number);
  }
}

template <class Number>
Number Parsed(std::string_view text) noexcept {
  Number number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

}  // namespace

bool PgResult::ReadableInBinary() const noexcept {
  for (int column = 0; column < Columns(); ++column) {
    switch (ColumnType(column)) {
      case kByteaOid: case kNameOid: case kInt8Oid: case kInt2Oid: case kInt4Oid: case kTextOid:
      case kFloat4Oid: case kFloat8Oid: case kBpcharOid: case kVarcharOid: break;
      default: return false;
    }
  }
  return true;
}

std::string_view PgResult::Utf8(int row, int column) const noexcept {
  return {PQgetvalue(result_.get(), row, column), size_t(PQgetlength(result_.get(), row, column))};
}

namespace {

// A float4 as its shortest exact digits, as the server writes it in text.
std::string FloatDigits(float number) {
  char digits[32];
  return {digits, std::to_chars(digits, digits + sizeof digits, number).ptr};
}

// Bytes in bytea's hex form.
std::u16string HexBytea(std::string_view bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text = u"\\x";
  for (const char byte : bytes) {
    text += kDigits[uint8_t(byte) >> 4];
    text += kDigits[uint8_t(byte) & 15];
  }
  return text;
}

}  // namespace

bool PgResult::HoldsText(int column) const noexcept {
  if (!Binary(column)) return true;
  const unsigned type = ColumnType(column);
  return type == kTextOid || type == kVarcharOid || type == kBpcharOid || type == kNameOid;
}

std::u16string PgResult::Text(int row, int column) const {
  if (Binary(column)) {
    switch (ColumnType(column)) {
      case kFloat4Oid: return Utf8ToUtf16(FloatDigits(float(Double(row, column))));
      case kFloat8Oid: {
        char digits[32];
        return Utf8ToUtf16({digits, std::to_chars(digits, digits + sizeof digits, Double(row, column)).ptr});
      }
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: return Utf8ToUtf16(std::to_string(Integer(row, column)));
      case kByteaOid: return HexBytea(Utf8(row, column));
      default: break;
    }
  }
  return Utf8ToUtf16(Utf8(row, column));
}

int64_t PgResult::Integer(int row, int column) const noexcept {
  if (!Binary(column)) return Parsed<int64_t>(Utf8(row, column));
  const char* bytes = PQgetvalue(result_.get(), row, column);
  switch (ColumnType(column)) {
    case kInt2Oid: return int16_t(BigEndian<uint16_t>(bytes));
    case kInt4Oid: return int32_t(BigEndian<uint32_t>(bytes));
    case kInt8Oid: return int64_t(BigEndian<uint64_t>(bytes));
    case kFloat4Oid:
    case kFloat8Oid: {  // as the text form's digits read: the whole part, 0 when out of range
      const double number = Double(row, column);
      return number > -9.2e18 && number < 9.2e18 ? int64_t(number) : 0;
    }
    default: return Parsed<int64_t>(Utf8(row, column));
  }
}

double PgResult::Double(int row, int column) const noexcept {
  if (!Binary(column)) return Parsed<double>(Utf8(row, column));
  const char* bytes = PQgetvalue(result_.get(), row, column);
  switch (ColumnType(column)) {
    case kFloat4Oid:  // the double its text's digits read as
      return Parsed<double>(FloatDigits(std::bit_cast<float>(BigEndian<uint32_t>(bytes))));
    case kFloat8Oid: return std::bit_cast<double>(BigEndian<uint64_t>(bytes));
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: return double(Integer(row, column));
    default: return Parsed<double>(Utf8(row, column));
  }
}

namespace {

// Each character's value as a hexadecimal digit; 0xFF for any other.
constexpr std::array<uint8_t, 256> kHexDigits = [] {
  std::array<uint8_t, 256> digits{};
  digits.fill(0xFF);
  for (int c = 0; c < 10; ++c) digits[size_t('0' + c)] = uint8_t(c);
  for (int c = 0; c < 6; ++c) digits[size_t('a' + c)] = digits[size_t('A' + c)] = uint8_t(10 + c);
  return digits;
}();

// The bytes of bytea's hex form ("\x" and two digits a byte) into *bytes; false for another form.
bool DecodeHexBytea(std::string_view text, std::vector<uint8_t>* bytes) {
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2) return false;
  bytes->resize((text.size() - 2) / 2);
  uint8_t invalid = 0;  // one pass without branches, its digits checked at the end
  for (size_t i = 0; i < bytes->size(); ++i) {
    const uint8_t high = kHexDigits[uint8_t(text[2 + 2 * i])], low = kHexDigits[uint8_t(text[3 + 2 * i])];
    invalid |= (high | low) & 0xF0;
    (*bytes)[i] = uint8_t(high << 4 | (low & 0x0F));
  }
  return !invalid;
}

}  // namespace

std::span<const uint8_t> PgResult::Bytes(int row, int column, std::vector<uint8_t>* scratch) const {
  const std::string_view cell = Utf8(row, column);
  if (Binary(column)) return {reinterpret_cast<const uint8_t*>(cell.data()), cell.size()};
  // The server's hex form decoded straight into the bytes; its older escape form through libpq.
  if (DecodeHexBytea(cell, scratch)) return *scratch;
  size_t length = 0;
  unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(cell.data()), &length);
  if (!bytes) throw std::bad_alloc();
  scratch->assign(bytes, bytes + length);
  PQfreemem(bytes);
  return *scratch;
}

// PgConnection

HRESULT PgConnection::Connect(const PgConnectionSettings& settings, const IID& failingInterface,
                              std::unique_ptr<PgConnection>* connection) {
  connection->reset();
  int seconds = kPgDefaultConnectTimeoutSeconds;
  if (!settings.connectTimeout.empty()) {
    const char* end = settings.connectTimeout.data() + settings.connectTimeout.size();
    const auto read = std::from_chars(settings.connectTimeout.data(), end, seconds);
    if (read.ec != std::errc() || read.ptr != end || seconds < 1)
      return ReportFailure(E_INVALIDARG, failingInterface,
                           u"the connection timeout is no whole number of seconds: " + Utf8ToUtf16(settings.connectTimeout));
  }
  std::vector<const char*> keys, values;
  ConnectionParameters(settings, &keys, &values);
  // Started and stepped here rather than by PQconnectdbParams, so that the server's refusal comes
  // with its SQLSTATE (verbose errors, which only a connection still being made can ask for) and
  // the attempt ends within its bound.
  PGconn* made = PQconnectStartParams(keys.data(), values.data(), 0);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  std::unique_ptr<PgConnection> held(new PgConnection(made));
  // The server's notices (a table not there to drop, a column already added) are answers the
  // statements' results carry already; libpq's default handler would print them on the caller's stderr.
  PQsetNoticeProcessor(made, [](void*, const char*) {}, nullptr);
  PQsetErrorVerbosity(made, PQERRORS_VERBOSE);
  const bool inTime = CompleteConnection(made, seconds);
  if (!inTime || PQstatus(made) != CONNECTION_OK) {
    // libpq's message names the server and the refusal; the password is blotted out should a
    // server ever echo it.
    std::string state, message;
    ReadConnectionFailure(Without(PQerrorMessage(made), settings.password), &state, &message);
    if (!inTime)
      message = "no server answered within " + std::to_string(seconds) + " seconds" +
                (message.empty() ? "" : ": " + message);
    const HRESULT code = !state.empty()                    ? HResultOfSqlState(state)
                         : PQconnectionNeedsPassword(made) ? kInvalidUserOrPassword
                                                           : kServerNotFound;
    return ReportFailure(code, failingInterface, Utf8ToUtf16(message));
  }
  PQsetErrorVerbosity(made, PQERRORS_DEFAULT);
  // Keyed as an open of the same settings asks (KeyOf), not by what libpq resolved: with no host
  // given libpq reaches its socket folder, which PQconndefaults does not name.
  held->key_ = KeyOf(settings);
  held->database_ = Utf8ToUtf16(PQdb(made));
  held->user_ = Utf8ToUtf16(PQuser(made));
  PgResult schema;
  // A search's cursor is read to its end as a rule: planned for all its rows, not the first tenth.
  // (Planned for fewer, a search in object-ID order walks the key's index and its first batch comes
  // sooner, but read a batch at a time its rows took longer in all than sorted ones, measured.)
  const HRESULT hr = held->Execute(u"SELECT current_schema(), set_config('cursor_tuple_fraction', '1', false)",
                                   failingInterface, &schema);
  if (FAILED(hr)) return hr;
  if (schema.Rows() == 1 && !schema.IsNull(0, 0)) held->schema_ = schema.Text(0, 0);
  *connection = std::move(held);
  return S_OK;
}

std::u16string PgConnection::KeyOf(const PgConnectionSettings& settings) {
  std::string parts[] = {settings.host, settings.port, settings.database, settings.user};
  const char* names[] = {"host", "port", "dbname", "user"};
  if (PQconninfoOption* defaults = PQconndefaults()) {
    for (const PQconninfoOption* option = defaults; option->keyword; ++option)
      for (size_t i = 0; i < std::size(names); ++i)
        if (parts[i].empty() && option->val && std::strcmp(option->keyword, names[i]) == 0) parts[i] = option->val;
    PQconninfoFree(defaults);
  }
  return KeyOfParts(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
}

HRESULT PgConnection::ReachDictionarySchema(const std::u16string& schema, const IID& failingInterface) {
  dictionarySchema_ = schema;
  gridSizesColumn_ = CatalogColumn::kUnknown;  // the catalog the search path reached may change
  if (schema == schema_) return S_OK;
  // "$user" stays first: what the role makes and names bare goes to its own schema when it has one.
  const PgValue named[] = {PgValue::Text(schema)};
  PgResult reached;
  const HRESULT hr = Execute(
      u"SELECT set_config('search_path', '\"$user\", ' || quote_ident($1), false), current_schema()", named,
      failingInterface, &reached);
  if (FAILED(hr)) return hr;
  schema_ = reached.Rows() == 1 && !reached.IsNull(0, 1) ? reached.Text(0, 1) : std::u16string();
  return S_OK;
}

PgConnection::~PgConnection() { PQfinish(connection_); }  // the server rolls back what is open

namespace {

// A statement's values as libpq's parameter arrays.
struct Parameters {
  explicit Parameters(std::span<const PgValue> values) : data(values.size()), lengths(values.size()), formats(values.size()) {
    for (size_t i = 0; i < values.size(); ++i) {
      data[i] = values[i].IsNull() ? nullptr : values[i].Data().data();
      lengths[i] = int(values[i].Data().size());
      formats[i] = values[i].IsBinary() ? 1 : 0;
    }
  }
  int Count() const noexcept { return int(data.size()); }
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
};

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

HRESULT PgConnection::Execute(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface,
                              PgResult* result, bool binary) {
  Settle();
  return Run(sql, values, failingInterface, result, binary);
}

HRESULT PgConnection::Encoded(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface,
                              std::string* text) {
  if (std::any_of(values.begin(), values.end(), [](const PgValue& value) { return value.IsRefused(); }))
    return ReportFailure(kValueTypeIncompatible, failingInterface, kUnpairedSurrogate);
  if (!Utf16ToUtf8Strict(sql, text)) return ReportFailure(kInvalidSql, failingInterface, kUnpairedSurrogate);
  return S_OK;
}

HRESULT PgConnection::Run(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface,
                          PgResult* result, bool binary) {
  Collect();
  std::string text;
  const HRESULT hr = Encoded(sql, values, failingInterface, &text);
  if (FAILED(hr)) return hr;
  const Parameters parameters(values);
  return Take(PgResult(PQexecParams(connection_, text.c_str(), parameters.Count(), nullptr, parameters.data.data(),
                                    parameters.lengths.data(), parameters.formats.data(), binary ? 1 : 0)),
              failingInterface, result);
}

HRESULT PgConnection::ReportFailed(const pg_result* failed, const IID& failingInterface) {
  if (PQstatus(connection_) == CONNECTION_BAD) return ReportLost(failingInterface);
  return ReportPgError(failed, Utf8ToUtf16(PQerrorMessage(connection_)), failingInterface);
}

HRESULT PgConnection::ReportLost(const IID& failingInterface) {
  std::string message = PQerrorMessage(connection_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return ReportFailure(kWorkspaceNotConnected, failingInterface,
                       u"the connection to the server was lost" + (message.empty() ? u"" : u": " + Utf8ToUtf16(message)));
}

bool PgConnection::Connected() noexcept {
  // A server that ended the session left its end of the socket readable: reading what is there
  // (without waiting) finds the end, which libpq marks as a lost connection. A few reads, as the
  // server's last message may come before the end.
  for (int reads = 0; reads < 4 && PQstatus(connection_) == CONNECTION_OK; ++reads) {
    pollfd wait{PQsocket(connection_), POLLIN, 0};
    if (::poll(&wait, 1, 0) <= 0 || !PQconsumeInput(connection_)) break;
  }
  return PQstatus(connection_) == CONNECTION_OK;
}

HRESULT PgConnection::CheckConnected(const IID& failingInterface) {
  return Connected() ? S_OK : ReportLost(failingInterface);
}

HRESULT PgConnection::Take(PgResult ran, const IID& failingInterface, PgResult* result) {
  if (!Succeeded(ran.result_.get()))
    return ReportFailed(ran.result_.get(), failingInterface);
  if (result) *result = std::move(ran);
  return S_OK;
}

HRESULT PgConnection::CopyIn(std::u16string_view sql, std::string_view data, const IID& failingInterface) {
  HRESULT hr = OpenCopy(sql, nullptr, failingInterface);
  if (FAILED(hr)) return hr;
  const bool sent = PutCopyData(data);
  hr = EndCopy(sent ? nullptr : "the rows could not be sent", failingInterface);
  return sent ? hr : ReportFailed(nullptr, failingInterface);
}

HRESULT PgConnection::OpenCopy(std::u16string_view sql, std::function<void()> interrupt, const IID& failingInterface) {
  Settle();
  std::string text;
  HRESULT hr = Encoded(sql, {}, failingInterface, &text);
  if (FAILED(hr)) return hr;
  PgResult started(PQexec(connection_, text.c_str()));
  if (PQresultStatus(started.result_.get()) != PGRES_COPY_IN) {
    hr = Take(std::move(started), failingInterface, nullptr);
    return FAILED(hr) ? hr : ReportFailure(E_FAIL, failingInterface, u"the statement is no COPY FROM STDIN");
  }
  copyInterrupt_ = std::move(interrupt);
  return S_OK;
}

bool PgConnection::PutCopyData(std::string_view data) noexcept {
  // libpq takes an int's worth at a time.
  constexpr size_t kChunk = size_t(1) << 20;
  for (size_t at = 0; at < data.size(); at += kChunk)
    if (PQputCopyData(connection_, data.data() + at, int(std::min(kChunk, data.size() - at))) != 1) return false;
  return true;
}

HRESULT PgConnection::EndCopy(const char* refusal, const IID& failingInterface) {
  copyInterrupt_ = nullptr;
  // A failed send ends the COPY with an error, which its result then reports.
  PQputCopyEnd(connection_, refusal);
  PgResult ended(PQgetResult(connection_));
  while (PGresult* more = PQgetResult(connection_)) PQclear(more);
  return refusal ? S_OK : Take(std::move(ended), failingInterface, nullptr);
}

HRESULT PgConnection::ExecutePipeline(std::span<const PgStatement> statements, const IID& failingInterface,
                                      std::vector<PgResult>* results) {
  // Behind a ROLLBACK sent without waiting, in its pipeline: its answer is read first.
  const bool behindRollback = rollbackSent_;
  if (!behindRollback) Settle();
  staleStatement_ = false;
  results->clear();
  results->resize(statements.size());
  std::vector<std::string> texts(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    const HRESULT hr = Encoded(statements[i].sql, statements[i].values, failingInterface, &texts[i]);
    if (FAILED(hr)) return hr;
  }
  if (!behindRollback && PQenterPipelineMode(connection_) != 1)
    return ReportFailed(nullptr, failingInterface);
  // What was sent, in order: each statement, a reused one not yet prepared after its preparation.
  struct Sent {
    size_t statement;
    std::string prepared;  // the name of a reused statement (its preparation's, when `preparing`)
    bool preparing = false;
  };
  std::vector<Sent> sent;
  for (size_t i = 0; i < statements.size(); ++i) {
    const Parameters parameters(statements[i].values);
    const int format = statements[i].binary ? 1 : 0;
    if (!statements[i].reused) {
      if (!PQsendQueryParams(connection_, texts[i].c_str(), parameters.Count(), nullptr, parameters.data.data(),
                             parameters.lengths.data(), parameters.formats.data(), format))
        break;
      sent.push_back({i, {}});
      continue;
    }
    std::string name = ReusedName(texts[i]);
    if (name.empty()) {
      name = "kes_statement_" + std::to_string(++statements_);
      if (!PQsendPrepare(connection_, name.c_str(), texts[i].c_str(), parameters.Count(), nullptr)) break;
      sent.push_back({i, name, true});
    }
    if (!PQsendQueryPrepared(connection_, name.c_str(), parameters.Count(), parameters.data.data(),
                             parameters.lengths.data(), parameters.formats.data(), format))
      break;
    sent.push_back({i, name});
  }
  const bool synced = PQpipelineSync(connection_) == 1;
  if (behindRollback) {
    rollbackSent_ = false;
    while (PGresult* read = PQgetResult(connection_)) PQclear(read);
    PQclear(PQgetResult(connection_));  // its sync
  }
  HRESULT hr = S_OK;
  for (const Sent& item : sent) {
    while (PGresult* read = PQgetResult(connection_)) {
      PgResult held(read);
      if (PQresultStatus(read) == PGRES_PIPELINE_ABORTED) continue;  // after a failure
      if (!Succeeded(read)) {
        if (SUCCEEDED(hr)) hr = ReportFailed(read, failingInterface);
        if (!item.prepared.empty() && !item.preparing) ForgetReused(texts[item.statement], read);
      } else if (item.preparing) {
        reused_[texts[item.statement]] = {item.prepared, ++reuses_};
      }
      if (!item.preparing) (*results)[item.statement] = std::move(held);
    }
  }
  if (synced) PQclear(PQgetResult(connection_));  // the sync's own result
  PQexitPipelineMode(connection_);
  const bool whole = statements.empty() ||
                     (!sent.empty() && sent.back().statement + 1 == statements.size() && !sent.back().preparing);
  if (SUCCEEDED(hr) && (!whole || !synced))
    hr = ReportFailed(nullptr, failingInterface);
  if (SUCCEEDED(hr)) DropUnusedStatements();
  return hr;
}

std::string PgConnection::ReusedName(const std::string& text) {
  const auto found = reused_.find(text);
  if (found == reused_.end()) return {};
  found->second.used = ++reuses_;
  return found->second.name;
}

void PgConnection::ForgetReused(const std::string& text, const pg_result* failure) {
  const auto found = reused_.find(text);
  if (found == reused_.end()) return;
  const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
  const std::string_view code = state ? state : "";
  if (code != "0A000" && code != "26000") return;  // a failure of the statement's own, not of its preparation
  staleStatement_ = true;
  forgotten_.push_back(std::move(found->second.name));
  reused_.erase(found);
}

void PgConnection::DropUnusedStatements() noexcept {
  try {
    while (reused_.size() > kReusedStatements) {
      auto oldest = reused_.begin();
      for (auto at = reused_.begin(); at != reused_.end(); ++at)
        if (at->second.used < oldest->second.used) oldest = at;
      forgotten_.push_back(std::move(oldest->second.name));
      reused_.erase(oldest);
    }
    for (const std::string& name : forgotten_) ExecuteQuietly(Utf8ToUtf16("DEALLOCATE " + name));
  } catch (const std::bad_alloc&) {
  }
  forgotten_.clear();
}

HRESULT PgConnection::ExecuteOnCurrentActivity(std::u16string_view sql, std::span<const PgValue> values,
                                               const IID& failingInterface, PgResult* result) {
  const PgStatement statements[] = {{u"SELECT pg_catalog.pg_stat_clear_snapshot()", {}}, {std::u16string(sql), values}};
  std::vector<PgResult> results;
  const HRESULT hr = ExecutePipeline(statements, failingInterface, &results);
  if (SUCCEEDED(hr)) *result = std::move(results[1]);
  return hr;
}

HRESULT PgConnection::ExecuteCallerStatement(std::u16string_view sql, const IID& failingInterface) {
  if (IsTransactionControl(sql))
    return ReportFailure(E_ACCESSDENIED, failingInterface,
                         u"transaction control belongs to the workspace: " + std::u16string(sql));
  PgSavepoint own(*this);
  HRESULT hr = own.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = Execute(sql, failingInterface);
  return FAILED(hr) ? hr : own.Release(failingInterface);
}

int PgConnection::ServerProcessId() const noexcept { return PQbackendPID(connection_); }

bool PgConnection::RunQuietly(const char* sql) noexcept {
  Collect();
  PGresult* ran = PQexec(connection_, sql);
  const bool succeeded = Succeeded(ran);
  PQclear(ran);
  return succeeded;
}

bool PgConnection::ExecuteQuietly(std::u16string_view sql) noexcept {
  Settle();
  const PGTransactionStatusType status = PQtransactionStatus(connection_);
  if (status == PQTRANS_INERROR) return false;  // nothing runs until the rollback
  const bool guarded = status != PQTRANS_IDLE;
  if (guarded && !RunQuietly("SAVEPOINT kes_quiet")) return false;
  bool ran = false;
  try {
    std::string text;
    ran = Utf16ToUtf8Strict(sql, &text) && RunQuietly(text.c_str());
  } catch (const std::bad_alloc&) {
  }
  if (guarded && !ran) RunQuietly("ROLLBACK TO SAVEPOINT kes_quiet");
  if (guarded) RunQuietly("RELEASE SAVEPOINT kes_quiet");
  return ran;
}

void PgConnection::UndoQuietly(std::string_view savepoint) noexcept {
  Settle();
  if (!TransactionBlockOpen()) return;  // the failure ended it already, or it never began
  if (savepoint.empty()) {
    RunQuietly("ROLLBACK");
    return;
  }
  try {
    const std::string name(savepoint);
    RunQuietly(("ROLLBACK TO SAVEPOINT " + name).c_str());
    RunQuietly(("RELEASE SAVEPOINT " + name).c_str());
  } catch (const std::bad_alloc&) {
  }
}

std::u16string PgConnection::NewCursorName() { return u"kes_cursor_" + Utf8ToUtf16(std::to_string(++cursors_)); }

void PgConnection::SendRollback() noexcept {
  Collect();
  // In pipeline mode, left open: the next pipeline adds its statements behind it without waiting.
  if (PQenterPipelineMode(connection_) == 1) {
    if (PQsendQueryParams(connection_, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
        PQpipelineSync(connection_) == 1) {
      rollbackSent_ = true;
      return;
    }
    ReadRollbackSent();
  }
  RunQuietly("ROLLBACK");
}

void PgConnection::ReadRollbackSent() noexcept {
  rollbackSent_ = false;
  PQconsumeInput(connection_);
  // Its answer, then its sync's; a broken connection answers null at once.
  while (PGresult* read = PQgetResult(connection_)) PQclear(read);
  PQclear(PQgetResult(connection_));
  PQexitPipelineMode(connection_);
}

void PgConnection::Collect() noexcept {
  if (copyInterrupt_) std::exchange(copyInterrupt_, nullptr)();
  if (rollbackSent_) ReadRollbackSent();
  if (!sent_) return;
  sent_ = false;
  PgResult last;
  // By the next use the answer has mostly arrived: read what the socket holds first, so that
  // PQgetResult only waits (a poll) for what has not.
  PQconsumeInput(connection_);
  while (PGresult* read = PQgetResult(connection_)) last = PgResult(read);
  if (sentFor_.empty()) return;
  aheadFor_.swap(sentFor_);
  sentFor_.clear();
  ahead_ = std::move(last);
}

bool PgConnection::SendAhead(const std::u16string& cursor, std::u16string_view fetch, bool binary) {
  Collect();
  if (!aheadFor_.empty()) return false;
  std::string text;
  if (!Utf16ToUtf8Strict(fetch, &text)) return false;
  sentFor_ = cursor;
  if (!PQsendQueryParams(connection_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary ? 1 : 0)) {
    sentFor_.clear();
    return false;
  }
  sent_ = true;
  return true;
}

HRESULT PgConnection::TakeAhead(const std::u16string& cursor, const IID& failingInterface, PgResult* result) {
  Collect();
  if (aheadFor_.empty() || aheadFor_ != cursor) return S_FALSE;
  aheadFor_.clear();
  return Take(std::move(ahead_), failingInterface, result);
}

void PgConnection::DropAhead(const std::u16string& cursor) noexcept {
  Collect();
  if (aheadFor_.empty() || aheadFor_ != cursor) return;
  aheadFor_.clear();
  ahead_ = PgResult();
}

void PgConnection::Settle() noexcept {
  Collect();
  if (cursorTransaction_.empty()) return;
  cursorTransaction_.clear();
  if (!RunQuietly("COMMIT") && PQtransactionStatus(connection_) != PQTRANS_IDLE) RunQuietly("ROLLBACK");
}

void PgConnection::CloseCursorTransaction() noexcept {
  cursorTransaction_.clear();
  SendRollback();  // it wrote nothing: nobody waits for the answer
}

bool PgConnection::TransactionBlockOpen() noexcept {
  if (rollbackSent_) return false;  // it ends the only transaction open
  Settle();
  return PQtransactionStatus(connection_) != PQTRANS_IDLE;
}

bool PgConnection::InTransaction() const noexcept {
  return transactionOpen_ && PQtransactionStatus(connection_) != PQTRANS_IDLE;
}

HRESULT PgConnection::StartTransaction(const IID& failingInterface) {
  if (InTransaction() || TransactionBlockOpen()) return S_FALSE;
  // Rows held from before belong to no transaction: written on their own first.
  HRESULT hr = WriteHeldRows();
  if (SUCCEEDED(hr)) hr = Execute(u"BEGIN", failingInterface);
  if (SUCCEEDED(hr)) transactionOpen_ = true;
  return hr;
}

HRESULT PgConnection::CommitTransaction(const IID& failingInterface) {
  if (!InTransaction()) return ReportFailure(E_FAIL, failingInterface, u"no transaction is open");
  // The rows held are the transaction's own: written in it first; in a transaction a failed
  // statement spoilt they go with the rest.
  if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
    DropHeldRows();
  } else if (const HRESULT hr = WriteHeldRows(); FAILED(hr)) {
    return hr;
  }
  transactionOpen_ = false;
  return Commit(failingInterface);
}

HRESULT PgConnection::Commit(const IID& failingInterface) {
  PgResult ended;
  const HRESULT hr = Execute(u"COMMIT", failingInterface, &ended);
  // The server answers the COMMIT of a transaction a failed statement spoilt with a rollback.
  if (SUCCEEDED(hr) && ended.CommandStatus() == "ROLLBACK")
    return ReportFailure(kUnderlyingDatabaseError, failingInterface,
                         u"a statement of the transaction failed: it was rolled back");
  return hr;
}

HRESULT PgConnection::AbortTransaction(const IID& failingInterface) {
  if (!InTransaction()) return ReportFailure(E_FAIL, failingInterface, u"no transaction is open");
  transactionOpen_ = false;
  DropHeldRows();
  return Execute(u"ROLLBACK", failingInterface);
}

HRESULT PgConnection::WriteHeldRows() {
  for (PgHeldRows* rows : held_)
    if (const HRESULT hr = rows->WriteHeld(); FAILED(hr)) return hr;
  return S_OK;
}

void PgConnection::DropHeldRows() noexcept {
  for (PgHeldRows* rows : held_) rows->DropHeld();
}

HRESULT PgConnection::BeginEditOperation(const IID& failingInterface) {
  // Rows held from before belong to what is around the operation: written first.
  HRESULT hr = WriteHeldRows();
  if (FAILED(hr)) return hr;
  const bool own = !TransactionBlockOpen();
  hr = Execute(own ? u"BEGIN" : u"SAVEPOINT kes_edit_operation", failingInterface);
  if (SUCCEEDED(hr)) editOperation_ = own ? EditOperation::kOwnTransaction : EditOperation::kSavepoint;
  return hr;
}

HRESULT PgConnection::EndEditOperation(bool keep, const IID& failingInterface) {
  const EditOperation open = editOperation_;
  if (open == EditOperation::kNone || !TransactionBlockOpen()) {
    editOperation_ = EditOperation::kNone;
    return keep || open == EditOperation::kNone
               ? S_OK
               : ReportFailure(E_FAIL, failingInterface, u"the edit operation ended with the transaction around it");
  }
  if (keep && PQtransactionStatus(connection_) == PQTRANS_INERROR)
    return ReportFailure(kUnderlyingDatabaseError, failingInterface,
                         u"a statement of the edit operation failed: it can only be aborted");
  // The rows held are the operation's own: written in it first when it is kept (a failure leaves it
  // open), dropped with it.
  HRESULT hr = S_OK;
  if (!keep) {
    DropHeldRows();
  } else if (FAILED(hr = WriteHeldRows())) {
    return hr;
  }
  if (open == EditOperation::kOwnTransaction) {
    hr = keep ? Commit(failingInterface) : Execute(u"ROLLBACK", failingInterface);
  } else {
    if (!keep) hr = Execute(u"ROLLBACK TO SAVEPOINT kes_edit_operation", failingInterface);
    if (SUCCEEDED(hr)) hr = Execute(u"RELEASE SAVEPOINT kes_edit_operation", failingInterface);
  }
  // A commit the server refused ended the transaction all the same: nothing is left to roll back.
  if (SUCCEEDED(hr) || !TransactionBlockOpen()) editOperation_ = EditOperation::kNone;
  return hr;
}

// PgSavepoint

std::u16string PgSavepoint::Name() const { return u"kes_savepoint_" + Utf8ToUtf16(std::to_string(depth_)); }

HRESULT PgSavepoint::Begin(const IID& failingInterface) {
  ownsTransaction_ = !connection_.TransactionBlockOpen();
  depth_ = ++connection_.savepoints_;
  const HRESULT hr = connection_.Execute(ownsTransaction_ ? u"BEGIN" : u"SAVEPOINT " + Name(), failingInterface);
  if (FAILED(hr)) {
    --connection_.savepoints_;
    return hr;
  }
  open_ = true;
  return S_OK;
}

HRESULT PgSavepoint::Release(const IID& failingInterface) {
  if (!open_) return S_OK;
  open_ = false;
  --connection_.savepoints_;
  return ownsTransaction_ ? connection_.Commit(failingInterface)
                          : connection_.Execute(u"RELEASE SAVEPOINT " + Name(), failingInterface);
}

PgSavepoint::~PgSavepoint() { RollBackQuietly(); }

HRESULT PgSavepoint::Rollback(const IID&) {
  RollBackQuietly();
  return S_OK;
}

void PgSavepoint::RollBackQuietly() noexcept {
  if (!open_) return;
  open_ = false;
  --connection_.savepoints_;
  if (ownsTransaction_) {
    connection_.RunQuietly("ROLLBACK");
    return;
  }
  const std::string name = Utf16ToUtf8(Name());
  connection_.RunQuietly(("ROLLBACK TO SAVEPOINT " + name).c_str());
  connection_.RunQuietly(("RELEASE SAVEPOINT " + name).c_str());
}

// PgPreparedStatement

HRESULT PgPreparedStatement::Execute(const std::string& form, const std::function<std::u16string()>& sql,
                                     std::span<const PgValue> values, const IID& failingInterface, PgResult* result) {
  connection_.Settle();
  std::string text;
  HRESULT hr = PgConnection::Encoded({}, values, failingInterface, &text);
  if (FAILED(hr)) return hr;
  if (name_.empty() || form != form_) {
    Deallocate();
    if (FAILED(hr = PgConnection::Encoded(sql(), {}, failingInterface, &text))) return hr;
    std::string name = "kes_statement_" + std::to_string(++connection_.statements_);
    hr = connection_.Take(
        PgResult(PQprepare(connection_.connection_, name.c_str(), text.c_str(), int(values.size()), nullptr)),
        failingInterface, nullptr);
    if (FAILED(hr)) return hr;
    name_ = std::move(name);
    form_ = form;
  }
  const Parameters parameters(values);
  return connection_.Take(PgResult(PQexecPrepared(connection_.connection_, name_.c_str(), parameters.Count(),
                                                  parameters.data.data(), parameters.lengths.data(),
                                                  parameters.formats.data(), 0)),
                          failingInterface, result);
}

void PgPreparedStatement::Deallocate() noexcept {
  if (name_.empty()) return;
  try {
    connection_.ExecuteQuietly(Utf8ToUtf16("DEALLOCATE " + name_));
  } catch (const std::bad_alloc&) {
  }
  name_.clear();
  form_.clear();
}
