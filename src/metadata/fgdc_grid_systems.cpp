/*
 * Answers two separate questions about a code by searching constant tables of inclusive ranges.
 * Classification tries the UTM ranges, then the two State Plane lists. The zone look-up searches
 * runs of consecutive zones and, when none holds the code, maps it back to an earlier code and
 * searches again. The two use different tables, so a code added to the runs needs a place in the
 * State Plane lists too, or it gets a zone but no grid system.
 */
#include "metadata/fgdc_grid_systems.h"

#include <span>


namespace fgdc {

namespace fgdc_grid_systems_detail {

// Codes first..last, bounds included.
struct CodeRange {
  LONG first;
  LONG last;
  bool Holds(LONG code) const { return code >= first && code <= last; }
};

struct UtmRange {
  CodeRange codes;
  LONG offset;  // zone = code - offset
  bool north;
};

// The ranges do not overlap, so their order does not matter. An offset need not be the round
// number below its block: 23886 to 23894 less 23840 gives the southern zones 46 to 54.
constexpr UtmRange kUtmRanges[] = {
    {{32201, 32260}, 32200, true},  {{32301, 32360}, 32300, false}, {{32601, 32660}, 32600, true},
    {{32701, 32760}, 32700, false}, {{26703, 26722}, 26700, true},  {{26903, 26923}, 26900, true},
    {{23028, 23038}, 23000, true},  {{23846, 23853}, 23800, true},  {{23886, 23894}, 23840, false},
    {{24818, 24821}, 24800, true},  {{24877, 24882}, 24860, false}, {{29118, 29122}, 29100, true},
    {{29177, 29185}, 29160, false},
};

// A range takes in its gaps: 32004 counts as State Plane 1927 although no run in kZones1927 holds
// it.
constexpr CodeRange kStatePlane1927[] = {{26729, 26798}, {32001, 32059}, {65061, 65061}};
constexpr CodeRange kStatePlane1983[] = {
    {26929, 26998}, {32100, 32160}, {65161, 65161}, {102229, 102361}, {102629, 102766}};

// A run of codes mapped in order to consecutive zones from `zone`.
struct ZoneRun {
  // Zones rise by one with the code, so a jump in either numbering needs a new run: 26788 to 26790
  // give 2111 to 2113, and 26791 starts again at 2201.
  CodeRange codes;
  LONG zone;
};

// The 1927 codes. The 1983 block 26929-26998 repeats it 200 codes higher.
constexpr ZoneRun kZones1927[] = {
    {{26729, 26730}, 101},  {{26731, 26740}, 5001}, {{26741, 26747}, 401},  {{26748, 26750}, 201},
    {{26751, 26752}, 301},  {{26753, 26755}, 501},  {{26756, 26756}, 600},  {{26757, 26757}, 700},
    {{26758, 26760}, 901},  {{26761, 26765}, 5101}, {{26766, 26767}, 1001}, {{26768, 26770}, 1101},
    {{26771, 26772}, 1201}, {{26773, 26774}, 1301}, {{26775, 26776}, 1401}, {{26777, 26778}, 1501},
    {{26779, 26780}, 1601}, {{26781, 26782}, 1701}, {{26783, 26784}, 1801}, {{26785, 26785}, 1900},
    {{26786, 26787}, 2001}, {{26788, 26790}, 2111}, {{26791, 26793}, 2201}, {{26794, 26795}, 2301},
    {{26796, 26798}, 2401}, {{32001, 32003}, 2501}, {{32005, 32006}, 2601}, {{32007, 32009}, 2701},
    {{32010, 32010}, 2800}, {{32011, 32011}, 2900}, {{32012, 32014}, 3001}, {{32015, 32018}, 3101},
    {{32019, 32019}, 3200}, {{32020, 32021}, 3301}, {{32022, 32023}, 3401}, {{32024, 32025}, 3501},
    {{32026, 32027}, 3601}, {{32028, 32029}, 3701}, {{32030, 32030}, 3800}, {{32031, 32031}, 3901},
    {{32033, 32033}, 3902}, {{32034, 32035}, 4001}, {{32036, 32036}, 4100}, {{32037, 32041}, 4201},
    {{32042, 32044}, 4301}, {{32045, 32045}, 4400}, {{32046, 32047}, 4501}, {{32048, 32049}, 4601},
    {{32050, 32051}, 4701}, {{32052, 32054}, 4801}, {{32055, 32058}, 4901}, {{32059, 32059}, 5201},
    {{65061, 65061}, 5400},
};

// The 1983 block 32100-32160.
constexpr ZoneRun kZones1983[] = {
    {{32100, 32100}, 2500}, {{32104, 32104}, 2600}, {{32107, 32109}, 2701}, {{32110, 32110}, 2800},
    {{32111, 32111}, 2900}, {{32112, 32114}, 3001}, {{32115, 32118}, 3101}, {{32119, 32119}, 3200},
    {{32120, 32121}, 3301}, {{32122, 32123}, 3401}, {{32124, 32125}, 3501}, {{32126, 32127}, 3601},
    {{32128, 32129}, 3701}, {{32130, 32130}, 3800}, {{32133, 32133}, 3900}, {{32134, 32135}, 4001},
    {{32136, 32136}, 4100}, {{32137, 32141}, 4201}, {{32142, 32144}, 4301}, {{32145, 32145}, 4400},
    {{32146, 32147}, 4501}, {{32148, 32149}, 4601}, {{32150, 32151}, 4701}, {{32152, 32154}, 4801},
    {{32155, 32158}, 4901},
};

// Blocks of later codes that repeat an earlier block at a fixed distance, with their gaps.
struct ShiftedBlock {
  CodeRange codes;
  LONG shift;  // the earlier code is code - shift
};

// The blocks above 102000 land in 26929-26998 or 32100-32158. The first of these is itself a
// shifted block and goes back another 200, so a code is shifted twice at most.
constexpr ShiftedBlock kShiftedBlocks[] = {
    {{26929, 26998}, 200},   {{102629, 102698}, 75700}, {{102700, 102758}, 70600},
    {{102229, 102298}, 75300}, {{102300, 102358}, 70200},
};

// Codes of the shifted blocks that have no zone although the code they repeat has one.
constexpr CodeRange kNoZone[] = {{26947, 26947},   {102231, 102240}, {102251, 102252}, {102275, 102276},
                                 {102291, 102293}, {102296, 102298}, {102319, 102319}, {102328, 102329},
                                 {102333, 102333}};

// Codes given a zone of their own.
constexpr ZoneRun kSingleZones[] = {
    {{65161, 65161}, 5400}, {{102361, 102361}, 5200}, {{102761, 102761}, 5200}, {{102766, 102766}, 5400}};

bool InAny(std::span<const CodeRange> ranges, LONG code) {
  for (const CodeRange& range : ranges)
    if (range.Holds(code)) return true;
  return false;
}

// Writes *zone only on a hit, adding the code's distance from the start of its run: 26733 lies 2
// past 26731, so its zone is 5001 + 2 = 5003.
bool ZoneInRuns(std::span<const ZoneRun> runs, LONG code, LONG* zone) {
  for (const ZoneRun& run : runs) {
    if (run.codes.Holds(code)) {
      *zone = run.zone + (code - run.codes.first);
      return true;
    }
  }
  return false;
}

// The zone of `code`, following a shifted block back to the code it repeats.
bool ZoneOf(LONG code, LONG* zone) {
  if (ZoneInRuns(kZones1927, code, zone) || ZoneInRuns(kZones1983, code, zone) ||
      ZoneInRuns(kSingleZones, code, zone))
    return true;
  // Must come before the shift: 26947 would otherwise become 26747 and take zone 407. Since each
  // recursive call checks again, 102647, which shifts to 26947, has no zone either.
  if (InAny(kNoZone, code)) return false;
  // For example, 102631 goes back to 26931, then to 26731, which is zone 5001. Every shift is
  // positive, so the code falls with each call and the recursion ends.
  for (const ShiftedBlock& block : kShiftedBlocks)
    if (block.codes.Holds(code)) return ZoneOf(code - block.shift, zone);
  return false;
}

}  // namespace fgdc_grid_systems_detail

GridSystem ClassifyGridSystem(LONG code) {
  namespace detail = fgdc_grid_systems_detail;
  for (const detail::UtmRange& range : detail::kUtmRanges)
    if (range.codes.Holds(code)) return GridSystem{GridSystemKind::kUtm, code - range.offset, range.north};
  if (detail::InAny(detail::kStatePlane1927, code)) return GridSystem{GridSystemKind::kStatePlane1927};
  if (detail::InAny(detail::kStatePlane1983, code)) return GridSystem{GridSystemKind::kStatePlane1983};
  // A code in none of the tables gets the default kind, kNone, with zone 0.
  return GridSystem{};
}

HRESULT StatePlaneZone(LONG code, LONG* zone) {
  LONG found = 0;
  // A null `zone` skips the look-up. Since the result is S_OK with or without a zone, a caller can
  // tell a miss only by setting *zone beforehand to a value that no zone has.
  if (zone && fgdc_grid_systems_detail::ZoneOf(code, &found)) *zone = found;
  return S_OK;
}

}  // namespace fgdc
