// System information answers. Every answer is computed afresh; only the device identifier is
// kept, in a file of the application-data folder.
#include "system/system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/gl_context.h"
#include "platform/machine_info.h"
#include "platform/temp_folder.h"
#include "runtime/byte_order.h"
#include "runtime/number_convert.h"
#include "runtime/random.h"
#include "runtime/string_commands.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/file_save.h"
#include "system/timer.h"

namespace {

// Build settings: the same in every build that is to give the same answers.
constexpr uint32_t kSerialMix = 0x5A17C3E9u;
constexpr const char* kHostId = "4e1d27b0";
constexpr const char* kVersion = "000.001";
// Shared by unknown keys and by folder answers with no folder to give, so a caller cannot tell the
// two apart.
constexpr const char* kNoData = "NO_DATA";

struct LanguageCode {
    uint16_t id;
    // Two letters and the terminating zero, so an entry can be assigned straight to a string.
    char code[3];
};

// User-interface language identifiers and their codes, as the engine has always mapped them.
const LanguageCode kLanguageCodes[] = {
    {0x0436, "AF"}, {0x0401, "AR"}, {0x0801, "AR"}, {0x0C01, "AR"}, {0x1001, "AR"},
    {0x1401, "AR"}, {0x1801, "AR"}, {0x1C01, "AR"}, {0x2001, "AR"}, {0x2401, "AR"},
    {0x2801, "AR"}, {0x2C01, "AR"}, {0x3001, "AR"}, {0x3401, "AR"}, {0x3801, "AR"},
    {0x3C01, "AR"}, {0x4001, "AR"}, {0x044D, "AS"}, {0x042C, "AZ"}, {0x082C, "AZ"},
    {0x0423, "BE"}, {0x0445, "BE"}, {0x0402, "BG"}, {0x0403, "CA"}, {0x0404, "CH"},
    {0x0804, "CH"}, {0x0405, "CS"}, {0x0406, "DA"}, {0x0407, "DE"}, {0x0807, "DE"},
    {0x0C07, "DE"}, {0x1007, "DE"}, {0x1407, "DE"}, {0x0465, "DI"}, {0x0408, "EL"},
    {0x0809, "EN"}, {0x0C09, "EN"}, {0x1009, "EN"}, {0x1409, "EN"}, {0x1809, "EN"},
    {0x1C09, "EN"}, {0x2009, "EN"}, {0x2409, "EN"}, {0x2809, "EN"}, {0x2C09, "EN"},
    {0x3009, "EN"}, {0x3409, "EN"}, {0x040A, "ES"}, {0x080A, "ES"}, {0x0C0A, "ES"},
    {0x100A, "ES"}, {0x140A, "ES"}, {0x180A, "ES"}, {0x1C0A, "ES"}, {0x200A, "ES"},
    {0x240A, "ES"}, {0x280A, "ES"}, {0x2C0A, "ES"}, {0x300A, "ES"}, {0x340A, "ES"},
    {0x380A, "ES"}, {0x3C0A, "ES"}, {0x400A, "ES"}, {0x440A, "ES"}, {0x480A, "ES"},
    {0x4C0A, "ES"}, {0x500A, "ES"}, {0x0425, "ET"}, {0x042D, "EU"}, {0x0429, "FA"},
    {0x040B, "FI"}, {0x0438, "FO"}, {0x040C, "FR"}, {0x080C, "FR"}, {0x0C0C, "FR"},
    {0x100C, "FR"}, {0x140C, "FR"}, {0x180C, "FR"}, {0x0456, "GL"}, {0x0447, "GU"},
    {0x040D, "HE"}, {0x0439, "HI"}, {0x041A, "HR"}, {0x040E, "HU"}, {0x042B, "HY"},
    {0x0421, "IN"}, {0x040F, "IS"}, {0x0410, "IT"}, {0x0810, "IT"}, {0x0411, "JP"},
    {0x0437, "KA"}, {0x044B, "KA"}, {0x043F, "KK"}, {0x0457, "KN"}, {0x0412, "KO"},
    {0x0440, "KY"}, {0x0427, "LT"}, {0x0827, "LT"}, {0x0426, "LV"}, {0x044C, "MA"},
    {0x044E, "MA"}, {0x042F, "MK"}, {0x0450, "MO"}, {0x043E, "MS"}, {0x083E, "MS"},
    {0x0413, "NL"}, {0x0813, "NL"}, {0x0414, "NO"}, {0x0814, "NO"}, {0x0448, "OR"},
    {0x0446, "PA"}, {0x0415, "PL"}, {0x0416, "PT"}, {0x0816, "PT"}, {0x0418, "RO"},
    {0x0419, "RU"}, {0x044F, "SA"}, {0x041B, "SK"}, {0x0424, "SL"}, {0x041C, "SQ"},
    {0x081A, "SR"}, {0x0C1A, "SR"}, {0x041D, "SV"}, {0x081D, "SV"}, {0x0441, "SW"},
    {0x045A, "SY"}, {0x0449, "TA"}, {0x044A, "TE"}, {0x041E, "TH"}, {0x041F, "TR"},
    {0x0444, "TT"}, {0x0409, "UK"}, {0x0422, "UK"}, {0x0420, "UR"}, {0x0820, "UR"},
    {0x0443, "UZ"}, {0x0843, "UZ"}, {0x042A, "VI"}, {0x0C04, "ZH"}, {0x1004, "ZH"},
    {0x1404, "ZH"},
};

// Works on its own copy of the path, so the caller's string keeps its backslashes.
std::string with_forward_slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// Pads only at the front and never cuts: 5 gives "05", 12 gives "12", and 100 would stay three
// digits long.
std::string two_digits(int value) {
    std::string text = value <= 9 ? "0" : "";
    return text + string_of_int(value).text;
}

// Four bytes, least significant first, as eight upper-case hexadecimal digits.
std::string hex_of_word(uint32_t value) {
    // The bytes are laid out explicitly, so the text does not depend on the machine's byte order:
    // 0x1A2B3C4D gives "4D3C2B1A".
    uint8_t bytes[4];
    store_le32(bytes, value);
    return bytes_to_hex(bytes, 4, true).text;
}

// The run-time generator in the 0..32767 range the identifier layout expects.
uint32_t small_rand() { return uint32_t(std::rand()) & 0x7fffu; }

// Builds 32 hexadecimal digits from four words: two made of random halves, one of the clock's
// seconds, and one of a random upper half plus the engine time. Each call draws afresh from both
// generators, so the result has to be stored to stay the same.
std::string new_device_id() {
    uint32_t r = small_rand();
    uint32_t i = isaac_generate();
    // Both draws are cut to 15 bits, so the halves cannot overlap and the top bit of each stays
    // clear.
    uint32_t first = (r << 16) | (i & 0x7fffu);
    uint32_t second = uint32_t(std::time(nullptr));
    i = isaac_generate();
    r = small_rand();
    uint32_t third = ((i & 0x7fffu) << 16) | r;
    uint32_t t = uint32_t(double_to_int32(engine_timer_ms()));
    i = isaac_generate();
    // The time is added, not masked, so past 65535 ms it carries into the random half: 70000 is
    // 0x11170, which raises the upper half by 1 and leaves 0x1170 below.
    uint32_t fourth = ((i & 0x7fffu) << 16) + t;
    return hex_of_word(first) + hex_of_word(second) + hex_of_word(third) + hex_of_word(fourth);
}

// The stored identifier with blanks trimmed from both ends; empty when there is none.
std::string read_device_id(const std::string& path) {
    // Each failure here ends in an empty string, just as a missing file does;
    // system_info_device_id then makes a new identifier and tries to store it at the same path.
    if (!platform_path_is_file(path.c_str())) return std::string();
    FileChannel channel;
    if (!file_channel_open(&channel, path.c_str())) return std::string();
    std::string content;
    if (channel.size > 0) {
        content.resize(size_t(channel.size));
        // A failed read drops the whole buffer, so a partly filled one is never taken for an
        // identifier.
        if (!file_channel_read(&channel, &content[0], channel.size)) content.clear();
    }
    file_channel_close(&channel);
    const RtString blanks(" \t\r\n\f\v");
    // Passed as a C string, so the text ends at the first zero byte in the file.
    RtString stored(content.c_str());
    RtString trimmed = string_trim_left(string_trim_right(stored, blanks), blanks);
    return trimmed.text;
}

bool store_device_id(const std::string& path, const std::string& id) {
    if (path.compare(0, 6, "mem://") == 0) return false;
    return file_save_bytes(path.c_str(), id.data(), id.size());
}

// Needs a key that starts with the six characters of "GLEXT:", which system_info_query checks
// first. It takes the key as the caller spelled it, because GL entry point names are
// case-sensitive and the upper-cased copy would not match.
RtString gl_entry_point_answer(const RtString& original_key) {
    const char* name = original_key.text + 6;
    if (platform_gl_has_entry_point(name)) return RtString("1");
    // The fixed text takes 16 characters, the name at least 35 and the terminator 1: 52 for a
    // short name, the name's length plus 17 for a long one. 64 extra bytes cover both.
    size_t size = std::strlen(name) + 64;
    std::string line(size, '\0');
    int length = std::snprintf(&line[0], size, "ext: %-35s   [FAILED]", name);
    // Cuts the line to the length written, without the unused zero bytes; a formatting error
    // leaves it empty.
    line.resize(length > 0 ? size_t(length) : 0);
    error_log_append(line.c_str());
    return RtString("0");
}

RtString time_answer(bool universal) {
    std::time_t now = std::time(nullptr);
    std::tm broken{};
    const std::tm* filled = universal ? std::gmtime(&now) : std::localtime(&now);
    // The library returns a pointer to storage that later calls may overwrite, so the fields are
    // copied at once. If the conversion fails, the zeroed fields remain and the answer reads
    // "1900-01-00 00:00:00".
    if (filled) broken = *filled;
    return system_info_time_text(broken);
}

RtString documents_answer() {
    std::string folder = machine_documents_folder();
    // The temporary string lives until the end of the full expression, long enough for RtString to
    // be built from its characters.
    return RtString(folder.empty() ? kNoData : with_forward_slashes(folder).c_str());
}

// Asking for this folder also creates it, which the "ID" answer relies on when it has to store a
// new identifier there. The path is answered whatever the creation returns.
RtString app_data_answer() {
    std::string base = machine_app_data_folder();
    if (base.empty()) return RtString(kNoData);
    std::string folder = with_forward_slashes(base) + "/Quarnix";
    fs_make_folders(folder.c_str());  // with its parents: a fresh home has none of them
    return RtString(folder.c_str());
}

RtString temp_answer() {
    std::string folder = platform_temp_folder();
    // Unlike the other folder answers, this one falls back to a fixed path and not to kNoData.
    if (folder.empty()) return RtString("/tmp");
    return RtString(with_forward_slashes(folder).c_str());
}

}  // namespace

// tm counts years from 1900 and months from 0, so tm_year 115 and tm_mon 2 become "2015-03". The
// fields are not range-checked.
RtString system_info_time_text(const std::tm& time) {
    std::string text = string_of_int(time.tm_year + 1900).text;
    text += "-" + two_digits(time.tm_mon + 1);
    text += "-" + two_digits(time.tm_mday);
    text += " " + two_digits(time.tm_hour);
    text += ":" + two_digits(time.tm_min);
    text += ":" + two_digits(time.tm_sec);
    return RtString(text.c_str());
}

RtString system_info_locale_code(uint16_t language_id) {
    // Stays in place when the identifier is not in the table.
    std::string code = "us";
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.id == language_id) {
            code = entry.code;
            break;
        }
    }
    for (char& c : code) c = ascii_lower(c);
    if (code == "eng" || code == "english-uk") code = "uk";
    if (code.size() > 2) code.resize(2);
    if (code == "c") code = "us";
    // These replacements turn some table codes into the ones callers get: 0x0408 is found as "EL",
    // lowered to "el" and answered as "gr". No replacement yields a code that a later test looks
    // for, so they do not chain.
    if (code == "el") code = "gr";
    if (code == "du") code = "nl";
    if (code == "am") code = "us";
    if (code == "en") code = "us";
    if (code == "ja") code = "jp";
    if (code == "po") code = "pl";
    return RtString(code.size() == 2 ? code.c_str() : "us");
}

RtString system_info_device_id(uint32_t volume_serial, const RtString& folder) {
    // The same serial gives the same answer on each call without touching a file. Changing
    // kSerialMix would change the identifier of every machine answered this way.
    if (volume_serial != 0) return RtString(hex_of_word(volume_serial ^ kSerialMix).c_str());
    const std::string path = std::string(folder.text) + "/quarnix.deviceid";
    std::string stored = read_device_id(path);
    if (!stored.empty()) return RtString(stored.c_str());
    std::string id = new_device_id();
    // A new identifier is answered only once it is stored, since an unstored one would differ at
    // the next call. The fixed text stands in for it, and the next query tries again.
    return RtString(store_device_id(path, id) ? id.c_str() : "FA17ED");
}

// Caps the charge at 100, so the unknown reading 255 is answered as "100".
RtString system_info_battery_text(int percent) {
    return string_of_int(percent < 100 ? percent : 100);
}

// 96 is the lowest answer, so a zero or failed low reading still gives a usable scale.
RtString system_info_dpi_text(int dpi) { return string_of_int(dpi > 96 ? dpi : 96); }

// The compiler joins the three literals into one. The stamp is the time this source was compiled,
// so rebuilding other sources alone does not move it.
RtString build_compile_stamp() { return RtString(__DATE__ "-" __TIME__); }

RtString build_host_id() { return RtString(kHostId); }

RtString build_version() { return RtString(kVersion); }

// Compares the upper-cased key with each known name in turn, so keys match in any letter case. The
// key must not be null, and the caller's string is left in upper case.
RtString system_info_query(RtString* key) {
    // Taken before the key is overwritten, because the "GLEXT:" answer needs the original
    // spelling.
    const RtString original = *key;
    string_assign(key, string_upper_copy(original));
    const RtString& k = *key;

    if (k.length == 0) return RtString("WIN32");
    if (string_equals_text(k, "DEVICE")) return RtString("DESKTOP");
    // The length is tested first so that the comparison does not run past a shorter key.
    if (k.length >= 6 && std::memcmp(k.text, "GLEXT:", 6) == 0) {
        return gl_entry_point_answer(original);
    }
    if (string_equals_text(k, "ID")) {
        // The query writes to its key, so the nested call gets a string of its own. It runs even
        // when the volume serial is nonzero, so "ID" creates the application-data folder either
        // way.
        RtString folder("APPDATA");
        return system_info_device_id(machine_volume_serial(), system_info_query(&folder));
    }
    if (string_equals_text(k, "TIME")) return time_answer(false);
    if (string_equals_text(k, "UTCTIME")) return time_answer(true);
    if (string_equals_text(k, "BATTERY")) return system_info_battery_text(machine_battery_percent());
    if (string_equals_text(k, "COMPILED")) return build_compile_stamp();
    if (string_equals_text(k, "HOSTID")) return build_host_id();
    if (string_equals_text(k, "VERSION")) return build_version();
    if (string_equals_text(k, "LOCALE")) return system_info_locale_code(machine_ui_language());
    if (string_equals_text(k, "DOCUMENTS")) return documents_answer();
    if (string_equals_text(k, "APPDATA")) return app_data_answer();
    if (string_equals_text(k, "TEMP")) return temp_answer();
    if (string_equals_text(k, "DPI")) return system_info_dpi_text(machine_screen_dpi());
    return RtString(kNoData);
}
