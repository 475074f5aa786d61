// POSIX sockets behind the engine's socket layer.
#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

thread_local int last_socket_error = 0;

// The engine speaks the Windows Sockets numbers; map the ones its callers test for.
int socket_error_from_errno(int e) {
    switch (e) {
        case 0: return 0;
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EBADF: return 10038;
        case EMSGSIZE: return 10040;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case EPIPE: return 10054;
        case ENOTCONN: return 10057;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        case EINVAL: return 10022;
        default: return 10000 + (e & 0xFFF);
    }
}

}  // namespace

int64_t platform_socket_send(PlatformSocket socket, const void* bytes, int64_t count,
                             uint32_t address, uint16_t port, bool datagram) {
    if (socket < 0) {
        last_socket_error = 10038;
        return -1;
    }
    ssize_t sent;
    if (datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = port;
        to.sin_addr.s_addr = address;
        sent = ::sendto(int(socket), bytes, size_t(count), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        sent = ::send(int(socket), bytes, size_t(count), MSG_NOSIGNAL);
    }
    last_socket_error = sent < 0 ? socket_error_from_errno(errno) : 0;
    return sent < 0 ? -1 : int64_t(sent);
}

int platform_socket_close(PlatformSocket socket) {
    if (socket < 0) {
        last_socket_error = 10038;
        return -1;
    }
    linger off{};
    ::setsockopt(int(socket), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::shutdown(int(socket), SHUT_RDWR);
    int result = ::close(int(socket));
    last_socket_error = result < 0 ? socket_error_from_errno(errno) : 0;
    return result < 0 ? -1 : 0;
}

int platform_socket_last_error() { return last_socket_error; }
