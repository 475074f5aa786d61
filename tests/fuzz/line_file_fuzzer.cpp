// Fuzzes the line-indexed file: the input as a disk file and as a memory block, every line read
// as text, integer and number, a line written and the buffer written back. A line never comes
// back longer than a line holds, and what was written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/line_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Every line of the named file as text (trailing control characters gone).
void read_all(const RtString& name, std::string* lines) {
    for (int32_t n = 0; n < LINE_FILE_LINES; ++n) {
        RtString text;
        line_file_read_string(name, n, &text);
        FUZZ_CHECK(text.length >= 0 && text.length < LINE_FILE_LINE_SIZE);
        lines[n].assign(text.text, size_t(text.length));
        int32_t i = 0;
        double d = 0;
        line_file_read_int(name, n, &i);
        line_file_read_float(name, n, &d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static std::string first[LINE_FILE_LINES], second[LINE_FILE_LINES];
    {
        FuzzMemoryFile memory(data, size);
        RtString name(memory.name());
        read_all(name, first);
        line_file_write_string(name, 3, RtString("never written back"));
        line_file_flush();
    }
    static const std::string path = fuzz_temp_path("qx_lines_fuzz.txt");
    if (!fuzz_write_file(path, data, size)) return 0;
    RtString name(path.c_str());
    read_all(name, second);
    for (int32_t n = 0; n < LINE_FILE_LINES; ++n) FUZZ_CHECK(first[n] == second[n]);

    // Rewrite line 0 as it reads, so that the whole buffer is written back; a second reading
    // of the written file is what the buffer held.
    RtString line0;
    line_file_read_string(name, 0, &line0);
    line_file_write_string(name, 0, line0);
    line_file_write_number(name, 255, 1.5);
    line_file_flush();
    read_all(name, first);
    line_file_write_string(name, 0, line0);
    line_file_flush();
    read_all(name, second);
    for (int32_t n = 0; n < LINE_FILE_LINES; ++n) FUZZ_CHECK(first[n] == second[n]);
    return 0;
}
