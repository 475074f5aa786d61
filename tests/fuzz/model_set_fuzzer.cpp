// Fuzzes ";VXW" model sets with untrusted text and files: the input is cut at each "\n--\n"
// into the set itself and up to three files, a, b and c, written beside it in a folder of their
// own, and the set is loaded into an object slot as a program loads it. No GL context is made:
// the upload and release calls reach the driver without one and do nothing, so the images are
// decoded and staged but never kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx3d/gfx3d.h"
#include "gfx3d/model_binary.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
#include "tests/fuzz/model_fuzz_check.h"

namespace {

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    PlatformFile file = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    if (file == PLATFORM_FILE_NONE) std::abort();
    platform_file_write(file, data, static_cast<int64_t>(size));
    platform_file_close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static Veviveve3D* engine = nullptr;
    static std::string folder;
    static unsigned runs = 0;
    if (!engine) {
        if (!media_finder) media_finder = archive_finder_create();
        engine = engine3d_construct(::operator new(sizeof(Veviveve3D)), nullptr);
        folder = platform_temp_folder() + "qx_model_set_fuzz/";
        fs_make_folder(folder.c_str());
    }
    if (runs++ % 4096 == 0) error_log_delete();  // every refusal is logged; keep the file small

    // The set, then a, b and c; a part that is not there is an empty file.
    static const char* const names[] = {"set", "a", "b", "c"};
    const uint8_t* part = data;
    const uint8_t* end = data + size;
    for (const char* name : names) {
        const uint8_t* cut = part;
        while (cut + 4 <= end && std::memcmp(cut, "\n--\n", 4) != 0) ++cut;
        if (cut + 4 > end) cut = end;
        std::string path = folder + name;
        if (name == names[0]) {
            // Only a file that starts so is a set.
            std::string text(";VXW\n");
            text.append(reinterpret_cast<const char*>(part), size_t(cut - part));
            write_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } else {
            write_file(path, part, size_t(cut - part));
        }
        part = cut + 4 <= end ? cut + 4 : end;
    }

    const std::string set = folder + "set";
    if (engine3d_load_object(engine, set.c_str(), 7) != 1) std::abort();  // a set always loads
    const ObjectSlot* slot = engine3d_slot(engine, 7);
    if (slot->in_use != 1 || slot->model_set != 1) std::abort();
    int64_t vertices = 0;
    for (int32_t m = 0; m < slot->meshes.count; ++m) {
        model_fuzz_check(slot->meshes.data[m]);
        vertices += mesh_load_size(&slot->meshes.data[m]);
    }
    if (vertices > MESH_MAX_LOADED_VERTICES) std::abort();
    engine3d_load_object(engine, "", 7);
    return 0;
}
