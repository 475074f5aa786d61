// Fuzzes the binary model reader with untrusted bytes, then finishes what it read as loading a
// slot does: triangle lists, the draw buffer and the bounds. Inputs without the binary magic get
// it in front, so that the text reader (fuzzed on its own) is not what runs here.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx3d/model_binary.h"
#include "system/error_log.h"
#include "tests/fuzz/model_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) error_log_delete();  // every refusal is logged; keep the file small

    static const uint8_t magic[4] = {0x17, 0xB3, 0xC6, 0x00};
    const bool has_magic = size >= 4 && std::memcmp(data, magic, 4) == 0;
    ModelFuzzMemory memory(data, size, magic, has_magic ? 0 : 4);
    MeshObjectX mesh;
    if (vxk_read(&mesh, memory.name())) {
        mesh_finish(&mesh);
        mesh_compute_bounds(&mesh);
        model_fuzz_check(mesh);
    } else if (mesh.frames.count != 0) {
        std::abort();  // a refused file leaves the mesh empty
    }
    return 0;
}
