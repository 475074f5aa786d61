// Shader programs of the 3D engine: 255 numbered slots of ARB shader objects, each a program
// linked from a vertex and a fragment source file, one slot current at a time.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// Receives diagnostics; null means silence.
using ShaderMessage = void (*)(const char* text);

// Set at start; the first load on a driver without shader objects says so once and clears it.
extern int32_t shader_support_message_pending;
extern const char* const shader_support_message;

// Builds slot n (0..254) from the named vertex and fragment sources (files or memory-file names,
// either may be empty); 1 when the slot holds a linked program afterwards.
int32_t engine3d_load_shader(Veviveve3D* engine, uint32_t n, const char* vertex_source,
                             const char* fragment_source, ShaderMessage message);
// engine3d_use_shader (engine3d.h): 0..254 makes the slot current, anything else none.
void engine3d_set_uniform_float(Veviveve3D* engine, const char* name, float value,
                                ShaderMessage message);
void engine3d_set_uniform_int(Veviveve3D* engine, const char* name, int32_t value,
                              ShaderMessage message);
void engine3d_set_attrib_float(Veviveve3D* engine, const char* name, float value,
                               ShaderMessage message);
// Deletes slot n's objects and zeroes it; the current slot number is kept.
void engine3d_delete_shader(Veviveve3D* engine, uint32_t n);
// 1 when the compile (is_shader) or link status of the object is set; otherwise the info log
// goes to the callback and the result is 0.
int32_t shader_check_status(uint32_t object, uint8_t is_shader, ShaderMessage message);
// Whether the driver has every entry point a load calls.
bool shader_load_supported();
