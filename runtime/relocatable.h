// Which value kinds may move in memory as bytes.
#pragma once

#include <type_traits>

// A kind is relocatable when its bytes copied to another address, the old ones then forgotten,
// are the same value there: it holds no pointer into itself and nothing points at it from
// outside. Storage of such values may move with realloc (or a page remap) instead of their move
// operations. Every trivially copyable kind is; an owning kind says so where it is defined.
template <typename T>
struct Relocatable : std::is_trivially_copyable<T> {};
