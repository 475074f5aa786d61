// Fuzzes the "VXKA" text model reader and its frame builder with untrusted text, then finishes
// the mesh as loading a slot does. Inputs that start with the binary magic are left to the
// binary model target.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx3d/model_binary.h"
#include "system/error_log.h"
#include "tests/fuzz/model_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    if (size >= 4 && std::memcmp(data, "\x17\xB3\xC6\x00", 4) == 0) return 0;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) error_log_delete();  // every refusal is logged; keep the file small

    ModelFuzzMemory memory(data, size, nullptr, 0);
    MeshObjectX mesh;
    if (vxk_read(&mesh, memory.name())) {
        if (mesh.normals_done != 1) std::abort();
        mesh_finish(&mesh);
        mesh_compute_bounds(&mesh);
        model_fuzz_check(mesh);
    } else if (mesh.frames.count != 0) {
        std::abort();
    }
    return 0;
}
