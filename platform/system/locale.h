// The C run-time's numeric-locale name, as the library saves and restores it around the start of the
// product's run-time libraries. Nothing in Kestrum calls setlocale: numbers are read and written with
// "." by locale-free routines, and the process locale belongs to the program that loads the library.
// So the numeric locale is always "C" here, and the save/restore pair does nothing. Thread-safe.
#pragma once

#include <clocale>

// With a null name: answers u"C" for any category. With a name: changes nothing and answers `name`
// (the caller's restore then succeeds without touching the process locale).
const char16_t* _wsetlocale(int category, const char16_t* name);
