// Machine facts from the file system, the environment and SDL.
#include "platform/machine_info.h"

#include <SDL.h>
#include <dirent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// A missing or unreadable file gives an empty string, the same as an empty one, so callers need no
// separate error path.
std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    // getline has already taken the newline off, so in practice this trims a carriage return or
    // trailing blanks that would break the exact comparisons made by callers.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// An XDG variable counts only when it holds an absolute path; trailing separators are dropped.
std::string absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // Unset and relative values both come back empty, which callers read as "use the default".
    if (!value || value[0] != '/') return std::string();
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // Empty means no home is known; callers then return an empty folder instead of building a path
    // from the root.
    if (!home || !*home) return std::string();
    std::string path(home);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs; empty when absent or malformed.
std::string documents_from_user_dirs(const std::string& home) {
    std::string config = absolute_env("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        // The key must be the first thing on the line after blanks, so a line commented out with #
        // does not match.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        // The first line with the key decides: if its value is not enclosed in double quotes the
        // search ends here and later lines are not tried. The size test keeps a lone quote from
        // counting as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string();
        value = value.substr(1, value.size() - 2);
        // Only a leading $HOME is expanded: with home /home/u, "$HOME/Documents" becomes
        // /home/u/Documents. Any other value has to be an absolute path.
        if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
        return value.size() > 0 && value[0] == '/' ? value : std::string();
    }
    return std::string();
}

struct LocaleLanguage {
    // Matched as a whole and case-sensitively by find_locale, so entries carry no codeset such as
    // .UTF-8.
    const char* name;  // language[_TERRITORY][@modifier]
    uint16_t id;
};

// Language identifiers by POSIX locale name; a bare language is that language's default.
const LocaleLanguage kLocaleLanguages[] = {
    {"af", 0x0436}, {"ar", 0x0401}, {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01},
    {"ar_LY", 0x1001}, {"ar_DZ", 0x1401}, {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001},
    {"ar_YE", 0x2401}, {"ar_SY", 0x2801}, {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401},
    {"ar_AE", 0x3801}, {"ar_BH", 0x3C01}, {"ar_QA", 0x4001}, {"as", 0x044D}, {"az", 0x042C},
    {"az@cyrillic", 0x082C}, {"be", 0x0423}, {"bg", 0x0402}, {"bn", 0x0445}, {"ca", 0x0403},
    {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07},
    {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"dv", 0x0465}, {"el", 0x0408}, {"en", 0x0409},
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_JM", 0x2009},
    {"en_BZ", 0x2809}, {"en_TT", 0x2C09}, {"en_ZW", 0x3009}, {"en_PH", 0x3409},
    {"en_IN", 0x4009}, {"en_MY", 0x4409}, {"en_SG", 0x4809}, {"es", 0x0C0A}, {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A},
    {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A},
    {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A},
    {"es_PY", 0x3C0A}, {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A},
    {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A}, {"et", 0x0425}, {"eu", 0x042D},
    {"fa", 0x0429}, {"fi", 0x040B}, {"fo", 0x0438}, {"fr", 0x040C}, {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"fr_MC", 0x180C}, {"gl", 0x0456},
    {"gu", 0x0447}, {"he", 0x040D}, {"hi", 0x0439}, {"hr", 0x041A}, {"hu", 0x040E},
    {"hy", 0x042B}, {"id", 0x0421}, {"is", 0x040F}, {"it", 0x0410}, {"it_CH", 0x0810},
    {"ja", 0x0411}, {"ka", 0x0437}, {"kk", 0x043F}, {"kn", 0x044B}, {"kok", 0x0457},
    {"ko", 0x0412}, {"ky", 0x0440}, {"lt", 0x0427}, {"lv", 0x0426}, {"mk", 0x042F},
    {"ml", 0x044C}, {"mn", 0x0450}, {"mr", 0x044E}, {"ms", 0x043E}, {"ms_BN", 0x083E},
    {"nb", 0x0414}, {"nl", 0x0413}, {"nl_BE", 0x0813}, {"nn", 0x0814}, {"no", 0x0414},
    {"or", 0x0448}, {"pa", 0x0446}, {"pl", 0x0415}, {"pt", 0x0816}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"rm", 0x0417}, {"ro", 0x0418}, {"ru", 0x0419}, {"sa", 0x044F},
    {"sk", 0x041B}, {"sl", 0x0424}, {"sq", 0x041C}, {"sr", 0x0C1A}, {"sr@latin", 0x081A},
    {"sv", 0x041D}, {"sv_FI", 0x081D}, {"sw", 0x0441}, {"syr", 0x045A}, {"ta", 0x0449},
    {"te", 0x044A}, {"th", 0x041E}, {"tr", 0x041F}, {"tt", 0x0444}, {"uk", 0x0422},
    {"ur", 0x0420}, {"ur_IN", 0x0820}, {"uz", 0x0443}, {"uz@cyrillic", 0x0843}, {"vi", 0x042A},
    {"zh", 0x0804}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404},
};

// Returns 0 for no match, which is unambiguous because no entry in the table has the identifier 0.
uint16_t find_locale(const std::string& name) {
    for (const LocaleLanguage& entry : kLocaleLanguages) {
        if (name == entry.name) return entry.id;
    }
    return 0;
}

}  // namespace

uint32_t machine_volume_serial() {
    struct statvfs info;
    if (statvfs("/", &info) != 0) return 0;
    uint64_t fsid = uint64_t(info.f_fsid);
    // Both halves are mixed so that a difference in either one shows: 0x0000000500000003 folds to
    // 3 ^ 5 = 6.
    return uint32_t(fsid) ^ uint32_t(fsid >> 32);
}

int machine_battery_percent(const char* power_supply_folder) {
    std::string folder = power_supply_folder ? power_supply_folder : "/sys/class/power_supply";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 255;
    std::vector<std::string> names;
    // The names are collected first so that the folder is closed before the files below it are
    // read. Skipping names with a leading dot drops "." and ".." too.
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);

    int total = 0;
    int batteries = 0;
    for (const std::string& name : names) {
        std::string base = folder + "/" + name + "/";
        // The folder lists other supplies as well, such as mains adapters; only entries of type
        // Battery count.
        if (read_first_line(base + "type") != "Battery") continue;
        // Only an explicit 0 excludes a battery. Where there is no such file the line reads as
        // empty and the battery counts.
        if (read_first_line(base + "present") == "0") continue;
        std::string capacity = read_first_line(base + "capacity");
        char* end = nullptr;
        long percent = std::strtol(capacity.c_str(), &end, 10);
        // The whole text must be a number that is not negative: "87" is taken, "87%" or an empty
        // file skips this battery without spoiling the average of the others.
        if (capacity.empty() || *end != 0 || percent < 0) continue;
        // Capping each reading at 100 keeps the average within 0..100 and the value within int.
        total += int(std::min(percent, 100L));
        ++batteries;
    }
    // The division truncates: 80 and 95 give 87. With no usable battery it is avoided altogether
    // and 255 is returned.
    return batteries ? total / batteries : 255;
}

uint16_t machine_language_id_for_locale(const char* locale) {
    if (!locale || !*locale) return 0;
    std::string text(locale);
    std::string modifier;
    // The modifier is cut off before the codeset because it comes last in a locale name:
    // "sr_RS.UTF-8@latin" splits into "@latin" and "sr_RS.UTF-8", and the second cut leaves
    // "sr_RS". The other order would lose the modifier.
    size_t at = text.find('@');
    if (at != std::string::npos) {
        // The modifier keeps its @, as the table's names do.
        modifier = text.substr(at);
        text.erase(at);
    }
    size_t dot = text.find('.');
    if (dot != std::string::npos) text.erase(dot);
    // Without an underscore find returns npos and the whole text is the language.
    std::string language = text.substr(0, text.find('_'));
    if (language.empty()) return 0;

    // From most to least specific. "sr_RS@latin" misses on the first two names and is found as
    // "sr@latin" (0x081A); "de_AT" is found with its territory (0x0C07); a German territory not in
    // the table falls back to "de" (0x0407).
    const std::string candidates[] = {text + modifier, text, language + modifier, language};
    for (const std::string& candidate : candidates) {
        if (uint16_t id = find_locale(candidate)) return id;
    }
    return 0;
}

uint16_t machine_ui_language() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even when its locale is unknown:
        // LC_ALL=C gives 0 although LANG may name a listed language.
        if (value && *value) return machine_language_id_for_locale(value);
    }
    return 0;
}

std::string machine_documents_folder() {
    std::string folder = absolute_env("XDG_DOCUMENTS_DIR");
    if (!folder.empty()) return folder;
    std::string home = home_folder();
    if (home.empty()) return std::string();
    folder = documents_from_user_dirs(home);
    // The default applies when the user-dirs file is absent, lacks the key or holds an unusable
    // value.
    return folder.empty() ? home + "/Documents" : folder;
}

std::string machine_app_data_folder() {
    std::string folder = absolute_env("XDG_DATA_HOME");
    if (!folder.empty()) return folder;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.local/share";
}

int machine_screen_dpi() {
    // The display query needs SDL's video part, so the default is returned until that has been
    // started.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 96;
    float horizontal = 0;
    // Written as a negated comparison so that a NaN is turned down along with zero and negative
    // values.
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) != 0 || !(horizontal > 0)) return 96;
    return int(horizontal);
}
