// PgCopyWriter: a buffering insert cursor's full batches written by binary COPY, the server's
// fastest load: no statement of thousands of parameters to parse, numbers and boxes in their binary
// form. Made by the cursor (PgCursor) over its table; it reads the table's column types once, at its
// first batch. COPY fires the table's triggers and checks its constraints and privileges as an
// INSERT does and writes a batch all or nothing; where it would act otherwise or a value has no
// binary form here, Write answers S_FALSE and the cursor inserts the batch instead. It reads the
// types again when the table's definition changes (a field added or deleted). Used by one thread
// at a time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ole/guid.h"
#include "ole/hresult.h"
#include "postgres/pg_table.h"

class PgCopyWriter {
 public:
  explicit PgCopyWriter(PgTable& table) noexcept : table_(table) {}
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

 private:
  // The column type of each field, then the box column's (0: none or not encoded), and whether the
  // table takes COPY at all.
  HRESULT ReadColumnTypes(const IID& failingInterface);
  // The rows as COPY's binary stream, and the statement's column list, into *data and *columns; false
  // when they take no COPY (as Write says).
  bool Encode(std::span<const PgTable::PendingRow> rows, std::string* data, std::u16string* columns) const;

  PgTable& table_;
  std::shared_ptr<const TableDefinition> definition_;  // the table's definition types_ were read for (null: none yet)
  bool usable_ = false;
  std::vector<unsigned> types_;
};
