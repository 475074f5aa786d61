// "VXKA" text models: texture coordinates, coloured polygons of (position, texture-coordinate)
// index pairs, and animation frames of vertex positions (with normals from version 1.1). The
// binary model reader hands every file without the binary magic to this reader.
#pragma once

#include <cstdint>

#include "gfx3d/mesh.h"
#include "gfx3d/mesh_finish.h"
#include "runtime/engine_limits.h"
#include "system/file_channel.h"
#include "system/grow_array.h"

struct VxkTexCoord {
    float u, v;
};

struct VxkCorner {
    int32_t position;  // index into the frame's vertex records
    int32_t texcoord;  // index into the texture coordinates
};

// A polygon's corners are corner_count entries of the model's corner list from first_corner.
struct VxkPolygon {
    int32_t r, g, b;
    int32_t first_corner;
    int32_t corner_count;
};

struct VxkVertexRecord {
    float x, y, z, nx, ny, nz;
};

// A frame's records are vertex_count entries of the model's record list from first_vertex.
struct VxkFrame {
    int32_t first_vertex;
    int32_t vertex_count;
};

// Outcome of a parse or build.
enum VxkaResult { VXKA_OK, VXKA_NOT_TEXT_MODEL, VXKA_OUT_OF_MEMORY, VXKA_TOO_LARGE };

// The parse context of one text model.
struct VxkAsciiModel {
    char token[VXKA_TOKEN_SIZE] = {};
    GrowArray<VxkTexCoord> texcoords;
    GrowArray<VxkPolygon> polygons;
    GrowArray<VxkCorner> corners;
    GrowArray<VxkFrame> frames;
    GrowArray<VxkVertexRecord> records;
    float version = 0.0f;
    // Reading state: buffered bytes of the open channel.
    FileChannel* channel = nullptr;
    uint8_t buffer[4096] = {};
    int32_t buffered = 0;
    int32_t next = 0;
    uint8_t too_long = 0;  // a token longer than the buffer was met
};

// Reads the next token from the model's channel into its token buffer and gives its value (0
// when the data ends before a token starts).
float vxka_next_number(VxkAsciiModel* model);

// Empties the model and parses the text model name (a path or a memory-file name). False when
// it cannot be opened, is not a text model of version 1.1 or below, or is malformed.
bool vxka_read(VxkAsciiModel* model, const char* name);
VxkaResult vxka_read_result(VxkAsciiModel* model, const char* name);

// Entries the parse holds: texture coordinates, polygons, corners, frames and vertex records.
int64_t vxka_parsed_entries(const VxkAsciiModel& model);

// Fills a mesh from a parsed model: per frame one fan group per polygon; then the palette.
// VXKA_NOT_TEXT_MODEL when a polygon names a vertex or texture coordinate that does not exist;
// VXKA_TOO_LARGE when the mesh's load size (mesh_load_size: streams, the triangle lists made
// from them and the frames) would pass most_vertices; VXKA_OUT_OF_MEMORY when memory cannot be
// had. The mesh is empty after a failure.
VxkaResult vxka_build_frames(VxkAsciiModel* model, MeshObject* mesh,
                             int64_t most_vertices = MESH_MAX_LOADED_VERTICES);
