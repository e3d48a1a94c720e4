// DirtyAreaChange: one stretch of one edit operation's dirty-area changes, recorded by the
// DirtyAreaManager while its workspace is edited with undo and redo. A record holds either
// additions or removals (its kind, set by the first geometry put in), as the union of every polygon
// put in while it is open. The manager owns the chain of records (each owns the next; `previous` is
// a plain back link) and frees it from a record on with DiscardChain. One thread (the manager's);
// not copyable.
#pragma once

#include <cstdint>
#include <memory>

#include "com/interface_ptr.h"
#include "geometry/geometry.h"

struct DirtyAreaChange {
  // The kinds of change a record holds.
  static constexpr uint8_t kRemoval = 0;
  static constexpr uint8_t kAddition = 1;

  DirtyAreaChange(int32_t operationNumber, int32_t sequenceNumber)
      : operation(operationNumber), sequence(sequenceNumber) {}
  ~DirtyAreaChange();
  DirtyAreaChange(const DirtyAreaChange&) = delete;
  DirtyAreaChange& operator=(const DirtyAreaChange&) = delete;

  // Makes `polygon` (a new empty polygon). E_OUTOFMEMORY or the library's failure.
  HRESULT Init();
  // Adds `geometry` as a change of `changeKind`. E_FAIL for a closed record or one holding the other
  // kind; S_OK and nothing changed for an empty geometry; the union's failure (the polygon kept).
  HRESULT PutGeometry(IImportedGeometry* geometry, uint8_t changeKind);

  uint8_t kind = kAddition;
  bool open = true;
  bool hasGeometry = false;
  int32_t operation;
  int32_t sequence;
  InterfacePtr<IImportedGeometry> polygon;  // null only when a union answered none
  std::unique_ptr<DirtyAreaChange> next;
  DirtyAreaChange* previous = nullptr;  // not owned: the record before owns this one
};

// Frees `first` and every record after it, without recursing along the chain.
void DiscardChain(std::unique_ptr<DirtyAreaChange> first);
