/*
 * Hands back the caller's own pointer or a string literal, so nothing needs freeing.
 */
#include "system/locale.h"

const char16_t* _wsetlocale(int /*category*/, const char16_t* name) { return name ? name : u"C"; }
