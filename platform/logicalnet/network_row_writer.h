// NetworkRowWriter: writes one logical network's rows of integers through statements the provider
// prepares once: an insert cursor and a row buffer per N_ table, and the held Props rows whose VALUE
// it sets. The network creates one, writes through it inside its own write steps (which keep the
// composed undo texts), and calls Release before its tables are dropped. One thread; not copied.
#pragma once

#include <array>
#include <map>
#include <string>

#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/held_ref.h"

class NetworkRowWriter {
 public:
  // A row to write: the N_ table's suffix and its column values in order (`count` of them). With
  // `property` set, the row is the Props row of that key and `values[0]` its new VALUE.
  struct Row {
    const char16_t* table = nullptr;
    std::array<LONG, 5> values{};
    size_t count = 0;
    LONG property = 0;
  };

  // Writes the tables named "<prefix><suffix>" of `workspace` (held by the caller for this
  // object's life).
  NetworkRowWriter(IWorkspace* workspace, std::u16string prefix);
  NetworkRowWriter(const NetworkRowWriter&) = delete;
  NetworkRowWriter& operator=(const NetworkRowWriter&) = delete;

  // Writes `row` at once: inserts it (an object-ID column takes its value as given), or sets the
  // Props row's VALUE. S_OK; the provider's failure (nothing written); E_FAIL for a Props key
  // without a row; E_OUTOFMEMORY.
  HRESULT Write(const Row& row);
  // Lets go of every cursor, buffer and row held; the next Write opens them again.
  void Release() noexcept;

 private:
  struct Inserter {
    ole::HeldRef<IRowCursor> cursor;
    ole::HeldRef<IRowValues> buffer;
    bool presetId = false;  // the table has an object-ID column
  };
  HRESULT OpenTable(const char16_t* suffix, ole::HeldRef<IRowTable>* table) const;
  HRESULT OpenInserter(const char16_t* suffix, Inserter* inserter) const;
  HRESULT Insert(const Row& row);
  HRESULT SetProperty(LONG property, LONG value);

  IWorkspace* workspace_;
  std::u16string prefix_;
  std::map<std::u16string, Inserter, std::less<>> inserters_;
  std::map<LONG, ole::HeldRef<IStoredRow>> properties_;
};
