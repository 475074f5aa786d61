// A libjpeg error manager that returns control to the caller on a fatal error, so that a damaged
// file or a failed write makes the operation fail instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorGuard {
    jpeg_error_mgr manager;  // first, so the library's error pointer leads back to the guard
    std::jmp_buf jump;
};

// The library's standard manager (messages to the standard error stream), except that a fatal
// error longjmps to guard->jump. Returns the manager to store in the codec's err field; the
// caller sets the jump point with setjmp(guard->jump) before the first library call.
jpeg_error_mgr* jpeg_error_guard_install(JpegErrorGuard* guard);
