/*
 * Checks Variant as an owning wrapper around VARIANT: the type each constructor picks, deep copies
 * of text, counted references to objects, conversion and equality. Ownership is observed through
 * reference counts and BSTR pointers. Failed conversions must throw and leave the value as it was.
 */
#include "wendle/variant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "wendle/persistence.h"

namespace {

// SysStringLen accepts a null BSTR and returns 0, so null reads as empty text; embedded NULs are
// kept.
std::u16string_view TextOf(const VARIANT& v) { return {v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)}; }

// Release returns the count left after it, so the pair reads the count without changing it.
ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(Variant, ConstructorsGiveTheirTypes) {
  EXPECT_EQ(Variant().vt, VT_EMPTY);
  Variant i(42), d(2.5), t(true), f(false), s(u"Parcels"), n(static_cast<const OLECHAR*>(nullptr));
  EXPECT_EQ(i.vt, VT_I4);
  EXPECT_EQ(i.lVal, 42);
  EXPECT_EQ(d.vt, VT_R8);
  EXPECT_EQ(d.dblVal, 2.5);
  EXPECT_EQ(t.vt, VT_BOOL);
  EXPECT_EQ(t.boolVal, VARIANT_TRUE);
  EXPECT_EQ(f.boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.vt, VT_BSTR);
  EXPECT_EQ(TextOf(s), u"Parcels");
  // A null text pointer still gives VT_BSTR, with a null bstrVal, and not VT_EMPTY.
  EXPECT_EQ(n.vt, VT_BSTR);
  EXPECT_EQ(n.bstrVal, nullptr);

  BSTR withNul = SysAllocStringLen(u"a\0b", 3);
  Variant fromBstr = Variant::FromBSTR(withNul);
  // FromBSTR makes its own copy, so the caller still has to free the original.
  EXPECT_NE(fromBstr.bstrVal, withNul);
  EXPECT_EQ(TextOf(fromBstr), std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(TextOf(Variant(std::u16string_view(u"x\0y", 3))), std::u16string_view(u"x\0y", 3));
  SysFreeString(withNul);
}

TEST(Variant, CopiesDeeplyAndHoldsReferences) {
  ole::HeldRef<IStream> object(CreateMemoryStream());
  ULONG before = RefCount(object.get());
  {
    Variant held(static_cast<IUnknown*>(object.get()));
    EXPECT_EQ(held.vt, VT_UNKNOWN);
    // The copy adds a second reference. The move below passes that reference on and leaves its
    // source VT_EMPTY, so the count stays at before + 2.
    Variant copy = held;
    EXPECT_EQ(RefCount(object.get()), before + 2);
    Variant moved = std::move(copy);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(RefCount(object.get()), before + 2);
    // Detach hands the reference to the raw VARIANT without releasing it; until Attach takes it
    // over, nothing would free it.
    VARIANT raw = moved.Detach();
    EXPECT_EQ(moved.vt, VT_EMPTY);
    held.Attach(raw);  // frees the reference held before, keeps the one handed over
    EXPECT_EQ(RefCount(object.get()), before + 1);
  }
  EXPECT_EQ(RefCount(object.get()), before);

  Variant text(u"abc");
  Variant copy(text);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  copy = copy;  // self-assignment keeps the value
  EXPECT_EQ(TextOf(copy), u"abc");
  copy = Variant(7);
  EXPECT_EQ(copy.vt, VT_I4);
}

TEST(Variant, ChangeTypeConvertsInPlaceOrThrowsLeavingTheValue) {
  Variant number(u"12.5");
  number.ChangeType(VT_R8);
  EXPECT_EQ(number.vt, VT_R8);
  EXPECT_EQ(number.dblVal, 12.5);

  Variant target(1);
  const Variant source(u"34");
  // With a source given, the converted source replaces the target's own value 1, and the source
  // stays as it was.
  target.ChangeType(VT_I4, &source);
  EXPECT_EQ(target.lVal, 34);
  EXPECT_EQ(TextOf(source), u"34");

  struct Case {
    const char* name;
    Variant value;
    VARTYPE to;
    HRESULT code;
  } cases[] = {
      {"text that is no number", Variant(u"abc"), VT_I4, DISP_E_TYPEMISMATCH},
      {"null to integer", Variant(), VT_I4, DISP_E_TYPEMISMATCH},
      {"too large for int16", Variant(1e10), VT_I2, DISP_E_OVERFLOW},
  };
  // Retags the empty Variant as VT_NULL, which the "null to integer" case needs.
  cases[1].value.vt = VT_NULL;
  for (Case& c : cases) {
    // Kept for comparison, because ChangeType works in place on the case's own value.
    Variant before(c.value);
    try {
      c.value.ChangeType(c.to);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const VariantConversionError& e) {
      EXPECT_EQ(e.Code(), c.code) << c.name;
    }
    EXPECT_TRUE(c.value == before) << c.name << ": the value changed";
  }
}

TEST(Variant, DoubleNumericTestAndEquality) {
  EXPECT_EQ(double(Variant(3)), 3.0);
  EXPECT_EQ(double(Variant(u"-0.25")), -0.25);
  EXPECT_THROW((void)double(Variant(u"x")), VariantConversionError);

  Variant date(1.0);
  // A VT_DATE is stored as a double, so retagging keeps the 1.0 and changes only the type.
  date.vt = VT_DATE;
  Variant cy;
  cy.vt = VT_CY;
  // VT_CY is an integer scaled by 10000, so this is 1.
  cy.cyVal.int64 = 10000;
  EXPECT_TRUE(Variant(1).IsNumeric());
  EXPECT_TRUE(Variant(1.5).IsNumeric());
  EXPECT_TRUE(cy.IsNumeric());
  EXPECT_FALSE(Variant(u"1").IsNumeric());
  EXPECT_FALSE(Variant(true).IsNumeric());
  EXPECT_FALSE(date.IsNumeric());
  EXPECT_FALSE(Variant().IsNumeric());

  EXPECT_TRUE(Variant(u"abc") == Variant(u"abc"));
  EXPECT_FALSE(Variant(u"abc") == Variant(u"ABC"));
  // A null BSTR and an empty one are equal.
  EXPECT_TRUE(Variant(static_cast<const OLECHAR*>(nullptr)) == Variant(u""));
  EXPECT_FALSE(Variant(1) == Variant(1.0));  // the type is part of the value
  EXPECT_FALSE(Variant(u"1") == Variant(1));
  // Doubles compare as numbers, not as bits: the two zeros are equal, and a NaN differs even from
  // another NaN.
  EXPECT_TRUE(Variant(0.0) == Variant(-0.0));
  EXPECT_FALSE(Variant(std::nan("")) == Variant(std::nan("")));
  EXPECT_TRUE(Variant() == Variant());
  EXPECT_FALSE(date == Variant(1.0));
}

}  // namespace
