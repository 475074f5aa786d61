// The "VXKA" text model reader and the builder that turns a parsed model into mesh frames.
#include "gfx3d/model_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "gfx3d/mesh_finish.h"

namespace {

// Room for extra more entries; the list grows geometrically, so a long list costs linear time.
template <typename T>
bool reserve_more(GrowArray<T>* list, int64_t extra) {
    // The sum is made in 64 bits, so a large count plus a large extra cannot wrap to a small or
    // negative size before the reserve sees it.
    return grow_array_reserve(list, int64_t(list->count) + extra);
}

// Makes sure at least one unread byte stands at next, reading the following block only once the
// buffer is used up. Without a channel the bytes already buffered are the whole source. False
// means the data has ended or a read failed; callers treat both as the end of the text.
bool fill_buffer(VxkAsciiModel* model) {
    if (model->next < model->buffered) return true;
    FileChannel* channel = model->channel;
    if (!channel) return false;
    int64_t left = channel->size - channel->position;
    if (left <= 0) return false;
    int64_t n = left < int64_t(sizeof model->buffer) ? left : int64_t(sizeof model->buffer);
    if (!file_channel_read(channel, model->buffer, n)) return false;
    model->buffered = int32_t(n);
    model->next = 0;
    return true;
}

bool next_byte(VxkAsciiModel* model, uint8_t* byte) {
    if (!fill_buffer(model)) return false;
    *byte = model->buffer[model->next++];
    return true;
}

// Bytes not yet read.
int64_t bytes_left(const VxkAsciiModel* model) {
    // Bytes between next and buffered have already moved the channel's position on, so they are
    // counted apart from what the channel still holds.
    int64_t in_buffer = model->buffered - model->next;
    if (!model->channel) return in_buffer;
    int64_t in_channel = model->channel->size - model->channel->position;
    return in_buffer + (in_channel > 0 ? in_channel : 0);
}

bool is_separator(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// Skips a comment's bytes up to and including the first line feed, at most 512 of them.
void skip_comment(VxkAsciiModel* model) {
    uint8_t b = 0;
    // The limit is tested before a byte is taken, so the byte after the last skipped one stays
    // unread. Whatever remains of a longer comment is then read as ordinary tokens.
    for (int32_t i = 0; i < COMMENT_SKIP_MAX && next_byte(model, &b); ++i) {
        if (b == '\n') return;
    }
}

// Reads one token into the token buffer; false when the data ends before one starts.
bool read_token(VxkAsciiModel* model) {
    int32_t length = 0;
    bool started = false;
    uint8_t b = 0;
    while (next_byte(model, &b)) {
        if (is_separator(b)) {
            if (started) break;
            continue;
        }
        // A '#' also ends a token it touches: "12#note" gives "12", and the next token is looked
        // for after the comment.
        if (b == '#') {
            skip_comment(model);
            if (started) break;
            continue;
        }
        started = true;
        // One place is kept for the terminating zero. Bytes that do not fit are dropped, but the
        // token is still consumed to its end; too_long then makes parse refuse the whole text.
        if (length < VXKA_TOKEN_SIZE - 1) {
            model->token[length++] = char(b);
        } else {
            model->too_long = 1;
        }
    }
    model->token[length] = '\0';
    return started;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text: blanks, a sign, digits with an optional fraction and
// exponent; 0 when there is none.
double leading_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading '+'.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* start = p;
    int digits = 0;
    while (is_digit(*p)) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, ++digits;
    }
    // Words such as "inf" and "nan", which std::from_chars would accept, stop here and count as 0,
    // as does a lone sign or point.
    if (digits == 0) return 0.0;
    bool negative_exponent = false;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') negative_exponent = *e++ == '-';
        // An exponent belongs to the number only when it has digits. For "2e+" p stays behind the
        // 2, and the result is 2.
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            p = e;
        } else {
            negative_exponent = false;
        }
    }
    double value = 0.0;
    std::from_chars_result r = std::from_chars(start, p, value, std::chars_format::general);
    // On a range error std::from_chars leaves value unchanged, so the exponent's sign chooses the
    // result: 1e999 becomes infinity, 1e-999 becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
        value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

// Converting a double beyond the float range is undefined in C++, so such values become infinity
// of the same sign first; 1e39 is one.
float to_float(double value) {
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return float(value);
}

// Truncates toward zero and saturates, since an out-of-range conversion is undefined. The upper
// test uses 2147483648 because a float cannot hold INT32_MAX exactly. Integers arrive here as
// floats, so above 16777216 not every value survives: 16777217 reads as 16777216.
int32_t to_int(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

// A count of entries that follow; false for one the rest of the data cannot hold (every entry
// takes at least one byte of a complete text).
bool read_count(VxkAsciiModel* model, int32_t* count) {
    // A negative count is taken as 0. The comparison with the bytes left comes before the caller
    // reserves: a count of 1000000 with 40 bytes to go is refused without allocating anything for
    // it.
    int32_t n = to_int(vxka_next_number(model));
    if (n < 0) n = 0;
    *count = n;
    return n <= bytes_left(model);
}

// Reads the sections in their fixed order: marker, version, texture coordinates, polygons with
// their corners, frames with their vertices. Nothing in the text labels a number, so each read
// must keep its place. On failure the lists keep what was parsed so far, which vxka_parsed_entries
// can then count.
VxkaResult parse(VxkAsciiModel* model) {
    if (!read_token(model) || std::strcmp(model->token, "VXKA") != 0) return VXKA_NOT_TEXT_MODEL;
    model->version = vxka_next_number(model);
    if (model->version > 1.1f) return VXKA_NOT_TEXT_MODEL;
    // Together with the test above, this is true for exactly 1.1. Lower versions, including the 0
    // of a missing number, are read without normals.
    bool with_normals = model->version >= 1.1f;

    int32_t count = 0;
    if (!read_count(model, &count)) return VXKA_NOT_TEXT_MODEL;
    if (!reserve_more(&model->texcoords, count)) return VXKA_OUT_OF_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        VxkTexCoord t;
        t.u = vxka_next_number(model);
        t.v = vxka_next_number(model);
        model->texcoords.data[model->texcoords.count++] = t;
    }

    if (!read_count(model, &count)) return VXKA_NOT_TEXT_MODEL;
    if (!reserve_more(&model->polygons, count)) return VXKA_OUT_OF_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        VxkPolygon p;
        p.r = to_int(vxka_next_number(model));
        p.g = to_int(vxka_next_number(model));
        p.b = to_int(vxka_next_number(model));
        int32_t corners = 0;
        if (!read_count(model, &corners)) return VXKA_NOT_TEXT_MODEL;
        if (!reserve_more(&model->corners, corners)) return VXKA_OUT_OF_MEMORY;
        // An index rather than a pointer, because the shared corner list may move when a later
        // polygon makes it grow.
        p.first_corner = model->corners.count;
        p.corner_count = corners;
        for (int32_t k = 0; k < corners; ++k) {
            VxkCorner c;
            c.position = to_int(vxka_next_number(model));
            c.texcoord = to_int(vxka_next_number(model));
            model->corners.data[model->corners.count++] = c;
        }
        model->polygons.data[model->polygons.count++] = p;
    }

    if (!read_count(model, &count)) return VXKA_NOT_TEXT_MODEL;
    if (!reserve_more(&model->frames, count)) return VXKA_OUT_OF_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        int32_t vertices = 0;
        if (!read_count(model, &vertices)) return VXKA_NOT_TEXT_MODEL;
        if (!reserve_more(&model->records, vertices)) return VXKA_OUT_OF_MEMORY;
        VxkFrame f;
        f.first_vertex = model->records.count;
        f.vertex_count = vertices;
        for (int32_t k = 0; k < vertices; ++k) {
            VxkVertexRecord r;
            r.x = vxka_next_number(model);
            r.y = vxka_next_number(model);
            r.z = vxka_next_number(model);
            if (with_normals) {
                r.nx = vxka_next_number(model);
                r.ny = vxka_next_number(model);
                r.nz = vxka_next_number(model);
            } else {
                // Vertices of a text without normals all get the unit normal (0, 0, 1).
                r.nx = 0.0f;
                r.ny = 0.0f;
                r.nz = 1.0f;
            }
            model->records.data[model->records.count++] = r;
        }
        model->frames.data[model->frames.count++] = f;
    }
    // Tested once at the end, so an overlong token anywhere in the part read refuses the model
    // even though all lists are filled.
    return model->too_long ? VXKA_NOT_TEXT_MODEL : VXKA_OK;
}

void model_empty(VxkAsciiModel* model) {
    grow_array_clear(&model->texcoords, true);
    grow_array_clear(&model->polygons, true);
    grow_array_clear(&model->corners, true);
    grow_array_clear(&model->frames, true);
    grow_array_clear(&model->records, true);
    model->token[0] = '\0';
    model->version = 0.0f;
    model->channel = nullptr;
    model->buffered = 0;
    model->next = 0;
    model->too_long = 0;
}

}  // namespace

// The end of the data gives 0, just like a written 0. A text cut short inside an entry is
// therefore filled up with zeros; only read_count notices that data is lacking.
float vxka_next_number(VxkAsciiModel* model) {
    if (!read_token(model)) return 0.0f;
    return to_float(leading_number(model->token));
}

VxkaResult vxka_read_result(VxkAsciiModel* model, const char* name) {
    model_empty(model);
    FileChannel channel;
    if (!name || !file_channel_open(&channel, name)) return VXKA_NOT_TEXT_MODEL;
    model->channel = &channel;
    VxkaResult result = parse(model);
    file_channel_close(&channel);
    // The channel is a local of this function, so the model must not keep its address. The parsed
    // lists stay, whatever the result.
    model->channel = nullptr;
    model->buffered = 0;
    model->next = 0;
    return result;
}

int64_t vxka_parsed_entries(const VxkAsciiModel& model) {
    return int64_t(model.texcoords.count) + model.polygons.count + model.corners.count +
           model.frames.count + model.records.count;
}

bool vxka_read(VxkAsciiModel* model, const char* name) {
    return vxka_read_result(model, name) == VXKA_OK;
}

// Expands the parsed lists into one vertex stream per frame. Size and indices are checked before
// anything is built, so the copying loops need no checks of their own. Every failure clears the
// mesh again; a model without frames succeeds with an empty one.
VxkaResult vxka_build_frames(VxkAsciiModel* model, MeshObject* mesh, int64_t most_vertices) {
    mesh_clear(mesh, false);
    mesh->normals_done = 1;
    const int32_t texcoord_count = model->texcoords.count;
    // The exact stream length of a frame: one fan marker per polygon and one vertex per corner.
    // Two quads give 2 + 8 = 10.
    const int64_t per_frame = int64_t(model->polygons.count) + model->corners.count;
    const int64_t frame_count = model->frames.count;
    // Also keeps the division by frame_count below from dividing by zero.
    if (frame_count == 0) return VXKA_OK;
    // Every polygon is a fan of k - 2 triangles in every frame.
    int64_t built_per_frame = per_frame + MESH_FRAME_LOAD_SIZE;
    for (int32_t p = 0; p < model->polygons.count; ++p) {
        int32_t k = model->polygons.data[p].corner_count;
        if (k > 2) built_per_frame += 3 * (int64_t(k) - 2);
    }
    // Dividing the allowance avoids a product that could overflow, and rounding down loses
    // nothing: with 100 allowed and 3 frames, 33 passes (99) and 34 is refused (102).
    if (built_per_frame > most_vertices / frame_count) {
        mesh_clear(mesh, true);
        return VXKA_TOO_LARGE;
    }
    // Every corner must name a vertex of every frame, and a texture coordinate when there are
    // any.
    int32_t fewest_vertices = INT32_MAX;
    // A position valid in the shortest frame is valid in all of them: frames of 8 and 6 vertices
    // allow positions 0 to 5.
    for (int32_t f = 0; f < model->frames.count; ++f) {
        if (model->frames.data[f].vertex_count < fewest_vertices) {
            fewest_vertices = model->frames.data[f].vertex_count;
        }
    }
    for (int32_t c = 0; c < model->corners.count; ++c) {
        const VxkCorner& corner = model->corners.data[c];
        bool bad_position = corner.position < 0 || corner.position >= fewest_vertices;
        bool bad_texcoord =
            texcoord_count > 0 && (corner.texcoord < 0 || corner.texcoord >= texcoord_count);
        if (bad_position || bad_texcoord) {
            mesh_clear(mesh, true);
            return VXKA_NOT_TEXT_MODEL;
        }
    }
    if (!grow_array_reserve(&mesh->frames, model->frames.count)) {
        mesh_clear(mesh, true);
        return VXKA_OUT_OF_MEMORY;
    }
    const MeshVertex fan = mesh_marker_vertex(MESH_MARKER_FAN);
    for (int32_t f = 0; f < model->frames.count; ++f) {
        // Corner positions count from the frame's own first vertex, so the same corners pick each
        // frame's version of a vertex.
        const VxkVertexRecord* records = &model->records.data[model->frames.data[f].first_vertex];
        AnimFrame empty;
        grow_array_append(&mesh->frames, empty);
        GrowArray<MeshVertex>* stream = &mesh->frames.data[f].stream;
        if (!grow_array_reserve(stream, int32_t(per_frame))) {
            mesh_clear(mesh, true);
            return VXKA_OUT_OF_MEMORY;
        }
        for (int32_t p = 0; p < model->polygons.count; ++p) {
            const VxkPolygon& polygon = model->polygons.data[p];
            // Written even for a polygon of fewer than three corners, which matches the count in
            // per_frame.
            stream->data[stream->count++] = fan;
            // Only the low eight bits of a colour part are kept: 256 becomes 0 and -1 becomes 255.
            uint32_t r = uint32_t(polygon.r) & 255, g = uint32_t(polygon.g) & 255;
            uint32_t b = uint32_t(polygon.b) & 255;
            for (int32_t k = 0; k < polygon.corner_count; ++k) {
                const VxkCorner& corner = model->corners.data[polygon.first_corner + k];
                const VxkVertexRecord& record = records[corner.position];
                MeshVertex v{};
                v.pos[0] = record.x;
                v.pos[1] = record.y;
                v.pos[2] = record.z;
                v.normal[0] = record.nx;
                v.normal[1] = record.ny;
                v.normal[2] = record.nz;
                if (texcoord_count > 0) {
                    v.tex_u = model->texcoords.data[corner.texcoord].u;
                    // The v coordinate changes sign on the way into the mesh: 0.25 is stored as
                    // -0.25. Without texture coordinates both stay 0 from the initialisation of v.
                    v.tex_v = -model->texcoords.data[corner.texcoord].v;
                }
                // Red takes the lowest byte: (255, 128, 0) packs to 255 + 128 * 256 = 33023.
                v.colour = r | g << 8 | b << 16;
                v.rgba[0] = float(r) / 255.0f;
                v.rgba[1] = float(g) / 255.0f;
                v.rgba[2] = float(b) / 255.0f;
                v.rgba[3] = 1.0f;
                stream->data[stream->count++] = v;
            }
        }
    }
    mesh_build_palette(mesh);
    return VXKA_OK;
}
