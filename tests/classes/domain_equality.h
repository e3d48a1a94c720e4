// Equal: what IDomainInternal::ContentsEqual answers of two attribute domains (7 if it writes
// nothing), its code checked against `expected`; for the domain tests' comparisons.
#pragma once

#include <gtest/gtest.h>

#include "interfaces/domains.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {

inline VARIANT_BOOL Equal(IAttributeDomain* domain, IAttributeDomain* other, HRESULT expected) {
  VARIANT_BOOL equal = 7;
  EXPECT_EQ(sqlite_test::As<IDomainInternal>(domain)->ContentsEqual(other, &equal), expected);
  return equal;
}

}  // namespace classes_test
