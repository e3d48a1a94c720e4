// The validation cell tree: child extents and addresses, the run order, addresses and the first cell.
#include "topology/validation_cell.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "system/text.h"
#include "topology/topology_settings.h"
#include "wendle/reg_key.h"

namespace validation_cell_tree {

// The quarter of `parent` in `quadrant` (0 north-west, 1 north-east, 2 south-west, 3 south-east).
WKSEnvelope QuarterOf(const WKSEnvelope& parent, int32_t quadrant) {
  // Siblings compute the same midpoints from the same parent, so adjoining quarters share exactly
  // the same edge, with no gap or overlap between them.
  const double xm = (parent.XMin + parent.XMax) * 0.5;
  const double ym = (parent.YMin + parent.YMax) * 0.5;
  const bool west = quadrant == 0 || quadrant == 2;
  const bool north = quadrant < 2;
  // For a parent spanning 0 to 8 on both axes, quadrant 1 becomes XMin 4, YMin 4, XMax 8, YMax 8.
  return {west ? parent.XMin : xm, north ? ym : parent.YMin, west ? xm : parent.XMax, north ? parent.YMax : ym};
}

// True for an address the tree can reach exactly: quadrant digits, no deeper than the deepest level.
bool IsReachableAddress(std::u16string_view address) {
  // The root is level 1 with an empty address, so n digits name a cell of level n + 1; the strict
  // comparison therefore stops at 52 digits.
  return address.size() < size_t(kDeepestValidationCellLevel) &&
         std::all_of(address.begin(), address.end(), [](char16_t c) { return c >= u'0' && c <= u'3'; });
}

}  // namespace validation_cell_tree

ValidationCell::ValidationCell(const WKSEnvelope& bounds) : extent(bounds) {}

ValidationCell::ValidationCell(ValidationCell* owner, int32_t childQuadrant)
    : extent(validation_cell_tree::QuarterOf(owner->extent, childQuadrant)),
      address(owner->address + char16_t(u'0' + childQuadrant)),
      parent(owner),
      share(owner->share * 0.25),
      quadrant(childQuadrant),
      level(owner->level + 1) {}

int32_t ValidationCell::Split() {
  // Made apart first, so that a failure leaves the cell a leaf rather than a partial parent.
  std::array<std::unique_ptr<ValidationCell>, 4> made;
  for (int32_t q = 0; q < 4; ++q) made[size_t(q)] = std::make_unique<ValidationCell>(this, q);
  // Moving the pointers cannot throw, so all four children appear together; IsLeaf relies on this
  // when it tests only child 0.
  children = std::move(made);
  return level + 1;
}

void ValidationCell::SplitToDepth(int32_t depth) {
  if (depth <= 0) return;
  if (IsLeaf()) Split();
  // Cells that were already split are descended into rather than rebuilt. From a lone leaf, depth
  // 2 gives 16 leaves.
  for (auto& child : children) child->SplitToDepth(depth - 1);
}

ValidationCell* ValidationCell::FirstLeaf() noexcept {
  ValidationCell* cell = this;
  while (!cell->IsLeaf()) cell = cell->children[0].get();
  return cell;
}

ValidationCell* ValidationCell::NextLeaf() noexcept {
  if (!IsLeaf()) return FirstLeaf();
  // Quadrant 3 is the last sibling, so the climb goes on until a cell has a later one: from "033"
  // it reaches "0", then enters "1". The root's quadrant of -1 ends the climb.
  const ValidationCell* cell = this;
  while (cell->quadrant == 3) cell = cell->parent;
  if (!cell->parent) return nullptr;
  return cell->parent->children[size_t(cell->quadrant + 1)]->FirstLeaf();
}

ValidationCell* ValidationCell::ChildToward(std::u16string_view target) const noexcept {
  // The length of this cell's address is the index of the next digit to follow: cell "0" with
  // target "021" reads '2' and takes child 2.
  const char16_t c = address.size() < target.size() ? target[address.size()] : u'3';
  return children[c >= u'0' && c <= u'2' ? size_t(c - u'0') : 3].get();
}

ValidationCell* ValidationCell::BuildPathTo(std::u16string_view target) {
  ValidationCell* cell = this;
  // The length test ends the descent when no match is possible: target "x" leads through "3" to
  // "33", which is longer than the target.
  while (target.size() >= cell->address.size() && CompareNoCase(cell->address, target) != 0) {
    if (cell->IsLeaf()) cell->Split();
    cell = cell->ChildToward(target);
  }
  return cell;
}

ValidationCell* ValidationCell::FindByAddress(std::u16string_view target) noexcept {
  ValidationCell* cell = this;
  while (CompareNoCase(cell->address, target) != 0) {
    // A leaf has no child to follow, and an address already as long as the target can only grow
    // further from it.
    if (cell->IsLeaf() || cell->address.size() >= target.size()) return nullptr;
    cell = cell->ChildToward(target);
  }
  return cell;
}

void ValidationCell::DeleteChildren() noexcept {
  // Each reset destroys a whole subtree, so pointers to cells below this one become invalid.
  for (auto& child : children) child.reset();
}

ValidationCellSettings ReadValidationCellSettings(bool editing) {
  ValidationCellSettings settings;
  settings.bytesPerSegment = GetRegInt(kTopologySettingsKey, u"BytesPerSegment", settings.bytesPerSegment);
  if (!editing) {
    settings.fullExtentLevels = GetRegInt(kTopologySettingsKey, u"FullExtentLevels", settings.fullExtentLevels);
    settings.startCellAddress = GetRegString(kTopologySettingsKey, u"StartCellAddress", nullptr);
  }
  settings.maxIterations = GetRegInt(kTopologySettingsKey, u"MaxIterations", settings.maxIterations);
  settings.maxLevelsBeforeVirtualMemory =
      GetRegInt(kTopologySettingsKey, u"MaxLevelsBeforeVirtualMemory", settings.maxLevelsBeforeVirtualMemory);
  settings.alwaysUseVirtualMemory = GetRegInt(kTopologySettingsKey, u"AlwaysUseVirtualMemory", 0) != 0;
  return settings;
}

ValidationCell* ChooseFirstCell(ValidationCell& root, const ValidationCellSettings& settings, bool editing,
                                std::FILE* log) {
  if (editing) return &root;
  // Below 1 the tree would be split without end; the root alone is the sound reading.
  const int32_t levels = std::clamp(settings.fullExtentLevels, 1, kMostFullExtentLevels);
  // The root counts as the first level, hence one split fewer than levels: 3 levels give 16
  // leaves.
  root.SplitToDepth(levels - 1);
  ValidationCell* first = root.FirstLeaf();
  if (log) std::fprintf(log, "  registry - FullExtentLevels:              %3d\n", int(levels));
  const std::u16string& address = settings.startCellAddress;
  if (address.empty()) return first;
  const std::string text = Utf16ToUtf8(address);
  if (log) std::fprintf(log, "  registry - StartCellAddress:              %s\n", text.c_str());
  // This must precede BuildPathTo, which would read a stray character as quadrant 3 and split
  // cells toward it.
  if (!validation_cell_tree::IsReachableAddress(address)) {
    if (log) std::fprintf(log, "  StartCellAddress [%s] names no cell: starting at the first cell\n", text.c_str());
    return first;
  }
  // With one level and address "12", the path splits the root and "1", and the walk starts at
  // "13". With three levels and address "1", that cell is already split, so it starts at "10".
  return root.BuildPathTo(address)->NextLeaf();
}
