// The records the topology engine and its caller exchange during a conversation: the parameter block
// of a graph, rule instances, class names and class objects, features with their attribute sets and
// curve runs. Plain C layouts. GK_GraphParams, GK_RuleInstance and GK_ClassName are byte-exact (the
// offsets are fixed and checked below); the others have named members in natural 64-bit layout.
// The caller allocates what it hands in and frees it through its own callbacks; the engine frees
// what it makes itself. No state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "topoengine/gk_types.h"

extern "C" {

// A retrieval type of Area_Get_Feature_Iterator: 1 reads the features over the area, 6 reads the
// errors whose shapes may reach beyond it (asked over the envelope of the members read).
using GK_RETRIEVAL_TYPE = int32_t;
inline constexpr GK_RETRIEVAL_TYPE GK_RETRIEVE_AREA = 1;
inline constexpr GK_RETRIEVAL_TYPE GK_RETRIEVE_WHOLE_ERRORS = 6;

// Class kinds (GK_ClassName::kind).
inline constexpr int32_t GK_CLASS_POLYGON = 1;
inline constexpr int32_t GK_CLASS_POLYLINE = 3;
inline constexpr int32_t GK_CLASS_CHAINS = 4;
inline constexpr int32_t GK_CLASS_POINT = 6;
inline constexpr int32_t GK_CLASS_FAKE = 8;
inline constexpr int32_t GK_CLASS_NODES = 9;
inline constexpr int32_t GK_CLASS_POLYGON_ERRORS = 10;
inline constexpr int32_t GK_CLASS_LINE_ERRORS = 11;
inline constexpr int32_t GK_CLASS_POINT_ERRORS = 12;

inline constexpr size_t GK_NAME_SIZE = 129;  // a zero-terminated single-byte text field

// The name of a graph: the first 258 bytes of its parameter block.
struct GK_GraphName {
  char first_name[GK_NAME_SIZE];   // "TopologyClean" for validation, "BuildTopologyCache" for a graph cache
  char second_name[GK_NAME_SIZE];  // "1"
};

// The parameter block of a graph (512 bytes), handed to the engine by Graph_Get_Params.
struct GK_GraphParams {
  char first_name[GK_NAME_SIZE];
  char second_name[GK_NAME_SIZE];
  uint8_t unused_258[6];
  double domain_xmin;  // the XY domain of the spatial reference
  double domain_ymin;
  double domain_xmax;
  double domain_ymax;
  double cluster_tolerance;
  double minus_one;  // -1.0
  int32_t zero;
  uint8_t unused_316[140];
  double z_origin;
  double z_units;
  double x_origin;
  double y_origin;
  double m_origin;
  double xy_units;  // the XY grid: units per map unit; no grid when not above 0
  double m_units;
};

// One topology rule as the engine checks it (32 bytes); GK_Graph_Validate takes a null-terminated
// array of pointers to them.
struct GK_RuleInstance {
  int32_t rule_type;
  int32_t instance_number;    // from 1 in rule order
  int32_t origin_class;       // class number (position in the graph's class list, from 1); 0 unknown
  int32_t destination_class;  // the origin for origin-only rules
  int32_t origin_subtype;     // 0: every subtype
  int32_t destination_subtype;
  int32_t origin_subtype_given;  // 1 when origin_subtype counts
  int32_t destination_subtype_given;
};

// One class as the engine sees it (424 bytes).
struct GK_ClassName {
  char first_name[GK_NAME_SIZE];   // copies of the graph's names
  char second_name[GK_NAME_SIZE];
  uint8_t padding_258[2];
  int32_t kind;                    // GK_CLASS_*
  char class_name[GK_NAME_SIZE];   // the dataset name, zero-terminated, at most 128 bytes
  uint8_t padding_393[7];
  double weight;
  int32_t xy_rank_weight;          // a higher weight never moves toward a lower one
  int32_t z_rank_weight;           // not used
  int32_t zero;
  int32_t reserved;
};

// One attribute of a feature: a name held in the record itself, so that the engine reads it
// without following a pointer, and a value of `value_size` bytes (4, or 8 for a class identity).
inline constexpr size_t GK_ATTRIBUTE_NAME_SIZE = 16;
struct GK_Attribute {
  char name[GK_ATTRIBUTE_NAME_SIZE];  // zero-terminated: "pFC", "FID", "$SideCode"
  int32_t value_type;                 // 2
  int32_t value_size;                 // bytes of `value` that count: 4 or 8
  int16_t zero;
  uintptr_t value;                    // "pFC": the class identity; "FID", "$SideCode": an integer
};

// A set of attributes: `count` attribute pointers (the array ends with a null pointer as well).
struct GK_AttributeSet {
  int16_t count;
  GK_Attribute** attributes;
};

// A run of straight segments standing for one source segment (a densified curve, or a segment
// registered for its vertex attributes).
struct GK_CurveRun {
  int32_t first_vertex;   // global index of the run's start vertex + 1
  int32_t segment_count;
  int32_t registry_index;
};

struct GK_CurveRunList {
  int32_t count;
  GK_CurveRun* runs;  // `count` runs
};

// One feature. The caller's features (from Get_Next_Feature) go back to it through Feature_Free;
// features the engine makes (added, updated, edges and nodes) are the engine's and are freed by it
// after the callback returns.
struct GK_Feature {
  int32_t object_id;
  int32_t zero;
  int32_t object_id_again;
  int32_t class_number;  // the subtype code in validation; 0 in a graph cache
  uint8_t* shape;        // the geometry library's shape buffer
  int32_t shape_size;    // its size in bytes: every buffer crosses with its size
  // Null-terminated; a set of count 0 ends it as well. A caller's feature holds one set
  // {"pFC", "FID"}; an edge the engine makes holds one set per parent {class, ID} and one per
  // feature on a side {"$SideCode", class, ID}.
  GK_AttributeSet** attribute_sets;
  GK_CurveRunList* curve_runs;  // null when the shape has none
};

struct GK_Graph;

// The engine's class object, as the callbacks that receive it read it: the graph, a copy of the
// class name and the class handle Class_Open answered.
struct GK_Class {
  GK_Graph* graph;
  GK_ClassName name;
  void* handle;
};

// An open graph. The caller reads the restore tolerance (the block's cluster tolerance); the rest is
// the engine's.
struct GK_Graph {
  double restore_tolerance;
  GK_GraphParams params;
  void* session;               // what Graph_Open answered
  GK_ClassName** class_names;  // what Graph_Get_Classes answered (returned by Graph_Free_Classes)
  int32_t class_count;
  GK_Class* classes;           // class_count classes, in the order of class_names
  int32_t* has_z;              // Class_HasZM per class
  int32_t* has_m;
  int32_t adaptation_ready;    // GK_Initialize_Coordinate_Adaptation was called
};

}  // extern "C"

static_assert(sizeof(GK_GraphName) == 258);
static_assert(sizeof(GK_GraphParams) == 512);
static_assert(offsetof(GK_GraphParams, domain_xmin) == 264 && offsetof(GK_GraphParams, cluster_tolerance) == 296 &&
              offsetof(GK_GraphParams, zero) == 312 && offsetof(GK_GraphParams, z_origin) == 456 &&
              offsetof(GK_GraphParams, m_units) == 504);
static_assert(sizeof(GK_RuleInstance) == 32);
static_assert(sizeof(GK_ClassName) == 424);
static_assert(offsetof(GK_ClassName, kind) == 260 && offsetof(GK_ClassName, class_name) == 264 &&
              offsetof(GK_ClassName, weight) == 400 && offsetof(GK_ClassName, xy_rank_weight) == 408 &&
              offsetof(GK_ClassName, reserved) == 420);
static_assert(offsetof(GK_Class, name) == 8 && offsetof(GK_Class, handle) == 432);
