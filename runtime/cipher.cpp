// Blowfish block and buffer operations and the two hex cipher commands.
#include "runtime/cipher.h"

#include <cstring>
#include <new>

#include "platform/ascii_case.h"
#include "runtime/byte_order.h"
#include "runtime/cipher_tables.h"
#include "runtime/string_commands.h"

namespace {

// The byte at each level of x picks one word from its own box: x = 0x01020304 reads S[1], S[256 +
// 2], S[512 + 3] and S[768 + 4]. The sums wrap modulo 2^32, and the add, xor, add order is part of
// the cipher.
inline uint32_t feistel(const uint32_t* S, uint32_t x) {
    uint32_t h = S[x >> 24] + S[256 + ((x >> 16) & 0xff)];
    return (h ^ S[512 + ((x >> 8) & 0xff)]) + S[768 + (x & 0xff)];
}

// Hex digit value as the decipher command reads it: no character is rejected.
inline int hex_value(char c) {
    // The signed char cast gives bytes above 127 the same negative code on every platform. '7'
    // gives 55 - 48 = 7 and 'a' gives 97 - 87 = 10; 'A' would give -22, so letters must be
    // lower-cased first.
    int code = static_cast<signed char>(c);
    return code <= '9' ? code - 48 : code - 87;
}

}  // namespace

bool blowfish_context_init(BlowfishContext* ctx) {
    ctx->P = new (std::nothrow) uint32_t[18];
    ctx->S = new (std::nothrow) uint32_t[4 * 256];
    // Both pointers are set before this test, so the release can delete whichever table was had
    // and skip the null one.
    if (ctx->P == nullptr || ctx->S == nullptr) {
        blowfish_context_release(ctx);
        return false;
    }
    std::memcpy(ctx->P, blowfish_initial_p, sizeof blowfish_initial_p);
    std::memcpy(ctx->S, blowfish_initial_s, sizeof blowfish_initial_s);
    return true;
}

void blowfish_context_release(BlowfishContext* ctx) {
    delete[] ctx->P;
    delete[] ctx->S;
    // Nulling the pointers makes a second release harmless.
    ctx->P = nullptr;
    ctx->S = nullptr;
}

void blowfish_encrypt_block(const BlowfishContext* ctx, uint32_t& left, uint32_t& right) {
    const uint32_t* P = ctx->P;
    uint32_t l = left, r = right;
    // Each pass does two rounds with the halves trading roles, so no swap is needed inside the
    // loop; the crossed assignment after it puts the halves in their output order.
    for (int i = 0; i < 16; i += 2) {
        l ^= P[i];
        r ^= feistel(ctx->S, l);
        r ^= P[i + 1];
        l ^= feistel(ctx->S, r);
    }
    left = r ^ P[17];
    right = l ^ P[16];
}

void blowfish_decrypt_block(const BlowfishContext* ctx, uint32_t& left, uint32_t& right) {
    const uint32_t* P = ctx->P;
    uint32_t l = left, r = right;
    // The same rounds with the P words taken from 17 down to 2, leaving P[0] and P[1] for the end.
    // The first xor with P[17] cancels the last one of the encryption.
    for (int i = 17; i > 1; i -= 2) {
        l ^= P[i];
        r ^= feistel(ctx->S, l);
        r ^= P[i - 1];
        l ^= feistel(ctx->S, r);
    }
    left = r ^ P[0];
    right = l ^ P[1];
}

void blowfish_set_key(BlowfishContext* ctx, const uint8_t* key, int32_t length) {
    // Starting from the initial tables lets a context be keyed again without traces of the
    // previous key.
    std::memcpy(ctx->P, blowfish_initial_p, sizeof blowfish_initial_p);
    std::memcpy(ctx->S, blowfish_initial_s, sizeof blowfish_initial_s);
    if (key != nullptr && length > 0) {
        int32_t k = 0;
        for (int i = 0; i < 18; ++i) {
            uint32_t word = 0;
            for (int j = 0; j < 4; ++j) {
                // Key bytes go in high byte first, unlike the data blocks. A 3-byte key a, b, c
                // gives the words abca, bcab and so on; the 18 words take 72 bytes, so later key
                // bytes are not read.
                word = (word << 8) | key[k];
                if (++k == length) k = 0;
            }
            ctx->P[i] ^= word;
        }
    }
    // One block, zero at first, is enciphered again and again through both loops. Each result
    // replaces two table words that the next encryption already uses, so neither the order nor the
    // carried halves may change.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        blowfish_encrypt_block(ctx, left, right);
        ctx->P[i] = left;
        ctx->P[i + 1] = right;
    }
    for (int j = 0; j < 4 * 256; j += 2) {
        blowfish_encrypt_block(ctx, left, right);
        ctx->S[j] = left;
        ctx->S[j + 1] = right;
    }
}

int32_t blowfish_padded_length(int32_t n) {
    if (n <= 0) return 0;
    // 13 becomes 20 / 8 * 8 = 16, while 16 stays 16.
    return int32_t((int64_t(n) + 7) / 8 * 8);
}

int32_t blowfish_encrypt(const BlowfishContext* ctx, const uint8_t* input, uint8_t* output,
                         int32_t n) {
    int32_t end = blowfish_padded_length(n);
    if (input == output) {
        // In place, the loop copies nothing, so the tail of the last block is zeroed before it
        // starts.
        std::memset(output + n, 0, size_t(end - n));
    }
    for (int64_t offset = 0; offset < end; offset += 8) {
        uint8_t* block = output + offset;
        if (input != output) {
            // With n = 13 the second block takes 5 bytes and gets 3 zeros.
            int64_t take = n - offset < 8 ? n - offset : 8;
            std::memcpy(block, input + offset, size_t(take));
            std::memset(block + take, 0, size_t(8 - take));
        }
        uint32_t left = load_le32(block), right = load_le32(block + 4);
        blowfish_encrypt_block(ctx, left, right);
        store_le32(block, left);
        store_le32(block + 4, right);
    }
    return end;
}

void blowfish_decrypt(const BlowfishContext* ctx, const uint8_t* input, uint8_t* output,
                      int32_t n) {
    // n = 10 deciphers the blocks at 0 and 8, touching 16 bytes. The 64-bit offset cannot overflow
    // when stepping past a large n.
    for (int64_t offset = 0; offset < n; offset += 8) {
        uint8_t* block = output + offset;
        if (input != output) std::memcpy(block, input + offset, 8);
        uint32_t left = load_le32(block), right = load_le32(block + 4);
        blowfish_decrypt_block(ctx, left, right);
        store_le32(block, left);
        store_le32(block + 4, right);
    }
}

RtString encrypt_to_hex(const RtString& key, const RtString& text) {
    int32_t n = text.length;
    int32_t m = blowfish_padded_length(n);
    if (m == 0) return RtString();
    BlowfishContext ctx;
    uint8_t* work = new (std::nothrow) uint8_t[size_t(m)];
    // The init is not tried without a work buffer, and it frees its own tables on failure, so only
    // work is left to delete here.
    if (work == nullptr || !blowfish_context_init(&ctx)) {
        delete[] work;
        return RtString();
    }
    blowfish_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.text), key.length);
    blowfish_encrypt(&ctx, reinterpret_cast<const uint8_t*>(text.text), work, n);
    // The length is passed because enciphered bytes may include zeros.
    RtString result = bytes_to_hex(work, m, false);
    blowfish_context_release(&ctx);
    delete[] work;
    return result;
}

RtString decrypt_from_hex(const RtString& key, RtString& hex) {
    for (int32_t k = 0; k < hex.length; ++k) hex.text[k] = ascii_lower(hex.text[k]);
    int32_t b = hex.length / 2;  // an odd last digit is ignored
    if (b <= 0) return RtString();
    // Blocks are deciphered up to m; hex from encrypt_to_hex has b a multiple of 8, so m = b.
    int64_t m = int64_t(b) + b % 8;
    // Four times m covers the whole blocks and the terminator even for short input: b = 1 gives m
    // = 2 and 8 bytes, exactly one block. Bytes past b stay zero from the allocation.
    size_t size = size_t(4 * m);
    uint8_t* work = new (std::nothrow) uint8_t[size]();
    BlowfishContext ctx;
    if (work == nullptr || !blowfish_context_init(&ctx)) {
        delete[] work;
        return RtString();
    }
    for (int32_t k = 0; k < b; ++k) {
        int high = hex_value(hex.text[2 * k]);
        int low = hex_value(hex.text[2 * k + 1]);
        // Malformed digits can make the sum negative or too large; going through unsigned keeps
        // just its low byte.
        work[k] = uint8_t(unsigned(16 * high + low));
    }
    blowfish_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.text), key.length);
    blowfish_decrypt(&ctx, work, work, int32_t(m));
    // The string is built from a bare pointer, so it needs this terminator when the text fills its
    // last block; otherwise the zero padding ends it sooner.
    work[m] = 0;
    RtString result(reinterpret_cast<const char*>(work));
    blowfish_context_release(&ctx);
    delete[] work;
    return result;
}
