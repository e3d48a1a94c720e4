#include "postgres/pg_functions.h"

#include <array>

namespace {

// Every text literal inside the definitions is written E'...', whose backslashes mean the same
// whatever the connection's standard_conforming_strings says.
constexpr std::string_view kCaseCollation =
    "CREATE COLLATION IF NOT EXISTS kes_case (provider = libc, locale = 'C.UTF-8')";

constexpr std::string_view kUpper =
    "CREATE OR REPLACE FUNCTION kes_upper(t text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE\n"
    "AS $kes$SELECT upper(t COLLATE kes_case)$kes$";

constexpr std::string_view kLower =
    "CREATE OR REPLACE FUNCTION kes_lower(t text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE\n"
    "AS $kes$SELECT lower(t COLLATE kes_case)$kes$";

// The slow path of the arithmetic: PostgreSQL raises numeric_value_out_of_range where the double
// result overflows (the result is then ±infinity) or underflows to zero.
constexpr std::string_view kArithmeticBeyond = R"sql(CREATE OR REPLACE FUNCTION kes_arithmetic_beyond(op text, a double precision, b double precision)
RETURNS double precision LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $kes$
BEGIN
  RETURN CASE op WHEN E'+' THEN a + b WHEN E'-' THEN a - b WHEN E'*' THEN a * b ELSE a / b END;
EXCEPTION WHEN numeric_value_out_of_range THEN
  IF op IN (E'+', E'-') OR (op = E'*' AND ln(abs(a)) + ln(abs(b)) > 0) OR (op = E'/' AND ln(abs(a)) - ln(abs(b)) > 0) THEN
    IF (op IN (E'+', E'-') AND a > 0) OR (op IN (E'*', E'/') AND (a > 0) = (b > 0)) THEN
      RETURN E'Infinity'::double precision;
    END IF;
    RETURN E'-Infinity'::double precision;
  END IF;
  RETURN 0;
END
$kes$)sql";

// + and - of operands up to 1e300 never leave the range of a double.
constexpr std::string_view kAdd = R"sql(CREATE OR REPLACE FUNCTION kes_add(a double precision, b double precision)
RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN abs(a) <= 1e300::float8 AND abs(b) <= 1e300::float8 THEN a + b
            ELSE kes_arithmetic_beyond(E'+', a, b) END
$kes$)sql";

constexpr std::string_view kSubtract = R"sql(CREATE OR REPLACE FUNCTION kes_subtract(a double precision, b double precision)
RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN abs(a) <= 1e300::float8 AND abs(b) <= 1e300::float8 THEN a - b
            ELSE kes_arithmetic_beyond(E'-', a, b) END
$kes$)sql";

// * of operands between 1e-150 and 1e150 in magnitude (or zero) stays in range.
constexpr std::string_view kMultiply = R"sql(CREATE OR REPLACE FUNCTION kes_multiply(a double precision, b double precision)
RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN (a = 0 OR abs(a) BETWEEN 1e-150::float8 AND 1e150::float8)
             AND (b = 0 OR abs(b) BETWEEN 1e-150::float8 AND 1e150::float8) THEN a * b
            ELSE kes_arithmetic_beyond(E'*', a, b) END
$kes$)sql";

// A division by zero (also by -0, whose text is "-0") as a double's: ±infinity, 0/0 and NaN/0 a NaN.
constexpr std::string_view kDivide = R"sql(CREATE OR REPLACE FUNCTION kes_divide(a double precision, b double precision)
RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN b = 0 THEN CASE WHEN a = 0 OR a = E'NaN'::float8 THEN E'NaN'::float8
                                 WHEN (a > 0) = (b::text NOT LIKE E'-%') THEN E'Infinity'::float8
                                 ELSE E'-Infinity'::float8 END
            WHEN abs(a) <= 1e150::float8 AND abs(b) BETWEEN 1e-150::float8 AND 1e150::float8 THEN a / b
            ELSE kes_arithmetic_beyond(E'/', a, b) END
$kes$)sql";

// An OLE Automation date as the timestamp the provider stores: days from 1899-12-30, and the
// fraction the time of that day (also before day 0, where it still counts forward).
constexpr std::string_view kDate = R"sql(CREATE OR REPLACE FUNCTION kes_date(d double precision)
RETURNS timestamp LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT TIMESTAMP E'1899-12-30' + make_interval(days => trunc(d)::integer, secs => abs(d - trunc(d)) * 86400)
$kes$)sql";

// The text with each character beyond U+FFFF written as its two UTF-16 code units, each moved up by
// 0x10000 (to U+1D800-U+1DFFF, which no character of the result can then be): one character per
// code unit.
constexpr std::string_view kUtf16Units = R"sql(CREATE OR REPLACE FUNCTION kes_utf16_units(t text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $kes$
DECLARE
  result text := E'';
  ch text;
  c integer;
BEGIN
  FOREACH ch IN ARRAY string_to_array(t, NULL) LOOP
    c := ascii(ch);
    IF c < 65536 THEN
      result := result || ch;
    ELSE
      result := result || chr(65536 + 55296 + ((c - 65536) >> 10)) || chr(65536 + 56320 + ((c - 65536) & 1023));
    END IF;
  END LOOP;
  RETURN result;
END
$kes$)sql";

// The padded order as a text: for each character other than a blank, a tag, the number of blanks
// before it and its code unit (moved up by 0x10000), then a final tag. The run of blanks before a
// unit below a blank (tag 1) counts up; before one above a blank (tag 3) it counts down; the end
// (tag 2, as if blanks went on for ever) sorts between. So texts compare as their keys compare
// under COLLATE "C", and equal keys are texts equal when padded.
constexpr std::string_view kPaddedKey = R"sql(CREATE OR REPLACE FUNCTION kes_padded_key(t text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $kes$
DECLARE
  key text := E'';
  run integer := 0;
  ch text;
  u integer;
BEGIN
  FOREACH ch IN ARRAY string_to_array(kes_utf16_units(t), NULL) LOOP
    u := ascii(ch);
    IF u >= 65536 THEN
      u := u - 65536;
    END IF;
    IF u = 32 THEN
      run := run + 1;
      CONTINUE;
    END IF;
    run := least(run, 1048575);
    IF u < 32 THEN
      key := key || chr(1) || chr(256 + (run >> 10)) || chr(256 + (run & 1023));
    ELSE
      key := key || chr(3) || chr(256 + ((1048575 - run) >> 10)) || chr(256 + ((1048575 - run) & 1023));
    END IF;
    key := key || chr(65536 + u);
    run := 0;
  END LOOP;
  RETURN key || chr(2);
END
$kes$)sql";

constexpr std::string_view kLikeSubject = R"sql(CREATE OR REPLACE FUNCTION kes_like_subject(t text)
RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN t ~ E'[\\U00010000-\\U0010FFFF]' THEN kes_utf16_units(t) ELSE t END
$kes$)sql";

// One UTF-16 code unit as it stands in a subject (kes_like_subject), escaped for a regular
// expression.
constexpr std::string_view kUnitRegex = R"sql(CREATE OR REPLACE FUNCTION kes_unit_regex(u integer)
RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $kes$
SELECT CASE WHEN u BETWEEN 55296 AND 57343 THEN E'\\U' || lpad(to_hex(65536 + u), 8, E'0')
            ELSE E'\\u' || lpad(to_hex(u), 4, E'0') END
$kes$)sql";

// The code units from x to y as items of a bracket expression over a subject's characters (the
// surrogates' part moved up by 0x10000); empty when x > y.
constexpr std::string_view kUnitRange = R"sql(CREATE OR REPLACE FUNCTION kes_unit_range(x integer, y integer)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $kes$
DECLARE
  items text := E'';
BEGIN
  IF x <= least(y, 55295) THEN
    items := items || kes_unit_regex(x) || E'-' || kes_unit_regex(least(y, 55295));
  END IF;
  IF greatest(x, 55296) <= least(y, 57343) THEN
    items := items || kes_unit_regex(greatest(x, 55296)) || E'-' || kes_unit_regex(least(y, 57343));
  END IF;
  IF greatest(x, 57344) <= y THEN
    items := items || kes_unit_regex(greatest(x, 57344)) || E'-' || kes_unit_regex(y);
  END IF;
  RETURN items;
END
$kes$)sql";

// The library's LIKE pattern as an anchored regular expression over a subject's code units: "%" any
// run, "_" any unit, "[...]" a set ("^" first negates, "x-y" a range, "]" ends it); any other unit
// itself. A set without its "]", or one that holds nothing, matches nothing.
constexpr std::string_view kLikePattern = R"sql(CREATE OR REPLACE FUNCTION kes_like_pattern(p text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $kes$
DECLARE
  units integer[] := ARRAY[]::integer[];
  ch text;
  n integer;
  i integer := 1;
  c integer;
  regex text := E'^';
  items text;
  negated boolean;
  closed boolean;
BEGIN
  FOREACH ch IN ARRAY string_to_array(kes_utf16_units(p), NULL) LOOP
    c := ascii(ch);
    units := units || CASE WHEN c >= 65536 THEN c - 65536 ELSE c END;
  END LOOP;
  n := coalesce(array_length(units, 1), 0);
  WHILE i <= n LOOP
    c := units[i];
    i := i + 1;
    IF c = 37 THEN
      regex := regex || E'.*';
    ELSIF c = 95 THEN
      regex := regex || E'.';
    ELSIF c = 91 THEN
      negated := i <= n AND units[i] = 94;
      IF negated THEN
        i := i + 1;
      END IF;
      items := E'';
      closed := false;
      WHILE i <= n LOOP
        IF units[i] = 93 THEN
          closed := true;
          i := i + 1;
          EXIT;
        END IF;
        IF i + 2 <= n AND units[i + 1] = 45 AND units[i + 2] <> 93 THEN
          items := items || kes_unit_range(units[i], units[i + 2]);
          i := i + 3;
        ELSE
          items := items || kes_unit_range(units[i], units[i]);
          i := i + 1;
        END IF;
      END LOOP;
      IF NOT closed OR (items = E'' AND NOT negated) THEN
        RETURN E'^a^';
      END IF;
      regex := regex || CASE WHEN items = E'' THEN E'.'
                             ELSE E'[' || CASE WHEN negated THEN E'^' ELSE E'' END || items || E']' END;
    ELSE
      regex := regex || kes_unit_regex(c);
    END IF;
  END LOOP;
  RETURN regex || E'$';
END
$kes$)sql";

constexpr std::array kDefinitions = {kCaseCollation, kUpper,     kLower,       kArithmeticBeyond, kAdd,
                                     kSubtract,      kMultiply,  kDivide,      kDate,             kUtf16Units,
                                     kPaddedKey,     kLikeSubject, kUnitRegex, kUnitRange,        kLikePattern};

}  // namespace

std::span<const std::string_view> PgFunctionDefinitions() { return kDefinitions; }

HRESULT InstallPgFunctions(const std::function<HRESULT(std::string_view statement)>& execute) {
  for (const std::string_view statement : kDefinitions) {
    const HRESULT hr = execute(statement);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
