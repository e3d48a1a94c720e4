// ValidationCell: one cell of the quadtree over which a topology validation runs the engine. The
// validation driver makes the root from the dirty polygon's envelope, grows the tree before the
// first run (ChooseFirstCell: the registry's full-extent levels and start address), and runs its
// leaves one after the other (RunValidationCells); a run that exhausts physical memory splits its
// cell into four quarters, run instead, or, at the level limit, is retried in the engine's
// virtual-memory mode. A cell owns its four children (all or none); the root is owned by the driver
// and frees the whole tree. Used on the validation's thread only; cells are not copied.
//
// The settings come from HKEY_CURRENT_USER "Software\VORN\Geodatabase\Topology"
// (ReadValidationCellSettings), read on every validation.
//
// The validation driver makes the root cell from the dirty polygon's envelope, reads the settings
// (`ReadValidationCellSettings`: the registry's values under "Software\VORN\Geodatabase\Topology",
// levels and start address only outside an edit session), chooses the first cell (`ChooseFirstCell`)
// and walks the leaves with one callable per run (`RunValidationCells`), which answers S_OK, the
// memory-exhaustion code or a failure. Choices:
// - FullExtentLevels below 1 is taken as 1 (the root alone) and above 10 as 10: the tree of the
//   first run is built whole in memory.
// - A StartCellAddress of anything but the digits 0 to 3, or longer than 52 digits, names no cell: the
//   walk starts at the first leaf and the log says so; the tree is not grown toward it. A start address
//   naming the last leaf leaves nothing to run.
// - Cells are never split below level 53 (narrower than a double tells apart): the level limit of
//   re-partitioning is MaxLevelsBeforeVirtualMemory or 53, whichever is smaller.
// - A run in virtual-memory mode that still answers exhaustion ends the walk with that code: the retry
//   is the last resort, and running the cell again would loop.
// - MaxIterations counts every run, exhausted ones included; the walk then ends with S_OK and says in
//   its totals whether cells were left and how many, so that the driver can tell a cut walk from a
//   whole one.
// - The root's share (100.0) is set by its constructor; the walk sums the shares of the cells that
//   succeeded and hands the sum to its report callable after each run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ole/types.h"
#include "wendle/wks.h"

class ValidationCell {
 public:
  // The root over `bounds`: empty address, quadrant -1, level 1, share 100.0, no parent.
  explicit ValidationCell(const WKSEnvelope& bounds);
  // The child of `owner` in `childQuadrant` (0 north-west, 1 north-east, 2 south-west, 3
  // south-east): the owner's quarter, address, share × 0.25 and level + 1. Does not link itself into the parent.
  ValidationCell(ValidationCell* owner, int32_t childQuadrant);
  ValidationCell(const ValidationCell&) = delete;
  ValidationCell& operator=(const ValidationCell&) = delete;

  // Makes the four children of a leaf in quadrant order and answers their level. Throws
  // std::bad_alloc (the cell left a leaf). REQUIRES: IsLeaf().
  int32_t Split();
  // Splits every leaf below this cell down to `depth` more levels, depth first in quadrant order;
  // nothing for depth 0 or below. Throws std::bad_alloc (the cells split so far stay split).
  void SplitToDepth(int32_t depth);
  // The leaf reached by following child 0 down.
  ValidationCell* FirstLeaf() noexcept;
  // The cell to run after this one in the order north-west, north-east, south-west, south-east,
  // depth first: the first leaf inside a split cell, else the first leaf of the next sibling of the
  // nearest ancestor-or-self that has one; null after the last leaf.
  ValidationCell* NextLeaf() noexcept;
  // From this cell (the root), splits the cells on the way to `address` and answers the cell
  // reached. Each character chooses a quadrant ("0", "1", "2"; any other character 3), so only an
  // address of quadrant digits is reached exactly. Throws std::bad_alloc.
  ValidationCell* BuildPathTo(std::u16string_view address);
  // The cell below this one (the root) with `address`; null when the tree has none.
  ValidationCell* FindByAddress(std::u16string_view address) noexcept;
  // Frees the subtree below this cell; the cell becomes a leaf.
  void DeleteChildren() noexcept;

  const WKSEnvelope& Extent() const noexcept { return extent; }
  const std::u16string& Address() const noexcept { return address; }
  ValidationCell* Child(int32_t quadrant) const noexcept { return children[size_t(quadrant)].get(); }
  ValidationCell* Parent() const noexcept { return parent; }
  double Share() const noexcept { return share; }
  int32_t Quadrant() const noexcept { return quadrant; }
  int32_t Level() const noexcept { return level; }
  bool IsLeaf() const noexcept { return !children[0]; }

 private:
  // The child of this split cell that `address` leads into: its character after this address.
  ValidationCell* ChildToward(std::u16string_view address) const noexcept;

  WKSEnvelope extent;
  std::u16string address;
  std::array<std::unique_ptr<ValidationCell>, 4> children;
  ValidationCell* parent = nullptr;  // weak: the parent owns this cell
  double share = 100.0;
  int32_t quadrant = -1;
  int32_t level = 1;
};

// The validation's registry settings; the defaults stand for missing values.
struct ValidationCellSettings {
  int32_t bytesPerSegment = 375;
  int32_t fullExtentLevels = 1;     // outside an edit session only
  std::u16string startCellAddress;  // outside an edit session only
  int32_t maxIterations = -1;       // runs after which the cell loop stops; 0 or below: no limit
  int32_t maxLevelsBeforeVirtualMemory = 10;
  bool alwaysUseVirtualMemory = false;
};

// The deepest level the tree is grown to: a cell of level 54 would be narrower than a double can
// tell apart from its parent's bounds. Re-partitioning retries cells at this level in virtual
// memory whatever the registry's level limit says, and longer start addresses name no cell.
inline constexpr int32_t kDeepestValidationCellLevel = 53;
// The deepest tree built before the first run (262,144 leaves); deeper full-extent levels are cut
// to it, as the tree would be built whole in memory.
inline constexpr int32_t kMostFullExtentLevels = 10;

// The settings as the registry holds them; `editing` (the workspace is being edited) leaves the
// full-extent levels and the start address at their defaults. Throws std::bad_alloc.
ValidationCellSettings ReadValidationCellSettings(bool editing);

// The first cell to run under `root` (a leaf): outside an edit session the tree is split to
// FullExtentLevels (below 1 taken as 1, above kMostFullExtentLevels cut to it) and the first leaf
// chosen; a start address then chooses the leaf after the addressed cell (the first leaf inside
// it when it was split). An address of anything but quadrant digits, or longer than the deepest
// level allows, names no cell: it is ignored and the log says so. Writes the levels and address
// lines to `log` (may be null). Null when the start address was the last leaf. Throws std::bad_alloc.
ValidationCell* ChooseFirstCell(ValidationCell& root, const ValidationCellSettings& settings, bool editing,
                                std::FILE* log);

// What one engine run over a cell and the driver's work around it answer: S_OK, kTopologyMemoryConsumed
// when physical memory ran out, else a failure that ends the validation. `virtualMemory` asks for the
// engine's virtual-memory mode.
using ValidationCellRunner = std::function<HRESULT(ValidationCell& cell, bool virtualMemory)>;
// Told after every run, with the run's answer and the shares of the cells done so far (the driver's
// timing lines). May be empty.
using ValidationCellReport = std::function<void(const ValidationCell& cell, HRESULT result, double completed)>;

// What a walk over the cells did.
struct ValidationCellTotals {
  int32_t runs = 0;             // engine runs made, exhausted ones included
  int32_t splits = 0;           // cells split on exhaustion
  int32_t virtualRetries = 0;   // cells retried in virtual-memory mode
  double completed = 0.0;       // the shares of the cells whose run succeeded
  bool stoppedAtMaxIterations = false;
  int32_t cellsLeft = 0;        // the leaves a stop at MaxIterations left without a run
};

// How many leaves there are from `leaf` to the last one, `leaf` included (0 for null).
int32_t CountLeavesFrom(ValidationCell* leaf) noexcept;

// Runs `first` and the cells after it through `runCell` until none is left or MaxIterations runs
// were made (counted as done). A run answering kTopologyMemoryConsumed writes the re-partitioning
// lines to `log` (may be null) and splits its cell, whose first quarter runs next, or, at level
// MaxLevelsBeforeVirtualMemory and deeper, runs the cell once more in virtual-memory mode; every run
// is in that mode with AlwaysUseVirtualMemory. S_OK when the walk ended; the first other failure of
// a run (the tree as it is); kTopologyMemoryConsumed when a run in virtual-memory mode still ran out
// of memory; E_OUTOFMEMORY (reported) when a split found no memory. *totals (may be null) is
// written on every exit.
HRESULT RunValidationCells(ValidationCell* first, const ValidationCellSettings& settings, std::FILE* log,
                           const ValidationCellRunner& runCell, const ValidationCellReport& report,
                           ValidationCellTotals* totals);
