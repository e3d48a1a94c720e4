// TranslatePattern: turns a node-selection pattern of the document's pattern language into the
// XPath 1.0 expression libxml2 evaluates. The two differ, for the constructs the library uses, only
// in index predicates: a predicate holding nothing but a whole number n counts from 0 in the
// pattern and from 1 in XPath, so [n] becomes [n+1]. Everything else, quoted literals included, is
// copied unchanged; predicates nested in predicates are translated too. One pass, no recursion.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

// kDone with the XPath text in *xpath; else *xpath is unspecified: kMalformed for an unbalanced
// bracket, parenthesis or quote, or an index too large to count; kTooLong for a pattern of more
// than kMaxDomPatternBytes; kTooDeep for brackets and parentheses nested deeper than
// kMaxDomPatternNesting.
enum class PatternTranslation { kDone, kMalformed, kTooLong, kTooDeep };
PatternTranslation TranslatePattern(std::string_view pattern, std::string* xpath);

// True when `name` matches the XML Name production (a prefix with ":" allowed).
bool IsPatternName(std::string_view name);

// `value` as a literal of the pattern language: between double quotes, between single quotes when
// it holds a double quote, and as concat() of quoted pieces when it holds both.
std::string QuotePatternLiteral(std::string_view value);
