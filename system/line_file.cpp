// The line-indexed text file: one process-wide buffer of 256 fixed-size lines.
#include "system/line_file.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/file_channel.h"
#include "system/file_save.h"
#include "system/memory_file_name.h"

namespace {

struct LineFile {
    char name[PLATFORM_PATH_MAX];  // the file the buffer belongs to; empty when none
    char lines[LINE_FILE_LINES][LINE_FILE_LINE_SIZE];
    int32_t highest;    // highest line index that holds data
    uint8_t dirty;      // written since the last load
    bool from_archive;  // loaded from a "mem://" block: never written back
    // The load found a file it could not read, or a read failed part way: it is never replaced
    // by lines it did not read.
    bool unread;
};

LineFile* instance = nullptr;

void empty_buffer(LineFile* file) {
    std::memset(file->lines, 0, sizeof file->lines);
    file->name[0] = 0;
    file->highest = 0;
    file->dirty = 0;
    file->from_archive = false;
    file->unread = false;
}

void flush_at_exit() {
    line_file_flush();
    delete instance;
    instance = nullptr;
}

LineFile* line_file() {
    if (!instance) {
        instance = new LineFile;
        empty_buffer(instance);
        std::atexit(flush_at_exit);
    }
    return instance;
}

// Rewrites the whole file from the buffer; a failed write leaves the old file as it was.
void write_back(const LineFile* file) {
    if (!file->name[0] || !file->dirty || file->from_archive || file->unread) return;
    if (memory_file_name_is(file->name)) return;
    std::string text;
    for (int32_t i = 0; i <= file->highest; ++i) {
        text += file->lines[i];
        text += "\r\n";
    }
    char path[PLATFORM_PATH_MAX];
    // An existing file of another spelling of the name is the one to replace.
    if (!platform_path_resolve(file->name, path, sizeof path) && !path[0]) return;
    file_save_bytes(path, text.data(), text.size());
}

bool line_number_valid(int32_t n) { return static_cast<uint32_t>(n) < LINE_FILE_LINES; }

// atoi: leading blanks, a sign, the digits; values past the int range saturate.
int32_t text_to_int(const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t line_file_load(const char* name) {
    runtime_clear_error();
    LineFile* file = line_file();
    if (name && std::strcmp(name, file->name) == 0) return 0;
    write_back(file);
    empty_buffer(file);
    if (!name) return 0;

    const size_t length = std::strlen(name);
    if (length >= sizeof file->name) {  // too long to name a file: never cut to another name
        runtime_set_error(ERR_NO_SUCH_FILE);
        return ERR_NO_SUCH_FILE;
    }
    std::memcpy(file->name, name, length + 1);

    char resolved[ARCHIVE_NAME_MAX];
    FileChannel channel;
    if (!archive_finder_lookup(media_finder, name, resolved, true) ||
        !file_channel_open(&channel, resolved)) {
        file->unread = platform_path_may_hold_file(name);
        runtime_set_error(ERR_NO_SUCH_FILE);
        return ERR_NO_SUCH_FILE;
    }
    file->from_archive = memory_file_name_is(resolved);
    for (int32_t i = 0; i < LINE_FILE_LINES; ++i) {
        const FileLineResult got =
            file_channel_read_line_result(&channel, file->lines[i], LINE_FILE_LINE_SIZE);
        if (got != FileLineResult::line) {
            // The lines read are used; the rest, hidden by a failed read, must survive.
            file->unread = got == FileLineResult::failed;
            break;
        }
        file->highest = i;
    }
    file_channel_close(&channel);
    return 0;
}

void line_file_flush() { line_file_load(nullptr); }

void line_file_read(const RtString& name, int32_t n, RtString* out) {
    runtime_clear_error();
    if (!line_number_valid(n)) {
        string_assign_text(out, "NO_DATA");
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    if (line_file_load(name.text) != 0) {
        string_assign_text(out, "NO_FILE");
        return;
    }
    const char* line = line_file()->lines[n];
    size_t length = std::strlen(line);
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) < 32) --length;
    if (length == 0) {
        string_assign_text(out, "NO_DATA");
        return;
    }
    std::string kept(line, length);
    string_assign_text(out, kept.c_str());
}

void line_file_write(const RtString& name, int32_t n, const RtString& text) {
    runtime_clear_error();
    if (!line_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    line_file_load(name.text);
    LineFile* file = line_file();
    size_t length = text.length > 0 ? static_cast<size_t>(text.length) : 0;
    if (length > LINE_FILE_LINE_SIZE - 1) length = LINE_FILE_LINE_SIZE - 1;
    std::memcpy(file->lines[n], text.text, length);
    file->lines[n][length] = 0;
    if (n > file->highest) file->highest = n;
    file->dirty = 1;
}

void line_file_read_string(const RtString& name, double n, RtString* out) {
    line_file_read(name, double_to_int32(n), out);
}

void line_file_read_int(const RtString& name, double n, int32_t* out) {
    RtString text;
    line_file_read(name, double_to_int32(n), &text);
    *out = text_to_int(text.text);
}

void line_file_read_float(const RtString& name, double n, double* out) {
    RtString text;
    line_file_read(name, double_to_int32(n), &text);
    *out = text_to_double(text.text);
}

void line_file_write_string(const RtString& name, double n, const RtString& text) {
    line_file_write(name, double_to_int32(n), text);
}

void line_file_write_number(const RtString& name, double n, double value) {
    line_file_write(name, double_to_int32(n), string_of_double(value));
}
