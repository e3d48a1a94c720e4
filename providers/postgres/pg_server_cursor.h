// PgServerCursor: the rows of one SELECT, read from a cursor on the server a batch at a time, so that
// a search of any size holds at most two batches (kBatchRows rows each) in the client. Searches, update
// cursors, GetRows and a spatial filter's candidates read through it (PgRowSearch::Open).
//
// Why a server cursor: the connection stays free between batches, so several searches stay open at
// once on the workspace's one connection, with writes between their steps; libpq's single-row mode
// would hold the connection until the last row. The cursor is declared WITH HOLD and NO SCROLL:
//   - outside a transaction it is declared in one of its own, left open while the cursor alone
//     reads (PgConnection::LeaveOpenFor), so that the rows stream from the running query; the
//     first other statement on the connection commits it, which leaves the rest of the rows on
//     the server (spilt to disk past work_mem), and the cursor's end rolls it back (it wrote
//     nothing); in the workspace's transaction
//     it reads that transaction's rows as they stand when the search starts, and its commit keeps it
//     working afterwards;
//   - the transaction it was declared in rolled back takes it away: its next batch answers
//     kCursorInvalidState; inside a transaction each later batch is read in a savepoint, so that
//     such a failure leaves the transaction usable;
//   - the declaration and each batch read in a transaction run bounded as a caller's query
//     (PgRowSearch::RunBounded; in its own transaction the bound set at the declaration holds); a
//     read outside one reads rows the commit has kept already.
// Outside the workspace's transaction the next batch is sent for as soon as a full one arrives
// (PgConnection::SendAhead), so the server reads it while the caller works through this one; its
// rows come in binary when the first batch's columns allow (PgResult::ReadableInBinary), and the
// first batch too when the caller knows they do (a table's search: TableDefinition). In the
// workspace's transaction each batch is read bounded when it is needed, in the same form.
// The cursor is closed when its last batch is short, and at release when rows remain (quietly: a
// failure there is not reported). A SELECT whose rows fit one batch (OpenWhole) is run as one plain
// statement; one whose rows mostly do (OpenReused) as one kept prepared, a cursor made only when
// more rows come: a declared cursor's SELECT is planned at every DECLARE, which for a small search
// costs more than reading its rows. Used by one thread at a time.
#pragma once

#include <span>
#include <string>

#include "postgres/pg_connection.h"

class PgServerCursor {
 public:
  static constexpr int kBatchRows = 1000;
  // The first batch holds one row more, which tells whether rows remain: a search whose rows fit
  // one batch exactly ends with it, without a read ahead that would come back empty.
  static constexpr int kFirstBatchRows = kBatchRows + 1;

  PgServerCursor() noexcept = default;
  ~PgServerCursor() { Close(); }
  PgServerCursor(const PgServerCursor&) = delete;
  PgServerCursor& operator=(const PgServerCursor&) = delete;

  // Starts `select` with `values` bound on `connection` (which outlives the cursor), as a caller's
  // query, and reads its first batch: in binary with `binary` (the caller knows every column's type
  // allows it; should one not, the select runs again and its first batch comes as text). S_OK; the
  // server's failure, reported.
  HRESULT Open(PgConnection& connection, std::u16string_view select, std::span<const PgValue> values,
               const IID& failingInterface, bool binary = false);
  // As Open, for a `select` whose rows mostly fit one batch (a spatial search's candidates): run as
  // a statement kept prepared on the connection (PgStatement::reused), for at most one row more than
  // a batch, in one round trip; rows that fit are the whole answer, with no cursor made. When more
  // come, Open runs `select` from its start instead. It runs bounded as a caller's query when
  // `callerText` (a caller's clause is part of it) or in a transaction (whose savepoint keeps a
  // failure from spoiling it), else as a statement of its own.
  HRESULT OpenReused(PgConnection& connection, std::u16string_view select, std::span<const PgValue> values,
                     bool callerText, const IID& failingInterface, bool binary = false);
  // Runs `select`, whose rows the caller knows fit one batch, as one statement, its rows in binary
  // with `binary` as Open reads its first batch. S_OK; the failure.
  HRESULT OpenWhole(PgConnection& connection, std::u16string_view select, std::span<const PgValue> values,
                    const IID& failingInterface, bool binary = false);

  // The next row: S_OK with *batch and *row naming it (valid until the next call); S_FALSE after the
  // last one; kCursorInvalidState when the transaction the cursor was declared in rolled back; the
  // server's failure. Reported.
  HRESULT Next(const IID& failingInterface, const PgResult** batch, int* row);

 private:
  // Declares a new cursor for `select` (its name into *name) and reads its first batch into batch_
  // (in binary with `binary`), in a transaction of its own left open with `own`.
  HRESULT Declare(std::u16string_view select, std::span<const PgValue> values, bool own, bool binary,
                  const IID& failingInterface, std::u16string* name);
  // Ends the cursor `name` that Declare made: closed, or its own transaction rolled back.
  HRESULT EndDeclared(const std::u16string& name, bool own, const IID& failingInterface);
  // Reads the next batch into batch_ (the one sent ahead, else now), closing the server's cursor
  // after a short one and sending ahead for the next after a full one.
  HRESULT Fetch(const IID& failingInterface);
  // Reads the next batch now: bounded in a savepoint in the workspace's transaction.
  HRESULT FetchNow(const IID& failingInterface);
  // Sends ahead for the next batch when the cursor reads outside the workspace's transaction.
  void ReadAhead();
  // Closes the server's cursor if it is open, reporting nothing.
  void Close() noexcept;

  PgConnection* connection_ = nullptr;
  std::u16string name_;  // the server's cursor; empty when none is open
  PgResult batch_;
  int next_ = 0;         // the next row of batch_
  bool binary_ = false;  // batches sent ahead read in binary
};
