// The system information command: a text key answered with a text about the machine, the
// user's folders and the build. Unknown keys give "NO_DATA".
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/string_value.h"

// Upper-cases the caller's key in place and answers it. Keys: "" (platform), DEVICE,
// GLEXT:<entry point>, ID, TIME, UTCTIME, BATTERY, COMPILED, HOSTID, VERSION, LOCALE,
// DOCUMENTS, APPDATA, TEMP, DPI.
RtString system_info_query(RtString* key);

// The build identity: compile date and time ("Oct  3 2015-19:53:48"), the fixed host id
// (8 lower-case hexadecimal digits) and the version "000.001".
RtString build_compile_stamp();
RtString build_host_id();
RtString build_version();

// The rules behind single answers, apart from the machine facts they are fed with.

// "2015-03-03 09:05:00": year, then month, day, hour, minute and second in two digits.
RtString system_info_time_text(const std::tm& time);

// The two-letter lower-case code for a 16-bit user-interface language identifier.
RtString system_info_locale_code(uint16_t language_id);

// The "ID" answer for a volume serial number: nonzero gives 8 hexadecimal digits; 0 reads (or
// makes and stores) the identifier in folder + "/quarnix.deviceid".
RtString system_info_device_id(uint32_t volume_serial, const RtString& folder);

// The battery answer for a charge in percent (255 = unknown) and the DPI answer for a reading.
RtString system_info_battery_text(int percent);
RtString system_info_dpi_text(int dpi);
