// The dictionary's text constants: the name of the connection property that holds the connected
// user, and the names of the five entries of a topology's Properties blob (topology_properties.h,
// the one reader and writer of that blob). Valid BSTRs made at compile time, like the system-table
// names (workspace/constant_bstr.h): never freed or changed. Any thread.
#pragma once

#include "workspace/constant_bstr.h"

// The connection property naming the connected user.
inline constexpr ConstantBstr kUserProperty{u"USER"};

// The entries of a topology's Properties blob, in the order the writer sets them.
inline constexpr ConstantBstr kClusterToleranceProperty{u"Cluster tolerance"};  // double
inline constexpr ConstantBstr kMaxErrorCountProperty{u"Max error count"};       // 32-bit integer
inline constexpr ConstantBstr kNothingTrustedProperty{u"Nothing trusted"};      // VARIANT_BOOL
inline constexpr ConstantBstr kTrustedAreaProperty{u"Trusted area"};            // a polygon, optional
inline constexpr ConstantBstr kConfigurationKeywordProperty{u"Configuration keyword"};  // text
