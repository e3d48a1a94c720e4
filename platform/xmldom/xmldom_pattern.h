// TranslatePattern: turns a node-selection pattern of the document's pattern language into the
// XPath 1.0 expression libxml2 evaluates. The two differ, for the constructs the library uses, only
// in index predicates: a predicate holding nothing but a whole number n counts from 0 in the
// pattern and from 1 in XPath, so [n] becomes [n+1]. Everything else, quoted literals included, is
// copied unchanged; predicates nested in predicates are translated too. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

// True with the XPath text in *xpath; false (*xpath unspecified) for an unbalanced bracket or
// quote, or an index too large to count.
bool TranslatePattern(std::string_view pattern, std::string* xpath);
