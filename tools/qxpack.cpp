// qxpack: appends a packed resource archive holding the given files to a carrier file (normally
// the game's executable). Entries are named by the files' names without their folders.
//
//   qxpack [-a] <carrier> <file>...
//
// Offsets count back from the end of the carrier unless -a asks for offsets from its start.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "system/archive_writer.h"

namespace {

bool read_whole(const char* path, std::vector<uint8_t>* data) {
    PlatformFile file = platform_file_open(path, PLATFORM_OPEN_READ);
    if (file == PLATFORM_FILE_NONE) return false;
    int64_t size = platform_file_size(file);
    bool ok = size >= 0;
    if (ok) {
        data->resize(static_cast<size_t>(size));
        ok = platform_file_read(file, data->data(), size) == size;
    }
    platform_file_close(file);
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: qxpack [-a] <carrier> <file>...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool from_end = true;
    if (arg < argc && std::strcmp(argv[arg], "-a") == 0) {
        from_end = false;
        ++arg;
    }
    if (argc - arg < 2) return usage();
    const char* carrier = argv[arg++];
    std::vector<ArchiveInput> entries;
    for (; arg < argc; ++arg) {
        std::string path = platform_path_normalised(argv[arg]);
        size_t slash = path.rfind('/');
        ArchiveInput input;
        input.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!read_whole(argv[arg], &input.data)) {
            std::fprintf(stderr, "qxpack: cannot read %s\n", argv[arg]);
            return 1;
        }
        entries.push_back(std::move(input));
    }
    std::string error;
    if (!archive_append_to_file(carrier, entries, from_end, &error)) {
        std::fprintf(stderr, "qxpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
