// How many 32 x 32 textured sprites (normal blending, linear filtering) fit one 16.7 ms frame:
// through the engine's sprite-draw command in the engine's own window, against SDL2's renderer
// (opengl driver) drawing the same picture at the same places in a window of its own. The two
// searches run side by side in turns of a few frames, so that both see the same load on the
// machine; the figure is the median of the rounds' ratios.
// Run under a display:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1400x768x24" bench_sprite_bench [rounds]
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/engine_startup.h"
#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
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
constexpr int TURNS_PER_PROBE = 2;
constexpr int SETTLING_FRAMES = 2;
constexpr int FRAMES_PER_TURN = 5;

int rounds = 5;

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

// One whole frame of n sprites in the engine's window and context. The buffer swap of either
// side returns once the picture is drawn and handed to the display.
void engine_frame(int n) {
    if (platform_gl_current_context() != engine_renderer->gl_context) {
        platform_gl_make_current(engine_renderer->window, engine_renderer->gl_context);
    }
    for (int i = 0; i < n; ++i) cmd_sprite_draw(SPRITE, places[i].x, places[i].y);
    frame_show();
}

struct Peer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};
Peer peer;

bool peer_open(const std::vector<uint8_t>& pixels) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Beside the engine's window where the display is wide enough, so neither covers the other.
    peer.window =
        SDL_CreateWindow("SDL_RenderCopy peer", WIDTH + 20, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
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
    return true;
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
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// The machine's load, printed with the figures: the rasteriser's threads share the cores.
void print_load(const char* when) {
    char text[128] = "";
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (!fgets(text, sizeof text, f)) text[0] = 0;
        fclose(f);
    }
    printf("load average %s: %s", when, text[0] ? text : "unknown\n");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median frame times of the engine at e sprites and of the peer at p sprites, taken in
// turns of several frames each. The first frames of a turn bring its window's context back and
// let the other window's last picture reach the display, so they are not counted.
void probe(int e, int p, double* engine_ms, double* peer_ms) {
    std::vector<double> te, tp;
    auto turn = [](void (*frame)(int), int n, std::vector<double>* times) {
        for (int i = 0; i < SETTLING_FRAMES; ++i) frame(n);
        for (int i = 0; i < FRAMES_PER_TURN; ++i) {
            const double t = timer_ms();
            frame(n);
            times->push_back(timer_ms() - t);
        }
    };
    for (int k = 0; k < TURNS_PER_PROBE; ++k) {
        turn(engine_frame, e, &te);
        turn(peer_frame, p, &tp);
    }
    *engine_ms = median(te);
    *peer_ms = median(tp);
}

// The search for the largest count that stays within FRAME_MS: doubling, then halving.
struct Search {
    int low = 0, high = 256;
    bool doubling = true;
    int next() const { return doubling ? high : low + (high - low) / 2; }
    bool done() const { return !doubling && high - low <= std::max(8, low / 200); }
    void record(double ms) {
        const int n = next();
        if (doubling) {
            if (ms <= FRAME_MS && high < MAX_SPRITES) {
                low = high;
                high = std::min(MAX_SPRITES, high * 2);
            } else {
                doubling = false;
            }
        } else if (ms <= FRAME_MS) {
            low = n;
        } else {
            high = n;
        }
    }
};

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
    if (!peer_open(pixels)) {
        printf("SDL_RenderCopy peer unavailable: %s\n", SDL_GetError());
        peer_close();
        program_end();
    }
    // Shader variants are made on first use: both pictures once before anything is timed.
    for (int i = 0; i < 3; ++i) {
        engine_frame(1000);
        peer_frame(1000);
    }
    print_load("before");
    std::vector<double> ratios;
    int best_engine = 0, best_peer = 0;
    for (int round = 1; round <= rounds; ++round) {
        Search engine, sdl;
        while (!engine.done() || !sdl.done()) {
            double te = 0.0, tp = 0.0;
            probe(engine.done() ? engine.low : engine.next(), sdl.done() ? sdl.low : sdl.next(),
                  &te, &tp);
            if (!engine.done()) engine.record(te);
            if (!sdl.done()) sdl.record(tp);
        }
        const double ratio = sdl.low > 0 ? double(engine.low) / double(sdl.low) : 0.0;
        printf("round %d: cmd_sprite_draw %6d, SDL_RenderCopy %6d sprites per %.1f ms frame, "
               "ratio %.2f\n",
               round, engine.low, sdl.low, FRAME_MS, ratio);
        fflush(stdout);
        ratios.push_back(ratio);
        best_engine = std::max(best_engine, engine.low);
        best_peer = std::max(best_peer, sdl.low);
    }
    peer_close();
    print_load("after");
    printf("best counts: cmd_sprite_draw %d, SDL_RenderCopy %d, ratio %.2f\n", best_engine,
           best_peer, best_peer > 0 ? double(best_engine) / double(best_peer) : 0.0);
    printf("median ratio of the rounds: %.2f\n", median(ratios));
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
