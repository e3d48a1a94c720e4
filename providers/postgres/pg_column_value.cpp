#include "postgres/pg_column_value.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "com/error_codes.h"
#include "common/spatial_reference_bytes.h"
#include "common/field_value.h"
#include "common/report_failure.h"
#include "common/shape_blob.h"
#include "ole/bstr.h"
#include "system/text.h"

namespace {

// Days between the OLE Automation date's day 0 (1899-12-30) and 1970-01-01.
constexpr double kOleDaysBeforeUnixEpoch = 25569;

// Seconds from 1970 as an OLE Automation date: whole days from day 0, and before day 0 the time
// of the day counted back from the day (as kes_date reads it forward).
double OleDateOfEpochSeconds(double seconds) {
  const double days = seconds / 86400 + kOleDaysBeforeUnixEpoch;
  const double whole = std::floor(days);
  const double time = days - whole;
  return whole < 0 && time > 0 ? whole - time : days;
}

// `value` converted to `type` into *converted. kValueTypeIncompatible when it cannot be.
HRESULT Converted(const VARIANT& value, VARTYPE type, Variant* converted) {
  const HRESULT hr = VariantChangeType(converted, &value, 0, type);
  return hr == E_OUTOFMEMORY ? hr : FAILED(hr) ? kValueTypeIncompatible : S_OK;
}

// A text; kValueTypeIncompatible for one holding NUL or an unpaired surrogate, which PostgreSQL's
// text cannot hold (a bound text would end at the NUL; the surrogate would become U+FFFD).
HRESULT BindText(const VARIANT& value, PgValue* bound) {
  Variant converted;
  if (value.vt != VT_BSTR) {
    const HRESULT hr = Converted(value, VT_BSTR, &converted);
    if (FAILED(hr)) return hr;
  }
  const BSTR text = value.vt == VT_BSTR ? value.bstrVal : converted.bstrVal;
  const std::u16string_view units(text ? text : u"", SysStringLen(text));
  if (units.find(u'\0') != std::u16string_view::npos) return kValueTypeIncompatible;
  PgValue made = PgValue::Text(units);
  if (made.IsRefused()) return kValueTypeIncompatible;
  *bound = std::move(made);
  return S_OK;
}

HRESULT BindInteger(const VARIANT& value, PgValue* bound) {
  if (value.vt == VT_I4 || value.vt == VT_I2) {
    *bound = PgValue::Integer(value.vt == VT_I4 ? value.lVal : value.iVal);
    return S_OK;
  }
  Variant number;
  const HRESULT hr = Converted(value, VT_I4, &number);
  if (SUCCEEDED(hr)) *bound = PgValue::Integer(number.lVal);
  return hr;
}

// Single, double and date values (`type` VT_R8 or VT_DATE); a NaN is NULL.
HRESULT BindReal(const VARIANT& value, VARTYPE type, PgValue* bound) {
  Variant number;
  double read = 0;
  if (value.vt == VT_R8 || value.vt == VT_DATE) {
    read = value.dblVal;
  } else if (value.vt == VT_R4) {
    read = value.fltVal;
  } else {
    const HRESULT hr = Converted(value, type, &number);
    if (FAILED(hr)) return hr;
    read = number.dblVal;
  }
  *bound = std::isnan(read) ? PgValue::Null() : PgValue::Double(read);
  return S_OK;
}

HRESULT BindBlob(const VARIANT& value, PgValue* bound) {
  if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && !value.punkVal) {
    *bound = PgValue::Null();
    return S_OK;
  }
  return WithBlobBytes(value, [&](std::span<const uint8_t> bytes) {
    *bound = PgValue::Bytes(bytes);
    return S_OK;
  });
}

HRESULT BindShape(const VARIANT& value, PgValue* bound) {
  std::string bytes;  // the shape written once, where the value keeps it
  const HRESULT hr = ShapeValueBytes(value, &bytes);
  if (SUCCEEDED(hr)) *bound = hr == S_FALSE ? PgValue::Null() : PgValue::Bytes(std::move(bytes));
  return FAILED(hr) ? hr : S_OK;
}

// A number in its shortest exact digits, without the locale.
std::string Digits(double number) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  return std::string(text, written.ptr);
}

// A text cell into *value (VT_EMPTY, or a BSTR to write over): ASCII widened straight from the
// result, any other through its UTF-16 form.
HRESULT ReadText(const PgResult& result, int row, int column, VARIANT* value) {
  if (value->vt != VT_BSTR) value->bstrVal = nullptr;
  value->vt = VT_EMPTY;
  if (result.HoldsText(column)) {
    const std::string_view utf8 = result.Utf8(row, column);
    if (WidenAsciiInto(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), &value->bstrVal)) {
      value->vt = VT_BSTR;
      return S_OK;
    }
  }
  SysFreeString(value->bstrVal);
  value->bstrVal = nullptr;
  const std::u16string text = result.Text(row, column);
  value->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!value->bstrVal) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  return S_OK;
}

// An expression's value by the type PostgreSQL gives it: an integer as VT_I4 (VT_R8 beyond its
// range), a number as VT_R8, anything else as its text.
HRESULT ReadByColumnType(const PgResult& result, int row, int column, VARIANT* value) {
  constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;
  switch (result.ColumnType(column)) {
    case kInt8:
    case kInt2:
    case kInt4: {
      const int64_t number = result.Integer(row, column);
      if (number >= INT32_MIN && number <= INT32_MAX) {
        value->vt = VT_I4;
        value->lVal = LONG(number);
        return S_OK;
      }
      value->vt = VT_R8;
      value->dblVal = double(number);
      return S_OK;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric:
      value->vt = VT_R8;
      value->dblVal = result.Double(row, column);
      return S_OK;
    default:
      value->vt = VT_EMPTY;
      return ReadText(result, row, column, value);
  }
}

// The value of a cell that is not NULL, read by PgColumnRead's SQL, as a value of `field` into
// *value (empty before).
HRESULT ReadPresentValue(const PgResult& result, int row, int column, const StoredField& field, VARIANT* value) {
  switch (field.type) {
    case kFieldTypeSmallInteger:
      value->vt = VT_I2;
      value->iVal = SHORT(result.Integer(row, column));
      return S_OK;
    case kFieldTypeInteger:
    case kFieldTypeOID:
      value->vt = VT_I4;
      value->lVal = LONG(result.Integer(row, column));
      return S_OK;
    case kFieldTypeSingle:
      value->vt = VT_R4;
      value->fltVal = float(result.Double(row, column));
      return S_OK;
    case kFieldTypeDouble:
      value->vt = VT_R8;
      value->dblVal = result.Double(row, column);
      return S_OK;
    case kFieldTypeDate:
      value->vt = VT_DATE;
      value->date = OleDateOfEpochSeconds(result.Double(row, column));
      return S_OK;
    case kFieldTypeBlob:
    case kFieldTypeGeometry: {
      value->vt = VT_EMPTY;
      std::vector<uint8_t> scratch;
      const std::span<const uint8_t> bytes = result.Bytes(row, column, &scratch);
      return field.type == kFieldTypeBlob ? BlobStreamValue(bytes.data(), bytes.size(), value)
                                          : ShapeValueOf(bytes.data(), bytes.size(), field, value);
    }
    case kFieldTypeDynamic:
      return ReadByColumnType(result, row, column, value);
    default:
      value->vt = VT_EMPTY;
      return ReadText(result, row, column, value);
  }
}

}  // namespace

std::u16string PgParameter(int number) {
  const std::string digits = std::to_string(number);
  return u"$" + std::u16string(digits.begin(), digits.end());
}

WKSEnvelope PgIndexBox(const WKSEnvelope& box) noexcept {
  // A bound toward `direction` (-1 down, 1 up); a NaN stays one.
  const auto rounded = [](double bound, int direction) {
    if (std::fabs(bound) > kPgBoxHuge) return std::copysign(kPgBoxHuge, bound);
    if (bound == 0 || !(std::fabs(bound) < kPgBoxTiny)) return bound;
    return (bound < 0) == (direction < 0) ? std::copysign(kPgBoxTiny, bound) : 0.0;
  };
  return {rounded(box.XMin, -1), rounded(box.YMin, -1), rounded(box.XMax, 1), rounded(box.YMax, 1)};
}

bool PgShapeBoxBytes(const PgValue& shape, PgBoxBytes* bytes) {
  WKSEnvelope envelope{};
  if (shape.IsNull() || !ShapeBlobEnvelope(shape.Data().data(), shape.Data().size(), &envelope)) return false;
  const WKSEnvelope box = PgIndexBox(envelope);
  // box's binary form, which takes no digits to write: the upper right corner, then the lower left,
  // each x and y a float8 in network order.
  const double corners[] = {box.XMax, box.YMax, box.XMin, box.YMin};
  for (size_t i = 0; i < 4; ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(corners[i]);
    for (size_t b = 0; b < 8; ++b) (*bytes)[8 * i + b] = uint8_t(bits >> (56 - 8 * b));
  }
  return true;
}

PgValue PgShapeBox(const PgValue& shape) {
  PgBoxBytes bytes;
  return PgShapeBoxBytes(shape, &bytes) ? PgValue::Bytes(bytes) : PgValue::Null();
}

std::string PgBoxText(const WKSEnvelope& window) {
  const WKSEnvelope box = PgIndexBox(window);
  return "(" + Digits(box.XMin) + "," + Digits(box.YMin) + "),(" + Digits(box.XMax) + "," + Digits(box.YMax) + ")";
}

std::u16string PgParameterFor(const StoredField& field, int number) {
  return field.type == kFieldTypeDate ? u"kes_date(" + PgParameter(number) + u")" : PgParameter(number);
}

std::u16string PgColumnRead(const StoredField& field, const std::u16string& quotedColumn) {
  // As double precision (extract's numeric rounds to the same double), which a batch reads in binary.
  return field.type == kFieldTypeDate ? u"extract(epoch FROM " + quotedColumn + u")::float8" : quotedColumn;
}

HRESULT PgValueOfField(const StoredField& field, const VARIANT& value, PgValue* bound) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    *bound = PgValue::Null();
    return S_OK;
  }
  switch (field.type) {
    case kFieldTypeSmallInteger:
    case kFieldTypeInteger:
    case kFieldTypeOID:
      return BindInteger(value, bound);
    case kFieldTypeSingle:
    case kFieldTypeDouble:
      return BindReal(value, VT_R8, bound);
    case kFieldTypeDate:
      return BindReal(value, VT_DATE, bound);
    case kFieldTypeBlob:
      return BindBlob(value, bound);
    case kFieldTypeGeometry:
      return BindShape(value, bound);
    default:
      return BindText(value, bound);
  }
}

HRESULT RefillPgFieldValue(const PgResult& result, int row, int column, const StoredField& field, VARIANT* value,
                           ShapeFactoryCache& shapes) {
  const bool null = result.IsNull(row, column);
  if (!null && field.type == kFieldTypeGeometry) {
    std::vector<uint8_t> scratch;
    const std::span<const uint8_t> bytes = result.Bytes(row, column, &scratch);
    return ReadShapeIntoCell(bytes.data(), bytes.size(), field, value, shapes);
  }
  if (!null && field.type == kFieldTypeString && value->vt == VT_BSTR) return ReadText(result, row, column, value);
  if (!ole::OwnsNothing(value->vt)) VariantClear(value);
  value->vt = VT_NULL;
  return null ? S_OK : ReadPresentValue(result, row, column, field, value);
}

HRESULT ReadPgFieldValue(const PgResult& result, int row, int column, const StoredField& field, VARIANT* value) {
  value->vt = VT_NULL;
  return result.IsNull(row, column) ? S_OK : ReadPresentValue(result, row, column, field, value);
}

HRESULT PgReferenceValue(ISpatialReference* reference, const IID& failingInterface, PgValue* value) {
  *value = PgValue::Null();
  if (!reference) return S_OK;
  InterfacePtr<IMemoryBlobStream> saved;
  void* bytes = nullptr;
  uint32_t size = 0;
  if (FAILED(SavedReference(reference, &saved)) || FAILED(saved->GetBuffer(&bytes, &size)))
    return ReportFailure(E_FAIL, failingInterface, u"the spatial reference cannot be saved");
  *value = PgValue::Bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size));
  return S_OK;
}
