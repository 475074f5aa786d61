// Facts about this machine behind the system information keys.
#pragma once

#include <cstdint>
#include <string>

// A 32-bit serial of the root file system (its fsid folded to 32 bits); 0 when unknown.
uint32_t machine_volume_serial();

// The battery charge in percent (0..100), averaged over the batteries found in the power-supply
// folder (default /sys/class/power_supply); 255 when the machine reports no battery.
int machine_battery_percent(const char* power_supply_folder = nullptr);

// The user-interface language as a 16-bit language identifier (0x0407 German, 0x0809 British
// English, ...), from LC_ALL, LC_MESSAGES or LANG, whichever is set first; 0 when unknown.
uint16_t machine_ui_language();

// The identifier for one locale name such as "de_AT.UTF-8" or "sr_RS@latin"; 0 when unknown.
uint16_t machine_language_id_for_locale(const char* locale);

// The user's documents folder: $XDG_DOCUMENTS_DIR, the XDG user-dirs file, else ~/Documents.
// Empty when there is no home folder. Nothing is created.
std::string machine_documents_folder();

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share. Empty when there is
// no home folder. Nothing is created.
std::string machine_app_data_folder();

// Horizontal dots per inch of the first display while SDL video runs, else 96.
int machine_screen_dpi();
