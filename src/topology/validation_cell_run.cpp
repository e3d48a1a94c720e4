// The walk over the validation cells: one run per leaf, re-partitioning on memory exhaustion.
#include <algorithm>
#include <string>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/topology.h"
#include "system/text.h"
#include "topology/validation_cell.h"

namespace validation_cell_run {

// What the walk does after a run that exhausted physical memory.
enum class Exhausted { kSplit, kRetryInVirtualMemory };

// Split while the cell is above the level limit (itself cut to the deepest level), else retry.
Exhausted OnExhaustion(const ValidationCell& cell, const ValidationCellSettings& settings) {
  const int32_t limit = std::min(settings.maxLevelsBeforeVirtualMemory, kDeepestValidationCellLevel);
  return cell.Level() >= limit ? Exhausted::kRetryInVirtualMemory : Exhausted::kSplit;
}

void LogRepartition(std::FILE* log, const ValidationCell& cell, Exhausted what) {
  if (!log) return;
  const std::string address = Utf16ToUtf8(cell.Address());
  std::fprintf(log, "\n\n+++++ Physical memory exhausted, dynamically re-partitioning.");
  if (what == Exhausted::kRetryInVirtualMemory)
    std::fprintf(log, "\n\nNode [%s] - at maximal depth, using Gravik VIRTUAL MEMORY mode\n\n", address.c_str());
  else
    std::fprintf(log, "\n\nNode [%s]:\n\n", address.c_str());
}

void LogSuccess(std::FILE* log, const ValidationCell& cell) {
  if (log) std::fprintf(log, "\n\n\nNode [%s]::\n\n", Utf16ToUtf8(cell.Address()).c_str());
}

// The walk itself; `totals` is the caller's record, written as the walk goes.
HRESULT Walk(ValidationCell* cell, const ValidationCellSettings& settings, std::FILE* log,
             const ValidationCellRunner& runCell, const ValidationCellReport& report, ValidationCellTotals& totals) {
  bool retryInVirtualMemory = false;
  while (cell) {
    const bool virtualMemory = settings.alwaysUseVirtualMemory || retryInVirtualMemory;
    if (settings.alwaysUseVirtualMemory && log)
      std::fprintf(log, "+-+-+-+-+ Forcing Gravik VIRTUAL MEMORY mode (registry setting)\n");
    const HRESULT hr = runCell(*cell, virtualMemory);
    ++totals.runs;
    retryInVirtualMemory = false;
    ValidationCell* next = nullptr;
    if (hr == kTopologyMemoryConsumed) {
      // The virtual-memory mode is the last resort: a cell that exhausts it cannot be run at all.
      if (virtualMemory) return hr;
      const Exhausted what = OnExhaustion(*cell, settings);
      LogRepartition(log, *cell, what);
      if (what == Exhausted::kRetryInVirtualMemory) {
        retryInVirtualMemory = true;
        ++totals.virtualRetries;
        next = cell;
      } else {
        cell->Split();
        ++totals.splits;
        next = cell->NextLeaf();
      }
    } else if (FAILED(hr)) {
      return hr;
    } else {
      LogSuccess(log, *cell);
      totals.completed += cell->Share();
      next = cell->NextLeaf();
    }
    if (report) report(*cell, hr, totals.completed);
    if (totals.runs == settings.maxIterations) {
      totals.stoppedAtMaxIterations = next != nullptr;
      totals.cellsLeft = CountLeavesFrom(next);
      return S_OK;
    }
    cell = next;
  }
  return S_OK;
}

}  // namespace validation_cell_run

int32_t CountLeavesFrom(ValidationCell* leaf) noexcept {
  int32_t count = 0;
  for (; leaf; leaf = leaf->NextLeaf()) ++count;
  return count;
}

HRESULT RunValidationCells(ValidationCell* first, const ValidationCellSettings& settings, std::FILE* log,
                           const ValidationCellRunner& runCell, const ValidationCellReport& report,
                           ValidationCellTotals* totals) {
  ValidationCellTotals made;
  const HRESULT hr = GuardOutOfMemory(IID_ITopologyDataset, [&] {
    return validation_cell_run::Walk(first, settings, log, runCell, report, made);
  });
  if (totals) *totals = made;
  return hr;
}
