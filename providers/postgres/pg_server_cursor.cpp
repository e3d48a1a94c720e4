#include "postgres/pg_server_cursor.h"

#include <string>

#include "com/error_codes.h"
#include "ole/error_info.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_row_search.h"
#include "system/text.h"

namespace {

std::u16string FetchStatement(const std::u16string& name, int rows = PgServerCursor::kBatchRows) {
  return u"FETCH FORWARD " + Utf8ToUtf16(std::to_string(rows)) + u" FROM " + name;
}

}  // namespace

HRESULT PgServerCursor::Open(PgConnection& connection, std::u16string_view select, std::span<const PgValue> values,
                             const IID& failingInterface, bool binary) {
  connection_ = &connection;
  next_ = 0;
  // Outside a transaction the cursor's own stays open while the rows stream (PgConnection::LeaveOpenFor).
  const bool own = !connection.TransactionBlockOpen();
  std::u16string name;
  HRESULT hr = Declare(select, values, own, binary, failingInterface, &name);
  if (SUCCEEDED(hr) && binary && !batch_.ReadableInBinary()) {
    // A column's type has changed since the caller learnt it: its binary cells would read wrong.
    hr = EndDeclared(name, own, failingInterface);
    if (SUCCEEDED(hr)) hr = Declare(select, values, own, false, failingInterface, &name);
  }
  if (FAILED(hr)) return hr;
  if (batch_.Rows() < kFirstBatchRows) return EndDeclared(name, own, failingInterface);  // read whole already
  name_ = name;
  if (own) connection.LeaveOpenFor(name);
  binary_ = batch_.ReadableInBinary();
  ReadAhead();
  return S_OK;
}

HRESULT PgServerCursor::Declare(std::u16string_view select, std::span<const PgValue> values, bool own, bool binary,
                                const IID& failingInterface, std::u16string* name) {
  *name = connection_->NewCursorName();
  // Bounded as a caller's query with the changes kept: the declared cursor outlives the savepoint.
  const PgStatement statements[] = {
      {u"DECLARE " + *name + u" NO SCROLL CURSOR WITH HOLD FOR " + std::u16string(select), values},
      {FetchStatement(*name, kFirstBatchRows), {}, binary}};
  std::vector<PgResult> results;
  const HRESULT hr = PgRowSearch::RunBounded(*connection_, true, failingInterface, statements, &results, own);
  if (SUCCEEDED(hr)) batch_ = std::move(results[1]);
  return hr;
}

HRESULT PgServerCursor::EndDeclared(const std::u16string& name, bool own, const IID& failingInterface) {
  if (!own) return connection_->Execute(u"CLOSE " + name, failingInterface);
  connection_->CloseCursorTransaction();
  return S_OK;
}

HRESULT PgServerCursor::OpenReused(PgConnection& connection, std::u16string_view select,
                                   std::span<const PgValue> values, bool callerText, const IID& failingInterface,
                                   bool binary) {
  connection_ = &connection;
  next_ = 0;
  const PgStatement limited[] = {
      {std::u16string(select) + u" LIMIT " + Utf8ToUtf16(std::to_string(kFirstBatchRows)), values, binary, true}};
  std::vector<PgResult> results;
  HRESULT hr;
  if (callerText || connection.TransactionBlockOpen()) {
    hr = PgRowSearch::RunBounded(connection, false, failingInterface, limited, &results);
  } else {
    hr = connection.ExecutePipeline(limited, failingInterface, &results);
    if (FAILED(hr) && connection.TakeStaleStatement()) hr = connection.ExecutePipeline(limited, failingInterface, &results);
  }
  if (FAILED(hr)) return hr;
  batch_ = std::move(results[0]);
  // A column whose type has changed since the caller learnt it reads as text, as in Open.
  const bool readable = !binary || batch_.ReadableInBinary();
  if (batch_.Rows() < kFirstBatchRows && readable) return S_OK;
  batch_ = PgResult();
  return Open(connection, select, values, failingInterface, binary && readable);
}

HRESULT PgServerCursor::OpenWhole(PgConnection& connection, std::u16string_view select,
                                  std::span<const PgValue> values, const IID& failingInterface, bool binary) {
  connection_ = &connection;
  next_ = 0;
  HRESULT hr = connection.Execute(select, values, failingInterface, &batch_, binary);
  // A column whose type has changed since the caller learnt it reads as text, as in Open.
  if (SUCCEEDED(hr) && binary && !batch_.ReadableInBinary())
    hr = connection.Execute(select, values, failingInterface, &batch_);
  return hr;
}

HRESULT PgServerCursor::Next(const IID& failingInterface, const PgResult** batch, int* row) {
  if (next_ >= batch_.Rows()) {
    if (name_.empty()) return S_FALSE;
    const HRESULT hr = Fetch(failingInterface);
    if (FAILED(hr)) return hr;
    if (batch_.Rows() == 0) return S_FALSE;
  }
  *batch = &batch_;
  *row = next_++;
  return S_OK;
}

HRESULT PgServerCursor::Fetch(const IID& failingInterface) {
  next_ = 0;
  batch_ = PgResult();
  HRESULT hr = connection_->TakeAhead(name_, failingInterface, &batch_);
  if (hr == S_FALSE) hr = FetchNow(failingInterface);
  if (hr == kCursorInvalidState) {  // the server's "does not exist" replaced by the reason
    name_.clear();
    SetErrorInfo(0, nullptr);
    return ReportFailure(hr, failingInterface, u"the search's rows are gone: the transaction it began in was rolled back");
  }
  if (FAILED(hr)) {
    Close();  // a cursor whose read failed reads no further
    return hr;
  }
  if (batch_.Rows() < kBatchRows)
    Close();
  else
    ReadAhead();
  return S_OK;
}

void PgServerCursor::ReadAhead() {
  if (connection_->OpenFor(name_) || !connection_->TransactionBlockOpen())
    connection_->SendAhead(name_, FetchStatement(name_), binary_);
}

HRESULT PgServerCursor::FetchNow(const IID& failingInterface) {
  // In a transaction a batch runs bounded in a savepoint, so that a failure leaves it usable; after
  // the commit that kept them, the rows are the server's already.
  HRESULT hr;
  if (connection_->OpenFor(name_)) {  // its own transaction, bounded already
    hr = connection_->Run(FetchStatement(name_), {}, failingInterface, &batch_, binary_);
  } else if (connection_->TransactionBlockOpen()) {
    const PgStatement fetch[] = {{FetchStatement(name_), {}, binary_}};
    std::vector<PgResult> fetched;
    hr = PgRowSearch::RunBounded(*connection_, false, failingInterface, fetch, &fetched);
    if (SUCCEEDED(hr)) batch_ = std::move(fetched[0]);
  } else {
    hr = connection_->Execute(FetchStatement(name_), {}, failingInterface, &batch_, binary_);
  }
  return hr;
}

void PgServerCursor::Close() noexcept {
  if (name_.empty()) return;
  connection_->DropAhead(name_);
  if (connection_->OpenFor(name_)) {
    name_.clear();
    connection_->CloseCursorTransaction();
    return;
  }
  const std::u16string close = u"CLOSE " + name_;
  name_.clear();
  connection_->ExecuteQuietly(close);
}
