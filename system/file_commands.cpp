// File and folder commands over the platform's file service and file system.
#include "system/file_commands.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/file_replacement.h"
#include "platform/file_system.h"
#include "runtime/language_array.h"
#include "runtime/runtime_error.h"
#include "runtime/string_search.h"
#include "runtime/string_sort.h"
#include "system/file_save.h"
#include "system/grow_array.h"
#include "system/memory_file_name.h"

namespace {

// Carries out the language's file and folder commands: queries, deletion, copying, listing and
// name matching. Copies from a file or a memory block are written into a replacement that takes
// the destination's place only when it is committed. folder_list gathers the current folder's
// entries, filters the files with wildcard_match, orders both groups with folder_name_compare and
// hands the strings to the language array. Several commands clear the runtime error on entry, so
// an error found afterwards belongs to that call.
constexpr int64_t kCopyBlock = 64 * 1024;

// The real path of an existing entry (found without regard to case when the exact name is
// missing) in host form; false when nothing has that name or the name is too long.
bool resolve(const char* path, std::string* real) {
    char buffer[PLATFORM_PATH_MAX];
    // On failure real is left untouched, so callers must test the result before using it.
    if (!platform_path_resolve(path, buffer, sizeof buffer)) return false;
    *real = buffer;
    return true;
}

// Where a copy goes: an existing entry of another spelling of the name is the one replaced, as
// names do not depend on case for the programs. "mem://" names are refused.
bool destination_path(const RtString& name, std::string* path) {
    if (memory_file_name_is(name.text)) return false;
    char buffer[PLATFORM_PATH_MAX];
    // The result is not tested, since a destination that does not exist yet is normal; an empty
    // buffer is what counts as failure.
    platform_path_resolve(name.text, buffer, sizeof buffer);
    *path = buffer;
    return !path->empty();
}

// Writes a memory block in place of the destination; a failed write leaves the old file.
bool write_block(const char* destination, const MemoryBlock* block) {
    FsReplacement out;
    if (!file_save_open(&out, destination)) return false;
    bool ok = true;
    for (int64_t done = 0; ok && done < block->size; done += kCopyBlock) {
        // The last piece is cut to what remains: 150000 bytes go out as 65536, 65536 and 18928. An
        // empty block skips the loop and commits an empty file.
        int64_t n = block->size - done < kCopyBlock ? block->size - done : kCopyBlock;
        ok = platform_file_write(out.file, block->data + done, n) == n;
    }
    if (!ok) {
        // Once opened, the replacement must end in either an abandon or a commit.
        fs_replacement_abandon(&out);
        return false;
    }
    return fs_replacement_commit(&out);
}

// Copies an open source file in place of the destination, every byte whatever the size; a
// failed copy leaves the old file.
bool copy_file_to(PlatformFile in, const char* destination) {
    // The source handle stays the caller's to close, on success and on failure.
    FsReplacement out;
    if (!file_save_open(&out, destination)) return false;
    std::vector<char> block(kCopyBlock);
    bool ok = true;
    for (;;) {
        int64_t got = platform_file_read(in, block.data(), kCopyBlock);
        if (got < 0) {
            ok = false;
            break;
        }
        // Reached when the size is an exact multiple of the block, or zero: 131072 bytes take two
        // full reads and then this empty one.
        if (got == 0) break;
        if (platform_file_write(out.file, block.data(), got) != got) {
            ok = false;
            break;
        }
        // A short read is taken as the end of the file: 100000 bytes come as 65536 and 34464, and
        // the loop stops without another read.
        if (got < kCopyBlock) break;
    }
    if (!ok) {
        fs_replacement_abandon(&out);
        return false;
    }
    return fs_replacement_commit(&out);
}

}  // namespace

int32_t file_exists(const RtString& path) { return platform_path_is_file(path.text) ? 1 : 0; }

int32_t folder_exists(const RtString& path) { return platform_path_is_folder(path.text) ? 1 : 0; }

int32_t file_delete(const RtString& path) {
    std::string real;
    // The entry is removed under its real spelling. This command reports through its result and
    // records no error itself.
    if (!resolve(path.text, &real)) return 0;
    return platform_path_remove(real.c_str()) ? 1 : 0;
}

int32_t folder_create(const RtString& path) {
    char buffer[PLATFORM_PATH_MAX];
    // Normalises instead of resolving, because the folder to be made is not expected to exist.
    if (!platform_path_normalise(path.text, buffer, sizeof buffer)) return 0;
    return fs_make_folder(buffer) ? 1 : 0;
}

RtString current_folder_get() { return RtString(fs_current_folder_get().c_str()); }

double current_folder_set(RtString* path) {
    runtime_clear_error();
    RtString with_backslashes = string_replace_all(*path, RtString("/"), RtString("\\"));
    // The caller's string is changed before the folder is tried, so it stays rewritten even when
    // the command fails.
    string_assign(path, with_backslashes);
    std::string real;
    if (!resolve(path->text, &real) || !fs_current_folder_set(real.c_str())) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0.0;
    }
    return 1.0;
}

void file_copy(const RtString& source, const RtString& destination) {
    runtime_clear_error();
    if (source.length == 0) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return;
    }
    bool ok = false;
    if (memory_file_name_is(source.text)) {
        MemoryBlock* block = memory_file_name_find(source.text);
        if (!block) {
            runtime_set_error(ERR_NO_SUCH_FILE);
            return;
        }
        // Holds a reference so the block's bytes outlast the copy. No return may come between this
        // and the release below.
        memory_block_retain(block);
        std::string out;
        // A refused destination ends the expression before any replacement is opened.
        ok = destination_path(destination, &out) && write_block(out.c_str(), block);
        memory_block_release(block);
    } else {
        PlatformFile in = platform_file_open(source.text, PLATFORM_OPEN_READ);
        if (in == PLATFORM_FILE_NONE) {
            runtime_set_error(ERR_NO_SUCH_FILE);
            return;
        }
        std::string out;
        ok = destination_path(destination, &out) && copy_file_to(in, out.c_str());
        // Reached whether or not the copy worked, because failures are carried in ok instead of
        // returning early.
        platform_file_close(in);
    }
    if (!ok) runtime_set_error(ERR_NO_SUCH_FILE);
}

int64_t file_size(const RtString& path) {
    runtime_clear_error();
    if (path.length == 0) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0;
    }
    if (memory_file_name_is(path.text)) {
        const MemoryBlock* block = memory_file_name_find(path.text);
        if (!block) {
            runtime_set_error(ERR_NO_SUCH_FILE);
            return 0;
        }
        // Only the size is read, at once, so no reference to the block is taken.
        return block->size;
    }
    PlatformFile file = platform_file_open(path.text, PLATFORM_OPEN_READ);
    if (file == PLATFORM_FILE_NONE) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0;
    }
    int64_t size = platform_file_size(file);
    platform_file_close(file);
    // A size the platform cannot give becomes 0 without an error being recorded.
    return size < 0 ? 0 : size;
}

RtString file_time(const RtString& path) {
    runtime_clear_error();
    // Zero stands for "no time" and stays in place for a memory block, a file that does not open,
    // or a failed query.
    int64_t seconds = 0;
    if (!memory_file_name_is(path.text)) {
        // Opened only to prove that the file can be read; the time comes from the path query
        // below.
        PlatformFile file = platform_file_open(path.text, PLATFORM_OPEN_READ);
        if (file != PLATFORM_FILE_NONE) {
            platform_file_close(file);
            std::string real;
            FsPathInfo info;
            if (resolve(path.text, &real) && fs_path_info(real.c_str(), &info)) {
                seconds = info.modified_seconds;
            }
        }
    }
    const time_t when = time_t(seconds);
    // localtime returns shared storage, so the fields are formatted before anything else can call
    // it. A null from it takes the same error path.
    const struct tm* local = seconds != 0 ? std::localtime(&when) : nullptr;
    if (!local) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return RtString();
    }
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local->tm_year + 1900,
             local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
    return RtString(text);
}

double folder_list(const RtString& pattern, RtArray* out) {
    GrowArray<RtString> folders;
    GrowArray<RtString> files;
    // The lists below hold pointers into this vector, so it must not change until the names have
    // been copied out.
    std::vector<FsFolderEntry> entries;
    fs_list_folder(fs_current_folder_get().c_str(), &entries);
    // Both lists are reserved whole before the first append, one block each. A name built from
    // its text has the capacity a copy of it would have.
    std::vector<const FsFolderEntry*> listed[2];
    for (const FsFolderEntry& entry : entries) {
        if (entry.is_folder) {
            listed[0].push_back(&entry);
        } else if (wildcard_match(pattern.text, entry.name.c_str())) {
            listed[1].push_back(&entry);
        }
    }
    GrowArray<RtString>* lists[2] = {&folders, &files};
    for (int k = 0; k < 2; ++k) {
        // Without the storage the appends below grow one by one as before.
        if (!listed[k].empty() && listed[k].size() < size_t(INT32_MAX)) {
            grow_array_reserve(lists[k], int32_t(listed[k].size()));
        }
        for (const FsFolderEntry* entry : listed[k]) {
            grow_array_append(lists[k], RtString(entry->name.c_str()));
        }
    }
    if (folders.count > 1) {
        // The sort takes pointers to the first and the last element, so an empty list must not
        // reach it.
        string_range_sort(&folders.data[0], &folders.data[folders.count - 1], folder_name_compare);
    }
    if (files.count > 1) {
        string_range_sort(&files.data[0], &files.data[files.count - 1], folder_name_compare);
    }
    array_dim_string(out, folders.count + files.count, 0, 0, 0);
    // Taken through an access, which marks the elements as written.
    RtString* elements = out->count > 0 ? array_element_string(out, 0) : nullptr;
    // Swapping avoids copying the texts; whatever the array elements held goes to the local lists
    // and is destroyed with them.
    for (int32_t i = 0; i < folders.count; ++i) string_swap(&elements[i], &folders.data[i]);
    for (int32_t i = 0; i < files.count; ++i) {
        // Files follow the folders: with 3 folders and 5 files they fill elements 3 to 7.
        string_swap(&elements[folders.count + i], &files.data[i]);
    }
    // For those 3 folders and 5 files the result is 5 + 196608 = 196613. The two counts can be
    // separated again while there are fewer than 65536 files.
    return double(files.count) + 65536.0 * double(folders.count);
}

int32_t wildcard_match(const char* pattern, const char* name) {
    if (!pattern) pattern = "";
    if (!name) name = "";
    // Handled apart because the general matching would demand a dot, and names without one must
    // match too.
    if (std::strcmp(pattern, "*.*") == 0) return 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    // Where to resume after a mismatch: the pattern just past the latest '*', and the name
    // position where that star's run currently ends. Null means no star has been met, so a
    // mismatch is final.
    const unsigned char* restart_pattern = nullptr;
    const unsigned char* restart_name = nullptr;
    while (*n) {
        if (*p == '*') {
            while (*p == '*') ++p;
            // A star at the end of the pattern takes the rest of the name, whatever it is.
            if (!*p) return 1;
            restart_pattern = p;
            restart_name = n;
            // No name character is consumed yet, so the star first tries an empty run.
            continue;
        }
        if (*p && ((*p == '?' && *n != '.') || ascii_lower(*p) == ascii_lower(*n))) {
            ++p;
            ++n;
            continue;
        }
        if (!restart_pattern) return 0;
        p = restart_pattern;
        // Lets the star take one more character and retries. "*.txt" on "a.b.txt" fails at "a",
        // ".b" and "b", then matches from the last dot.
        n = ++restart_name;
    }
    while (*p == '*') ++p;
    // The name is used up, so only stars may remain: "a*" matches "a", but "a?" does not.
    return *p == 0 ? 1 : 0;
}

double folder_name_compare(const RtString& a, const RtString& b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.text);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.text);
    for (;; ++x, ++y) {
        // Bytes are compared unsigned, and the terminator sorts lowest, so "ab" comes before
        // "abc".
        int d = int(ascii_lower(*x)) - int(ascii_lower(*y));
        if (d != 0 || *x == 0) return double(d);
    }
}

int32_t path_to_forward_slashes(RtString* text) {
    // Runs by length rather than to a terminator, and swaps one byte for one, so the length stays
    // valid.
    for (int32_t i = 0; i < text->length; ++i) {
        if (text->text[i] == '\\') text->text[i] = '/';
    }
    return text->length;
}
