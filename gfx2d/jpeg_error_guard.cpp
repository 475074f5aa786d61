// The fatal-error exit of the JPEG codecs.
#include "gfx2d/jpeg_error_guard.h"

namespace {

void guard_error_exit(j_common_ptr codec) {
    (*codec->err->output_message)(codec);
    // libjpeg requires that error_exit never return; the caller's setjmp yields 1 instead.
    std::longjmp(reinterpret_cast<JpegErrorGuard*>(codec->err)->jump, 1);
}

}  // namespace

jpeg_error_mgr* jpeg_error_guard_install(JpegErrorGuard* guard) {
    jpeg_error_mgr* manager = jpeg_std_error(&guard->manager);
    // Set after jpeg_std_error, which would overwrite it with the default exit.
    manager->error_exit = guard_error_exit;
    return manager;
}
