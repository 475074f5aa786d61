// ASCII case folding, the one the engine uses wherever names and text compare without regard to
// case: only 'A' to 'Z' fold; bytes 128 to 255 and the locale never change a result.
#pragma once

#include <cstddef>

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

inline unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// True when the two texts are equal once folded.
inline bool ascii_equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = ascii_lower(static_cast<unsigned char>(*a));
        if (ca != ascii_lower(static_cast<unsigned char>(*b))) return false;
        if (ca == 0) return true;
    }
}

// The same for a text of at most a_length bytes that need not end in a NUL (a name stored by its
// length): it ends at its first NUL or after a_length bytes. b_length is strlen(b).
inline bool ascii_equal_nocase(const char* a, size_t a_length, const char* b, size_t b_length) {
    // Shorter than b it cannot match; longer, only when it ends at a NUL where b ends.
    if (a_length < b_length || (a_length > b_length && a[b_length] != 0)) return false;
    for (size_t k = 0; k < b_length; ++k)
        if (ascii_lower(static_cast<unsigned char>(a[k])) != ascii_lower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}
