// WideStringArg: text handed to a wide-text call, given either wide (used as it is) or narrow UTF-8
// (converted on first use and kept until the holder goes). Made and dropped by the caller around one
// call; it neither copies nor frees the caller's text. One thread.
#pragma once

#include <string>

#include "ole/types.h"

class WideStringArg {
 public:
  explicit WideStringArg(const OLECHAR* wide) noexcept : wide_(wide), wideGiven_(true) {}
  explicit WideStringArg(const char* narrow) noexcept : narrow_(narrow) {}
  WideStringArg(const WideStringArg&) = delete;
  WideStringArg& operator=(const WideStringArg&) = delete;

  // The wide text: the caller's when given wide, else the converted copy (the same buffer on every
  // call). Null for null text, or when memory for the copy runs out.
  const OLECHAR* Wide() noexcept;

 private:
  const char* narrow_ = nullptr;
  const OLECHAR* wide_ = nullptr;
  std::u16string converted_;  // the copy made from narrow text
  bool wideGiven_ = false;
};
