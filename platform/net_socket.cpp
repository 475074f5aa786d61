// POSIX sockets behind the engine's socket layer.
#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

// One per thread, so a failure on one thread does not disturb the code another is about to read.
// Successful calls generally set it back to 0, so it has to be read right after the failure.
thread_local int last_socket_error = 0;
// Shared by all threads. Opening a socket, reading the host name and resolving a name need it
// above 0; calls on an existing socket do not check it.
std::atomic<int> startups{0};

// Errors of this numbering that stand for an errno value, both ways.
struct ErrorPair {
    int code;
    int error;
};

// Both directions take the first match, so the order matters where a code appears twice: EPERM
// becomes 10013, but 10013 turns back into EACCES. In the same way 10024 gives EMFILE and 10054
// gives ECONNRESET.
constexpr ErrorPair error_pairs[] = {
    {8, ENOMEM},
    {10004, EINTR},
    {10009, EBADF},
    {10013, EACCES},
    {10013, EPERM},
    {10014, EFAULT},
    {10022, EINVAL},
    {10024, EMFILE},
    {10024, ENFILE},
    {10035, EAGAIN},
    {10036, EINPROGRESS},
    {10037, EALREADY},
    {10038, ENOTSOCK},
    {10039, EDESTADDRREQ},
    {10040, EMSGSIZE},
    {10041, EPROTOTYPE},
    {10042, ENOPROTOOPT},
    {10043, EPROTONOSUPPORT},
    {10044, ESOCKTNOSUPPORT},
    {10045, EOPNOTSUPP},
    {10046, EPFNOSUPPORT},
    {10047, EAFNOSUPPORT},
    {10048, EADDRINUSE},
    {10049, EADDRNOTAVAIL},
    {10050, ENETDOWN},
    {10051, ENETUNREACH},
    {10052, ENETRESET},
    {10053, ECONNABORTED},
    {10054, ECONNRESET},
    {10054, EPIPE},
    {10055, ENOBUFS},
    {10056, EISCONN},
    {10057, ENOTCONN},
    {10058, ESHUTDOWN},
    {10059, ETOOMANYREFS},
    {10060, ETIMEDOUT},
    {10061, ECONNREFUSED},
    {10062, ELOOP},
    {10063, ENAMETOOLONG},
    {10064, EHOSTDOWN},
    {10065, EHOSTUNREACH},
    {10066, ENOTEMPTY},
    {10068, EUSERS},
    {10069, EDQUOT},
    {10070, ESTALE},
    {10071, EREMOTE},
};

// errno values without a counterpart above keep their own number, moved out of the way.
constexpr int UNMAPPED_ERRNO_BASE = 20000;

int code_from_errno(int e) {
    if (e == 0) return 0;
    // On Linux EWOULDBLOCK and EAGAIN are the same number, so both are answered here before the
    // table is searched.
    if (e == EWOULDBLOCK) return SOCKET_ERROR_WOULD_BLOCK;
    for (const ErrorPair& pair : error_pairs) {
        if (pair.error == e) return pair.code;
    }
    // EIO, which is 5 on Linux, becomes 20005; platform_socket_error_message subtracts the base
    // again to find its text.
    return UNMAPPED_ERRNO_BASE + e;
}

// Turns a getaddrinfo result into this layer's numbering. Those results are a separate set of
// numbers from errno, so they must not go through code_from_errno.
int code_from_lookup(int result) {
    switch (result) {
        case 0: return 0;
        case EAI_NONAME: return SOCKET_ERROR_HOST_NOT_FOUND;
        case EAI_AGAIN: return 11002;
        case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
        case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: return 11004;
#endif
        case EAI_MEMORY: return 8;
        // Here the real reason is in errno, so nothing that could change errno may run between
        // getaddrinfo and this call.
        case EAI_SYSTEM: return code_from_errno(errno);
        default: return 11003;
    }
}

// Has to come directly after the failing call, before another library call can overwrite errno.
// The code is also returned for callers that pass it on as their own result.
int store_errno() {
    last_socket_error = code_from_errno(errno);
    return last_socket_error;
}

int fd(PlatformSocket socket) { return int(socket); }

// True means the caller must give up, with the error already set. Only negative handles are
// caught; a number that is no longer open goes to the kernel and comes back as EBADF, code 10009.
bool refuse_bad_socket(PlatformSocket socket) {
    if (socket >= 0) return false;
    last_socket_error = SOCKET_ERROR_NOT_SOCKET;
    return true;
}

bool refuse_not_started() {
    if (startups.load() > 0) return false;
    last_socket_error = SOCKET_ERROR_NOT_STARTED;
    return true;
}

// Address and port are stored as they come, so both must already be in network byte order. Port 80
// has to arrive as htons(80), which is 20480 on a little-endian machine. Accept, receive and
// local_address hand them out in the same order.
sockaddr_in ipv4(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = port;
    a.sin_addr.s_addr = address;
    return a;
}

}  // namespace

int platform_socket_startup() {
    startups.fetch_add(1);
    last_socket_error = 0;
    return 0;
}

int platform_socket_cleanup() {
    // The count goes down only from above 0, which a plain decrement could not ensure between
    // threads. A failed exchange reloads now. Afterwards now holds the count before the decrement:
    // 2 leaves 1 and succeeds, while 0 stays 0 and reports not started.
    int now = startups.load();
    while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
    }
    last_socket_error = now > 0 ? 0 : SOCKET_ERROR_NOT_STARTED;
    return last_socket_error;
}

PlatformSocket platform_socket_open(bool datagram) {
    if (refuse_not_started()) return PLATFORM_SOCKET_NONE;
    // Close-on-exec keeps the descriptor from being inherited by a program this process starts.
    int made = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC,
                        datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (made < 0) {
        store_errno();
        return PLATFORM_SOCKET_NONE;
    }
    last_socket_error = 0;
    return PlatformSocket(made);
}

int platform_socket_set_option(PlatformSocket socket, PlatformSocketOption option,
                               const void* value, int size) {
    if (refuse_bad_socket(socket)) return -1;
    // TCP_NODELAY belongs to the TCP level, the others to the socket level. Any option besides
    // no-delay and broadcast is treated as address reuse, so a new one needs its own case here.
    int level = option == PLATFORM_SOCKET_NO_DELAY ? IPPROTO_TCP : SOL_SOCKET;
    int name = option == PLATFORM_SOCKET_NO_DELAY    ? TCP_NODELAY
               : option == PLATFORM_SOCKET_BROADCAST ? SO_BROADCAST
                                                     : SO_REUSEADDR;
    if (::setsockopt(fd(socket), level, name, value, socklen_t(size)) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return 0;
}

int platform_socket_bind(PlatformSocket socket, uint32_t address, uint16_t port) {
    if (refuse_bad_socket(socket)) return -1;
    // Address 0 binds to all local interfaces, and port 0 lets the system choose a port, which
    // platform_socket_local_address can then read.
    sockaddr_in a = ipv4(address, port);
    if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return 0;
}

int platform_socket_listen(PlatformSocket socket, int backlog) {
    if (refuse_bad_socket(socket)) return -1;
    if (::listen(fd(socket), backlog) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return 0;
}

PlatformSocket platform_socket_accept(PlatformSocket socket, uint32_t* address, uint16_t* port) {
    if (refuse_bad_socket(socket)) return PLATFORM_SOCKET_NONE;
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // On Linux the new socket inherits neither close-on-exec nor non-blocking mode from the
    // listener. The first is asked for here; the second is up to the caller through
    // platform_socket_set_nonblocking.
    int made = ::accept4(fd(socket), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (made < 0) {
        store_errno();
        return PLATFORM_SOCKET_NONE;
    }
    if (address) *address = peer.sin_addr.s_addr;
    if (port) *port = peer.sin_port;
    last_socket_error = 0;
    return PlatformSocket(made);
}

int platform_socket_connect(PlatformSocket socket, uint32_t address, uint16_t port) {
    if (refuse_bad_socket(socket)) return -1;
    sockaddr_in a = ipv4(address, port);
    // On a non-blocking socket a connect that is still under way also ends here as -1, with
    // EINPROGRESS as code 10036. platform_socket_wait_connected then tells how it came out.
    if (::connect(fd(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return 0;
}

// Gives 1 when connected, 0 when the time ran out with the connect still pending, and -1 when it
// failed. A negative time waits without limit, unlike in platform_socket_wait.
int platform_socket_wait_connected(PlatformSocket socket, int milliseconds) {
    if (refuse_bad_socket(socket)) return -1;
    pollfd watch{fd(socket), POLLOUT, 0};
    int ready = ::poll(&watch, 1, milliseconds);
    if (ready < 0) {
        store_errno();
        return -1;
    }
    if (ready == 0) {
        last_socket_error = 0;
        return 0;
    }
    // A refused or unreachable connect reports through the socket's pending error.
    int pending = 0;
    // Reading SO_ERROR also clears it, so the value is kept in pending for the tests below.
    socklen_t size = sizeof pending;
    if (::getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = code_from_errno(pending);
    if (pending != 0 || (watch.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        // Poll can flag trouble with no pending error left to read; connection refused then stands
        // in, so that -1 comes with a nonzero code.
        if (last_socket_error == 0) last_socket_error = 10061;
        return -1;
    }
    return 1;
}

int64_t platform_socket_send(PlatformSocket socket, const void* bytes, int64_t count,
                             uint32_t address, uint16_t port, bool datagram) {
    if (refuse_bad_socket(socket)) return -1;
    ssize_t sent;
    if (datagram) {
        sockaddr_in to = ipv4(address, port);
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, code 10054, instead of a
        // SIGPIPE that would by default end the process.
        sent = ::sendto(fd(socket), bytes, size_t(count), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        // A stream may take fewer bytes than offered, so the caller has to compare the result with
        // count and send the rest. Address and port are not used here.
        sent = ::send(fd(socket), bytes, size_t(count), MSG_NOSIGNAL);
    }
    if (sent < 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return int64_t(sent);
}

int64_t platform_socket_send_gather(PlatformSocket socket, const PlatformBytes* pieces, int count) {
    if (refuse_bad_socket(socket)) return -1;
    iovec parts[PLATFORM_GATHER_MAX];
    if (count < 0) count = 0;
    // Pieces beyond the limit are not sent. The result counts only the bytes taken, so the caller
    // can see what remains.
    if (count > PLATFORM_GATHER_MAX) count = PLATFORM_GATHER_MAX;
    for (int i = 0; i < count; ++i) {
        parts[i].iov_base = const_cast<void*>(pieces[i].bytes);
        parts[i].iov_len = pieces[i].count > 0 ? size_t(pieces[i].count) : 0;
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size_t(count);
    // The pieces go out in one call, in order, without being copied together first. No destination
    // is given, so a datagram socket must be connected beforehand.
    ssize_t sent = ::sendmsg(fd(socket), &message, MSG_NOSIGNAL);
    if (sent < 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return int64_t(sent);
}

int64_t platform_socket_receive(PlatformSocket socket, void* buffer, int64_t size, bool datagram,
                                uint32_t* from_address, uint16_t* from_port) {
    // Cleared before anything can fail, so the caller never reads an old sender; for a stream they
    // stay 0.
    if (from_address) *from_address = 0;
    if (from_port) *from_port = 0;
    if (refuse_bad_socket(socket)) return -1;
    // A negative size would turn into a huge one in the cast to size_t.
    if (size < 0) size = 0;
    ssize_t got;
    if (datagram) {
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        // MSG_TRUNC gives the datagram's whole length, so a cut one is told apart.
        got = ::recvfrom(fd(socket), buffer, size_t(size), MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got >= 0) {
            if (from_address) *from_address = from.sin_addr.s_addr;
            if (from_port) *from_port = from.sin_port;
        }
        // A 1500-byte datagram read into 512 bytes gives got = 1500 and fails with the
        // message-size error. The first 512 bytes are in the buffer, the rest is lost, and the
        // sender has already been reported.
        if (got > size) {
            last_socket_error = SOCKET_ERROR_MESSAGE_SIZE;
            return -1;
        }
    } else {
        // With a nonzero size, 0 bytes from a stream means that the peer has finished sending, not
        // that nothing has arrived yet.
        got = ::recv(fd(socket), buffer, size_t(size), 0);
    }
    if (got < 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return int64_t(got);
}

// Returns the error code itself, 0 on success, where most calls here return -1.
int platform_socket_set_nonblocking(PlatformSocket socket, bool nonblocking) {
    if (refuse_bad_socket(socket)) return last_socket_error;
    int flags = ::fcntl(fd(socket), F_GETFL);
    if (flags < 0) return store_errno();
    // The current flags are read first and only this bit is changed, so the other flags survive.
    flags = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd(socket), F_SETFL, flags) != 0) return store_errno();
    last_socket_error = 0;
    return 0;
}

int platform_socket_readable(PlatformSocket socket) {
    if (refuse_bad_socket(socket)) return -1;
    pollfd watch{fd(socket), POLLIN, 0};
    // A zero timeout makes this a look without waiting. A hang-up or a socket error also counts as
    // readable, because a receive would then return at once.
    int ready = ::poll(&watch, 1, 0);
    if (ready < 0) {
        store_errno();
        return -1;
    }
    if (watch.revents & POLLNVAL) {
        last_socket_error = SOCKET_ERROR_NOT_SOCKET;
        return -1;
    }
    last_socket_error = 0;
    return ready > 0 ? 1 : 0;
}

int platform_socket_wait(PlatformSocketWait* waits, int count, int milliseconds) {
    // Kept for the thread's next wait: a session thread waits every pass, and would otherwise
    // take this from the heap and give it back each time.
    thread_local std::vector<pollfd> watch;
    // Used by both loops, so that they skip the same entries. With three waits of which the middle
    // one asks for nothing, watch holds two entries and waits[2] reads watch[1].
    auto asked = [](const PlatformSocketWait& w) { return w.socket >= 0 && (w.read || w.write); };
    watch.clear();
    for (int i = 0; i < count; ++i) {
        waits[i].readable = waits[i].writable = false;
        if (!asked(waits[i])) continue;
        short events = short((waits[i].read ? POLLIN : 0) | (waits[i].write ? POLLOUT : 0));
        watch.push_back(pollfd{fd(waits[i].socket), events, 0});
    }
    // A negative time becomes 0, so this call never waits without limit. If no entry asks for
    // anything, it simply sleeps for the given time.
    int ready = ::poll(watch.data(), nfds_t(watch.size()), milliseconds < 0 ? 0 : milliseconds);
    if (ready < 0) {
        // A signal that cuts the wait short counts as nothing ready; the flags were already
        // cleared above.
        if (errno == EINTR) {
            last_socket_error = 0;
            return 0;
        }
        store_errno();
        return -1;
    }
    // Trouble counts as ready for whatever was asked, so the caller's next receive or send meets
    // the error instead of waiting on a dead socket.
    const short trouble = POLLERR | POLLHUP | POLLNVAL;
    for (int i = 0, k = 0; i < count; ++i) {
        PlatformSocketWait& w = waits[i];
        if (!asked(w)) continue;
        short got = watch[size_t(k++)].revents;
        w.readable = w.read && (got & (POLLIN | trouble));
        w.writable = w.write && (got & (POLLOUT | trouble));
    }
    last_socket_error = 0;
    // Counts sockets, not flags: one that is both readable and writable adds 1.
    return ready;
}

int64_t platform_socket_pending(PlatformSocket socket) {
    if (refuse_bad_socket(socket)) return -1;
    int waiting = 0;
    // For a stream this is the number of bytes waiting; for a UDP socket on Linux it is the size
    // of the next datagram.
    if (::ioctl(fd(socket), FIONREAD, &waiting) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return waiting;
}

int platform_socket_close(PlatformSocket socket) {
    if (refuse_bad_socket(socket)) return -1;
    // With lingering off, close returns at once and the system still tries to deliver queued data.
    // The shutdown before it wakes a thread blocked in a receive on this socket, which close alone
    // does not do on Linux. Its result is ignored, since it fails on a socket that was never
    // connected.
    linger off{};
    ::setsockopt(fd(socket), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::shutdown(fd(socket), SHUT_RDWR);
    if (::close(fd(socket)) != 0) {
        store_errno();
        return -1;
    }
    last_socket_error = 0;
    return 0;
}

// Both pointers must be valid, as they are written first. A failure shows only as 0 and 0 together
// with the last error.
void platform_socket_local_address(PlatformSocket socket, uint32_t* address, uint16_t* port) {
    *address = 0;
    *port = 0;
    if (refuse_bad_socket(socket)) return;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        store_errno();
        return;
    }
    *address = local.sin_addr.s_addr;
    *port = local.sin_port;
}

bool platform_host_name(char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    if (refuse_not_started()) return false;
    char name[256];
    if (::gethostname(name, sizeof name) != 0) {
        store_errno();
        return false;
    }
    // A host name that is cut to fit may come without its terminating zero.
    name[sizeof name - 1] = 0;
    snprintf(out, out_size, "%s", name);
    last_socket_error = 0;
    return true;
}

int platform_resolve_ipv4(const char* name, uint32_t* addresses, int max) {
    if (refuse_not_started()) return -1;
    if (!name) name = "";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) {
        last_socket_error = code_from_lookup(result);
        // EAI_SYSTEM with errno at 0 would give code 0; a failure must not look like success.
        if (last_socket_error == 0) last_socket_error = SOCKET_ERROR_HOST_NOT_FOUND;
        return -1;
    }
    int count = 0;
    for (addrinfo* entry = found; entry && count < max; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // Repeated addresses are dropped and do not use up room in max; the order of the lookup is
        // kept.
        for (int i = 0; i < count; ++i) seen = seen || addresses[i] == address;
        if (!seen) addresses[count++] = address;
    }
    ::freeaddrinfo(found);
    last_socket_error = 0;
    return count;
}

bool platform_socket_error_message(int code, char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    const char* text = nullptr;
    // Declared out here because text may still point into it when it is copied at the end.
    char scratch[256];
    if (code == 0) {
        text = "Success";
    } else if (code == SOCKET_ERROR_NOT_STARTED) {
        text = "The socket layer has not been started";
    } else if (code == SOCKET_ERROR_HOST_NOT_FOUND) {
        text = gai_strerror(EAI_NONAME);
    } else if (code == 11002) {
        text = gai_strerror(EAI_AGAIN);
    } else if (code == 11003) {
        text = gai_strerror(EAI_FAIL);
    } else if (code == 11004) {
        text = "The name has no address of the requested kind";
    } else {
        int error = 0;
        for (const ErrorPair& pair : error_pairs) {
            if (pair.code == code) {
                error = pair.error;
                break;
            }
        }
        // Undoes the shift made by code_from_errno for 20001 to 24095: 20005 becomes errno 5. Any
        // other code missing from the table gives false and an empty out.
        if (error == 0 && code > UNMAPPED_ERRNO_BASE && code < UNMAPPED_ERRNO_BASE + 4096) {
            error = code - UNMAPPED_ERRNO_BASE;
        }
        if (error == 0) return false;
        // The GNU strerror_r hands back its own text or one in scratch.
        text = strerror_r(error, scratch, sizeof scratch);
    }
    if (!text || !*text) return false;
    snprintf(out, out_size, "%s", text);
    return true;
}

int platform_socket_last_error() { return last_socket_error; }

