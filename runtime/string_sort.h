// Sorting a range of string elements in place; strings are exchanged, never copied.
#pragma once

#include "runtime/string_value.h"

// Order of a and b: negative sorts a first, positive b first, 0 equal (truncated toward zero).
using StringCompare = double (*)(const RtString& a, const RtString& b);

// Exchanges two strings by exchanging their fields.
void string_swap(RtString* x, RtString* y);

// Sorts first..last inclusive ascending; compare null means strcmp of the texts.
void string_range_sort(RtString* first, RtString* last, StringCompare compare);
