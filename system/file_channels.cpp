// The language's file channels. Every transfer is one platform call without buffering; binary
// numbers are little-endian on every host.
#include "system/file_channels.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/byte_order.h"
#include "runtime/engine_limits.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/memory_file_name.h"

// Runs eight numbered file channels over one shared table of records. A command turns its number
// into a record through checked, then works on the platform file or memory block behind it. The
// typed writers funnel through write_le into write_bytes, and the fixed-size readers through
// read_le, while the integer and float text readers are built on channel_read_line. A channel has
// to be opened before any transfer, because a failed transfer ends the program instead of
// returning a status.
FileChannel channel_table[CHANNEL_COUNT];

namespace {


// Null until the game installs its routine. Only channel_close_all calls it; the teardown at
// process exit does not.
ChannelShutdownHook shutdown_hook = nullptr;

// Channels still open when the process exits are closed from 7 down to 0.
struct ExitTeardown {
    // Defined after channel_table in the same file, this object is destroyed first, so the records
    // are still alive while they are closed.
    ~ExitTeardown() {
        for (int32_t n = CHANNEL_COUNT - 1; n >= 0; --n) file_channel_close(&channel_table[n]);
    }
} exit_teardown;

// The channel for n, or null after the end of the program was requested (error 7).
FileChannel* checked(int32_t n) {
    // The unsigned comparison rejects negative numbers as well: -1 becomes 4294967295, which is
    // far above the count.
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(CHANNEL_COUNT)) {
        // runtime_fatal can return, so every caller has to stop on the null that follows.
        runtime_fatal(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return &channel_table[n];
}

bool write_bytes(FileChannel* c, const void* bytes, int64_t count) {
    // An open memory channel has no platform file either, so writing to it fails like writing to a
    // closed one. A short count is a failure too.
    if (c->handle == PLATFORM_FILE_NONE || platform_file_write(c->handle, bytes, count) != count) {
        runtime_fatal(ERR_NO_SUCH_FILE);
        return false;
    }
    return true;
}

// Lays out all eight bytes, lowest first, and sends the first few, so bytes must be 1 to 8 and
// higher bits are dropped.
void write_le(int32_t n, uint64_t value, int bytes) {
    FileChannel* c = checked(n);
    if (!c) return;
    uint8_t b[8];
    store_le64(b, value);
    write_bytes(c, b, bytes);
}

// The fixed-size read rule; the value's bytes start as zeros.
uint64_t read_le(int32_t n, int bytes) {
    FileChannel* c = checked(n);
    if (!c) return 0;
    // load_le64 takes all eight bytes, so those above the width must be zero: bytes 34 12 read
    // with width 2 give 0x1234.
    uint8_t b[8] = {};
    if (!file_channel_read_bytes(c, b, bytes)) {
        runtime_fatal(ERR_NO_SUCH_FILE);
        // The typed readers still store this 0 in the caller's variable after a failure.
        return 0;
    }
    return load_le64(b);
}

}  // namespace

void channel_set_shutdown_hook(ChannelShutdownHook hook) { shutdown_hook = hook; }

int32_t channel_open(int32_t n, const RtString& name, int32_t mode) {
    runtime_clear_error();
    // Tests the number here because checked would end the program, while a bad number in an open
    // is only recorded.
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(CHANNEL_COUNT)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    FileChannel* c = &channel_table[n];
    // Happens before the name is looked at, so a failed open leaves the channel closed rather than
    // on its earlier file.
    file_channel_close(c);
    if (mode >= 1) {
        char resolved[ARCHIVE_NAME_MAX];
        if (!archive_finder_lookup(media_finder, name.text, resolved, true)) {
            runtime_set_error(ERR_NO_SUCH_FILE);
            return 0;
        }
        // The channel keeps its own reference to an archive block, so the finder's next lookup
        // does not pull the bytes out from under it.
        return file_channel_open(c, resolved) ? 1 : 0;
    }
    if (memory_file_name_is(name.text)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0;
    }
    // The result is ignored because a missing name is normal here; the open below decides success.
    if (mode == 0) platform_path_remove(name.text);
    PlatformFile file = platform_file_open(name.text, mode == 0 ? PLATFORM_OPEN_WRITE : PLATFORM_OPEN_APPEND);
    if (file == PLATFORM_FILE_NONE) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0;
    }
    c->handle = file;
    // With size and position both 0, channel_eof reports a freshly opened write channel as being
    // at its end.
    c->size = 0;
    c->position = 0;
    return 1;
}

int32_t channel_close(int32_t n) {
    runtime_clear_error();
    FileChannel* c = checked(n);
    return c ? file_channel_close_result(c) : 0;
}

void channel_close_all() {
    for (int32_t n = 0; n < CHANNEL_COUNT; ++n) file_channel_close(&channel_table[n]);
    // Runs after the loop, so the hook finds the channels closed.
    if (shutdown_hook) shutdown_hook();
}

int32_t channel_free() {
    // Nothing is reserved: two calls without an open between them return the same number.
    for (int32_t n = 0; n < CHANNEL_COUNT; ++n)
        if (!file_channel_is_open(channel_table[n])) return n;
    return -1;
}

int32_t channel_eof(int32_t n) {
    FileChannel* c = checked(n);
    // A bad number counts as the end, so a loop that reads until the end stops.
    if (!c) return 1;
    return c->position >= c->size ? 1 : 0;
}

void channel_seek(int32_t n, int64_t offset, int32_t mode) {
    FileChannel* c = checked(n);
    if (!c || !file_channel_is_open(*c)) return;
    // Unbounded by design; the sum wraps rather than overflowing.
    uint64_t base = mode < 0 ? static_cast<uint64_t>(c->size) : mode > 0 ? static_cast<uint64_t>(c->position) : 0;
    // Unsigned addition is modulo 2^64, so negative offsets work: size 100, mode -1 and offset -10
    // give 90.
    c->position = static_cast<int64_t>(base + static_cast<uint64_t>(offset));
    // A memory channel has only the recorded position; a platform file must be moved along with
    // it.
    if (c->handle != PLATFORM_FILE_NONE) platform_file_seek(c->handle, c->position, PLATFORM_SEEK_START);
}

int64_t channel_position(int32_t n) {
    FileChannel* c = checked(n);
    return c ? c->position : 0;
}

void channel_write_line(int32_t n, const RtString& text) {
    FileChannel* c = checked(n);
    if (!c) return;
    // An empty text goes straight to the line end, and a failed one stops here so the error is
    // raised once.
    if (text.length > 0 && !write_bytes(c, text.text, text.length)) return;
    write_bytes(c, "\r\n", 2);
}

void channel_write_text(int32_t n, const RtString& text) {
    FileChannel* c = checked(n);
    // An empty text makes no transfer, so it raises no error even on a closed channel; a bad
    // number still does.
    if (!c || text.length <= 0) return;
    write_bytes(c, text.text, text.length);
}

void channel_write_f32(int32_t n, double value) {
    // Out-of-range values become infinities, as the FPU rounds them.
    float f = value > FLT_MAX ? HUGE_VALF : value < -FLT_MAX ? -HUGE_VALF : static_cast<float>(value);
    uint32_t bits;
    // Copies the representation instead of converting the number: 1.0 gives 0x3F800000, written as
    // 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    write_le(n, bits, 4);
}

void channel_write_f64(int32_t n, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    write_le(n, bits, 8);
}

void channel_write_u32(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 4); }
void channel_write_s32(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 4); }
// Signed and unsigned writers send the same low bytes: 70000 is stored as 4464, and -1 as FF FF.
void channel_write_u16(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 2); }
void channel_write_s16(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 2); }
void channel_write_u8(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 1); }
void channel_write_s8(int32_t n, int32_t value) { write_le(n, static_cast<uint32_t>(value), 1); }

void channel_read_line(int32_t n, RtString* out) {
    FileChannel* c = checked(n);
    if (!c) return;
    char* buffer = string_get_buffer(out, CHANNEL_LINE_MAX);
    if (file_channel_read_line_into(c, buffer, CHANNEL_LINE_MAX, LINE_EDGE_SPLITS) !=
        FileLineResult::line) {
        buffer[0] = 0;
        out->length = 0;
        runtime_fatal(ERR_NO_SUCH_FILE);
        return;
    }
    // The line was written straight into the buffer, so the string's length has to be brought up
    // to date.
    string_sync_length(out);
}

void channel_read_int(int32_t n, int32_t* out) {
    RtString line;
    channel_read_line(n, &line);
    // Text after the number is ignored and a line without one gives 0. The 64-bit result lets the
    // next line clamp: "3000000000" becomes 2147483647.
    long long v = std::strtoll(line.text, nullptr, 10);
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void channel_read_float(int32_t n, double* out) {
    RtString line;
    // Consumes the whole line, even when the number fills only part of it.
    channel_read_line(n, &line);
    *out = text_to_double(line.text);
}

void channel_read_text(int32_t n, RtString* out, int32_t count) {
    if (count <= 0) {
        string_assign_text(out, "");
        return;
    }
    FileChannel* c = checked(n);
    if (!c) return;
    // Checked before the buffer is requested, so an excessive count allocates nothing.
    if (count > CHANNEL_TEXT_MAX) {
        runtime_fatal(ERR_OUT_OF_MEMORY);
        return;
    }
    const uint32_t room = static_cast<uint32_t>(count) + CHANNEL_TEXT_SLACK;
    char* buffer = string_get_buffer(out, room);
    // Clears the slack and the terminator position too, so the text stays terminated after count
    // bytes.
    std::memset(buffer, 0, static_cast<size_t>(room) + 1);
    if (!file_channel_read_bytes(c, reinterpret_cast<uint8_t*>(buffer), count)) {
        out->length = 0;
        runtime_fatal(ERR_NO_SUCH_FILE);
        return;
    }
    out->length = count;  // zero bytes in the data, or past a memory block's end, stay in it
}

void channel_read_f32(int32_t n, double* out) {
    uint32_t bits = static_cast<uint32_t>(read_le(n, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    *out = static_cast<double>(f);
}

void channel_read_f64(int32_t n, double* out) {
    uint64_t bits = read_le(n, 8);
    std::memcpy(out, &bits, 8);
}

// The value keeps its 32 bits, so FF FF FF FF arrives as -1 from both this reader and the signed
// one.
void channel_read_u32(int32_t n, int32_t* out) { *out = static_cast<int32_t>(static_cast<uint32_t>(read_le(n, 4))); }
void channel_read_s32(int32_t n, int32_t* out) { *out = static_cast<int32_t>(static_cast<uint32_t>(read_le(n, 4))); }

int32_t channel_read_u16(int32_t n, int32_t* out) {
    *out = static_cast<int32_t>(read_le(n, 2));
    return *out;
}

// The cast through int16_t extends the sign: FF FF gives -1 here and 65535 in channel_read_u16.
int32_t channel_read_s16(int32_t n, int32_t* out) {
    *out = static_cast<int16_t>(static_cast<uint16_t>(read_le(n, 2)));
    return *out;
}

int32_t channel_read_u8(int32_t n, int32_t* out) {
    *out = static_cast<int32_t>(read_le(n, 1));
    return *out;
}

// Sign extension again: the byte FF gives -1, where channel_read_u8 gives 255.
int32_t channel_read_s8(int32_t n, int32_t* out) {
    *out = static_cast<int8_t>(static_cast<uint8_t>(read_le(n, 1)));
    return *out;
}
