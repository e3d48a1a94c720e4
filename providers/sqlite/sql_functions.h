// The SQL functions the provider adds to every connection it opens, so that the library's where
// clauses mean on SQLite what they mean in memory: UPPER and LOWER with the library's one case
// folding (platform/system FoldUpper/FoldLower) in place of SQLite's ASCII-only built-ins; LIKE
// (also with ESCAPE) matching case-sensitively with "%", "_" and "[...]" sets as the library's
// dialect does; KES_CURRENT_DATE() for the dialect's CURRENT_DATE (the local date and time as an
// OLE Automation date); KES_DIVIDE(a, b) for the dialect's division (in doubles, ±infinity for a
// division by zero); and KES_SHAPE_BOUND(shape, i), the i-th bound (0 XMin, 1 XMax, 2 YMin,
// 3 YMax) of a stored shape's envelope as the spatial index keeps it (SpatialIndexBounds), which
// the spatial-index triggers read (NULL for a shape without one). The translator's text literals,
// UPPER/LOWER calls and text columns compare with the collation KES_PADDED: as the dialect
// compares texts, by UTF-16 code unit and as if the shorter were padded with blanks. The stored
// schema names none of these but KES_SHAPE_BOUND (in the spatial-index triggers), so that other
// programs read, filter and sort every table; text columns of files made before declare
// KES_PADDED, and open as ever. UPPER, LOWER and KES_PADDED come in a UTF-16 and a UTF-8 form, and
// SQLite calls the one of the database's encoding: the UTF-8 forms work on the stored bytes while
// they are ASCII and otherwise answer exactly what the UTF-16 forms answer for SQLite's reading of
// the same bytes, so that no row costs a conversion of its text. Registration belongs to the
// connection (SqliteDatabase); the functions keep no state.
#pragma once

#include <sqlite3.h>

#include <limits>
#include <string_view>

#include "wendle/wks.h"

// Adds the functions to `db`. SQLite's result code.
int RegisterSqlFunctions(sqlite3* db);
// Whether `name` (ignoring case) is one of the functions RegisterSqlFunctions adds.
bool IsRegisteredSqlFunction(std::u16string_view name);

// The name of the padded collation.
inline constexpr const char* kPaddedCollation = "KES_PADDED";

// `box` as a table's spatial index (an R*Tree of 32-bit floats) keeps it: each bound rounded outward
// to a float, one past the float range onto the largest finite float of its sign (SQLite would make
// it infinite, and no window would meet a shape's low bound there; it would also round a bound
// below the least float toward zero). Stored envelopes and search windows are both rounded so:
// the rounding keeps the order of any two bounds, so a window meeting a shape meets its indexed
// bounds, and the shape test decides. The bounds are kSpatialIndexLimit at most in size.
WKSEnvelope SpatialIndexBounds(const WKSEnvelope& box) noexcept;
inline constexpr double kSpatialIndexLimit = std::numeric_limits<float>::max();
