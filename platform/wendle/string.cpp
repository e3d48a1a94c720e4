/*
 * Implements copy-on-write UTF-16 text on one heap block per buffer, together with printf-style
 * formatting and stream transfer. Copies only raise the buffer's count; an edit first obtains a
 * buffer whose count is 1, through Reserve or Assign, and then writes to it. An empty text holds
 * no buffer, so readers go through Length and c_str, which cover the null pointer. Formatting
 * parses each directive, renders it into a separate string and assigns the result at the end.
 */
#include "wendle/string.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "ole/bstr.h"
#include "system/module.h"
#include "system/text.h"
#include "wendle/persistence.h"

using wendle_detail::FormatArg;

// ---------------------------------------------------------------------------------------------
// The shared buffer

struct String::Buffer {
  std::atomic<LONG> refs;
  LONG length;
  // Units that fit without the terminator; Allocate adds one more unit for it.
  LONG capacity;
  // The text lies directly behind this header in the same allocation, so a single delete frees
  // both.
  OLECHAR* Text() { return reinterpret_cast<OLECHAR*>(this + 1); }
};

namespace {

// Longest text a String holds, so that its byte count fits a 32-bit stream length.
constexpr LONG kMaxLength = 0x3FFFFFF0;
constexpr OLECHAR kEmptyText[1] = {0};

// Tests whether `text` starts inside the half-open range of `length` units. std::less and
// std::less_equal order even pointers into unrelated arrays, which the built-in operators do not
// promise.
bool Overlaps(const OLECHAR* text, const OLECHAR* begin, LONG length) {
  std::less_equal<const OLECHAR*> le;
  std::less<const OLECHAR*> lt;
  return le(begin, text) && lt(text, begin + length);
}

}  // namespace

String::String(const OLECHAR* text) {
  if (text) Assign(text, LONG(WideLength(text)));
}

String::String(const OLECHAR* text, LONG length) { Assign(text, length); }

String::String(UINT id, HMODULE module) { LoadStringW(id, module); }

String::String(const String& other) noexcept : buffer_(other.buffer_) {
  // Relaxed order is enough for the increment, since `other` already holds a reference that keeps
  // the buffer alive.
  if (buffer_) buffer_->refs.fetch_add(1, std::memory_order_relaxed);
}

String::String(String&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }

String::~String() { Release(); }

String& String::operator=(const String& other) noexcept {
  // The count is raised before the old buffer is released, so self-assignment moves it from 1 to 2
  // and back to 1 instead of freeing the text.
  if (other.buffer_) other.buffer_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  buffer_ = other.buffer_;
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    Release();
    buffer_ = other.buffer_;
    other.buffer_ = nullptr;
  }
  return *this;
}

String& String::operator=(const OLECHAR* text) {
  Assign(text, text ? LONG(WideLength(text)) : 0);
  return *this;
}

void String::Release() noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
  // Acquire-release order makes other threads' earlier use of the buffer complete before it is
  // freed.
  if (buffer_ && buffer_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    buffer_->~Buffer();
    ::operator delete(buffer_);
  }
  buffer_ = nullptr;
}

void String::Empty() { Release(); }

String::Buffer* String::Allocate(LONG capacity) {
  if (capacity < 0 || capacity > kMaxLength) throw std::bad_alloc();
  void* block = ::operator new(sizeof(Buffer) + (size_t(capacity) + 1) * sizeof(OLECHAR));
  // The count starts at 1, and that reference belongs to the caller, who must store the pointer in
  // a buffer_.
  auto* buffer = new (block) Buffer{{1}, 0, capacity};
  buffer->Text()[0] = 0;
  return buffer;
}

// Returns writable text. A shared buffer is left to its other owners and its text copied, even
// when the capacity would do. The length stays as it was, so a caller that adds units must call
// SetLength afterwards.
OLECHAR* String::Reserve(LONG capacity) {
  bool unique = buffer_ && buffer_->refs.load(std::memory_order_acquire) == 1;
  if (unique && buffer_->capacity >= capacity) return buffer_->Text();
  LONG length = Length();
  LONG wanted = std::max(capacity, length);
  // Doubling an owned buffer keeps repeated appends cheap: at capacity 10, a request for 11
  // allocates 20. The cap stops the doubling from passing the limit at which Allocate throws.
  if (unique) wanted = std::max(wanted, LONG(std::min<int64_t>(int64_t(buffer_->capacity) * 2, kMaxLength)));
  Buffer* fresh = Allocate(wanted);
  std::memcpy(fresh->Text(), c_str(), size_t(length) * sizeof(OLECHAR));
  fresh->length = length;
  fresh->Text()[length] = 0;
  // Released only now, because the copy above reads from the old buffer through c_str().
  Release();
  buffer_ = fresh;
  return fresh->Text();
}

// Checks neither capacity nor sharing; callers must already own the buffer alone and have room for
// `length` units.
void String::SetLength(LONG length) {
  if (!buffer_) return;
  buffer_->length = length;
  buffer_->Text()[length] = 0;
}

void String::Assign(const OLECHAR* text, LONG length) {
  if (!text || length <= 0) {
    // Dropping the buffer keeps the rule that an empty text has none.
    Release();
    return;
  }
  if (buffer_ && buffer_->refs.load(std::memory_order_acquire) == 1 && buffer_->capacity >= length) {
    // memmove, because `text` may point into this same buffer, as when TrimLeft passes its own
    // tail.
    std::memmove(buffer_->Text(), text, size_t(length) * sizeof(OLECHAR));
    SetLength(length);
    return;
  }
  Buffer* fresh = Allocate(length);
  std::memcpy(fresh->Text(), text, size_t(length) * sizeof(OLECHAR));
  fresh->length = length;
  fresh->Text()[length] = 0;
  Release();  // after the copy: `text` may lie in the old buffer
  buffer_ = fresh;
}

String String::FromUtf8(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  // Checked before the cast below, which could otherwise turn a huge size into a wrong LONG.
  if (units.size() > size_t(kMaxLength)) throw std::bad_alloc();
  return String(units.data(), LONG(units.size()));
}

std::string String::ToUtf8() const { return Utf16ToUtf8(View()); }

// ---------------------------------------------------------------------------------------------
// Appending

String& String::Append(const OLECHAR* text, LONG length) {
  if (!text || length <= 0) return *this;
  LONG old = Length();
  // Written as a subtraction so that the test itself cannot overflow, as old + length could.
  if (length > kMaxLength - old) throw std::bad_alloc();
  if (buffer_ && Overlaps(text, buffer_->Text(), old)) {
    // The copy has a buffer of its own, so the nested call finds no overlap and the recursion ends
    // after one step.
    String part(text, length);  // a part of this text: copy it before the buffer may move
    return Append(part.c_str(), length);
  }
  OLECHAR* dest = Reserve(old + length);
  std::memcpy(dest + old, text, size_t(length) * sizeof(OLECHAR));
  SetLength(old + length);
  return *this;
}

String& String::operator+=(const String& text) {
  // With nothing to append to, this shares the other text's buffer instead of copying its units.
  if (!buffer_) return *this = text;
  return Append(text.c_str(), text.Length());
}

String& String::operator+=(const OLECHAR* text) { return Append(text, text ? LONG(WideLength(text)) : 0); }

String& String::operator+=(OLECHAR unit) { return Append(&unit, 1); }

String operator+(const String& a, const String& b) {
  // `r` shares the buffer of `a` at first; the append then finds a count above 1 and moves `r` to
  // a new buffer, leaving `a` unchanged.
  String r(a);
  r += b;
  return r;
}

String operator+(const String& a, const OLECHAR* b) {
  String r(a);
  r += b;
  return r;
}

String operator+(const OLECHAR* a, const String& b) {
  String r(a);
  r += b;
  return r;
}

String operator+(const String& a, OLECHAR b) {
  String r(a);
  r += b;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Access and comparison

LONG String::Length() const { return buffer_ ? buffer_->length : 0; }

const OLECHAR* String::c_str() const { return buffer_ ? buffer_->Text() : kEmptyText; }

OLECHAR String::GetAt(LONG index) const { return index >= 0 && index < Length() ? c_str()[index] : OLECHAR(0); }

void String::SetAt(LONG index, OLECHAR unit) {
  if (index < 0 || index >= Length()) return;
  // Reserve separates this text from its sharers before the write, so other copies keep the old
  // unit.
  Reserve(Length())[index] = unit;
}

int String::Compare(std::u16string_view other) const { return View().compare(other); }

int String::CompareNoCase(std::u16string_view other) const { return ::CompareNoCase(View(), other); }

bool operator==(const String& a, const OLECHAR* b) {
  return a.Compare(b ? std::u16string_view(b) : std::u16string_view()) == 0;
}

// The length is passed explicitly, so embedded NULs are kept.
BSTR String::MakeBSTR() const { return SysAllocStringLen(c_str(), UINT(Length())); }

// ---------------------------------------------------------------------------------------------
// Editing

void String::TrimLeft() {
  LONG length = Length(), n = 0;
  const OLECHAR* text = c_str();
  while (n < length && IsWideSpace(text[n])) ++n;
  // The source is this String's own text, which Assign allows. When the text is white space
  // throughout, the remaining length is 0 and the buffer is released.
  if (n > 0) Assign(text + n, length - n);
}

void String::TrimRight() {
  LONG length = Length(), n = length;
  const OLECHAR* text = c_str();
  while (n > 0 && IsWideSpace(text[n - 1])) --n;
  if (n < length) Assign(text, n);
}

LONG String::Find(OLECHAR unit, LONG start) const {
  return Find(std::u16string_view(&unit, 1), start);
}

LONG String::Find(std::u16string_view text, LONG start) const {
  if (text.empty()) return -1;
  // A start beyond the end gives npos, hence -1.
  size_t at = View().find(text, size_t(std::max<LONG>(start, 0)));
  return at == std::u16string_view::npos ? -1 : LONG(at);
}

LONG String::FindNoCase(std::u16string_view text, LONG start) const {
  start = std::max<LONG>(start, 0);
  // The start must be tested here, because substr throws for a position beyond the end.
  if (text.empty() || start >= Length()) return -1;
  // Folding keeps the length, so positions in the folded copy are positions in the text.
  std::u16string folded = FoldUpper(View().substr(size_t(start)));
  size_t at = folded.find(FoldUpper(text));
  return at == std::u16string::npos ? -1 : start + LONG(at);
}

// A negative count passes through min and becomes the empty text in the constructor.
String String::Left(LONG count) const { return String(c_str(), std::min(count, Length())); }

String String::Right(LONG count) const {
  // Clamped at both ends, since the count is subtracted from a pointer and must not lead outside
  // the text.
  count = std::clamp<LONG>(count, 0, Length());
  return String(c_str() + Length() - count, count);
}

String String::Mid(LONG first, LONG count) const {
  first = std::clamp<LONG>(first, 0, Length());
  LONG rest = Length() - first;
  return String(c_str() + first, count < 0 ? rest : std::min(count, rest));
}

void String::MakeUpper() {
  // Reserve gives a private buffer to fold in place; the empty text is skipped because it has
  // nothing to fold.
  if (LONG length = Length()) FoldUpper(Reserve(length), size_t(length));
}

void String::MakeLower() {
  if (LONG length = Length()) FoldLower(Reserve(length), size_t(length));
}

LONG String::ToLong() const {
  const OLECHAR* text = c_str();
  LONG i = 0, length = Length();
  while (i < length && IsWideSpace(text[i])) ++i;
  bool negative = i < length && text[i] == u'-';
  if (i < length && (text[i] == u'-' || text[i] == u'+')) ++i;
  int64_t value = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The bound is 2^31, not INT32_MAX, so "-2147483648" is read in full and negated exactly. For
    // "99999999999" the loop stops at 9999999999, far from overflowing int64, and the result is
    // clamped to 2147483647.
    if (value > int64_t(INT32_MAX) + 1) break;  // clamped below; further digits change nothing
  }
  if (negative) value = -value;
  return LONG(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------------------------
// Format

int64_t FormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::Signed:
      return signed_;
    case Kind::Unsigned:
      return int64_t(unsigned_);
    case Kind::Double:
      if (std::isnan(double_)) return 0;
      // Converting a double outside the int64 range is undefined, so both ends are cut first. 2^63
      // itself does not fit, hence >=, while -2^63 does, hence < in the next test.
      if (double_ >= 0x1p63) return INT64_MAX;
      if (double_ < -0x1p63) return INT64_MIN;
      return int64_t(double_);
    default:
      return 0;
  }
}

// Signed values keep their bit pattern: an int -1 becomes 64 one bits, which %u cuts to
// 4294967295.
uint64_t FormatArg::AsUnsigned() const { return kind_ == Kind::Unsigned ? unsigned_ : uint64_t(AsSigned()); }

double FormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::Signed:
      return double(signed_);
    case Kind::Unsigned:
      return double(unsigned_);
    case Kind::Double:
      return double_;
    default:
      return 0;
  }
}

namespace {

// Widths and precisions are capped, so that a stray directive cannot ask for gigabytes.
constexpr int kMaxWidth = 4096;

struct Directive {
  bool left = false, plus = false, space = false, zero = false, alternate = false, wide = false;
  int width = 0;
  // -1 means that no precision was given, which differs from an explicit 0.
  int precision = -1;
  char16_t conversion = 0;
};

int ParseNumber(const OLECHAR*& p) {
  int n = 0;
  // The cap is applied at each digit, so n * 10 stays near 40960 and a long run of digits cannot
  // overflow int.
  for (; *p >= u'0' && *p <= u'9'; ++p) n = std::min(n * 10 + (*p - u'0'), kMaxWidth);
  return n;
}

// Reads the directive after '%' at `p`; false when the format ends inside it.
bool ParseDirective(const OLECHAR*& p, Directive& d) {
  for (;; ++p) {
    if (*p == u'-') d.left = true;
    else if (*p == u'+') d.plus = true;
    else if (*p == u' ') d.space = true;
    else if (*p == u'0') d.zero = true;
    else if (*p == u'#') d.alternate = true;
    else break;
  }
  d.width = ParseNumber(p);
  // A point without digits gives precision 0, because ParseNumber then returns 0.
  if (*p == u'.') d.precision = ParseNumber(++p);
  if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') p += 3, d.wide = true;
  while (*p == u'h' || *p == u'l' || *p == u'L') {
    // Looks one unit ahead, so the first l of "ll" sets `wide`; a single l is skipped without
    // effect.
    if (p[0] == u'l' && p[1] == u'l') d.wide = true;
    ++p;
  }
  // `p` stays on the terminator here, so the loop in FormatList ends after copying the unfinished
  // directive.
  if (!*p) return false;
  d.conversion = *p++;
  return true;
}

void AppendAscii(std::u16string& out, std::string_view text) {
  for (char c : text) out.push_back(char16_t(static_cast<unsigned char>(c)));
}

// Pads `body` (already including any sign or prefix of length `prefix`) to the directive's width.
void AppendPadded(std::u16string& out, std::u16string_view body, const Directive& d, size_t prefix, bool zeroPad) {
  size_t width = size_t(d.width), pad = body.size() < width ? width - body.size() : 0;
  if (d.left) {
    out.append(body);
    out.append(pad, u' ');
  } else if (zeroPad) {
    // Zeros go between prefix and digits: "-5" with prefix 1 and width 5 becomes "-0005".
    out.append(body.substr(0, prefix));
    out.append(pad, u'0');
    out.append(body.substr(prefix));
  } else {
    out.append(pad, u' ');
    out.append(body);
  }
}

void AppendInteger(std::u16string& out, const Directive& d, const FormatArg& arg) {
  bool isSigned = d.conversion == u'd' || d.conversion == u'i';
  int base = d.conversion == u'o' ? 8 : (d.conversion == u'x' || d.conversion == u'X') ? 16 : 10;
  bool negative = false;
  uint64_t magnitude;
  if (isSigned) {
    // Without ll or I64 only the low 32 bits count, so an unsigned 4294967295 prints as -1 with
    // %d.
    int64_t v = d.wide ? arg.AsSigned() : int64_t(int32_t(arg.AsSigned()));
    negative = v < 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose positive value does not fit
    // int64.
    magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
  } else {
    magnitude = d.wide ? arg.AsUnsigned() : uint64_t(uint32_t(arg.AsUnsigned()));
  }
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
  std::string_view text(digits, size_t(end - digits));
  // An explicit precision of 0 prints no digits for the value 0, as in printf.
  if (d.precision == 0 && magnitude == 0) text = {};
  std::string prefix = negative ? "-" : isSigned && d.plus ? "+" : isSigned && d.space ? " " : "";
  if (d.alternate && magnitude != 0 && base == 16) prefix += d.conversion == u'X' ? "0X" : "0x";
  if (d.alternate && base == 8) prefix += "0";
  std::u16string body;
  AppendAscii(body, prefix);
  if (d.precision > 0 && size_t(d.precision) > text.size()) body.append(size_t(d.precision) - text.size(), u'0');
  AppendAscii(body, text);
  if (d.conversion == u'X')
    for (char16_t& c : body) c = (c >= u'a' && c <= u'f') ? char16_t(c - u'a' + u'A') : c;
  // An explicit precision switches off the zero flag: %08.3d with 5 gives five spaces and then
  // "005".
  AppendPadded(out, body, d, prefix.size(), d.zero && d.precision < 0);
}

void AppendDouble(std::u16string& out, const Directive& d, double value) {
  // Setting bit 0x20 turns F, E and G into lower case, so one choice of format serves both; the
  // comparison with `lower` further down restores the capitals.
  char16_t lower = char16_t(d.conversion | 0x20);
  auto format = lower == u'f' ? std::chars_format::fixed
                : lower == u'e' ? std::chars_format::scientific
                                : std::chars_format::general;
  int precision = d.precision < 0 ? 6 : d.precision;
  std::string digits(size_t(precision) + 400, '\0');  // room for 1e308 in fixed form
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, format, precision).ptr;
  digits.resize(size_t(end - digits.data()));
  // The sign is taken from the digits, not from value < 0, so negative zero keeps its minus.
  bool negative = !digits.empty() && digits[0] == '-';
  std::string prefix = negative ? "-" : d.plus ? "+" : d.space ? " " : "";
  std::u16string body;
  AppendAscii(body, prefix);
  AppendAscii(body, std::string_view(digits).substr(negative ? 1 : 0));
  if (d.conversion != lower)
    for (char16_t& c : body) c = (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
  // Infinity and NaN are padded with spaces, since zeros in front of letters would not form a
  // number.
  AppendPadded(out, body, d, prefix.size(), d.zero && std::isfinite(value));
}

void AppendText(std::u16string& out, const Directive& d, const FormatArg& arg) {
  std::u16string converted;
  std::u16string_view text = arg.text();
  // `converted` owns the units that `text` views, so it must live until the padding below is done.
  if (arg.kind() == FormatArg::Kind::Narrow) text = converted = Utf8ToUtf16(arg.narrow());
  // The precision counts UTF-16 units after conversion, not the bytes of a UTF-8 argument.
  if (d.precision >= 0) text = text.substr(0, size_t(d.precision));
  AppendPadded(out, text, d, 0, false);
}

bool IsText(const FormatArg& arg) {
  return arg.kind() == FormatArg::Kind::Text || arg.kind() == FormatArg::Kind::Narrow;
}

// Writes one directive's value; false for a conversion that is not one of ours.
bool AppendValue(std::u16string& out, const Directive& d, const FormatArg* arg) {
  switch (d.conversion) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
      // A text given to a number conversion prints nothing but still returns true, so FormatList
      // consumes it and later arguments stay aligned. A double is accepted and truncated: 3.9
      // prints as 3.
      if (arg && !IsText(*arg)) AppendInteger(out, d, *arg);
      return true;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
      if (arg && !IsText(*arg)) AppendDouble(out, d, arg->AsDouble());
      return true;
    case u'c':
      if (arg && !IsText(*arg)) {
        char16_t unit = char16_t(arg->AsUnsigned());
        AppendPadded(out, std::u16string_view(&unit, 1), d, 0, false);
      }
      return true;
    case u's': case u'S':
      if (arg && IsText(*arg)) AppendText(out, d, *arg);
      return true;
    default:
      return false;
  }
}

}  // namespace

void String::FormatList(const OLECHAR* format, std::initializer_list<FormatArg> args) {
  // The result is built apart from the buffer because arguments may view this String's own text,
  // as in s.Format(u"%s!", s).
  std::u16string out;
  const FormatArg* next = args.begin();
  for (const OLECHAR* p = format ? format : kEmptyText; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const OLECHAR* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    Directive d;
    bool complete = ParseDirective(p, d);
    const FormatArg* arg = next != args.end() ? next : nullptr;
    if (complete && AppendValue(out, d, arg)) {
      // Only a recognised conversion uses up an argument: "%q %d" with 7 gives "%q 7".
      if (arg) ++next;
    } else {
      out.append(start, size_t(p - start));  // not a directive of ours: copy it as it stands
    }
  }
  if (out.size() > size_t(kMaxLength)) throw std::bad_alloc();
  Assign(out.data(), LONG(out.size()));
}

// ---------------------------------------------------------------------------------------------
// Resource strings

bool String::LoadStringW(UINT id, HMODULE module) {
  Empty();
  const OLECHAR* text = nullptr;
  // With size 0 the call stores a pointer to the resource text in `text` instead of copying it.
  // The returned length bounds that text, so it is passed on to Assign.
  int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return false;
  Assign(text, length);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Streams: the text form of persistence.h, written from the buffer and read through ReadString.

HRESULT String::Write(IStream* stream) const {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteValue<LONG>(stream, Length());
  // For "ab" this writes 4 bytes after the 4-byte count. The length limit keeps the byte count
  // within ULONG.
  if (SUCCEEDED(hr)) hr = WriteBytes(stream, c_str(), ULONG(Length()) * sizeof(OLECHAR));
  return hr;
}

HRESULT String::Read(IStream* stream) {
  BSTR text = nullptr;
  HRESULT hr = ReadString(stream, &text);
  if (FAILED(hr)) return hr;
  try {
    // A null BSTR has length 0, so the count -1 ends as the empty text.
    Assign(text, LONG(SysStringLen(text)));
  } catch (const std::bad_alloc&) {
    // The exception is turned into a code here so that the BSTR is still freed below. Assign
    // allocates before it releases, so the old text survives the failure.
    hr = E_OUTOFMEMORY;
  }
  SysFreeString(text);
  return hr;
}
