// The idle game's cost a frame beside a plain SDL2 + GL program showing the same picture. The game
// program runs its play screen untouched; the peer (this program with --peer) shows the game's
// 800 x 480 picture, read off the screen, in the idle play screen's draws a frame (the same
// primitives and vertex counts, blended), each of them textured, after one clear, at 60 frames a
// second paced by a sleep. A round runs the game and the peer in turn for the same seconds. A
// frame is a picture the X server receives for the window (counted by the damage extension); the
// processor time of the main thread and of every thread of the process comes from the system's
// per-thread figures. The ratios are the medians of the rounds' ratios.
// Run under Xvfb, from the top folder (SDL_AUDIODRIVER=dummy without a sound card):
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a ./build/bench/bench_idle_bench [rounds [seconds]]
// Without --game PROGRAM it runs the game program of its build; with it, once or more, each named
// program beside the peer and beside the first.
#include <SDL.h>
#include <SDL_opengl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 480;
// The idle play screen's draws a frame, in its order: its primitives and vertex counts (fills,
// panels, the clue digits' quads). The peer makes the same draws, each of them textured, with
// blending on as the game draws them.
struct PeerDraw {
    GLenum mode;
    int vertices;
};
constexpr PeerDraw DRAWS[] = {{GL_TRIANGLES, 6},  {GL_TRIANGLES, 66},  {GL_TRIANGLES, 18},
                              {GL_QUADS, 20},     {GL_TRIANGLES, 336}, {GL_QUADS, 436},
                              {GL_QUADS, 4}};
constexpr int DRAW_COUNT = int(sizeof DRAWS / sizeof DRAWS[0]);
constexpr long FRAME_NS = 1000000000L / 60;
constexpr double SETTLE_SECONDS = 3.0;  // from the window's showing to the first reading
constexpr double START_SECONDS = 30.0;  // the longest a program may take to show its window

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleep_seconds(double s) {
    timespec t{time_t(s), long((s - double(time_t(s))) * 1e9)};
    while (nanosleep(&t, &t) != 0) {
    }
}

// ---- The peer: a plain SDL2 + GL program. ----

int peer_main(const char* picture_path) {
    std::vector<uint8_t> picture(size_t(WIDTH) * HEIGHT * 4);
    std::ifstream in(picture_path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size()))) {
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("Idle peer", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) return 4;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 5;
    SDL_GL_SetSwapInterval(0);

    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 picture.data());
    glEnable(GL_TEXTURE_2D);

    // Draw i covers band i of the picture's rows, cut across into as many pieces as its
    // primitives make: two triangles or one quad a piece. The picture is opaque, so blending shows
    // it unchanged.
    std::vector<GLfloat> vertices;  // x, y, s, t
    std::vector<GLint> firsts;
    for (int i = 0; i < DRAW_COUNT; ++i) {
        firsts.push_back(GLint(vertices.size() / 4));
        const GLfloat top = GLfloat(HEIGHT * i / DRAW_COUNT);
        const GLfloat bottom = GLfloat(HEIGHT * (i + 1) / DRAW_COUNT);
        const bool quads = DRAWS[i].mode == GL_QUADS;
        const int pieces = DRAWS[i].vertices / (quads ? 4 : 6);
        for (int j = 0; j < pieces; ++j) {
            const GLfloat left = GLfloat(WIDTH * j / pieces);
            const GLfloat right = GLfloat(WIDTH * (j + 1) / pieces);
            const GLfloat corners[4][2] = {
                {left, top}, {right, top}, {right, bottom}, {left, bottom}};
            const std::vector<int> order =
                quads ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 1, 2, 0, 2, 3};
            for (int k : order) {
                const GLfloat x = corners[k][0], y = corners[k][1];
                vertices.insert(vertices.end(), {x, y, x / WIDTH, y / HEIGHT});
            }
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), vertices.data() + 2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                SDL_GL_DeleteContext(context);
                SDL_DestroyWindow(window);
                SDL_Quit();
                return 0;
            }
        }
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < DRAW_COUNT; ++i) {
            glDrawArrays(DRAWS[i].mode, firsts[size_t(i)], DRAWS[i].vertices);
        }
        SDL_GL_SwapWindow(window);
        next.tv_nsec += FRAME_NS;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
            next = now;  // late: the next frame is one period from now
            continue;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
    }
}

// ---- The measuring side. ----

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window may go between two calls

struct Screen {
    Display* display = nullptr;
    int damage_event = 0;
    Atom pid_atom = 0;
};

// The viewable WIDTH x HEIGHT top-level window of process pid, or 0.
Window window_of(const Screen& s, pid_t pid) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(s.display, DefaultRootWindow(s.display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(s.display, children[i], s.pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1 && format == 32 &&
            pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes a;
            if (XGetWindowAttributes(s.display, children[i], &a) && a.map_state == IsViewable &&
                a.width == WIDTH && a.height == HEIGHT) {
                found = children[i];
            }
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// The window's picture as 0xAARRGGBB words, alpha full; empty when it cannot be read.
std::vector<uint32_t> picture_of(const Screen& s, Window window) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(s.display, window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            pixels.push_back(0xFF000000u | (uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu));
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Nanoseconds on a processor, by thread id, with the thread's name.
struct ThreadTime {
    std::string name;
    double ns;
};
std::map<int, ThreadTime> thread_times(pid_t pid) {
    std::map<int, ThreadTime> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return times;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream stat(tasks + e->d_name + "/schedstat");
        std::ifstream comm(tasks + e->d_name + "/comm");
        ThreadTime t{"", 0.0};
        if (!(stat >> t.ns)) continue;
        std::getline(comm, t.name);
        times[std::atoi(e->d_name)] = t;
    }
    closedir(dir);
    return times;
}

struct Reading {
    double frames_per_second = 0;
    double main_us = 0;     // per frame
    double process_us = 0;  // per frame
    std::map<std::string, double> threads_us;  // per frame, by thread name
    std::vector<uint32_t> picture;             // as the window showed it before the reading
    bool ok = false;
};

pid_t start(const std::vector<std::string>& command) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Ends the program as a user's kill does, and waits for it.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        sleep_seconds(0.01);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs the command, lets its window settle, and reads it for the seconds.
Reading measure(const Screen& s, const std::vector<std::string>& command, double seconds) {
    Reading r;
    const pid_t pid = start(command);
    Window window = 0;
    for (double until = now_seconds() + START_SECONDS; !window && now_seconds() < until;) {
        sleep_seconds(0.02);
        window = window_of(s, pid);
    }
    if (!window) {
        std::printf("%s: no %d x %d window\n", command[0].c_str(), WIDTH, HEIGHT);
        stop(pid);
        return r;
    }
    sleep_seconds(SETTLE_SECONDS);
    r.picture = picture_of(s, window);
    // Every picture the server takes for the window reports its area; one report in a row ends
    // with more unset.
    Damage damage = XDamageCreate(s.display, window, XDamageReportRawRectangles);
    XSync(s.display, False);
    while (XPending(s.display)) {
        XEvent e;
        XNextEvent(s.display, &e);
    }
    const std::map<int, ThreadTime> before = thread_times(pid);
    const double start_time = now_seconds();
    const double end_time = start_time + seconds;
    long frames = 0;
    for (double t = start_time; t < end_time; t = now_seconds()) {
        pollfd p{ConnectionNumber(s.display), POLLIN, 0};
        if (!XPending(s.display)) poll(&p, 1, int((end_time - t) * 1000) + 1);
        while (XPending(s.display)) {
            XEvent e;
            XNextEvent(s.display, &e);
            if (e.type == s.damage_event + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (d.drawable == window && !d.more) ++frames;
            }
        }
    }
    const std::map<int, ThreadTime> after = thread_times(pid);
    const double elapsed = now_seconds() - start_time;
    XDamageDestroy(s.display, damage);
    XSync(s.display, False);
    stop(pid);
    if (frames == 0 || after.find(pid) == after.end()) return r;
    double all_ns = 0;
    for (const auto& [tid, t] : after) {
        auto was = before.find(tid);
        const double ns = t.ns - (was == before.end() ? 0.0 : was->second.ns);
        all_ns += ns;
        r.threads_us[tid == pid ? "main" : t.name] += ns / 1000.0 / double(frames);
    }
    const auto was_main = before.find(pid);
    const double main_ns = after.at(pid).ns - (was_main == before.end() ? 0 : was_main->second.ns);
    r.frames_per_second = double(frames) / elapsed;
    r.main_us = main_ns / 1000.0 / double(frames);
    r.process_us = all_ns / 1000.0 / double(frames);
    r.ok = true;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_threads(const char* who, const Reading& r) {
    std::printf("  %s:", who);
    for (const auto& [name, us] : r.threads_us) std::printf(" %s %.0f", name.c_str(), us);
    std::printf("\n");
}

std::string own_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

int bench_main(int rounds, double seconds, std::vector<std::string> games) {
    const std::string self = own_path();
    if (games.empty()) games.push_back(self.substr(0, self.rfind('/')) + "/../gridmaven");
    Screen s;
    s.display = XOpenDisplay(nullptr);
    if (!s.display) {
        std::printf("no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    int error_base = 0;
    if (!XDamageQueryExtension(s.display, &s.damage_event, &error_base)) {
        std::printf("the display has no damage extension\n");
        return 1;
    }
    s.pid_atom = XInternAtom(s.display, "_NET_WM_PID", False);

    // The peer's picture is the game's, as the first game program shows it.
    const Reading first = measure(s, {games[0]}, 1.0);
    if (!first.ok) return 1;
    char picture_path[] = "/tmp/qx_idle_picture_XXXXXX";
    const int fd = mkstemp(picture_path);
    if (fd < 0 || write(fd, first.picture.data(), first.picture.size() * 4) !=
                      ssize_t(first.picture.size() * 4)) {
        std::printf("cannot write the picture\n");
        return 1;
    }
    close(fd);
    const std::vector<std::string> peer = {self, "--peer", picture_path};

    std::printf("%d rounds of %.0f s a program, after %.0f s to settle; per frame in us\n", rounds,
                seconds, SETTLE_SECONDS);
    std::vector<std::vector<Reading>> game_readings(games.size());
    std::vector<Reading> peer_readings;
    for (int round = 0; round < rounds; ++round) {
        // The peer goes first in every other round, so neither side always follows the other.
        if (round % 2) peer_readings.push_back(measure(s, peer, seconds));
        for (size_t g = 0; g < games.size(); ++g) {
            game_readings[g].push_back(measure(s, {games[g]}, seconds));
        }
        if (!(round % 2)) peer_readings.push_back(measure(s, peer, seconds));
        const Reading& p = peer_readings.back();
        std::printf("round %d: peer main %.0f process %.0f (%.1f frames/s)", round + 1, p.main_us,
                    p.process_us, p.frames_per_second);
        for (size_t g = 0; g < games.size(); ++g) {
            const Reading& r = game_readings[g].back();
            std::printf("; game%s%s main %.0f process %.0f (%.1f frames/s)",
                        games.size() > 1 ? " " : "",
                        games.size() > 1 ? std::to_string(g + 1).c_str() : "", r.main_us,
                        r.process_us, r.frames_per_second);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    unlink(picture_path);

    std::vector<double> peer_main, peer_process;
    for (const Reading& p : peer_readings) {
        if (!p.ok) return 1;
        peer_main.push_back(p.main_us);
        peer_process.push_back(p.process_us);
    }
    std::printf("\npeer: main thread %.0f us, whole process %.0f us a frame (medians)\n",
                median(peer_main), median(peer_process));
    print_threads("peer's threads, last round", peer_readings.back());
    // The peer shows what the game showed before its readings.
    const std::vector<uint32_t>& shown = peer_readings.back().picture;
    long differ = 0;
    for (size_t i = 0; i < shown.size() && i < first.picture.size(); ++i) {
        differ += shown[i] != first.picture[i];
    }
    std::printf("pixels of the peer's picture unlike the game's: %ld of %d\n",
                shown.size() == first.picture.size() ? differ : long(WIDTH) * HEIGHT,
                WIDTH * HEIGHT);
    for (size_t g = 0; g < games.size(); ++g) {
        std::vector<double> main_ratio, process_ratio, main_us, process_us, to_first_main,
            to_first_process;
        for (int round = 0; round < rounds; ++round) {
            const Reading& r = game_readings[g][size_t(round)];
            if (!r.ok) return 1;
            main_us.push_back(r.main_us);
            process_us.push_back(r.process_us);
            main_ratio.push_back(r.main_us / peer_readings[size_t(round)].main_us);
            process_ratio.push_back(r.process_us / peer_readings[size_t(round)].process_us);
            to_first_main.push_back(r.main_us / game_readings[0][size_t(round)].main_us);
            to_first_process.push_back(r.process_us / game_readings[0][size_t(round)].process_us);
        }
        std::printf("\n%s: main thread %.0f us, whole process %.0f us a frame (medians)\n",
                    games[g].c_str(), median(main_us), median(process_us));
        print_threads("its threads, last round", game_readings[g].back());
        std::printf("ratio main thread, game / peer (median of rounds): %.2f\n",
                    median(main_ratio));
        std::printf("ratio whole process, game / peer (median of rounds): %.2f\n",
                    median(process_ratio));
        if (g > 0) {
            std::printf("against the first game: main thread %.3f, whole process %.3f\n",
                        median(to_first_main), median(to_first_process));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0) return peer_main(argv[2]);
    int rounds = 5;
    double seconds = 10.0;
    std::vector<std::string> games;
    int number = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
            games.push_back(argv[++i]);
        } else if (number++ == 0) {
            rounds = std::max(1, std::atoi(argv[i]));
        } else {
            seconds = std::max(1.0, std::atof(argv[i]));
        }
    }
    return bench_main(rounds, seconds, games);
}
