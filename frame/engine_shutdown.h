// Engine shutdown and the debug-mode end report: the steps the program end runs, in that order.
#pragma once

#include <cstdint>

// 1 once "QRX_ON_QUIT" has been offered: it runs at most once per process.
extern int32_t quit_routine_done;

// Offers "QRX_ON_QUIT" once, then (while the renderer exists) releases the singletons in their
// fixed order. Safe to call more than once.
void engine_shutdown();

// In debug mode: "-End On Line", then the error code, the error line less 1, the current line
// and the position number, one per line.
void program_end_report();
