// The HTTP GET client against a small server thread on 127.0.0.1: the request it sends, header
// ends of every kind, bodies in pieces, to a file and to text, the early end of a full text
// buffer, the refusals, a file the disk cannot take whole or cannot close, and what the file
// replaces: a link, another user's file, one put at the name meanwhile, the downloader's own, one
// held open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/http_get.h"
#include "net/http_response.h"
#include "net/socket_layer.h"
#include "platform/file_io.h"
#include "system/threads.h"
#include "tests/net/net_test_support.h"
#include "tests/support/acl_saves.h"
#include "tests/support/child_process.h"
#include "tests/support/failed_saves.h"
#include "tests/support/failing_file_calls.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/special_targets.h"

namespace {

using net_test::kConnectMs;
using net_test::wait_until;

// One step of the server's answer: bytes to send, then a pause.
struct Step {
    std::string bytes;
    int pause_ms;
};

// Serves one connection: reads the request up to its empty line, plays the steps (running
// after_first, where given, once the first is played), then closes (or, when told to hold, waits
// for the client to close first and notes that it did).
class TinyServer {
public:
    TinyServer(std::vector<Step> steps, bool hold = false,
               std::function<void()> after_first = nullptr)
        : steps_(std::move(steps)), hold_(hold), after_first_(std::move(after_first)) {
        listening_ = net_test::listen_ephemeral(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~TinyServer() {
        stop_ = true;
        if (!joined_) thread_.join();
        socket_close(listening_);
    }
    uint16_t port() const { return port_; }
    int listening() const { return listening_; }
    std::string request() {
        thread_.join();
        joined_ = true;
        return request_;
    }
    bool client_closed_first() {
        if (!joined_) thread_.join();
        joined_ = true;
        return client_closed_first_;
    }
    void stop() { stop_ = true; }

private:
    void run() {
        int slot = -1;
        while (!stop_ && (slot = socket_tcp_accept(listening_, nullptr)) < 0) thread_sleep(1);
        if (slot < 0) return;
        char buffer[4096];
        wait_until([&] {
            int got = socket_receive(slot, buffer, sizeof buffer, 0);
            if (got > 0) request_.append(buffer, size_t(got));
            return got == 0 || request_.find("\r\n\r\n") != std::string::npos;
        });
        for (const Step& step : steps_) {
            if (!step.bytes.empty()) net_test::send_all(slot, step.bytes);
            if (step.pause_ms > 0) thread_sleep(step.pause_ms);
            if (after_first_ && &step == &steps_.front()) after_first_();
        }
        if (hold_) {
            // Held open until the client closes: the limit only stops a client that never does.
            client_closed_first_ = wait_until(
                [&] { return stop_ || socket_receive(slot, buffer, sizeof buffer, 0) == 0; }) &&
                !stop_;
        }
        socket_close(slot);
    }

    std::vector<Step> steps_;
    bool hold_;
    std::function<void()> after_first_;
    int listening_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool joined_ = false;
    std::string request_;
    bool client_closed_first_ = false;
};

class HttpGet : public net_test::SocketLayerTest {
protected:
    void SetUp() override {
        SocketLayerTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("qx_http_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        http_idle_timeout_ms = 30000;
        std::filesystem::remove_all(folder);
        shared_.reset();
        SocketLayerTest::TearDown();
    }
    // For a test that acts as other users: the folder becomes one they can reach, and the current
    // folder, which the children check that they reach.
    void share_the_folder() {
        std::filesystem::remove_all(folder);
        shared_.emplace();
        folder = shared_->path();
    }
    std::string file(const char* name) const { return (folder / name).string(); }
    static std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::filesystem::path folder;

private:
    std::optional<SharedScratchFolder> shared_;
};

// What a file is, to show that a download left it alone: its bytes and node, owner and mode.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && inode == o.inode && uid == o.uid && gid == o.gid &&
               mode == o.mode;
    }
};

FileState file_state(const std::string& name) {
    FileState state;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return state;
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    state.bytes = all.str();
    state.inode = st.st_ino;
    state.uid = st.st_uid;
    state.gid = st.st_gid;
    state.mode = st.st_mode;
    return state;
}

// The process's umask for one test.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : before_(::umask(mask)) {}
    ~UmaskFor() { ::umask(before_); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

private:
    mode_t before_;
};

// Downloads "the body" into name in a child process set up as told (another user), by a umask of
// 022: yes when the download returned 1, no when it returned 0.
qx_test::ChildResult download_in_child(const qx_test::ChildSetup& setup, const std::string& name) {
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
    const qx_test::ChildResult result = qx_test::run_in_child(setup, [&] {
        const UmaskFor new_files_mask(022);
        return cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                 RtString(name.c_str()), kConnectMs) == 1;
    });
    server.stop();
    return result;
}

qx_test::ChildSetup as_user(uid_t uid, gid_t gid) {
    qx_test::ChildSetup setup;
    setup.uid = uid;
    setup.gid = gid;
    return setup;
}

// The links of a download's name: to a file, and to where nothing is yet.
const struct {
    const char* label;
    bool aim_exists;
} kLinkCases[] = {{"a link to a file", true}, {"a link that leads nowhere", false}};

::testing::AssertionResult is_link_to(const std::string& name, const std::string& aim) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, error)))
        return ::testing::AssertionFailure() << name << " is no link";
    const std::string read = std::filesystem::read_symlink(name, error).string();
    if (read != aim) return ::testing::AssertionFailure() << name << " leads to " << read;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(HttpGet, SendsTheRequestAndStoresTheBodyInPieces) {
    TinyServer server(
        {{"HTTP/1.0 200 OK\r\nX: 1\r\n\r\nfirst ", 20}, {"second ", 20}, {"third", 0}});
    std::string name = file("body.txt");
    EXPECT_EQ(
        http_get("127.0.0.1", "/index.html", server.port(), name.c_str(), nullptr, 0, kConnectMs),
        1);
    EXPECT_EQ(server.request(),
              "GET /index.html HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
              "User-Agent: Quarnix\r\n\r\n");
    EXPECT_EQ(read_file(name), "first second third");
}

TEST_F(HttpGet, EveryKindOfHeaderEnd) {
    const struct {
        const char* response;
        const char* body;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nbody", "body"},
        {"HTTP/1.0 200 OK\n\nbody", "body"},
        {"HTTP/1.0 200 OK\n\r\nbody", "body"},
        {"HTTP/1.0 404 Not Found\r\nA: b\r\n\r\nmissing\r\n\r\nstill body",
         "missing\r\n\r\nstill body"},
        {"no empty line at all\r\nonly header\r\n", ""},
        {"\n\nno status", "no status"},
    };
    for (const auto& c : cases) {
        TinyServer server({{c.response, 0}});
        RtString text =
            cmd_http_get_text(RtString("localhost"), RtString("/"), server.port(), 100, kConnectMs);
        EXPECT_STREQ(text.text, c.body) << c.response;
        std::string name = file("h.txt");
        TinyServer again({{c.response, 0}});
        EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), again.port(),
                                    RtString(name.c_str()), kConnectMs),
                  1);
        EXPECT_EQ(read_file(name), c.body) << c.response;
    }
}

TEST_F(HttpGet, HeaderEndSplitAcrossChunks) {
    TinyServer server({{"HTTP/1.0 200 OK\r\n", 30}, {"\r", 30}, {"\nafter", 0}});
    EXPECT_STREQ(cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), 50, 0).text,
                 "after");
}

TEST_F(HttpGet, FullTextBufferEndsTheCallWithoutWaitingForTheClose) {
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\n", 30}, {"abcdefghijklmnopqrst", 0}}, true);
    RtString text =
        cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), 5, kConnectMs);
    EXPECT_STREQ(text.text, "abcde");
    EXPECT_EQ(text.length, 5);
    EXPECT_TRUE(server.client_closed_first());
}

TEST_F(HttpGet, TextStopsAtANulAndBothSinksTakeTheSameBody) {
    std::string body("before\0after", 12);
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\n", 20}, {body, 0}});
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    std::string name = file("both.bin");
    EXPECT_EQ(
        http_get("127.0.0.1", "/", server.port(), name.c_str(), buffer, sizeof buffer, kConnectMs),
        1);
    EXPECT_STREQ(buffer, "before");
    EXPECT_EQ(read_file(name), body);  // the file takes every byte
}

TEST_F(HttpGet, LargeBodiesAreStoredAsReceivesOfTheSmallSizeStoreThem) {
    // Three megabytes of every byte value but NUL, so that the text keeps going.
    std::string body(3 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(1 + (i * 7 + i / 251) % 255);
    const std::string response = "HTTP/1.0 200 OK\r\nContent-Length: 3145728\r\n\r\n" + body;
    // What the body comes to when the response is taken 1023 bytes at a time.
    auto small_receives = [&](int32_t n) {
        std::string text;
        HttpResponseReader reader = http_response_reader(PLATFORM_FILE_NONE, nullptr, 0);
        reader.text = &text;
        reader.remaining = n + 1;
        for (size_t at = 0; at < response.size(); at += 1023) {
            size_t size = std::min<size_t>(1023, response.size() - at);
            if (http_response_take(&reader, reinterpret_cast<const uint8_t*>(&response[at]),
                                   int32_t(size))) {
                break;
            }
        }
        return text;
    };
    for (int32_t n : {1, 1000, 1023, 70000, 2000000, 4000000}) {
        TinyServer server({{response, 0}});
        RtString text =
            cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), n, kConnectMs);
        EXPECT_EQ(std::string(text.text, size_t(text.length)), small_receives(n)) << n;
    }
    TinyServer to_file({{response, 0}});
    std::string name = file("large.bin");
    ASSERT_EQ(http_get("127.0.0.1", "/", to_file.port(), name.c_str(), nullptr, 0, kConnectMs), 1);
    EXPECT_TRUE(read_file(name) == body);
    // A file and a buffer together: the file holds the body up to within one small receive of
    // where the buffer filled.
    TinyServer to_both({{response, 0}});
    std::vector<char> buffer(100000);
    ASSERT_EQ(http_get("127.0.0.1", "/", to_both.port(), name.c_str(), buffer.data(),
                       int32_t(buffer.size()), kConnectMs),
              1);
    EXPECT_EQ(std::string(buffer.data()), body.substr(0, buffer.size() - 1));
    std::string stored = read_file(name);
    EXPECT_GE(stored.size(), buffer.size() - 1);
    EXPECT_LE(stored.size(), buffer.size() - 1 + 1023);
    EXPECT_TRUE(stored == body.substr(0, stored.size()));
}

TEST_F(HttpGet, LongHostAndPathGetARequestBufferOfTheirSize) {
    std::string path = "/" + std::string(1500, 'p');
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nok", 0}});
    EXPECT_STREQ(cmd_http_get_text(RtString("127.0.0.1"), RtString(path.c_str()), server.port(),
                                   10, kConnectMs)
                     .text,
                 "ok");
    EXPECT_EQ(server.request(), "GET " + path +
                                    " HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
                                    "User-Agent: Quarnix\r\n\r\n");
}

TEST_F(HttpGet, ServerClosingMidBodyKeepsWhatCame) {
    TinyServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial", 0}});
    RtString text =
        cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), 100, kConnectMs);
    EXPECT_STREQ(text.text, "partial");
}

TEST_F(HttpGet, RefusalsConnectNowhere) {
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nnever", 0}});
    // No argument may add lines to the request; memory names are not files to write.
    EXPECT_EQ(
        http_get("127.0.0.1\r\nX-Evil: 1", "/", server.port(), nullptr, nullptr, 0, kConnectMs), 0);
    EXPECT_EQ(http_get("127.0.0.1", "/a\nb", server.port(), nullptr, nullptr, 0, kConnectMs), 0);
    EXPECT_EQ(http_get("127.0.0.1", "/\r", server.port(), nullptr, nullptr, 0, kConnectMs), 0);
    EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                RtString("mem://      10.12345678"), kConnectMs),
              0);
    std::string no_folder = file("missing/sub/out.txt");
    EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                RtString(no_folder.c_str()), kConnectMs),
              0);
    EXPECT_EQ(socket_tcp_accept(server.listening(), nullptr), -1);  // nobody connected
    server.stop();

    // Nothing resolves or nothing listens: 0, the cause in the socket layer's error.
    RtString none =
        cmd_http_get_text(RtString("no-such-host.invalid"), RtString("/"), 80, 10, kConnectMs);
    EXPECT_STREQ(none.text, "");
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_HOST_NOT_FOUND);
    uint16_t port = 0;
    int probe = net_test::listen_ephemeral(&port);
    socket_close(probe);
    std::string name = file("refused.txt");
    EXPECT_EQ(http_get("127.0.0.1", "/", port, name.c_str(), nullptr, 0, kConnectMs), 0);
    EXPECT_EQ(socket_get_error_code(), 10061);
    EXPECT_TRUE(std::filesystem::exists(name));  // created before the failure, left empty
    EXPECT_EQ(read_file(name), "");
    EXPECT_EQ(socket_layer_references(), 1);  // every reference taken was given back
}

// A body the disk cannot take whole is no success: every write and the close are checked, and
// what fitted stays in the file.
TEST_F(HttpGet, ABodyTheDiskCannotHoldGivesNothingStored) {
    const std::string body(300000, 'b');
    const struct {
        uint64_t room;
        int32_t result;
    } cases[] = {{0, 0}, {1, 0}, {1023, 0}, {150000, 0}, {body.size() - 1, 0}, {body.size(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\n" + body, 0}});
        const std::string name = file("full.bin");
        int32_t result;
        {
            FileSizeLimit limit(c.room);
            result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                       RtString(name.c_str()), kConnectMs);
        }
        EXPECT_EQ(result, c.result);
        const std::string stored = read_file(name);
        EXPECT_LE(stored.size(), c.room);
        EXPECT_TRUE(stored == body.substr(0, stored.size()));
        EXPECT_EQ(socket_layer_references(), 1);
    }
}

// The close is the body's last write, and one that fails is no success either; the system frees
// the descriptor all the same, and every byte that came stays in the file.
TEST_F(HttpGet, AFailedCloseOfTheFileGivesNothingStored) {
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 13 + i / 256);
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\n" + body, 0}});
    const std::string name = file("closed.bin");
    int32_t result;
    {
        FailingFileCalls fault(FileCall::close);
        result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                   RtString(name.c_str()), kConnectMs);
        EXPECT_GE(fault.failures(), 1);
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(read_file(name) == body);
    EXPECT_EQ(socket_layer_references(), 1);
}

// A download is stored only in a file: a device, a FIFO or a socket of the name is neither
// removed nor written, and the call fails.
TEST_F(HttpGet, ANodeThatIsNoFileIsNeitherReplacedNorWritten) {
    const struct {
        const char* label;
        mode_t kind;
    } cases[] = {{"null device", S_IFCHR}, {"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = file(c.label);
        if (!qx_test::make_special_file(name, c.kind, ::makedev(1, 3))) {
            ADD_FAILURE() << "cannot make " << name;
            continue;
        }
        struct stat made;
        ASSERT_EQ(::lstat(name.c_str(), &made), 0);
        if (S_ISLNK(made.st_mode)) continue;  // only root makes a device: a link to one is a link
        // The name as given and with '\' separators, which name the same node.
        std::string backslashed = name;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        for (const std::string& given : {name, backslashed}) {
            SCOPED_TRACE(given);
            TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nbody", 0}});
            EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                        RtString(given.c_str()), kConnectMs),
                      0);
            server.stop();
            struct stat after;
            ASSERT_EQ(::lstat(name.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
            EXPECT_EQ(after.st_ino, made.st_ino);
            EXPECT_EQ(socket_layer_references(), 1);
        }
    }
}

TEST_F(HttpGet, ZeroOrNegativeSizesCopyNothing) {
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\n", 20}, {"abc", 0}});
    RtString text =
        cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), 0, kConnectMs);
    EXPECT_STREQ(text.text, "");
    TinyServer again({{"HTTP/1.0 200 OK\r\n\r\nabc", 0}});
    text = cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), again.port(), -7, kConnectMs);
    EXPECT_STREQ(text.text, "");
}

TEST_F(HttpGet, ServerThatFallsSilentFailsTheTransferAfterTheIdleLimit) {
    EXPECT_EQ(http_idle_timeout_ms.load(), 30000);
    http_idle_timeout_ms = 200;
    // Nothing at all (a listener that never accepts: the system completes the connect and keeps
    // the request, and no thread of this test touches the socket layer's error meanwhile): a
    // failure with the time-out's error, the file left empty.
    uint16_t port = 0;
    int silent = net_test::listen_ephemeral(&port);
    std::string name = file("silent.txt");
    EXPECT_EQ(http_get("127.0.0.1", "/", port, name.c_str(), nullptr, 0, kConnectMs), 0);
    EXPECT_EQ(socket_get_error_code(), SOCKET_ERROR_TIMED_OUT);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(read_file(name), "");
    EXPECT_EQ(socket_layer_references(), 1);
    socket_close(silent);

    // Silence after part of the body, held open: the client gives up and closes first, keeping
    // what came.
    TinyServer silent_after({{"HTTP/1.0 200 OK\r\n\r\npart", 0}}, true);
    RtString text = cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), silent_after.port(),
                                      100, kConnectMs);
    EXPECT_STREQ(text.text, "part");
    EXPECT_TRUE(silent_after.client_closed_first());

    // A pause within the limit is waited through: the body goes on after it.
    http_idle_timeout_ms = qx_test::kEventLimitMs;
    TinyServer stalls({{"HTTP/1.0 200 OK\r\n\r\npart", 100}, {" more", 0}});
    text = cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), stalls.port(), 100, kConnectMs);
    EXPECT_STREQ(text.text, "part more");
}

TEST_F(HttpGet, TextOfAnyLengthNeverEndsTheProgram) {
    const int32_t sizes[] = {0x7FFFFFDF, 0x7FFFFFE0, 0x7FFFFFFF};
    for (int32_t n : sizes) {
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nsmall body", 0}});
        RtString text =
            cmd_http_get_text(RtString("127.0.0.1"), RtString("/"), server.port(), n, kConnectMs);
        EXPECT_STREQ(text.text, "small body") << n;
        EXPECT_LT(text.capacity, 1u << 20) << n;
    }
}

// A download makes a new file of the downloader's, by its umask: a link of the name is removed,
// never followed, so the file it led to keeps its bytes, node, owner and mode, and a link that
// leads nowhere makes nothing where it pointed.
TEST_F(HttpGet, ALinkOfTheNameIsReplacedNotFollowed) {
    const bool root = ::geteuid() == 0;
    const UmaskFor new_files_mask(007);
    for (const auto& c : kLinkCases) {
        SCOPED_TRACE(c.label);
        const std::string name = file("link.bin"), aim = file("aim.bin");
        std::filesystem::remove(aim);
        if (c.aim_exists) {
            std::ofstream(aim, std::ios::binary) << "the file the link leads to";
            ASSERT_EQ(::chmod(aim.c_str(), 0604), 0);
            if (root) {
                ASSERT_EQ(::chown(aim.c_str(), 4321, 5555), 0);
            }
        }
        const FileState aim_before = file_state(aim);
        std::filesystem::create_symlink("aim.bin", name);
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
        EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                    RtString(name.c_str()), kConnectMs),
                  1);
        struct stat made;
        ASSERT_EQ(::lstat(name.c_str(), &made), 0);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_mode & 07777, 0660u);
        EXPECT_EQ(made.st_uid, ::geteuid());
        EXPECT_EQ(made.st_gid, ::getegid());
        EXPECT_EQ(read_file(name), "the body");
        EXPECT_TRUE(file_state(aim) == aim_before);
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(aim)), c.aim_exists);
        std::filesystem::remove(name);
    }
}

// A link the downloader may not remove (its folder is not the downloader's to write) is not
// written through either: the download fails and the link and what it leads to stay as they
// were. Each download runs in a process of a user who may write only the folder the links lead
// into.
TEST_F(HttpGet, ALinkThatCannotBeRemovedIsNotWrittenThrough) {
    share_the_folder();
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4321 : ::getegid();
    const std::string theirs = file("theirs");
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), user, group), 0);
    for (const auto& c : kLinkCases) {
        SCOPED_TRACE(c.label);
        const std::string name = file("link.bin"), aim = theirs + "/aim.bin";
        std::filesystem::remove(aim);
        if (c.aim_exists) {
            std::ofstream(aim, std::ios::binary) << "the file the link leads to";
            ASSERT_EQ(::chown(aim.c_str(), user, group), 0);
            ASSERT_EQ(::chmod(aim.c_str(), 0600), 0);
        }
        const FileState aim_before = file_state(aim);
        std::filesystem::create_symlink("theirs/aim.bin", name);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
        const qx_test::ChildResult stored =
            qx_test::run_in_child(root ? as_user(user, group) : qx_test::ChildSetup(), [&] {
                return cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                         RtString(name.c_str()), kConnectMs) == 1;
            });
        server.stop();
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(stored, qx_test::ChildResult::no);
        EXPECT_TRUE(is_link_to(name, "theirs/aim.bin"));
        EXPECT_TRUE(file_state(aim) == aim_before);
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(aim)), c.aim_exists);
        std::filesystem::remove(name);
    }
}

// Another user's file of the name that the downloader may not take: in a folder that everyone
// may write and whose sticky bit keeps others' entries theirs (as /tmp), it cannot be removed,
// world-writable as it may be; in a folder both may write, one the downloader may open neither
// for reading nor for writing cannot be told free of openers (its owner may hold it open for
// appending). The download fails and the file stays theirs, byte for byte.
TEST_F(HttpGet, AnotherUsersFileTheDownloaderMayNotTakeIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "downloads by other users need root to run";
    share_the_folder();
    const struct {
        const char* label;
        mode_t folder_mode, file_mode;
    } rows[] = {{"a writable file in a sticky folder", 01777, 0666},
                {"a file of mode 600 in a shared folder", 0777, 0600}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string shared = file("shared"), name = shared + "/body.bin";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), row.folder_mode), 0);
        std::ofstream(name, std::ios::binary) << "their bytes";
        ASSERT_EQ(::chown(name.c_str(), 4321, 4321), 0);
        ASSERT_EQ(::chmod(name.c_str(), row.file_mode), 0);
        const FileState before = file_state(name);
        EXPECT_EQ(download_in_child(as_user(7101, 7200), name), qx_test::ChildResult::no);
        EXPECT_TRUE(file_state(name) == before);
        std::filesystem::remove_all(shared);
    }
}

// Whatever another user puts at the name once the download has freed it (a file of theirs, a
// hard link to a third user's file that everyone may write) is never opened: the new file is
// made exclusively, and the download fails. The other user acts as the download makes its file.
TEST_F(HttpGet, AFilePutAtTheNameAfterItsRemovalIsNeverWritten) {
    share_the_folder();
    const bool root = ::geteuid() == 0;
    const qx_test::ChildSetup other = root ? as_user(4321, 4321) : qx_test::ChildSetup();
    const std::string shared = file("shared"), name = shared + "/body.bin";
    const std::string third = file("third.bin");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::ofstream(third, std::ios::binary) << "the third user's bytes";
    if (root) {
        ASSERT_EQ(::chown(third.c_str(), 4323, 4323), 0);
    }
    ASSERT_EQ(::chmod(third.c_str(), 0666), 0);
    const FileState third_before = file_state(third);
    const struct {
        const char* label;
        mode_t kind;  // what has the name before: a link, a folder, or 0 for nothing
    } befores[] = {{"nothing", 0}, {"a link", S_IFLNK}, {"an empty folder", S_IFDIR}};
    const struct {
        const char* label;
        bool hard_link;
    } put_backs[] = {{"their file", false}, {"a hard link to a third user's file", true}};
    for (const auto& b : befores) {
        for (const auto& p : put_backs) {
            SCOPED_TRACE(std::string(b.label) + ", then " + p.label);
            if (b.kind == S_IFLNK) std::filesystem::create_symlink("elsewhere", name);
            if (b.kind == S_IFDIR) std::filesystem::create_directory(name);
            bool put = false;
            int32_t result;
            {
                FileCallHook at_open(FileCall::create, [&] {
                    put = qx_test::run_in_child(other, [&] {
                        if (p.hard_link) return ::link(third.c_str(), name.c_str()) == 0;
                        std::ofstream(name, std::ios::binary) << "their bytes";
                        return ::chmod(name.c_str(), 0666) == 0;
                    }) == qx_test::ChildResult::yes;
                });
                TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
                result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                           RtString(name.c_str()), kConnectMs);
                server.stop();
            }
            EXPECT_TRUE(put);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(file_state(third) == third_before);
            const FileState put_back = file_state(name);
            if (p.hard_link) {
                EXPECT_TRUE(put_back == third_before);
            } else {
                EXPECT_EQ(put_back.bytes, "their bytes");
                EXPECT_EQ(put_back.uid, other.uid.value_or(::geteuid()));
                EXPECT_EQ(put_back.mode & 07777, 0666u);
            }
            std::filesystem::remove(name);
        }
    }
}

// The new file gives nobody access the file it replaces did not: over the downloader's own file,
// its permissions (without set-id bits) and access ACL, and no ACL from the folder's default
// where it had none; over another user's file, what the umask leaves and what the old file gave:
// its group and everyone only the least any user but its owner had (a member of its group, or a
// named user of its ACL, may be anyone of the new file), with no ACL; over an empty folder, what
// the umask leaves. By root and by a second user, each over a file of its own; the second user
// cannot take another user's private file.
TEST_F(HttpGet, TheNewFileGivesNoMoreAccessThanTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "downloads by other users need root to run";
    share_the_folder();
    enum Kind { own_file, others_file, empty_folder };
    const struct {
        const char* label;
        Kind kind;
        mode_t mode;
        const char* acl;             // the old file's access ACL; null for none
        const char* folder_default;  // the folder's default ACL; null for none
        mode_t new_mode;
        const char* new_acl;  // as acl_text shows it
        bool root_only;
    } rows[] = {
        {"the downloader's private file", own_file, 0600, nullptr, nullptr, 0600,
         "user::rw-,group::---,other::---", false},
        {"the downloader's file with a named user's entry", own_file, 0640,
         "u::rw-,u:7104:r--,g::---,m::r--,o::---", nullptr, 0640,
         "+user::rw-,user:7104:r--,group::---,mask::r--,other::---", false},
        {"the downloader's file without an ACL, in a folder with a default", own_file, 0600,
         nullptr, "u::rwx,u:7104:rwx,g::r-x,m::rwx,o::r-x", 0600,
         "user::rw-,group::---,other::---", false},
        {"the downloader's set-user-id program", own_file, 04750, nullptr, nullptr, 0750,
         "user::rwx,group::r-x,other::---", false},
        {"another user's world-writable file", others_file, 0666, nullptr, nullptr, 0644,
         "user::rw-,group::r--,other::r--", false},
        {"another user's private file", others_file, 0600, nullptr, nullptr, 0600,
         "user::rw-,group::---,other::---", true},
        {"another user's file that everyone but its group may read", others_file, 0604, nullptr,
         nullptr, 0600, "user::rw-,group::---,other::---", false},
        {"another user's file that everyone but a named user may read", others_file, 0644,
         "u::rw-,u:7104:---,g::r--,m::r--,o::r--", nullptr, 0600,
         "user::rw-,group::---,other::---", false},
        {"another user's file that only its group may read", others_file, 0640, nullptr, nullptr,
         0600, "user::rw-,group::---,other::---", true},
        {"another user's file, in a folder with a default", others_file, 0644, nullptr,
         "u::rwx,u:7104:rwx,g::rwx,m::rwx,o::r-x", 0644, "user::rw-,group::r--,other::r--",
         false},
        {"an empty folder", empty_folder, 0755, nullptr, nullptr, 0644,
         "user::rw-,group::r--,other::r--", false},
    };
    const struct {
        const char* label;
        uid_t uid;
        gid_t gid;
    } downloaders[] = {{"root", 0, 0}, {"a second user", 7101, 7200}};
    for (const auto& d : downloaders) {
        for (const auto& row : rows) {
            if (row.root_only && d.uid != 0) continue;
            SCOPED_TRACE(std::string(row.label) + ", by " + d.label);
            const std::string place = file("place"), name = place + "/body.bin";
            std::filesystem::create_directory(place);
            ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
            if (row.kind == empty_folder) {
                std::filesystem::create_directory(name);
            } else {
                std::ofstream(name, std::ios::binary) << "the old bytes";
                const uid_t owner = row.kind == own_file ? d.uid : 4321;
                ASSERT_EQ(::chown(name.c_str(), owner, row.kind == own_file ? d.gid : 4321), 0);
            }
            ASSERT_EQ(::chmod(name.c_str(), row.mode), 0);
            if (row.acl) {
                ASSERT_TRUE(qx_test::set_acl(name, ACL_TYPE_ACCESS, row.acl));
            }
            if (row.folder_default) {
                ASSERT_TRUE(qx_test::set_acl(place, ACL_TYPE_DEFAULT, row.folder_default));
            }
            EXPECT_EQ(download_in_child(as_user(d.uid, d.gid), name), qx_test::ChildResult::yes);
            const FileState made = file_state(name);
            EXPECT_TRUE(S_ISREG(made.mode));
            EXPECT_EQ(made.bytes, "the body");
            EXPECT_EQ(made.uid, d.uid);
            EXPECT_EQ(made.gid, d.gid);
            EXPECT_EQ(made.mode & 07777, row.new_mode);
            EXPECT_EQ(qx_test::acl_text(name), row.new_acl);
            std::filesystem::remove_all(place);
        }
    }
}

// Until it has the access of the file it replaces, the new file is its owner's alone: another
// user who tries to open it as it is given its permissions, over the downloader's private file
// and over another user's file that everyone may read, is refused.
TEST_F(HttpGet, TheNewFileIsTheOwnersAloneUntilItHasItsAccess) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to run";
    share_the_folder();
    const UmaskFor new_files_mask(022);
    const struct {
        const char* label;
        uid_t owner;  // the old file's
        mode_t mode;
    } rows[] = {{"the downloader's private file", 0, 0600},
                {"another user's file that everyone may read", 4321, 0644}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string name = file("private.bin");
        std::ofstream(name, std::ios::binary) << "the old bytes";
        ASSERT_EQ(::chown(name.c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(name.c_str(), row.mode), 0);
        qx_test::ChildResult opened = qx_test::ChildResult::not_set_up;
        int32_t result;
        {
            FileCallHook as_it_is_given(FileCall::fchmod, [&] {
                opened = qx_test::run_in_child(as_user(4322, 4322), [&] {
                    const int fd = ::open(name.c_str(), O_RDONLY);
                    return fd >= 0 && ::close(fd) == 0;
                });
            });
            TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
            result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                       RtString(name.c_str()), kConnectMs);
        }
        EXPECT_EQ(opened, qx_test::ChildResult::no);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(read_file(name), "the body");
        std::filesystem::remove(name);
    }
}

// A new file that cannot be given its access (its permissions, or the old file's ACL) fails the
// download. The old file's entry is gone by then, and the new file goes too: nothing has the
// name. Over the downloader's own file and, by root, over another user's.
TEST_F(HttpGet, ANewFileThatCannotBeGivenItsAccessFailsTheDownloadAndGoes) {
    const struct {
        const char* label;
        bool others;
        const char* acl;  // the old file's access ACL; null for none
        FileCall call;
    } rows[] = {
        {"the downloader's file", false, nullptr, FileCall::fchmod},
        {"the downloader's file with an ACL", false, "u::rw-,u:7104:r--,g::---,m::r--,o::---",
         FileCall::acl_set_fd},
        {"another user's file", true, nullptr, FileCall::fchmod},
    };
    for (const auto& row : rows) {
        if (row.others && ::geteuid() != 0) continue;
        SCOPED_TRACE(row.label);
        const std::string name = file("body.bin");
        std::ofstream(name, std::ios::binary) << "the old bytes";
        ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
        if (row.others) {
            ASSERT_EQ(::chown(name.c_str(), 4321, 4321), 0);
        }
        if (row.acl) {
            ASSERT_TRUE(qx_test::set_acl(name, ACL_TYPE_ACCESS, row.acl));
        }
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
        int32_t result;
        {
            FailingFileCalls fault(row.call, EIO);
            result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                       RtString(name.c_str()), kConnectMs);
            EXPECT_GE(fault.failures(), 1);
        }
        server.stop();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ScratchFolder::listing_of(folder), "");
        EXPECT_EQ(socket_layer_references(), 1);
    }
}

// The file being downloaded is held as any file being written: another opener, which tries once
// the first part of the body is in the file, is refused until the download closes it.
TEST_F(HttpGet, TheFileIsRefusedToOtherOpenersUntilTheDownloadEnds) {
    const std::string name = file("held.bin");
    std::atomic<bool> written{false}, refused{false};
    TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe first part", 0}, {", the rest", 0}}, false,
                      [&] {
                          written = wait_until([&] { return read_file(name) == "the first part"; });
                          const PlatformFile other =
                              platform_file_open(name.c_str(), PLATFORM_OPEN_READ);
                          refused = other == PLATFORM_FILE_NONE;
                          if (!refused) platform_file_close(other);
                      });
    EXPECT_EQ(cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                RtString(name.c_str()), kConnectMs),
              1);
    server.stop();
    EXPECT_TRUE(written);
    EXPECT_TRUE(refused);
    EXPECT_EQ(read_file(name), "the first part, the rest");
}

// Only a holder that locks the file, as the file commands do, keeps a download from replacing
// it: a file open through them fails the download and stays as it was; one a program opened
// plainly is replaced, and its opener goes on reading the old bytes.
TEST_F(HttpGet, OnlyAFileHeldThroughTheFileCommandsFailsTheDownload) {
    const std::string name = file("open.bin");
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "held through the file commands" : "opened plainly");
        std::ofstream(name, std::ios::binary) << "the old bytes";
        const FileState before = file_state(name);
        const PlatformFile held =
            locked ? platform_file_open(name.c_str(), PLATFORM_OPEN_READ) : PLATFORM_FILE_NONE;
        const int plain = locked ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(held != PLATFORM_FILE_NONE || plain >= 0);
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
        const int32_t result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"),
                                                 server.port(), RtString(name.c_str()), kConnectMs);
        server.stop();
        EXPECT_EQ(result, locked ? 0 : 1);
        if (locked) {
            EXPECT_TRUE(file_state(name) == before);
            platform_file_close(held);
        } else {
            EXPECT_EQ(read_file(name), "the body");
            char old[32] = {};
            EXPECT_EQ(::read(plain, old, sizeof old - 1), 13);
            EXPECT_STREQ(old, "the old bytes");
            ::close(plain);
        }
        std::filesystem::remove(name);
    }
}

// A download into own/sub over a file of the downloader's, whose folder is swapped for a link to
// vict/ (which holds a file of the same name) as the download examines the old file: the
// download keeps to the folder it resolved, now named own/moved, and vict/ stays as it was.
TEST_F(HttpGet, AFolderSwappedForALinkMidDownloadKeepsItToItsFolder) {
    namespace fs = std::filesystem;
    const std::string own = file("own"), vict = file("vict");
    for (FileCall call : {FileCall::fstatat, FileCall::flock}) {
        SCOPED_TRACE(std::string("the folder swapped at ") + file_call_name(call));
        fs::create_directories(own + "/sub");
        fs::create_directory(vict);
        std::ofstream(own + "/sub/body.bin", std::ios::binary) << "the old bytes";
        std::ofstream(vict + "/body.bin", std::ios::binary) << "the other folder's file";
        ASSERT_EQ(::chmod((vict + "/body.bin").c_str(), 0600), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown((vict + "/body.bin").c_str(), 7102, 7102), 0);
        }
        const FileState theirs = file_state(vict + "/body.bin");
        int32_t result;
        {
            FileCallHook swap(call, [&] {
                fs::rename(own + "/sub", own + "/moved");
                fs::create_directory_symlink("../vict", own + "/sub");
            });
            TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
            result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"), server.port(),
                                       RtString((own + "/sub/body.bin").c_str()), kConnectMs);
            server.stop();
            EXPECT_TRUE(swap.ran());
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(file_state(vict + "/body.bin") == theirs);
        EXPECT_EQ(ScratchFolder::listing_of(vict), "body.bin|");
        EXPECT_EQ(read_file(own + "/moved/body.bin"), "the body");
        fs::remove_all(own);
        fs::remove_all(vict);
    }
}

// A folder link on the way in a folder that everyone may write and whose sticky bit guards
// others' entries: followed only where its owner is the downloader or the folder's owner, as a
// save follows it; another user's such link leaves the folder it leads to as it was.
TEST_F(HttpGet, AFolderLinkOnTheWayInAStickyFolderIsFollowedOnlyFromItsOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root to run";
    namespace fs = std::filesystem;
    const std::string shared = file("shared"), vict = file("vict");
    const struct {
        const char* label;
        uid_t link_owner;
        bool followed;
    } rows[] = {{"another user's link", 7301, false},
                {"the downloader's link", 0, true},
                {"the folder owner's link", 7300, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.c_str(), 7300, 7300), 0);
        fs::create_directory(vict);
        std::ofstream(vict + "/body.bin", std::ios::binary) << "the third user's bytes";
        ASSERT_EQ(::chown((vict + "/body.bin").c_str(), 7302, 7302), 0);
        fs::create_directory_symlink(vict, shared + "/evil");
        ASSERT_EQ(::lchown((shared + "/evil").c_str(), row.link_owner, row.link_owner), 0);
        const FileState before = file_state(vict + "/body.bin");
        TinyServer server({{"HTTP/1.0 200 OK\r\n\r\nthe body", 0}});
        const int32_t result = cmd_http_get_file(RtString("127.0.0.1"), RtString("/"),
                                                 server.port(),
                                                 RtString((shared + "/evil/body.bin").c_str()),
                                                 kConnectMs);
        server.stop();
        EXPECT_EQ(result, row.followed ? 1 : 0);
        if (row.followed) {
            EXPECT_EQ(read_file(vict + "/body.bin"), "the body");
        } else {
            EXPECT_TRUE(file_state(vict + "/body.bin") == before);
        }
        fs::remove_all(shared);
        fs::remove_all(vict);
    }
}
