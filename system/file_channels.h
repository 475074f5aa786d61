// The language's eight file channels, numbered 0 to 7: open a file in read, write or append mode,
// move through it, read and write lines, texts and little-endian binary numbers, and close it.
//
// A channel number outside 0..7 records error 7 and ends the program (channel_open records it and
// returns 0 instead). A failed or short transfer, and any transfer on a closed channel, records
// error 3 and ends the program. Reads open names through media_finder, so an archive entry reads
// as a memory channel; writes refuse "mem://" names.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"
#include "system/file_channel.h"

constexpr int32_t CHANNEL_COUNT = 8;

// The table itself; closed at start and again, from 7 down to 0, when the process exits.
extern FileChannel channel_table[CHANNEL_COUNT];

// mode >= 1 read, 0 write (a new file; an old file or empty folder of that name goes first),
// < 0 append. 1 when open, else 0 (error 3, or 7 for a bad number; a found file that the
// platform refuses to open gives 0 with no error).
int32_t channel_open(int32_t n, const RtString& name, int32_t mode);
// The platform's close result (1 closed), 0 when no file was open.
int32_t channel_close(int32_t n);
// Closes 0..7 and then runs the game's shutdown hook.
void channel_close_all();
// The lowest closed channel, or -1.
int32_t channel_free();
// 1 when the position is at or past the size (always for write and append channels), else 0.
int32_t channel_eof(int32_t n);
// mode < 0 from the end, > 0 from the position, 0 from the start. Unbounded; a closed channel
// ignores it.
void channel_seek(int32_t n, int64_t offset, int32_t mode);
int64_t channel_position(int32_t n);

void channel_write_line(int32_t n, const RtString& text);  // the text, then CR LF
void channel_write_text(int32_t n, const RtString& text);
void channel_write_f32(int32_t n, double value);
void channel_write_f64(int32_t n, double value);
void channel_write_u32(int32_t n, int32_t value);
void channel_write_s32(int32_t n, int32_t value);
void channel_write_u16(int32_t n, int32_t value);
void channel_write_s16(int32_t n, int32_t value);
void channel_write_u8(int32_t n, int32_t value);
void channel_write_s8(int32_t n, int32_t value);

// One line of at most 1024 bytes without its line end.
void channel_read_line(int32_t n, RtString* out);
void channel_read_int(int32_t n, int32_t* out);
void channel_read_float(int32_t n, double* out);
// count bytes (a memory channel pads past its end with zero bytes); count <= 0 gives the empty
// text and touches no channel.
void channel_read_text(int32_t n, RtString* out, int32_t count);
void channel_read_f32(int32_t n, double* out);
void channel_read_f64(int32_t n, double* out);
void channel_read_u32(int32_t n, int32_t* out);
void channel_read_s32(int32_t n, int32_t* out);
int32_t channel_read_u16(int32_t n, int32_t* out);
int32_t channel_read_s16(int32_t n, int32_t* out);
int32_t channel_read_u8(int32_t n, int32_t* out);
int32_t channel_read_s8(int32_t n, int32_t* out);

// The game's routine that channel_close_all runs last. The game library sits above the system
// services, so the game installs it with channel_set_shutdown_hook; until then nothing runs.
void game_shutdown_hook();
using ChannelShutdownHook = void (*)();
void channel_set_shutdown_hook(ChannelShutdownHook hook);
