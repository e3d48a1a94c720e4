/*
 * Cuts the text at each delimiter, so "a,,b" gives three items with an empty middle one; empty
 * text gives none.
 */
#include "wendle/delimited_list.h"

DelimitedList::DelimitedList(const String& text, OLECHAR delimiter, BOOL trim) {
  if (text.IsEmpty()) return;
  for (LONG start = 0;;) {
    LONG end = text.Find(delimiter, start);
    String item = text.Mid(start, end < 0 ? -1 : end - start);
    if (trim) {
      item.TrimLeft();
      item.TrimRight();
    }
    items_.Add(item);
    if (end < 0) break;
    start = end + 1;
  }
}
