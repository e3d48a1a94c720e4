// PgCopyWriter: a buffering insert cursor's batches written by binary COPY, the server's fastest
// load: no statement of thousands of parameters to parse, numbers and boxes in their binary form.
// Made by the cursor (PgCursor) over its table; it reads the table's column types once, at its
// first batch, and again when the table's definition changes (a field added or deleted). COPY
// fires the table's triggers and checks its constraints and privileges as an INSERT does; where it
// would act otherwise or a value has no binary form here, the rows take no COPY and the cursor
// inserts them instead.
//
// A batch goes whole (Write), or streams (Start, Add, Finish): its rows go into a COPY left open
// as the cursor takes them, so that the server writes them while the caller makes the next ones,
// all in a savepoint of the batch's own, so that the batch is written all or nothing. Any other
// statement on the connection first takes the streamed rows back (PgConnection::OpenCopy): a search
// sees no row of a batch not finished, as when the batch waited in the cursor, and the cursor
// writes that batch whole once it is full. The cursor's own look-up of object IDs only pauses the
// stream (Pause, Resume). Used by one thread at a time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ole/guid.h"
#include "ole/hresult.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_table.h"

class PgCopyWriter {
 public:
  explicit PgCopyWriter(PgTable& table) noexcept : table_(table) {}
  // A stream still open is taken back.
  ~PgCopyWriter();
  PgCopyWriter(const PgCopyWriter&) = delete;
  PgCopyWriter& operator=(const PgCopyWriter&) = delete;

  // Whether the table takes COPY at all (its column types read at the first call and after a change
  // of the table's definition) into *takes. S_OK;
  // the failure to read them, reported.
  HRESULT TakesTable(const IID& failingInterface, bool* takes);
  // `rows`, their object IDs given, through one COPY. S_OK; S_FALSE, nothing written, when they take
  // no COPY: a table that is no plain or partitioned one, or has rules (which COPY does not apply) or
  // row-level security (which refuses COPY); a column of a type not encoded here (a date: the server
  // converts it); rows that leave different columns to their defaults; a value the column's binary
  // form cannot hold (an INSERT reports it as the server words it). The failure, reported.
  HRESULT Write(std::span<const PgTable::PendingRow> rows, const IID& failingInterface);

  // Starts streaming a batch with its rows so far, `rows`: true when they stream; false when they
  // take no COPY (as Write says) or the savepoint or the COPY cannot begin, nothing reported: the
  // batch is then written whole, which reports such a failure.
  bool Start(std::span<const PgTable::PendingRow> rows);
  // Whether the batch streams: started, and neither finished nor taken back.
  bool Streaming() const noexcept { return state_ == State::kOpen || state_ == State::kPaused; }
  // Streams `row` too, when the batch streams: true when it went; false when the stream is taken
  // back (the row takes no COPY as the first ones did, or the connection takes no more).
  bool Add(const PgTable::PendingRow& row);
  // Ends the open COPY, keeping its rows in the batch's savepoint, so that the cursor may run a
  // statement of its own: true when the batch streams (and is paused); a failure of the rows sent
  // takes the stream back (the batch written whole reports it). Resume opens the COPY again, or,
  // with `goOn` false, takes the stream back.
  bool Pause();
  void Resume(bool goOn);
  // Ends the batch: S_OK, its streamed rows written; S_FALSE when it did not stream or the stream
  // was taken back: nothing of it written, the cursor writes it whole; the failure, reported,
  // nothing of the batch written. The writer is ready for the next batch after any answer.
  HRESULT Finish(const IID& failingInterface);
  // Ends the batch writing none of it (its rows dropped): a stream still open is taken back. The
  // writer is ready for the next batch.
  void Drop() noexcept;

 private:
  enum class State { kNone, kOpen, kPaused, kTakenBack };
  // The column type of each field, then the box column's (0: none or not encoded), and whether the
  // table takes COPY at all.
  HRESULT ReadColumnTypes(const IID& failingInterface);
  // The columns a batch whose first row is `first` writes (those it binds: the others take their
  // defaults) into written_ and boxedField_, and the COPY statement that writes them into *sql; false
  // when they take no COPY.
  bool Plan(const PgTable::PendingRow& first, std::u16string* sql);
  // `row` in COPY's binary form appended to *data; false when it takes none (it binds other columns
  // than the batch's first row, or a value has no binary form).
  bool Encode(const PgTable::PendingRow& row, std::string* data) const;
  // Opens the stream's COPY (again), its header in block_. False when it cannot begin.
  bool OpenStream();
  // Sends block_ when it holds `least` bytes or more. False when the connection took it no more.
  bool Send(size_t least) noexcept;
  // Takes the stream back: its COPY refused, its savepoint rolled back. Nothing reported.
  void TakeBack() noexcept;

  PgTable& table_;
  std::shared_ptr<const TableDefinition> definition_;  // the table's definition types_ were read for (null: none yet)
  bool usable_ = false;
  std::vector<unsigned> types_;
  std::vector<size_t> written_;  // the fields the batch writes
  LONG boxedField_ = -1;         // the shape field whose box it writes too; -1: none
  State state_ = State::kNone;
  std::u16string statement_;                // the streamed batch's COPY
  std::unique_ptr<PgSavepoint> savepoint_;  // the streamed batch's
  std::string block_;                       // encoded rows not sent yet
};
