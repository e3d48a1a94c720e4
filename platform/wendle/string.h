// String: UTF-16 text in a shared, reference-counted buffer; copies share the buffer until one of
// them changes (copy on write), so passing and storing texts by value is cheap. Every folder of the
// library uses it for names, SQL texts and messages. A String is a single pointer to its buffer and
// may be moved as raw bytes by arrays and hash tables. The count of a buffer is atomic, so copies
// of one text may live in different threads; one String object is not shared between threads
// without a lock. Operations that allocate throw std::bad_alloc when memory runs out; operations
// answering an HRESULT catch it and answer E_OUTOFMEMORY. Case folding and case-insensitive
// comparison are platform/system's (FoldUpper, CompareNoCase), the same rule everywhere.
//
// Stream form (Write/Read; the text form of persistence.h, shared with WriteString/ReadString):
// int32 count of UTF-16 units, then the units as UTF-16LE, no terminator.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "ole/stream.h"
#include "ole/types.h"

class String;

namespace wendle_detail {

// One argument of String::Format: the value with its kind, so that a directive never reads an
// argument as a type it is not.
class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Double, Text, Narrow };

  template <class T>
    requires std::integral<T>
  FormatArg(T v) {  // NOLINT: implicit by design
    if constexpr (std::is_signed_v<T>)
      kind_ = Kind::Signed, signed_ = v;
    else
      kind_ = Kind::Unsigned, unsigned_ = v;
  }
  template <class T>
    requires std::is_enum_v<T>
  FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  FormatArg(double v) : kind_(Kind::Double), double_(v) {}
  FormatArg(const char16_t* v) : kind_(Kind::Text), text_(v ? std::u16string_view(v) : std::u16string_view()) {}
  FormatArg(std::u16string_view v) : kind_(Kind::Text), text_(v) {}
  FormatArg(const String& v);
  FormatArg(const char* v) : kind_(Kind::Narrow), narrow_(v ? std::string_view(v) : std::string_view()) {}

  Kind kind() const { return kind_; }
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
  double AsDouble() const;
  std::u16string_view text() const { return text_; }
  std::string_view narrow() const { return narrow_; }

 private:
  Kind kind_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double double_ = 0;
  std::u16string_view text_;
  std::string_view narrow_;
};

}  // namespace wendle_detail

class String {
 public:
  // The empty text; holds no buffer.
  String() noexcept = default;
  // A copy of the NUL-terminated `text`; null gives the empty text.
  String(const OLECHAR* text);  // NOLINT: implicit, as texts are passed where a String is taken
  // A copy of `length` units of `text` (embedded NULs kept); null or length <= 0 gives the empty text.
  String(const OLECHAR* text, LONG length);
  // The resource string `id` of `module` (see LoadStringW); empty when the module lacks it.
  String(UINT id, HMODULE module);
  String(const String& other) noexcept;
  String(String&& other) noexcept;
  ~String();

  // UTF-8 at the edges (file names, SQLite, libxml2). Invalid UTF-8 becomes U+FFFD, nothing is dropped.
  static String FromUtf8(std::string_view text);
  std::string ToUtf8() const;

  String& operator=(const String& other) noexcept;
  String& operator=(String&& other) noexcept;
  String& operator=(const OLECHAR* text);

  // Appends a text, `length` units of one, or one unit. Appending a part of this String is allowed.
  String& operator+=(const String& text);
  String& operator+=(const OLECHAR* text);
  String& operator+=(OLECHAR unit);
  String& Append(const OLECHAR* text, LONG length);
  friend String operator+(const String& a, const String& b);
  friend String operator+(const String& a, const OLECHAR* b);
  friend String operator+(const OLECHAR* a, const String& b);
  friend String operator+(const String& a, OLECHAR b);

  // Length in UTF-16 units.
  LONG Length() const;
  bool IsEmpty() const { return Length() == 0; }
  // The NUL-terminated text; valid until this String changes. Never null.
  const OLECHAR* c_str() const;
  operator LPCOLESTR() const { return c_str(); }  // NOLINT: implicit, as callers pass it to wide APIs
  std::u16string_view View() const { return {c_str(), size_t(Length())}; }
  // The unit at `index`; 0 outside 0 .. Length() - 1.
  OLECHAR GetAt(LONG index) const;
  // Replaces the unit at `index`; outside 0 .. Length() - 1 nothing happens.
  void SetAt(LONG index, OLECHAR unit);

  // Exact comparison by code unit: <0, 0 or >0. A null text compares as empty.
  int Compare(std::u16string_view other) const;
  // Comparison ignoring case (platform/system's CompareNoCase): <0, 0 or >0.
  int CompareNoCase(std::u16string_view other) const;
  friend bool operator==(const String& a, const String& b) { return a.Compare(b.View()) == 0; }
  friend bool operator==(const String& a, const OLECHAR* b);
  friend bool operator<(const String& a, const String& b) { return a.Compare(b.View()) < 0; }

  // Replaces the text by `format` filled with `args`, printf style. Directives:
  // %[flags][width][.precision][length]conversion with flags - + space 0 #, length h, l, ll, I64
  // (ignored except that ll and I64 keep 64 bits), conversions d i (int32, signed; 64-bit with ll),
  // u x X o (uint32; 64-bit with ll), c (one unit), s S (a text: const char16_t*, String or
  // u16string_view as UTF-16, const char* as UTF-8; null prints nothing), f F e E g G (double,
  // default precision 6, always "." as the decimal point), %% (a percent sign). An argument of the
  // wrong kind, or a missing one, prints nothing; an unknown directive is copied as it stands.
  template <class... Args>
  void Format(const OLECHAR* format, const Args&... args) {
    FormatList(format, {wendle_detail::FormatArg(args)...});
  }

  // A new BSTR holding the text, owned by the caller; null when memory runs out.
  BSTR MakeBSTR() const;

  // Remove white space (platform/system's IsWideSpace) at the start or the end.
  void TrimLeft();
  void TrimRight();

  // Position of the first `unit` or `text` at or after `start`; -1 when absent. An empty `text`
  // is never found. A negative start searches from 0.
  LONG Find(OLECHAR unit, LONG start = 0) const;
  LONG Find(std::u16string_view text, LONG start = 0) const;
  // Like Find(text), ignoring case.
  LONG FindNoCase(std::u16string_view text, LONG start = 0) const;

  // The first / last `count` units, or `count` units from `first` (to the end when count < 0);
  // all clipped to the text.
  String Left(LONG count) const;
  String Right(LONG count) const;
  String Mid(LONG first, LONG count = -1) const;

  // Fold the text in place with platform/system's FoldUpper / FoldLower.
  void MakeUpper();
  void MakeLower();

  // The int32 that the text starts with, after white space: optional sign, then decimal digits;
  // 0 when there is none; clamped to the int32 range when it does not fit.
  LONG ToLong() const;

  // Replaces the text by the resource string `id` of `module`. False (text emptied) when the
  // module lacks the string or the handle is null.
  bool LoadStringW(UINT id, HMODULE module);

  // Writes the stream form. S_OK; E_POINTER for a null stream; the stream's failure code;
  // STG_E_MEDIUMFULL when the stream takes fewer bytes than given. Never writes the count -1.
  HRESULT Write(IStream* stream) const;
  // Reads the stream form; the count -1 (a null BSTR written by WriteString) reads as the empty
  // text. S_OK; E_POINTER for a null stream; the stream's failure code; STG_E_READFAULT when the
  // count is below -1, announces more than the stream holds (checked before anything is allocated)
  // or the stream ends early; E_OUTOFMEMORY. On failure the text is unchanged and the stream
  // position is undefined.
  HRESULT Read(IStream* stream);

  // Releases the buffer; the text becomes empty.
  void Empty();

 private:
  struct Buffer;

  // A buffer of one reference with room for `capacity` units, holding the empty text.
  static Buffer* Allocate(LONG capacity);
  void FormatList(const OLECHAR* format, std::initializer_list<wendle_detail::FormatArg> args);
  void Assign(const OLECHAR* text, LONG length);
  // Makes the buffer this String's own with room for `capacity` units, keeping the text.
  OLECHAR* Reserve(LONG capacity);
  void SetLength(LONG length);
  void Release() noexcept;

  Buffer* buffer_ = nullptr;
};

inline wendle_detail::FormatArg::FormatArg(const String& v) : kind_(Kind::Text), text_(v.View()) {}
