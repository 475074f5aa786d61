// ASCII case folding, the one the engine uses wherever names and text compare without regard to
// case: only 'A' to 'Z' fold; bytes 128 to 255 and the locale never change a result.
#pragma once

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
