// Messages per second through a hosted session: sixteen clients on threads of their own, each
// sending broadcasts that the host relays to the fifteen others, beside the loopback TCP ceiling
// of the same traffic: the same clients and the same bytes through a bare relay on plain
// sockets (no sessions, no players, no lists). In a further run of the session relay, newcomers
// keep registering and the time each waits for its id is kept. Then the HTTP GET client fetching a 50 MiB file
// from a local server into a file, beside a bare socket read of the same response into a file.
// Prints the ratios and the registration times after the runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/http_get.h"
#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "runtime/byte_order.h"

namespace {

constexpr int kClients = 16;
constexpr int kMessages = 500;  // per client and run
constexpr int kText = 32;       // bytes of each message
constexpr int64_t kDeliveries = int64_t(kClients) * kMessages * (kClients - 1);

std::string text_packet(uint16_t source) {
    uint8_t header[PACKET_HEADER_SIZE];
    packet_header_write(PacketHeader{PACKET_TEXT, kText, PLAYER_ID_EVERY, source}, header);
    return std::string(reinterpret_cast<char*>(header), PACKET_HEADER_SIZE) +
           std::string(kText, 'm');
}

// One client: sends its messages in small bursts without waiting and reads whatever comes,
// until it has sent them all and received everybody else's. False when it ran out of time.
bool run_client(int slot, uint16_t id, PacketReader* reader) {
    std::string packet = text_packet(id);
    Packet in;
    int sent = 0, received = 0;
    const int expected = (kClients - 1) * kMessages;
    uint32_t start = platform_clock_tick_ms();
    while (sent < kMessages || received < expected) {
        if (platform_clock_tick_ms() - start > 30000) return false;
        for (int burst = 0; burst < 8 && sent < kMessages; ++burst, ++sent) {
            socket_send_queued(slot, packet.data(), int32_t(packet.size()), 1 << 30);
        }
        socket_flush(slot);
        for (;;) {
            PacketStep step = packet_reader_next(reader, &in);
            if (step == PacketStep::Packet) {
                ++received;
                continue;
            }
            int room = 0;
            uint8_t* where = packet_reader_room(reader, &room);
            int got = socket_receive(slot, where, room, 0);
            if (got <= 0) break;
            packet_reader_filled(reader, got, 0);
        }
        if (sent >= kMessages) {
            SocketWait w{slot, 1, uint8_t(socket_queued(slot) > 0 ? 1 : 0), 0, 0};
            socket_wait(&w, 1, 5);
        }
    }
    return true;
}

// Runs every client once on its own thread; false when one ran out of time.
bool run_clients(const std::vector<int>& slots, const std::vector<uint16_t>& ids) {
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            PacketReader* reader = new PacketReader;
            packet_reader_reset(reader);
            if (!run_client(slots[size_t(i)], ids[size_t(i)], reader)) ++failed;
            delete reader;
        });
    }
    for (std::thread& t : threads) t.join();
    return failed == 0;
}

int connect_to(uint16_t port) {
    NetAddress target{net_order32(0x7F000001u), net_order16(port)};
    return socket_tcp_connect(&target, 2000);
}

// Registers one player on a new connection; its id, or 0 when none came within 2 s.
uint16_t register_player(int slot, const char* name) {
    uint8_t request[PACKET_HEADER_SIZE + ADD_PLAYER_PAYLOAD_SIZE] = {};
    packet_header_write(PacketHeader{PACKET_ADD_PLAYER, ADD_PLAYER_PAYLOAD_SIZE, 0, 0}, request);
    memcpy(request + PACKET_HEADER_SIZE + 8, name, strlen(name));
    if (socket_send(slot, request, sizeof request, nullptr) != int(sizeof request)) return 0;
    uint8_t answer[PACKET_HEADER_SIZE];
    if (socket_wait_readable(slot, 2000) != 1) return 0;
    if (socket_receive(slot, answer, PACKET_HEADER_SIZE, 1) != PACKET_HEADER_SIZE) return 0;
    return packet_header_read(answer).destination;
}

// Milliseconds each newcomer waited for its id while the session relay ran.
std::vector<double> registration_ms;

// Until stopped: a newcomer connects, registers and leaves, every 5 ms.
void register_newcomers(uint16_t port, const std::atomic<bool>& stop) {
    while (!stop) {
        auto start = std::chrono::steady_clock::now();
        int slot = connect_to(port);
        uint16_t id = slot >= 0 ? register_player(slot, "newcomer") : 0;
        auto spent = std::chrono::steady_clock::now() - start;
        if (slot >= 0) socket_close(slot);
        if (id == 0) break;
        registration_ms.push_back(std::chrono::duration<double, std::milli>(spent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The relay through a hosted session; with newcomers, one keeps registering while it runs.
void session_relay(benchmark::State& state, bool with_newcomers) {
    net_acquire();
    net_acquire();
    NetSession* host = session_create();
    uint16_t port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        int probe = socket_tcp_listen(0);
        uint16_t p = socket_local_port(probe);
        socket_close(probe);
        if (session_host(host, p) == 1) port = p;
    }
    std::vector<int> slots;
    std::vector<uint16_t> ids;
    for (int i = 0; i < kClients && port != 0; ++i) {
        int slot = connect_to(port);
        slots.push_back(slot);
        ids.push_back(register_player(slot, "bench"));
    }
    if (port == 0) state.SkipWithError("no session could be hosted");
    std::atomic<bool> stop{false};
    std::thread newcomers;
    if (port != 0 && with_newcomers) {
        newcomers = std::thread([&] { register_newcomers(port, stop); });
    }
    for (auto _ : state) {
        if (port == 0) break;
        if (!run_clients(slots, ids)) {
            state.SkipWithError("a client ran out of time");
            break;
        }
    }
    stop = true;
    if (newcomers.joinable()) newcomers.join();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeliveries);
    session_destroy(host);
    for (int slot : slots) socket_close(slot);
    while (socket_layer_references() > 0) net_release();
}

void BM_SessionRelay(benchmark::State& state) { session_relay(state, false); }
void BM_SessionRelayWithNewcomers(benchmark::State& state) { session_relay(state, true); }

// A plain listening socket on an ephemeral loopback port; the port through port.
int listen_loopback(int backlog, uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    return fd;
}

// The bare relay: every frame that comes in on one connection goes out as it came on each of the
// others (the same number of bytes the host sends), through plain non-blocking sockets and poll.
class RawRelay {
public:
    RawRelay() {
        listener_ = listen_loopback(32, &port_);
    }
    ~RawRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (Conn& c : conns_) ::close(c.fd);
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    void accept_clients(int n) {
        for (int i = 0; i < n; ++i) {
            Conn c;
            c.fd = ::accept(listener_, nullptr, nullptr);
            int one = 1;
            ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            conns_.push_back(std::move(c));
        }
        for (Conn& c : conns_) ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }

private:
    struct Conn {
        int fd = -1;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    void run() {
        std::vector<pollfd> watch(conns_.size());
        uint8_t buffer[65536];
        while (!stop_) {
            for (size_t i = 0; i < conns_.size(); ++i) {
                watch[i] = pollfd{conns_[i].fd, short(POLLIN | (conns_[i].out.empty() ? 0 : POLLOUT)), 0};
            }
            ::poll(watch.data(), watch.size(), 10);
            for (size_t i = 0; i < conns_.size(); ++i) {
                Conn& c = conns_[i];
                ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (got > 0) c.in.insert(c.in.end(), buffer, buffer + got);
                size_t at = 0;
                while (c.in.size() - at >= size_t(PACKET_HEADER_SIZE)) {
                    size_t length = load_le16(c.in.data() + at + 1);
                    size_t whole = PACKET_HEADER_SIZE + length;
                    if (c.in.size() - at < whole) break;
                    for (size_t k = 0; k < conns_.size(); ++k) {
                        if (k == i) continue;
                        std::vector<uint8_t>& out = conns_[k].out;
                        out.insert(out.end(), c.in.begin() + long(at), c.in.begin() + long(at + whole));
                    }
                    at += whole;
                }
                c.in.erase(c.in.begin(), c.in.begin() + long(at));
            }
            for (Conn& c : conns_) {
                if (c.out.empty()) continue;
                ssize_t put = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                if (put > 0) c.out.erase(c.out.begin(), c.out.begin() + put);
            }
        }
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<Conn> conns_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

void BM_RawLoopbackRelay(benchmark::State& state) {
    net_acquire();
    RawRelay relay;
    std::vector<int> slots;
    std::vector<uint16_t> ids;
    std::thread connector([&] {
        for (int i = 0; i < kClients; ++i) {
            slots.push_back(connect_to(relay.port()));
            ids.push_back(uint16_t(101 + i));
        }
    });
    relay.accept_clients(kClients);
    connector.join();
    for (auto _ : state) {
        if (!run_clients(slots, ids)) {
            state.SkipWithError("a client ran out of time");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeliveries);
    for (int slot : slots) socket_close(slot);
    while (socket_layer_references() > 0) net_release();
}

// Serves one response of a 50 MiB body to each connection, one connection at a time.
class BodyServer {
public:
    static constexpr size_t kBody = size_t(50) << 20;
    BodyServer() : response_("HTTP/1.0 200 OK\r\nContent-Length: 52428800\r\n\r\n") {
        size_t header = response_.size();
        response_.resize(header + kBody);
        for (size_t i = 0; i < kBody; ++i) response_[header + i] = char(i * 31 + (i >> 13));
        listener_ = listen_loopback(8, &port_);
        thread_ = std::thread([this] { run(); });
    }
    ~BodyServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    void run() {
        while (!stop_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, size_t(got));
            }
            for (size_t at = 0; at < response_.size();) {
                ssize_t put = ::send(fd, response_.data() + at, response_.size() - at, MSG_NOSIGNAL);
                if (put <= 0) break;
                at += size_t(put);
            }
            ::close(fd);
        }
    }
    std::string response_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

const char* const kHttpFile = "/tmp/qx_net_bench_http.bin";

void BM_HttpGetFile(benchmark::State& state) {
    BodyServer server;
    for (auto _ : state) {
        if (http_get("127.0.0.1", "/big", server.port(), kHttpFile, nullptr, 0, 2000) != 1) {
            state.SkipWithError("the fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodyServer::kBody));
    ::unlink(kHttpFile);
}

// The same request and response on a plain blocking socket, every byte read in large blocks
// written to a file as it comes.
void BM_BareSocketRead(benchmark::State& state) {
    BodyServer server;
    const std::string request =
        "GET /big HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quarnix\r\n\r\n";
    std::vector<char> block(256 * 1024);
    for (auto _ : state) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server.port());
        int file = ::open(kHttpFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || file < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            state.SkipWithError("the bare read could not start");
            break;
        }
        for (;;) {
            ssize_t got = ::recv(fd, block.data(), block.size(), 0);
            if (got <= 0) break;
            if (::write(file, block.data(), size_t(got)) != got) break;
        }
        ::close(file);
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodyServer::kBody));
    ::unlink(kHttpFile);
}

// Each pair runs in turns, several rounds, so that a burst of other work on the shared machine
// falls on both sides alike; each side's figure is its least time per iteration over the rounds.
constexpr int kRounds = 3;

void register_pair(const char* ours, void (*ours_fn)(benchmark::State&), const char* peer,
                   void (*peer_fn)(benchmark::State&), double min_time) {
    for (int round = 1; round <= kRounds; ++round) {
        for (auto [name, fn] : {std::make_pair(ours, ours_fn), std::make_pair(peer, peer_fn)}) {
            std::string full = std::string(name) + "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(full.c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(min_time);
        }
    }
}

void register_benchmarks() {
    register_pair("BM_SessionRelay", BM_SessionRelay, "BM_RawLoopbackRelay", BM_RawLoopbackRelay,
                  0.7);
    register_pair("BM_HttpGetFile", BM_HttpGetFile, "BM_BareSocketRead", BM_BareSocketRead, 0.5);
    benchmark::RegisterBenchmark("BM_SessionRelayWithNewcomers", BM_SessionRelayWithNewcomers)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.5);
}

// Keeps each kind's least real time per iteration so that the ratios can be printed after the
// table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = run.benchmark_name();
            if (name.find("SessionRelay/") != std::string::npos) keep(&session_seconds, seconds);
            if (name.find("RawLoopback") != std::string::npos) keep(&raw_seconds, seconds);
            if (name.find("HttpGetFile") != std::string::npos) keep(&http_seconds, seconds);
            if (name.find("BareSocketRead") != std::string::npos) keep(&bare_seconds, seconds);
        }
    }
    double session_seconds = 0;
    double raw_seconds = 0;
    double http_seconds = 0;
    double bare_seconds = 0;

private:
    static void keep(double* least, double seconds) {
        if (*least == 0 || seconds < *least) *least = seconds;
    }
};

// The value below which the given share of the sorted times lie.
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    size_t at = size_t(share * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.session_seconds > 0 && reporter.raw_seconds > 0) {
        std::printf("\nmessages delivered per second: session host %.0f, raw loopback relay %.0f\n",
                    double(kDeliveries) / reporter.session_seconds,
                    double(kDeliveries) / reporter.raw_seconds);
        std::printf("ratio session/raw: %8.3f\n", reporter.raw_seconds / reporter.session_seconds);
    }
    std::vector<double> sorted = registration_ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("registration under %d-client load: %zu newcomers, median %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                kClients, sorted.size(), percentile(sorted, 0.5), percentile(sorted, 0.99),
                sorted.empty() ? 0.0 : sorted.back());
    if (reporter.http_seconds > 0) {
        std::printf("50 MiB fetch: HTTP client %.1f ms, bare socket read %.1f ms, ratio bare/HTTP "
                    "%.3f\n",
                    reporter.http_seconds * 1000, reporter.bare_seconds * 1000,
                    reporter.bare_seconds / reporter.http_seconds);
    }
    return 0;
}
