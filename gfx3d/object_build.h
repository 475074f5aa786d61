// Building a 3D object vertex by vertex into an object slot: begin, optional further animation
// frames, normals, groups (list, strip, fan) and vertices, then end, which checks and finishes
// the object. One object is built at a time.
#pragma once

#include <cstdint>

struct Veviveve3D;

// The slot being built, -1 while none is.
extern int32_t building_slot;

// Clears slot n (keeping its storage), gives it one mesh with an empty frame 0 whose stream
// opens with a group of the given type (0 list, 2 fan, other strip). A number outside the slot
// table stops any building.
void engine3d_begin_object(Veviveve3D* engine, int32_t n, int32_t group_type);
// Makes frame n receive the following vertices, creating frames up to it; a frame that is still
// empty opens with a copy of frame 0's first marker. Negative n does nothing.
void engine3d_select_frame(Veviveve3D* engine, int32_t n);
void engine3d_set_normal(Veviveve3D* engine, float nx, float ny, float nz);
void engine3d_begin_group(Veviveve3D* engine, int32_t group_type);
// Appends a vertex (v stored negated) to the current frame and writes "<frame> <entries>\n" to
// standard output.
void engine3d_add_vertex(Veviveve3D* engine, float x, float y, float z, float u, float v,
                         uint32_t colour);
// Too few vertices: the mesh is released and the slot left empty. Frames whose entry counts
// differ from frame 0's: a debugger message, the slot not in use, the data left unfinished.
// Otherwise palette, smoothing by the engine's mode, triangle lists and bounds; the slot is in
// use.
void engine3d_end_object(Veviveve3D* engine);
