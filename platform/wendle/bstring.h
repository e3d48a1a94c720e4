// BString: owns one BSTR and frees it when destroyed, so that a text handed out through an
// interface, or received from one, cannot leak. Copying duplicates the BSTR (embedded NULs kept);
// a null BSTR stays null. Creating a BSTR throws std::bad_alloc when memory runs out.
//
//   BString name;
//   hr = dataset->GetName(&name);   // address-of frees the old text first
//   *out = name.Detach();           // hands the BSTR to the caller
#pragma once

#include "ole/types.h"

class String;

class BString {
 public:
  // Holds no BSTR (null).
  BString() noexcept = default;
  // A new BSTR copied from the NUL-terminated `text`; null stays null.
  explicit BString(const OLECHAR* text);
  // A new BSTR holding `text`.
  explicit BString(const String& text);
  // The resource string `id` of `module` (String::LoadStringW); empty when the module lacks it.
  BString(UINT id, HMODULE module);
  BString(const BString& other);
  BString(BString&& other) noexcept;
  BString& operator=(const BString& other);
  BString& operator=(BString&& other) noexcept;
  ~BString();

  // The held BSTR, still owned by this object; may be null.
  operator BSTR() const { return text_; }  // NOLINT: implicit, passed where a BSTR is read
  // Length in UTF-16 units; 0 for null.
  UINT Length() const;
  // A new duplicate owned by the caller (null for null). Throws std::bad_alloc.
  BSTR Copy() const;

  // Gives up the BSTR without freeing it; this object becomes null.
  BSTR Detach() noexcept;
  // Frees the held BSTR and takes ownership of `text` (may be null).
  void Attach(BSTR text) noexcept;
  // Frees the held BSTR and answers the address of the (null) member for an out-parameter.
  BSTR* operator&() noexcept;

 private:
  BSTR text_ = nullptr;
};
