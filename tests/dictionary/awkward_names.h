// The awkward names every dictionary test of name matching runs through: quotes, mixed case,
// non-ASCII letters, an SQL keyword and texts that would change a statement pasted in unquoted.
// Each comes with the same name in other case (FoldUpper's simple mapping).
#pragma once

namespace dictionary_test {

struct AwkwardName {
  const char16_t* stored;
  const char16_t* otherCase;
};

inline constexpr AwkwardName kAwkwardNames[] = {
    {u"O'Brien", u"o'BRIEN"},
    {u"It''s", u"IT''S"},
    {u"Äpfel", u"äPFEL"},
    {u"Ωmega", u"ωMEGA"},
    {u"Select", u"SELECT"},
    {u"x' OR '1'='1", u"X' or '1'='1"},
    {u"a'; DELETE FROM GDB_ObjectClasses; DELETE FROM GDB_FeatureDataset; --",
     u"A'; delete from gdb_objectclasses; delete from gdb_featuredataset; --"},
};

}  // namespace dictionary_test
