// The movie loop: the platform's decoder gives the picture due and feeds the sound; this layer
// drains the input first, then plays, draws, pumps and watches for a key or a mouse button.
#include "input_audio/movie_player.h"

#include <cmath>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_mouse.h"
#include "input_audio/message_pump.h"
#include "input_audio/music.h"
#include "input_audio/sound_commands.h"
#include "input_audio/typed_chars.h"
#include "platform/gl_context.h"
#include "platform/movie_decoder.h"
#include "platform/window.h"
#include "runtime/program_end.h"
#include "system/archive_finder.h"
#include "system/threads.h"

namespace {

// Plays a movie inside the calling command, which returns only when playback is over.
// cmd_movie_play finds and opens the file, fixes the picture's place once with movie_dest_rect,
// waits for the input to fall quiet and then loops. Each turn reads the position, tests for input,
// serves the music, pumps the window messages and lets show_picture draw. The pump fills the
// typed-character queue that key_or_button takes from, so a key pressed during one turn ends the
// movie in a later one.
bool key_or_button() {
    return char_queue_consume(engine_input) == 1 || input_any_mouse_button(engine_input) == 1;
}

// Draws a new picture and shows it; 1 ms of rest otherwise, so the loop does not spin a core.
void show_picture(MovieHandle movie, MovieView* view, const MovieRect& dest) {
    const uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    bool changed = platform_movie_update(movie, &rgba, &w, &h);
    OpenGLVeviveve* r = engine_renderer;
    int32_t cw = 0, ch = 0;
    // The client size is read again for each new picture, while dest stays as worked out at the
    // start.
    if (changed && renderer_gl_ready(r) && platform_window_get_client_size(r->window, &cw, &ch)) {
        movie_view_draw(view, rgba, w, h, dest, cw, ch);
        platform_gl_swap_buffers(r->window);
        return;
    }
    thread_sleep(1);
}

}  // namespace

// A 640 x 480 picture in a 1920 x 1080 client area has the ratios 3 and 2.25. The smaller gives
// 1440 x 1080, and half of the spare 480 columns moves it to left 240, right 1680.
MovieRect movie_dest_rect(int32_t src_width, int32_t src_height, int32_t client_width,
                          int32_t client_height) {
    // Without a picture size the ratios would divide by zero, so the whole client area is used.
    if (src_width <= 0 || src_height <= 0) return MovieRect{0, 0, client_width, client_height};
    double s = std::fmin(double(client_width) / src_width, double(client_height) / src_height);
    MovieRect dest{0, 0, int32_t(s * src_width), int32_t(s * src_height)};
    int32_t dx = (client_width - dest.right) / 2;
    int32_t dy = (client_height - dest.bottom) / 2;
    return MovieRect{dest.left + dx, dest.top + dy, dest.right + dx, dest.bottom + dy};
}

int32_t cmd_movie_play(const RtString& name, int32_t loop) {
    char path[ARCHIVE_NAME_MAX];
    if (!archive_finder_lookup(playback_finder, name.text, path, false)) return 3;
    MovieHandle movie = platform_movie_open(path, engine_sound ? engine_sound->direct_sound : 0);
    if (movie == 0) return 3;
    MovieInfo info{};
    platform_movie_info(movie, &info);
    // Positions are compared with this, so the start offset is included: start 500 and length
    // 10000 end at 10500.
    const int64_t end = info.start_ms + info.length_ms;
    int32_t cw = 0, ch = 0;
    platform_window_get_client_size(main_window, &cw, &ch);
    const MovieRect dest = movie_dest_rect(info.width, info.height, cw, ch);

    // What was typed or held before the movie does not end it.
    while (key_or_button()) thread_sleep(1);

    MovieView view;
    movie_view_init(&view);
    // A movie that does not start or has no length skips the loop but is still stopped and closed,
    // and the result is 0.
    if (platform_movie_play(movie) == 0 && end > 0) {
        int64_t pos = 0;
        while (pos < end) {
            // Read before drawing, so the turn that reaches the end still shows its picture before
            // the loop is left.
            pos = platform_movie_position_ms(movie);
            if (key_or_button()) break;
            music_loop_update();
            if (renderer_pump_messages(engine_renderer, win32_msg_hook_lookup()) == 0) program_end();
            show_picture(movie, &view, dest);
            if (loop && pos >= end) {
                platform_movie_seek_start(movie);
                platform_movie_play(movie);
                // Any value below end keeps the loop going until the next turn reads the real
                // position.
                pos = -1;
            }
        }
    }
    platform_movie_stop(movie);
    platform_movie_close(movie);
    if (view.texture != 0 && renderer_gl_ready(engine_renderer)) movie_view_release(&view);
    return 0;
}

int32_t cmd_movie_play_looped(const RtString& name) { return cmd_movie_play(name, 1); }

int32_t cmd_movie_play_once(const RtString& name) { return cmd_movie_play(name, 0); }
