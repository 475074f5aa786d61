// ".vxk" binary model files: every animation frame of one mesh as its marker-separated vertex
// stream, colours through a palette, normals through the fixed normal table, texture
// coordinates once for all frames. Versions 1.02 to 2.0 are read, 2.0 is written. Also the slot
// operations that load an object from a model file or a model set and save a slot's first mesh.
#pragma once

#include <cstdint>

#include "gfx3d/mesh.h"

struct Veviveve3D;

constexpr int32_t VXK_MAGIC = 13021975;
constexpr double VXK_VERSION_MIN = 1.02;
constexpr double VXK_VERSION_MAX = 2.0;
// A vertex names its colour by one byte.
constexpr int32_t VXK_MAX_COLOURS = 256;

// Empties the mesh, then fills it from a binary file or a "VXKA" text model (a path or a
// memory-file name). False when it cannot; the mesh is then empty, and a file that opened but
// could not be read is reported in the error log. On success the normals are final. Refused
// (and reported) are files whose frames differ in length and models whose load size
// (mesh_load_size: streams, triangle lists and frames) would pass MESH_MAX_LOADED_VERTICES.
bool vxk_read(MeshObject* mesh, const char* name);
// vxk_read with another allowance of load size. spent, when given, receives what the read took
// of it: the load size of the mesh it loaded, or, when it fails, what it had built and read by
// then (the text reader's parsed entries count one each; the binary reader's colour and
// texture-coordinate entries and the vertices of the frame it was reading count besides the
// frames it built).
bool vxk_read_within(MeshObject* mesh, const char* name, int64_t most_vertices,
                     int64_t* spent = nullptr);

// Writes the mesh as a version 2.0 file. 1 when written; 0 for a mesh without frames, a
// memory-file name, a mesh of more than 256 colours (logged; nothing is touched), or a file
// that could not be created or written.
int32_t vxk_write(const MeshObject* mesh, const char* name);

// Empties slot n, then loads it from a ".vxk" file, a "VXKA" text model or a ";VXW" model set.
// 1 when the slot holds an object; 0 otherwise (slot empty). An empty name only empties it.
int32_t engine3d_load_object(Veviveve3D* engine, const char* name, int32_t n);

// Writes the first mesh of slot n; 1 whatever the write gives.
int32_t engine3d_save_object(Veviveve3D* engine, const char* name, int32_t n);
