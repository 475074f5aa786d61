// Messages per second through a hosted session: sixteen clients on threads of their own, each
// sending broadcasts that the host relays to the fifteen others, beside the loopback TCP ceiling
// of the same traffic: the same clients and the same bytes through a bare relay on plain
// sockets (no sessions, no players, no lists). In a further run of the session relay, newcomers
// keep registering and the time each waits for its id is kept. Then the HTTP GET client fetching a 50 MiB file
// from a local server into a file, beside a bare socket read of the same response into a file.
// Prints the ratios and the registration times after the runs, then the figures of readers and
// senders that do not pace themselves: slow, paused and absent readers, a connection claiming
// every player id, registration beside sixteen players sending without pause, many clients, and
// the worst input found for memory.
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
#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/peak_memory.h"

#include "net/http_get.h"
#include "net/packet_reader.h"
#include "net/session.h"
#include "net/session_host.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "runtime/byte_order.h"
#include "runtime/engine_limits.h"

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
        // Waits only while something is still to come: the last message ends the run.
        if (sent >= kMessages && received < expected) {
            SocketWait w{slot, 1, uint8_t(socket_queued(slot) > 0 ? 1 : 0), 0, 0};
            socket_wait(&w, 1, 5);
        }
    }
    return true;
}

// The clients, each on a thread of its own for the whole run, so that an iteration times the
// relay rather than the making of sixteen threads. run() has every client do its part once and
// waits for all of them; false when one ran out of time.
class ClientCrew {
public:
    ClientCrew(const std::vector<int>& slots, const std::vector<uint16_t>& ids) {
        for (size_t i = 0; i < slots.size(); ++i) {
            threads_.emplace_back([this, slot = slots[i], id = ids[i]] { work(slot, id); });
        }
    }
    ~ClientCrew() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
            ++round_;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    bool run() {
        std::unique_lock<std::mutex> hold(lock_);
        ++round_;
        done_ = failed_ = 0;
        start_.notify_all();
        finished_.wait(hold, [&] { return done_ == threads_.size(); });
        return failed_ == 0;
    }

private:
    void work(int slot, uint16_t id) {
        PacketReader* reader = new PacketReader;
        packet_reader_reset(reader);
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                start_.wait(hold, [&] { return round_ != seen; });
                seen = round_;
                if (quit_) break;
            }
            bool ok = run_client(slot, id, reader);
            std::lock_guard<std::mutex> hold(lock_);
            if (!ok) ++failed_;
            if (++done_ == threads_.size()) finished_.notify_one();
        }
        delete reader;
    }
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable start_, finished_;
    uint64_t round_ = 0;
    size_t done_ = 0, failed_ = 0;
    bool quit_ = false;
};

// A client's connection; its small sends go out at once, as a joining session's do.
int connect_to(uint16_t port) {
    NetAddress target{net_order32(0x7F000001u), net_order16(port)};
    int slot = socket_tcp_connect(&target, 2000);
    if (slot >= 0) socket_set_no_delay(slot);
    return slot;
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
    ClientCrew crew(slots, ids);
    for (auto _ : state) {
        if (port == 0) break;
        if (!crew.run()) {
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
        size_t sent = 0;  // bytes of out already sent
    };
    void run() {
        std::vector<pollfd> watch(conns_.size());
        uint8_t buffer[65536];
        while (!stop_) {
            for (size_t i = 0; i < conns_.size(); ++i) {
                watch[i] = pollfd{conns_[i].fd,
                                  short(POLLIN | (conns_[i].out.size() == conns_[i].sent ? 0 : POLLOUT)), 0};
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
                if (c.out.size() == c.sent) continue;
                ssize_t put = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (put > 0) c.sent += size_t(put);
                // What was sent is dropped only once it is most of the buffer, so that a send
                // the system takes in part never moves the rest.
                if (c.sent == c.out.size()) {
                    c.out.clear();
                    c.sent = 0;
                } else if (c.sent > c.out.size() / 2) {
                    c.out.erase(c.out.begin(), c.out.begin() + long(c.sent));
                    c.sent = 0;
                }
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
    ClientCrew crew(slots, ids);
    for (auto _ : state) {
        if (!crew.run()) {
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
    // warmed: the server's first send of the response, which takes several times as long as
    // its later ones whoever reads it, is made once to a reader of its own before any client.
    explicit BodyServer(bool warmed = true)
        : response_("HTTP/1.0 200 OK\r\nContent-Length: 52428800\r\n\r\n") {
        size_t header = response_.size();
        response_.resize(header + kBody);
        for (size_t i = 0; i < kBody; ++i) response_[header + i] = char(i * 31 + (i >> 13));
        listener_ = listen_loopback(8, &port_);
        thread_ = std::thread([this] { run(); });
        if (warmed) warm_up();
    }
    ~BodyServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    void warm_up() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        const char request[] = "GET / HTTP/1.0\r\n\r\n";
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) > 0) {
            std::vector<char> block(256 * 1024);
            while (::recv(fd, block.data(), block.size(), 0) > 0) {
            }
        }
        ::close(fd);
    }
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
// (a block of its own, as each fetch of the client has) written to a file as it comes. The file
// is removed and made anew, as the client does: truncating the last fetch's file instead would
// have the file system write it back at the close.
bool bare_read(uint16_t port) {
    const std::string request =
        "GET /big HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quarnix\r\n\r\n";
    std::vector<char> block(256 * 1024);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::unlink(kHttpFile);
    int file = ::open(kHttpFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && file >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    for (; ok;) {
        ssize_t got = ::recv(fd, block.data(), block.size(), 0);
        if (got <= 0) break;
        if (::write(file, block.data(), size_t(got)) != got) ok = false;
    }
    if (file >= 0) ::close(file);
    if (fd >= 0) ::close(fd);
    return ok;
}

void BM_BareSocketRead(benchmark::State& state) {
    BodyServer server;
    for (auto _ : state) {
        if (!bare_read(server.port())) {
            state.SkipWithError("the bare read could not start");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodyServer::kBody));
    ::unlink(kHttpFile);
}

double ms_of(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The first fetch from a freshly started server, ours and the bare read's each from a server of
// its own, in turns over a few rounds; the least of each.
struct FirstFetch {
    double http_ms = 0;
    double bare_ms = 0;
};
FirstFetch first_fetches(bool warmed) {
    FirstFetch least;
    auto keep = [](double* at, double ms) {
        if (*at == 0 || ms < *at) *at = ms;
    };
    auto fetch = [&](bool ours) {
        BodyServer server(warmed);
        auto start = std::chrono::steady_clock::now();
        bool ok = ours ? http_get("127.0.0.1", "/big", server.port(), kHttpFile, nullptr, 0,
                                  2000) == 1
                       : bare_read(server.port());
        if (ok) {
            keep(ours ? &least.http_ms : &least.bare_ms,
                 ms_of(std::chrono::steady_clock::now() - start));
        }
        ::unlink(kHttpFile);
    };
    // Which of the two goes first changes from round to round.
    for (int round = 0; round < 5; ++round) {
        fetch(round % 2 == 0);
        fetch(round % 2 != 0);
    }
    return least;
}

double percentile(const std::vector<double>& sorted, double share);

// Readers and senders of one hosted session, none of them pacing itself, for the figures of
// slow and absent readers. Every message carries its sender's running number in its first four
// payload bytes, so that a reader can tell a gap.

struct HostedSession {
    NetSession* s = nullptr;
    uint16_t port = 0;
    HostedSession() {
        s = session_create();
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            int probe = socket_tcp_listen(0);
            uint16_t p = socket_local_port(probe);
            socket_close(probe);
            if (session_host(s, p) == 1) port = p;
        }
    }
    ~HostedSession() { session_destroy(s); }
    // A new registered player's connection; its id through id (0 when none came).
    int join(uint16_t* id) {
        int slot = connect_to(port);
        *id = slot >= 0 ? register_player(slot, "bench") : 0;
        return slot;
    }
};

// What a reader saw: messages, gaps (a sender's number other than the one expected), its longest
// time without a byte and the half-second windows in which bytes came.
struct ReaderStats {
    int64_t messages = 0;
    int64_t gaps = 0;
    double longest_silence_ms = 0;
    int windows = 0;
    int windows_with_data = 0;
    bool closed = false;
};

// Reads as fast as it can until stop (or the host closes the connection).
void read_fast(int slot, const std::atomic<bool>& stop, ReaderStats* stats) {
    PacketReader* reader = new PacketReader;
    packet_reader_reset(reader);
    Packet packet;
    std::vector<uint32_t> next(0x10000, 0);
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    int window = -1;
    while (!stop) {
        PacketStep step = packet_reader_next(reader, &packet);
        if (step == PacketStep::Packet) {
            uint32_t number = packet.header.length >= 4 ? load_le32(packet.payload) : 0;
            if (number != next[packet.header.source]) ++stats->gaps;
            next[packet.header.source] = number + 1;
            ++stats->messages;
            continue;
        }
        int room = 0;
        uint8_t* where = packet_reader_room(reader, &room);
        int got = socket_receive(slot, where, room, 0);
        auto now = std::chrono::steady_clock::now();
        if (got == 0) {
            stats->closed = true;
            break;
        }
        if (got > 0) {
            packet_reader_filled(reader, got, 0);
            stats->longest_silence_ms = std::max(stats->longest_silence_ms, ms_of(now - last));
            last = now;
            int w = int(ms_of(now - start) / 500);
            if (w != window) {
                window = w;
                ++stats->windows_with_data;
            }
            continue;
        }
        socket_wait_readable(slot, 1);
    }
    stats->windows = int(ms_of(std::chrono::steady_clock::now() - start) / 500);
    stats->windows_with_data = std::min(stats->windows_with_data, stats->windows);
    delete reader;
}

// Sends numbered broadcasts of size payload bytes as fast as the host takes them, until stop or
// count; the number sent.
int64_t send_fast(int slot, uint16_t id, int size, const std::atomic<bool>& stop,
                  int64_t count = INT64_MAX) {
    std::vector<uint8_t> packet(size_t(PACKET_HEADER_SIZE + size), 'm');
    packet_header_write(PacketHeader{PACKET_TEXT, uint16_t(size), PLAYER_ID_EVERY, id},
                        packet.data());
    int64_t sent = 0;
    while (!stop && sent < count) {
        while (sent < count && socket_queued(slot) < 256 * 1024) {
            store_le32(packet.data() + PACKET_HEADER_SIZE, uint32_t(sent));
            socket_send_queued(slot, packet.data(), int32_t(packet.size()), 1 << 30);
            ++sent;
        }
        if (socket_flush(slot) < 0) break;
        SocketWait w{slot, 0, 1, 0, 0};
        socket_wait(&w, 1, 1);
    }
    while (socket_flush(slot) > 0) {
        SocketWait w{slot, 0, 1, 0, 0};
        socket_wait(&w, 1, 10);
    }
    return sent;
}

// The messages per second of a sender broadcasting as fast as the host takes them, over 3 s.
double sending_rate(int sender, uint16_t id) {
    std::atomic<bool> stop{false};
    int64_t sent = 0;
    auto start = std::chrono::steady_clock::now();
    std::thread sending([&] { sent = send_fast(sender, id, 100, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    sending.join();
    return double(sent) / (ms_of(std::chrono::steady_clock::now() - start) / 1000);
}

// One sender, two fast readers and one that reads nothing for 4 s: the fast readers' longest
// silence, and what the paused one ended with.
void paused_reader_figures() {
    HostedSession host;
    uint16_t id[4];
    int sender = host.join(&id[0]);
    int fast[2] = {host.join(&id[1]), host.join(&id[2])};
    int paused = host.join(&id[3]);
    std::atomic<bool> stop{false}, stop_readers{false};
    ReaderStats stats[3];
    std::thread readers[2];
    for (int i = 0; i < 2; ++i) {
        readers[i] = std::thread([&, i] { read_fast(fast[i], stop_readers, &stats[i]); });
    }
    std::thread pauser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        read_fast(paused, stop_readers, &stats[2]);
    });
    std::thread sending([&] { send_fast(sender, id[0], 100, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stop = true;
    sending.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop_readers = true;
    for (std::thread& t : readers) t.join();
    pauser.join();
    std::printf("one reader paused 4 s: fast readers' longest silence %.1f ms and %.1f ms, gaps "
                "%lld; the paused reader %s after %lld messages, gaps %lld\n",
                stats[0].longest_silence_ms, stats[1].longest_silence_ms,
                (long long)(stats[0].gaps + stats[1].gaps),
                stats[2].closed ? "departed" : "caught up", (long long)stats[2].messages,
                (long long)stats[2].gaps);
    for (int slot : {sender, fast[0], fast[1], paused}) socket_close(slot);
}

// The sender's messages per second over 3 s with a fast reader, beside a slow reader taking
// 40 KB/s or not.
double sender_rate(bool with_slow_reader) {
    HostedSession host;
    uint16_t id[3];
    int sender = host.join(&id[0]);
    int fast = host.join(&id[1]);
    int slow = with_slow_reader ? host.join(&id[2]) : -1;
    std::atomic<bool> stop_readers{false};
    ReaderStats stats;
    std::thread reader([&] { read_fast(fast, stop_readers, &stats); });
    std::thread slow_reader([&] {
        char block[4096];
        while (slow >= 0 && !stop_readers) {
            if (socket_receive(slow, block, sizeof block, 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    double rate = sending_rate(sender, id[0]);
    stop_readers = true;
    reader.join();
    slow_reader.join();
    for (int slot : {sender, fast, slow}) {
        if (slot >= 0) socket_close(slot);
    }
    return rate;
}

// A fast reader beside a peer that joins, never reads, and joins again every 5.2 s.
void rejoining_peer_figures() {
    HostedSession host;
    uint16_t id[2];
    int sender = host.join(&id[0]);
    int fast = host.join(&id[1]);
    std::atomic<bool> stop{false}, stop_readers{false};
    ReaderStats stats;
    std::thread reader([&] { read_fast(fast, stop_readers, &stats); });
    std::thread rejoiner([&] {
        while (!stop) {
            uint16_t ignored = 0;
            int slot = host.join(&ignored);
            for (int i = 0; i < 52 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            socket_close(slot);
        }
    });
    std::thread sending([&] { send_fast(sender, id[0], 100, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    stop_readers = true;
    reader.join();
    stop = true;
    sending.join();
    rejoiner.join();
    std::printf("peer rejoining every 5.2 s without reading: the fast reader got data in %d of %d "
                "half-second windows%s, gaps %lld\n",
                stats.windows_with_data, stats.windows, stats.closed ? " (then departed)" : "",
                (long long)stats.gaps);
    socket_close(sender);
    socket_close(fast);
}

// 64 clients, each sending 2,000 texts to all as fast as it can while reading what comes.
void many_clients_figures() {
    constexpr int kMany = 64;
    constexpr int kTexts = 2000;
    HostedSession host;
    std::vector<int> slots(kMany);
    std::vector<uint16_t> ids(kMany);
    for (int i = 0; i < kMany; ++i) slots[size_t(i)] = host.join(&ids[size_t(i)]);
    std::vector<ReaderStats> stats(kMany);
    std::atomic<bool> stop{false};
    const int64_t expected = int64_t(kMany - 1) * kTexts;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kMany; ++i) {
        threads.emplace_back([&, i] {
            std::atomic<bool> done{false};
            std::thread reader([&] { read_fast(slots[size_t(i)], done, &stats[size_t(i)]); });
            send_fast(slots[size_t(i)], ids[size_t(i)], 32, stop, kTexts);
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (stats[size_t(i)].messages < expected && !stats[size_t(i)].closed &&
                   std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            done = true;
            reader.join();
        });
    }
    for (std::thread& t : threads) t.join();
    double seconds = ms_of(std::chrono::steady_clock::now() - start) / 1000;
    int stayed = 0, complete = 0;
    int64_t gaps = 0;
    for (const ReaderStats& r : stats) {
        if (!r.closed) ++stayed;
        if (!r.closed && r.messages == expected) ++complete;
        gaps += r.gaps;
    }
    std::printf("64 clients x 2,000 texts to all: %d stayed, %d of them got all %lld messages, "
                "gaps %lld, %.1f s\n",
                stayed, complete, (long long)expected, (long long)gaps, seconds);
    for (int slot : slots) socket_close(slot);
}

// Sixteen players each sending to all without pause and reading all that comes, while a newcomer
// connects, registers and leaves every 5 ms for 5 s: the time each newcomer waited for its id.
void registration_under_flood() {
    HostedSession host;
    std::vector<int> slots(kClients);
    std::vector<uint16_t> ids(kClients);
    for (int i = 0; i < kClients; ++i) slots[size_t(i)] = host.join(&ids[size_t(i)]);
    std::vector<ReaderStats> stats(kClients);
    std::atomic<bool> stop{false}, stop_readers{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] { read_fast(slots[size_t(i)], stop_readers, &stats[size_t(i)]); });
        threads.emplace_back([&, i] { send_fast(slots[size_t(i)], ids[size_t(i)], 32, stop); });
    }
    std::vector<double> waited;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int failed = 0;
    while (std::chrono::steady_clock::now() < end) {
        auto start = std::chrono::steady_clock::now();
        int slot = connect_to(host.port);
        uint16_t id = slot >= 0 ? register_player(slot, "newcomer") : 0;
        auto spent = std::chrono::steady_clock::now() - start;
        if (slot >= 0) socket_close(slot);
        if (id == 0) ++failed;
        else waited.push_back(ms_of(spent));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop_readers = true;
    for (std::thread& t : threads) t.join();
    int64_t gaps = 0;
    int departed = 0;
    for (const ReaderStats& r : stats) {
        gaps += r.gaps;
        if (r.closed) ++departed;
    }
    std::sort(waited.begin(), waited.end());
    std::printf("registration beside %d players sending to all without pause: %zu newcomers, %d "
                "without an id, median %.1f ms, p99 %.1f ms, max %.1f ms; players departed %d, "
                "gaps %lld\n",
                kClients, waited.size(), failed, percentile(waited, 0.5), percentile(waited, 0.99),
                waited.empty() ? 0.0 : waited.back(), departed, (long long)gaps);
    for (int slot : slots) socket_close(slot);
}

// What a flooding connection sends, 50,000 packets of seven bytes at once and then 100,000 a
// second: nothing, texts of no length from its own player to an id nobody has (taken, sent
// nowhere), or packets the host drops at its source check: from an unregistered connection with
// source 0, or from a registered one naming another player's id.
enum class Flood { None, OwnId, Unregistered, OtherId };

// Four players each asking a session check as soon as the last is answered, while one connection
// floods the host for 4 s: the checks' round trips, the players' longest time without an answer,
// and whether the flooder's connection was closed.
void flood_figures(Flood kind, const char* name) {
    constexpr int kCheckers = 4;
    constexpr int kAtOnce = 50000;  // packets
    constexpr int kRate = 100000;   // packets a second
    HostedSession host;
    std::vector<int> checkers(kCheckers);
    std::vector<uint16_t> ids(kCheckers);
    for (int i = 0; i < kCheckers; ++i) checkers[size_t(i)] = host.join(&ids[size_t(i)]);
    uint16_t flooder_id = 0;
    int flooder = kind == Flood::Unregistered ? connect_to(host.port)
                  : kind == Flood::None       ? -1
                                              : host.join(&flooder_id);
    uint16_t source = kind == Flood::OwnId ? flooder_id : kind == Flood::OtherId ? ids[0] : 0;
    uint16_t destination = kind == Flood::OwnId ? 0x7FFF : PLAYER_ID_EVERY;
    std::atomic<bool> stop{false};
    bool flooder_closed = false;
    std::thread flooding([&] {
        if (flooder < 0) return;
        uint8_t packet[PACKET_HEADER_SIZE];
        packet_header_write(PacketHeader{PACKET_TEXT, 0, destination, source}, packet);
        std::string burst;
        for (int i = 0; i < 1000; ++i) burst.append(reinterpret_cast<char*>(packet), sizeof packet);
        char sink[4096];
        auto start = std::chrono::steady_clock::now();
        int64_t sent = 0;
        while (!stop) {
            int64_t due =
                kAtOnce + int64_t(ms_of(std::chrono::steady_clock::now() - start) * kRate / 1000);
            while (sent < due && socket_queued(flooder) < 256 * 1024) {
                int64_t n = std::min<int64_t>(due - sent, 1000);
                socket_send_queued(flooder, burst.data(), int32_t(n * PACKET_HEADER_SIZE), 1 << 30);
                sent += n;
            }
            if (socket_flush(flooder) < 0) break;
            int got = socket_receive(flooder, sink, sizeof sink, 0);
            if (got == 0) {
                flooder_closed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::vector<double>> trips(kCheckers);
    std::vector<double> silences(kCheckers, 0);
    std::vector<int> unanswered(kCheckers, 0);
    std::vector<std::thread> asking;
    for (int i = 0; i < kCheckers; ++i) {
        asking.emplace_back([&, i] {
            int slot = checkers[size_t(i)];
            uint8_t check[PACKET_HEADER_SIZE];
            packet_header_write(PacketHeader{PACKET_SESSION_CHECK, 0, 0, ids[size_t(i)]}, check);
            auto last = std::chrono::steady_clock::now();
            while (!stop) {
                auto asked = std::chrono::steady_clock::now();
                if (socket_send(slot, check, sizeof check, nullptr) != int(sizeof check)) break;
                uint8_t answer[PACKET_HEADER_SIZE + 2];
                if (socket_wait_readable(slot, 3000) != 1 ||
                    socket_receive(slot, answer, sizeof answer, 1) != int(sizeof answer)) {
                    ++unanswered[size_t(i)];
                    break;
                }
                auto now = std::chrono::steady_clock::now();
                trips[size_t(i)].push_back(ms_of(now - asked));
                silences[size_t(i)] = std::max(silences[size_t(i)], ms_of(now - last));
                last = now;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    stop = true;
    for (std::thread& t : asking) t.join();
    flooding.join();
    std::vector<double> all;
    for (const std::vector<double>& t : trips) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    int failed = 0;
    for (int n : unanswered) failed += n;
    std::printf("session checks beside a flood of %s: %zu answered, %d unanswered, median %.2f ms, "
                "p99 %.2f ms, max %.1f ms; longest silence %.1f ms%s\n",
                name, all.size(), failed, percentile(all, 0.5), percentile(all, 0.99),
                all.empty() ? 0.0 : all.back(), *std::max_element(silences.begin(), silences.end()),
                flooder_closed ? "; the flooder was closed" : "");
    for (int slot : checkers) socket_close(slot);
    if (flooder >= 0) socket_close(flooder);
}

void flood_figures() {
    flood_figures(Flood::None, "nothing (no flooder)");
    flood_figures(Flood::OwnId, "texts from the flooder's own player to nobody");
    flood_figures(Flood::Unregistered, "packets from an unregistered connection, source 0");
    flood_figures(Flood::OtherId, "packets from a registered connection naming another's id");
}

// The most players a peer may claim: one connection registers hidden players until the ids run
// out, then a sender broadcasts to one fast reader for 3 s; the sender's messages per second and
// the process's memory for the players.
double crowded_sender_rate(int* players, double* memory_mib) {
    HostedSession host;
    uint16_t id[2];
    int sender = host.join(&id[0]);
    int fast = host.join(&id[1]);
    int crowd = connect_to(host.port);
    int64_t before = status_bytes("VmRSS:");
    uint8_t request[PACKET_HEADER_SIZE + ADD_PLAYER_PAYLOAD_SIZE] = {};
    packet_header_write(PacketHeader{PACKET_ADD_PLAYER, ADD_PLAYER_PAYLOAD_SIZE, 0, 0}, request);
    request[PACKET_HEADER_SIZE + 6] = 1;  // hidden
    memset(request + PACKET_HEADER_SIZE + 8, 'n', PLAYER_NAME_SIZE - 1);
    std::atomic<bool> stop_answers{false};
    ReaderStats answers;
    std::thread answer_reader([&] { read_fast(crowd, stop_answers, &answers); });
    const int64_t wanted = int64_t(PLAYER_ID_MAX) - PLAYER_ID_FIRST - 2;
    for (int64_t n = 0; n < wanted;) {
        while (n < wanted && socket_queued(crowd) < 256 * 1024) {
            socket_send_queued(crowd, request, int32_t(sizeof request), 1 << 30);
            ++n;
        }
        socket_flush(crowd);
        SocketWait w{crowd, 0, 1, 0, 0};
        socket_wait(&w, 1, 1);
    }
    while (socket_flush(crowd) > 0) {
        SocketWait w{crowd, 0, 1, 0, 0};
        socket_wait(&w, 1, 10);
    }
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answers.messages < wanted && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *players = int(answers.messages);
    *memory_mib = double(status_bytes("VmRSS:") - before) / 1048576.0;
    std::atomic<bool> stop_readers{false};
    ReaderStats stats;
    std::thread reader([&] { read_fast(fast, stop_readers, &stats); });
    double rate = sending_rate(sender, id[0]);
    stop_readers = true;
    stop_answers = true;
    reader.join();
    answer_reader.join();
    for (int slot : {sender, fast, crowd}) socket_close(slot);
    return rate;
}

// The worst input found for the host's memory: 126 players that never read while one more sends
// full packets to all as fast as it can, until the system's buffers are full and every backlog
// has passed its bound (or 30 s); the process's peak memory and CPU.
void worst_case_memory() {
    HostedSession host;
    uint16_t id = 0;
    int sender = host.join(&id);
    std::vector<int> silent;
    for (int i = 0; i < SESSION_CLIENT_MAX - 2; ++i) {
        uint16_t ignored = 0;
        silent.push_back(host.join(&ignored));
    }
    int64_t before = status_bytes("VmRSS:");
    peak_reset();
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    std::atomic<bool> stop{false};
    int64_t sent = 0;
    auto start = std::chrono::steady_clock::now();
    std::thread sending([&] { sent = send_fast(sender, id, PACKET_PAYLOAD_MAX, stop); });
    int departed = 0;
    while (departed < int(silent.size()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (session_next_departed(host.s) != 0) ++departed;
    }
    double seconds = ms_of(std::chrono::steady_clock::now() - start) / 1000;
    stop = true;
    sending.join();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    std::printf("%zu players that never read, one sending full packets to all: %lld packets, %d "
                "departed in %.1f s, peak memory %.1f MiB above the %.1f MiB before, CPU %.1f s\n",
                silent.size(), (long long)sent, departed, seconds,
                double(status_bytes("VmHWM:") - before) / 1048576.0, double(before) / 1048576.0,
                cpu);
    socket_close(sender);
    for (int slot : silent) socket_close(slot);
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
    // --no-figures: the benchmark pairs alone, without the runs of slow and absent readers.
    bool figures = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-figures") != 0) continue;
        figures = false;
        for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
        --argc;
        break;
    }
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
    if (!figures) return 0;
    // References of its own, so that a session's close never takes the layer down under the
    // clients.
    for (int i = 0; i < 8; ++i) net_acquire();
    paused_reader_figures();
    // In turns over a few rounds, the best of each, as for the pairs.
    double alone = 0, beside_slow = 0;
    for (int round = 0; round < kRounds; ++round) {
        alone = std::max(alone, sender_rate(false));
        beside_slow = std::max(beside_slow, sender_rate(true));
    }
    std::printf("sender's messages per second: %.0f with no slow reader, %.0f beside one taking "
                "40 KB/s, ratio %.3f\n",
                alone, beside_slow, alone > 0 ? beside_slow / alone : 0.0);
    int crowd = 0;
    double crowd_memory = 0;
    double crowded = crowded_sender_rate(&crowd, &crowd_memory);
    std::printf("beside one connection holding %d hidden players (%.1f MiB): sender's messages "
                "per second %.0f, ratio to none %.3f\n",
                crowd, crowd_memory, crowded, alone > 0 ? crowded / alone : 0.0);
    rejoining_peer_figures();
    flood_figures();
    registration_under_flood();
    many_clients_figures();
    worst_case_memory();
    while (socket_layer_references() > 0) net_release();
    for (bool warmed : {false, true}) {
        FirstFetch first = first_fetches(warmed);
        std::printf("first 50 MiB fetch from a fresh %s server: HTTP client %.1f ms, bare socket "
                    "read %.1f ms, ratio bare/HTTP %.3f\n",
                    warmed ? "warmed" : "cold", first.http_ms, first.bare_ms,
                    first.http_ms > 0 ? first.bare_ms / first.http_ms : 0.0);
    }
    return 0;
}
