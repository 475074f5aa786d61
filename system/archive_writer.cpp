// Archive assembly for our packer tool and the tests: entries, directory and trailer, every
// number written little-endian field by field.
#include "system/archive_writer.h"

#include <cstring>

#include "platform/file_io.h"
#include "platform/file_replacement.h"
#include "runtime/byte_order.h"
#include "system/file_save.h"
#include "system/pack_codec.h"

namespace {

constexpr int64_t kCopyBlock = 64 * 1024;  // bytes of the carrier copied per platform call

void put_i32(std::vector<uint8_t>* out, int64_t value) {
    uint8_t field[4];
    store_le32(field, static_cast<uint32_t>(static_cast<int32_t>(value)));
    out->insert(out->end(), field, field + 4);
}

bool usable_name(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == 0) return false;
    return true;
}

}  // namespace

bool archive_build(const std::vector<ArchiveInput>& entries, int64_t base_size, bool from_end,
                   std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    struct Placed {
        int64_t position;
        int64_t packed;
    };
    std::vector<Placed> placed;
    PackCodec* codec = codec_create(1);
    if (!codec) {
        *error = "out of memory";
        return false;
    }
    bool ok = true;
    for (const ArchiveInput& e : entries) {
        if (!usable_name(e.name)) {
            *error = "unusable entry name \"" + e.name + "\"";
            ok = false;
            break;
        }
        if (e.data.size() > static_cast<size_t>(INT32_MAX) ||
            codec_compress(codec, e.data.data(), static_cast<int32_t>(e.data.size())) == 0) {
            *error = "cannot pack \"" + e.name + "\"";
            ok = false;
            break;
        }
        placed.push_back({base_size + static_cast<int64_t>(out->size()), codec->output_length});
        out->insert(out->end(), codec->output, codec->output + codec->output_length);
    }
    codec_destroy(codec);
    if (!ok) {
        out->clear();
        return false;
    }
    int64_t directory = base_size + static_cast<int64_t>(out->size());
    int64_t directory_bytes = 1 + 7;
    for (const ArchiveInput& e : entries) directory_bytes += 1 + static_cast<int64_t>(e.name.size()) + 8;
    const int64_t total = directory + directory_bytes;
    if (total > INT32_MAX) {
        *error = "archive too large";
        out->clear();
        return false;
    }
    const int64_t shift = from_end ? -total : 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        out->push_back(static_cast<uint8_t>(entries[k].name.size()));
        out->insert(out->end(), entries[k].name.begin(), entries[k].name.end());
        put_i32(out, placed[k].position + shift);
        put_i32(out, placed[k].packed);
    }
    out->push_back(0);
    out->push_back('v');
    out->push_back('m');
    out->push_back('Q');
    put_i32(out, directory + shift);
    return true;
}

bool archive_append_to_file(const char* path, const std::vector<ArchiveInput>& entries, bool from_end,
                            std::string* error) {
    // The carrier with its archive is written beside it and renamed over it once whole, so a
    // failure part-way leaves the carrier as it was: it still runs, and an archive it already
    // carried is still found at its end.
    const std::string target = platform_path_normalised(path);
    FsReplacement out;
    if (!file_save_open(&out, target.c_str())) {
        *error = std::string("cannot open ") + path;
        if (out.refused_kind) *error += std::string(": it is ") + out.refused_kind;
        return false;
    }
    PlatformFile carrier = PLATFORM_FILE_NONE;
    bool ok = true;
    // The carrier is the file the save replaces, read in the folder the save works in. A device
    // carries nothing before the archive: what is read from it is not a file's bytes.
    if (out.replaces_file) {
        carrier = fs_replacement_read_old(&out);
        ok = carrier != PLATFORM_FILE_NONE;
        if (!ok) *error = std::string("cannot open ") + path;
    }
    const int64_t base = carrier == PLATFORM_FILE_NONE ? 0 : platform_file_size(carrier);
    if (ok && base < 0) {
        *error = std::string("cannot size ") + path;
        ok = false;
    }
    std::vector<uint8_t> bytes;
    ok = ok && archive_build(entries, base, from_end, &bytes, error);
    if (ok) {
        std::vector<uint8_t> block(kCopyBlock);
        for (int64_t done = 0; ok && done < base; done += kCopyBlock) {
            const int64_t n = base - done < kCopyBlock ? base - done : kCopyBlock;
            ok = platform_file_read(carrier, block.data(), n) == n &&
                 platform_file_write(out.file, block.data(), n) == n;
        }
        ok = ok && platform_file_write(out.file, bytes.data(), int64_t(bytes.size())) ==
                       int64_t(bytes.size());
        if (!ok) *error = std::string("cannot write ") + path;
    }
    if (carrier != PLATFORM_FILE_NONE) platform_file_close(carrier);
    if (!ok) {
        fs_replacement_abandon(&out);
        return false;
    }
    if (!fs_replacement_commit(&out)) {
        *error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}
