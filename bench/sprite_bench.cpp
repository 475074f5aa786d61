// How many 32 x 32 textured sprites (normal blending, linear filtering) fit one 16.7 ms frame:
// through the engine's sprite-draw command in the engine's own window, against SDL2's renderer
// (opengl driver) drawing the same picture at the same places in a window of its own, measured
// alternately in one run. Run under a display:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1024x768x24" bench_sprite_bench [rounds]
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "frame/engine_startup.h"
#include "frame/frame_loop.h"
#include "frame/globals/engine_globals.h"
#include "gfx2d/commands_sprites.h"
#include "gfx2d/gl_calls.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/sprite_load.h"
#include "platform/gl_context.h"
#include "runtime/program_end.h"
#include "system/environment.h"
#include "system/timer.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SIDE = 32;
constexpr double FRAME_MS = 16.7;
constexpr int MAX_SPRITES = 1 << 18;
constexpr int SPRITE = 1;

int rounds = 2;

struct Place {
    int x, y;
};
std::vector<Place> places;

// A soft disc: opaque in the middle, fading out to the corners, so blending does real work.
std::vector<uint8_t> sprite_pixels() {
    std::vector<uint8_t> p(SIDE * SIDE * 4);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            uint8_t* q = &p[(y * SIDE + x) * 4];
            const int dx = 2 * x - SIDE + 1, dy = 2 * y - SIDE + 1;
            const int d = std::min(255, (dx * dx + dy * dy) / 8);
            q[0] = uint8_t(x * 8);
            q[1] = uint8_t(y * 8);
            q[2] = uint8_t(255 - x * 4);
            q[3] = uint8_t(255 - d);
        }
    }
    return p;
}

void make_places() {
    uint32_t seed = 12345;
    places.resize(MAX_SPRITES);
    for (Place& p : places) {
        seed = seed * 1664525u + 1013904223u;
        p.x = int((seed >> 8) % uint32_t(WIDTH - SIDE));
        seed = seed * 1664525u + 1013904223u;
        p.y = int((seed >> 8) % uint32_t(HEIGHT - SIDE));
    }
}

// The median period of frames that each draw n sprites.
double frame_period(const std::function<void(int)>& frame, int n) {
    frame(n);  // warm up
    std::vector<double> periods;
    double previous = timer_ms();
    for (int i = 0; i < 9; ++i) {
        frame(n);
        const double now = timer_ms();
        periods.push_back(now - previous);
        previous = now;
    }
    std::sort(periods.begin(), periods.end());
    return periods[periods.size() / 2];
}

// The largest sprite count whose frame stays within FRAME_MS.
int sprites_per_frame(const std::function<void(int)>& frame) {
    int low = 0, high = 256;
    while (high < MAX_SPRITES && frame_period(frame, high) <= FRAME_MS) {
        low = high;
        high *= 2;
    }
    while (high - low > std::max(8, low / 200)) {
        const int mid = low + (high - low) / 2;
        if (frame_period(frame, mid) <= FRAME_MS) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

void engine_frame(int n) {
    for (int i = 0; i < n; ++i) cmd_sprite_draw(SPRITE, places[i].x, places[i].y);
    frame_show();
    gl_finish();
}

struct Peer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    void (*finish)() = nullptr;
};
Peer peer;

bool peer_open(const std::vector<uint8_t>& pixels) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    peer.window = SDL_CreateWindow("SDL_RenderCopy peer", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    if (!peer.window) return false;
    peer.renderer = SDL_CreateRenderer(peer.window, -1, SDL_RENDERER_ACCELERATED);
    if (!peer.renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(peer.renderer, &info) != 0 || SDL_strcmp(info.name, "opengl") != 0) {
        return false;
    }
    peer.texture = SDL_CreateTexture(peer.renderer, SDL_PIXELFORMAT_ABGR8888,
                                     SDL_TEXTUREACCESS_STATIC, SIDE, SIDE);
    if (!peer.texture) return false;
    SDL_UpdateTexture(peer.texture, nullptr, pixels.data(), SIDE * 4);
    SDL_SetTextureBlendMode(peer.texture, SDL_BLENDMODE_BLEND);
    peer.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    return peer.finish != nullptr;
}

void peer_close() {
    if (peer.texture) SDL_DestroyTexture(peer.texture);
    if (peer.renderer) SDL_DestroyRenderer(peer.renderer);
    if (peer.window) SDL_DestroyWindow(peer.window);
    peer = Peer{};
}

void peer_frame(int n) {
    SDL_SetRenderDrawColor(peer.renderer, 0, 0, 0, 255);
    SDL_RenderClear(peer.renderer);
    for (int i = 0; i < n; ++i) {
        const SDL_Rect to{places[i].x, places[i].y, SIDE, SIDE};
        SDL_RenderCopy(peer.renderer, peer.texture, nullptr, &to);
    }
    SDL_RenderPresent(peer.renderer);
    peer.finish();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

void bench_settings() {
    screen_width = WIDTH;
    screen_height = HEIGHT;
    screen_fullscreen = 0;
    frames_per_second = 1000;  // the limiter must not hold frames back
    multisample_setting = 0;
    direct_mouse_setting = 0;
    debug_mode = 1;  // a benchmark window that loses the focus must not pause
    string_assign_text(&app_name(), "Sprite benchmark");
}

void bench_main() {
    make_places();
    const std::vector<uint8_t> pixels = sprite_pixels();
    RgbaImage image;
    if (!image_resize(&image, SIDE, SIDE)) program_end();
    std::copy(pixels.begin(), pixels.end(), image.pixels);
    if (!sprite_set_image(engine_renderer, SPRITE, &image, 0)) {
        printf("sprite upload failed\n");
        program_end();
    }
    int best_engine = 0, best_peer = 0;
    for (int round = 0; round < rounds; ++round) {
        const int engine = sprites_per_frame(engine_frame);
        printf("round %d: cmd_sprite_draw   %7d sprites per %.1f ms frame\n", round + 1, engine,
               FRAME_MS);
        fflush(stdout);
        if (!peer_open(pixels)) {
            printf("SDL_RenderCopy peer unavailable: %s\n", SDL_GetError());
            peer_close();
            program_end();
        }
        const int sdl = sprites_per_frame(peer_frame);
        peer_close();
        platform_gl_make_current(engine_renderer->window, engine_renderer->gl_context);
        printf("round %d: SDL_RenderCopy    %7d sprites per %.1f ms frame\n", round + 1, sdl,
               FRAME_MS);
        fflush(stdout);
        best_engine = std::max(best_engine, engine);
        best_peer = std::max(best_peer, sdl);
    }
    printf("best: cmd_sprite_draw %d, SDL_RenderCopy %d, ratio %.2f\n", best_engine, best_peer,
           best_peer > 0 ? double(best_engine) / double(best_peer) : 0.0);
    fflush(stdout);
    program_end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) rounds = std::max(1, atoi(argv[1]));
    app_set_game(GameRoutines{bench_settings, bench_main});
    const std::string command_line = command_line_join(argc, argv);
    app_main(nullptr, nullptr, command_line.c_str(), 1);
    return 0;
}
