// Deletion of the GL objects that 3D slots and meshes own (textures, vertex buffers, shader
// objects), through one table so that tests can count the calls.
#pragma once

#include <cstdint>

struct GlReleaseCalls {
    void (*delete_textures)(int32_t n, const uint32_t* names);
    void (*delete_buffers)(int32_t n, const uint32_t* names);
    void (*delete_object)(uint32_t handle);  // ARB shader object
};
// The driver's calls to begin with. They do nothing while no context is current: the objects of
// a context die with it, and shutdown destroys the engine after the window and its context.
extern GlReleaseCalls gl_release_calls;

// Whether the driver has the entry points for buffer objects and shader objects.
bool gl_release_have_buffers();
bool gl_release_have_shader_objects();
