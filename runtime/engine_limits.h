// The budgets the engine puts on outside input, counted in the unit that costs: bytes, pixels,
// texels, vertices, blocks. None of them is a time: the network's waits live with the code that
// waits. platform/, below this header, keeps its own limits, and a format its own sizes.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- strings and arrays ----

// Lengths are int32; keeping them below this leaves the growth arithmetic inside uint32.
constexpr uint32_t kMaxStringLength = 0x7FFFFFE0u;

// Formatted fields are bounded so that a wild width or decimals count cannot ask for gigabytes.
constexpr int32_t FORMAT_FIELD_WIDTH_MAX = 1 << 20;
constexpr int32_t FORMAT_DECIMALS_MAX = 1 << 20;

// ---- files, INI store and archive ----

// Bytes of one line a file channel reads, NUL included.
constexpr int32_t CHANNEL_LINE_MAX = 1024;
// A channel's text read takes this much room past the count asked for, and asks for no more
// than a string holds less it and its NUL.
constexpr int32_t CHANNEL_TEXT_SLACK = 32;
constexpr int32_t CHANNEL_TEXT_MAX = int32_t(kMaxStringLength) - CHANNEL_TEXT_SLACK - 1;

// Bytes of one line read from the console, terminator included.
constexpr int CONSOLE_LINE_MAX = 4095;

// Bytes of one INI file line read at a time, NUL included; the rest of a longer line comes as
// the next line.
constexpr int32_t INI_LINE_BUFFER = 1024;

// The line-indexed file: its lines, and the bytes each holds, NUL included.
constexpr int32_t LINE_FILE_LINES = 256;
constexpr int32_t LINE_FILE_LINE_SIZE = 1024;

// Every name buffer of the archive finder, NUL included.
constexpr size_t ARCHIVE_NAME_MAX = 1024;

// Largest unpacked length a mode 1 stream may announce: nothing the engine loads comes near it,
// and a damaged length field must not turn into a huge allocation.
constexpr int64_t CODEC_UNPACKED_MAX = int64_t{1} << 30;

// ---- images and textures ----

// The largest pixel buffer an image may hold: its byte count must fit the signed 32-bit capacity.
constexpr int64_t IMAGE_MAX_BYTES = INT32_MAX;

// The longest side a sprite keeps (less where GL's textures are smaller): the largest power of
// two the sprite record's 16-bit sizes hold.
constexpr int32_t SPRITE_SIDE_MAX = 16384;

// What a reader lets one file make it hold: no side longer than a sprite can keep, and no more
// pixel bytes than a fixed budget (2^24 pixels: 4096 x 4096, 16384 x 1024), whatever the file
// declares. A picture inside it uploads to a texture of at most 2^25 texels (its sides rounded
// up to powers of two), so reading, uploading and the driver's copies stay far below a gigabyte.
constexpr int32_t IMAGE_READ_MAX_SIDE = SPRITE_SIDE_MAX;
constexpr int64_t IMAGE_READ_BUDGET = int64_t(64) << 20;

// What compressed PNG text and profile chunks may grow to once inflated, and how many text and
// unknown chunks are kept; past either the chunk is skipped.
constexpr size_t PNG_INFLATED_CHUNK_MAX = size_t(1) << 20;
constexpr uint32_t PNG_KEPT_CHUNKS_MAX = 64;

// The most scans a JPEG file may hold: past it the read fails, logged, before any scan is
// decoded.
constexpr int JPEG_MAX_SCANS = 500;

// What the scans of one JPEG file may cost together, in block units: each 8 x 8 block a scan
// decodes counts JPEG_HUFFMAN_BLOCK_WORK, or JPEG_ARITHMETIC_BLOCK_WORK when the file is
// arithmetic-coded (that decoder works on every block, data or none), and each restart of its
// decoder JPEG_HUFFMAN_RESTART_WORK or JPEG_ARITHMETIC_RESTART_WORK (an arithmetic restart
// clears its statistics). A block unit is about the cheapest block a scan can decode; the budget
// is some thirty scans over the largest picture a reader decodes, and a file whose scans
// together pass it is refused before any of them is decoded.
constexpr int64_t JPEG_MAX_SCAN_WORK = int64_t(1) << 26;
constexpr int64_t JPEG_HUFFMAN_BLOCK_WORK = 1;
constexpr int64_t JPEG_HUFFMAN_RESTART_WORK = 2;
constexpr int64_t JPEG_ARITHMETIC_BLOCK_WORK = 6;
constexpr int64_t JPEG_ARITHMETIC_RESTART_WORK = 5;

// ---- models, model sets and shaders ----

// The longest token of a text model is VXKA_TOKEN_SIZE - 1 bytes; a comment is skipped for at
// most COMMENT_SKIP_MAX bytes, up to its line feed.
constexpr int32_t VXKA_TOKEN_SIZE = 1024;
constexpr int32_t COMMENT_SKIP_MAX = 512;

// Most vertices a model file may make one mesh hold: every frame's stream and the triangle list
// made from it, together (the draw buffer then copies frame 0's list), and each frame counted as
// MESH_FRAME_LOAD_SIZE more for its two lists. Fans and strips reuse their vertices and a frame
// of four bytes may hold none, so a small file could otherwise ask for any amount.
constexpr int64_t MESH_MAX_LOADED_VERTICES = int64_t(1) << 21;
constexpr int64_t MESH_FRAME_LOAD_SIZE = 2;

// The farthest from its home the palette's and the welding's key index places a key while its
// hash is the plain one: a key placed farther (keys a file chose to share homes) turns the
// index to the hash keyed by this process's secret. Honest keys come nowhere near it, and every
// lookup before the turn walks at most this many slots.
constexpr size_t KEY_INDEX_MOST_PROBES = 64;

// The most textures and the most meshes a model set may put into a slot.
constexpr int32_t VXW_MAX_ENTRIES = 4096;
// The most texels a set's textures may hold as uploaded: each side rounded up to a power of two
// of at least 16, as the upload stores it (2^25 texels: 128 MiB, eight 2048 x 2048 pictures).
constexpr int64_t VXW_MAX_TEXTURE_TEXELS = int64_t(1) << 25;
// What a set may read, counted for every file it opens, also for those that fail: the bytes of
// the files (each file's whole size, once for every entry naming it, the set's own text
// included), and the decoding work of its pictures (one unit per pixel of every picture a
// reader starts to decode, and the block units of a JPEG's scans). Pictures at the texel
// allowance as 32-bit BMPs with models at the vertex allowance as text stay within the bytes;
// the decoding work is three units for each texel of the allowance, which pictures decoded
// from arithmetic-coded progressive JPEGs (about 2.4 units a pixel) stay within.
constexpr int64_t VXW_MAX_READ_BYTES = int64_t(1) << 28;
constexpr int64_t VXW_MAX_DECODE_WORK = 3 * VXW_MAX_TEXTURE_TEXELS;

// Largest shader source read whole, in bytes.
constexpr int64_t SHADER_SOURCE_MAX = int64_t(1) << 30;

// ---- network ----

// Connections a session host serves at once.
constexpr int SESSION_CLIENT_MAX = 128;

// Bytes one session connection may have waiting that the system has not taken, whatever the
// others do. About a thousand full packets: a burst of eight full packets from each of 127 other
// players, which a 1 Mbit/s link drains in about 8 s, all behind what the system's own buffer
// holds. Past it a connection may go on up to SESSION_BACKLOG_MOST_BYTES from a room of
// SESSION_BACKLOG_SHARED_BYTES that all share: room for a fast reader that a busy machine holds
// up for a moment. When the shared room is full, the connection that has lagged the longest
// (counted in the bytes relayed since its oldest waiting byte) makes room. A receiver past what
// it may have is closed and its players depart, as when it closes. At most 128 x 1 MiB + 32 MiB
// over a full table, plus a partly filled block of 64 KiB on each end of each backlog.
constexpr int32_t SESSION_BACKLOG_BYTES = 1 << 20;
constexpr int32_t SESSION_BACKLOG_MOST_BYTES = 16 << 20;
constexpr int64_t SESSION_BACKLOG_SHARED_BYTES = int64_t(32) << 20;

// Bytes a session host relays in one pass (a few milliseconds of copying), shared out over its
// connections as the input each may take in its one turn of a pass (no less than
// SESSION_TURN_MIN_BYTES), whatever the bytes are, so that a pass stays short whatever the
// clients send.
constexpr int32_t SESSION_PASS_RELAY_BYTES = 4 << 20;
constexpr int32_t SESSION_TURN_MIN_BYTES = 512;

// Bytes one receive of a session connection may take: many packets, so that a busy peer's
// packets come in few receives.
constexpr int PACKET_READER_BUFFER = 64 * (7 + 1024);

// Bytes the HTTP client takes per receive once the header has ended.
constexpr int32_t HTTP_RECEIVE_BLOCK = 256 * 1024;

// The longest text an HTTP text request and a socket's text receive give: what a string holds,
// less the NUL (and for HTTP one byte more).
constexpr int32_t HTTP_TEXT_MAX = int32_t(kMaxStringLength) - 2;
constexpr int32_t RECEIVE_TEXT_MAX = int32_t(kMaxStringLength) - 1;

// The longest host name asked of the system, and the longest list of its own addresses given,
// in bytes without the NUL.
constexpr size_t HOST_NAME_MAX_LENGTH = 127;
constexpr size_t OWN_LIST_MAX = 2047;

