/*
 * A blocking TCP connection that can switch to TLS on the same socket. Connect tries each resolved
 * address with a poll-bounded connect, then sets receive and send timeouts so that later blocking
 * calls end with EAGAIN, which is reported as ETIMEDOUT. StartTls builds a fresh context and
 * session on the open descriptor and checks the peer certificate against the host name or IP
 * literal. Once ssl_ is set, SendAll and Receive go through OpenSSL; until then they use plain
 * send and recv. Close releases all three resources, and Connect calls it first, so an object can
 * reconnect.
 */
#include "mail/SmtpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// Writes on a socket the peer has closed raise SIGPIPE; TLS writes cannot pass MSG_NOSIGNAL,
// so the signal is blocked on this thread for the write and a signal it caused is consumed.
class TSigPipeGuard {
  public:
    // Records whether SIGPIPE was already pending before blocking it, so the destructor drains
    // only signals raised while the guard was active.
    TSigPipeGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &old_);
    }
    ~TSigPipeGuard() {
        // A zero-timeout sigtimedwait consumes every pending SIGPIPE without waiting. It is
        // skipped when one was pending beforehand, so that signal is still delivered once the old
        // mask returns.
        if (!wasPending_) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t old_;
    bool wasPending_ = false;
};

// Empties OpenSSL's per-thread error queue and joins the entries with "; ". The result is empty
// when the queue was empty, and callers substitute their own reason in that case.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof(buf));
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

// Dotted IPv4 or IPv6 text. StartTls matches such a host against the certificate's IP addresses
// and sends no server name for it.
bool IsIpLiteral(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// Returns 0 or an errno value and never throws. The socket is made non-blocking so the connect can
// be bounded by poll, and a timeout of 0 or less waits without limit. An interrupted poll restarts
// with the full timeout. SO_ERROR yields the outcome of the pending connect. The original flags
// are restored only on success, and the caller closes the descriptor on failure.
int ConnectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, addr, len);
    int error = 0;
    if (rc != 0) {
        if (errno != EINPROGRESS) return errno;
        pollfd p{fd, POLLOUT, 0};
        do {
            rc = poll(&p, 1, timeoutMs > 0 ? timeoutMs : -1);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) return ETIMEDOUT;
        if (rc < 0) return errno;
        socklen_t errorLen = sizeof(error);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLen) != 0) return errno;
        if (error != 0) return error;
    }
    fcntl(fd, F_SETFL, flags);
    return 0;
}

// The errno a TLS call failed with, as the plain socket path reports it: a receive or send
// timeout (the socket's timeouts make OpenSSL see "try again") reads as ETIMEDOUT; 0 when the
// failure was not the socket's.
int TlsSocketError(int sslError, int savedErrno) {
    if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) return ETIMEDOUT;
    if (sslError != SSL_ERROR_SYSCALL) return 0;
    if (savedErrno == EAGAIN || savedErrno == EWOULDBLOCK) return ETIMEDOUT;
    return savedErrno;
}

}  // namespace

// The GNU form of strerror_r may return a static string instead of filling the buffer, so the
// returned pointer is the one used. For example, 110 gives "Connection timed out (Error
// code:110)".
std::string SocketErrorMessage(int errorCode) {
    char buffer[256] = {};
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    return Format("%s (Error code:%s)", TrimRight(text), std::to_string(errorCode));
}

void RaiseSocketError(int errorCode) {
    throw EqzException(SocketErrorMessage(errorCode));
}

TSmtpSocket::~TSmtpSocket() {
    Close();
}

// host_ and port_ are kept for PeerName and for the certificate name check in StartTls.
void TSmtpSocket::Connect(const std::string& host, int port, int timeoutMs) {
    Close();
    host_ = host;
    port_ = port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    // getaddrinfo returns its own error codes, not errno values, so rc is printed directly instead
    // of going through SocketErrorMessage.
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr)
        throw EqzException(Format("%s (Error code:%s)", "Host not found", std::to_string(rc)));
    int lastError = EHOSTUNREACH;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor out of child processes started by exec.
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = ConnectWithTimeout(fd, a->ai_addr, a->ai_addrlen, timeoutMs);
        // The first address that connects wins. The timeout applies to each address separately, so
        // two unreachable addresses with 60000 ms each can take up to 120 s.
        if (error == 0) {
            fd_ = fd;
            break;
        }
        lastError = error;
        ::close(fd);
    }
    freeaddrinfo(found);
    if (fd_ < 0) RaiseSocketError(lastError);
    if (timeoutMs > 0) {
        // For example, 1500 ms gives {1 s, 500000 us}.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0 ||
            setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) {
            int error = errno;
            Close();
            RaiseSocketError(error);
        }
    }
}

void TSmtpSocket::StartTls(const std::string& extraCaFile) {
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) throw EqzException("Cannot create the TLS context: " + OpenSslErrors());
    // Refuses protocol versions below TLS 1.2.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // A peer that closes without close_notify reads as a closed connection; replies are
    // complete only with their final line anyway.
    SSL_CTX_set_options(ctx_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The system's CAs are loaded first, and the extra file adds to them.
    SSL_CTX_set_default_verify_paths(ctx_);
    if (!extraCaFile.empty() &&
        SSL_CTX_load_verify_locations(ctx_, extraCaFile.c_str(), nullptr) != 1)
        throw EqzException(
            Format("Cannot load the certificate file %s: %s", extraCaFile, OpenSslErrors()));
    // With SSL_VERIFY_PEER and no callback, the handshake fails when the chain does not verify.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr) throw EqzException("Cannot create the TLS session: " + OpenSslErrors());
    SSL_set_fd(ssl_, fd_);
    // SSL_set1_host makes verification check the certificate's name, and SSL_set_tlsext_host_name
    // sends it as SNI. SNI carries only host names, which is why IP literals take the other
    // branch.
    if (IsIpLiteral(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host_.c_str());
        SSL_set1_host(ssl_, host_.c_str());
    }
    int rc, sslError, savedErrno;
    {
        TSigPipeGuard guard;
        // Cleared so that a savedErrno of 0 means the handshake's system calls did not set errno.
        errno = 0;
        rc = SSL_connect(ssl_);
        // Taken before the guard's own calls can change errno.
        savedErrno = errno;
        sslError = SSL_get_error(ssl_, rc);
    }
    if (rc != 1) {
        // A certificate verification failure is reported ahead of socket or library errors, since
        // it is the more specific reason.
        long verify = SSL_get_verify_result(ssl_);
        std::string reason;
        if (verify != X509_V_OK)
            reason = X509_verify_cert_error_string(verify);
        else if (int socketError = TlsSocketError(sslError, savedErrno); socketError != 0)
            reason = SocketErrorMessage(socketError);
        else
            reason = OpenSslErrors();
        // An empty reason occurs when neither verification, the socket nor OpenSSL's queue gave
        // one, for example when the peer simply closed.
        if (reason.empty())
            reason = sslError == SSL_ERROR_SYSCALL || sslError == SSL_ERROR_ZERO_RETURN
                         ? "the server closed the connection during the handshake"
                         : "handshake failed";
        throw EqzException(Format("TLS connection to %s failed: %s", PeerName(), reason));
    }
}

// Loops because send and SSL_write may take only part of the data, and each pass continues from
// offset sent.
void TSmtpSocket::SendAll(std::string_view data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n;
        if (ssl_ != nullptr) {
            int err = SSL_ERROR_NONE, savedErrno = 0;
            {
                TSigPipeGuard guard;
                // Clearing the queue first makes SSL_get_error and OpenSslErrors describe this
                // write only.
                ERR_clear_error();
                errno = 0;
                n = SSL_write(ssl_, data.data() + sent, static_cast<int>(data.size() - sent));
                savedErrno = errno;
                if (n <= 0) err = SSL_get_error(ssl_, static_cast<int>(n));
            }
            if (n <= 0) {
                if (err == SSL_ERROR_ZERO_RETURN)
                    throw EqzException("Connection close gracefully!");
                if (int socketError = TlsSocketError(err, savedErrno); socketError != 0)
                    RaiseSocketError(socketError);
                std::string reason = OpenSslErrors();
                throw EqzException(Format("TLS write to %s failed: %s", PeerName(),
                                          reason.empty() ? "connection lost" : reason));
            }
        } else {
            // MSG_NOSIGNAL already suppresses SIGPIPE here, so the plain path needs no guard.
            n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                // An interrupted send is retried at the same offset.
                if (errno == EINTR) continue;
                RaiseSocketError(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
            }
            if (n == 0) throw EqzException("Connection close gracefully!");
        }
        sent += static_cast<size_t>(n);
    }
}

size_t TSmtpSocket::Receive(char* buffer, size_t size) {
    while (true) {
        if (ssl_ != nullptr) {
            ERR_clear_error();
            errno = 0;
            int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            if (n > 0) return static_cast<size_t>(n);
            int savedErrno = errno;
            int err = SSL_get_error(ssl_, n);
            // A close_notify from the peer is returned as 0, the same as an orderly close on the
            // plain path.
            if (err == SSL_ERROR_ZERO_RETURN) return 0;
            if (err == SSL_ERROR_SYSCALL && savedErrno == EINTR) continue;
            if (err == SSL_ERROR_SYSCALL && savedErrno == 0) return 0;  // closed, no close_notify
            if (int socketError = TlsSocketError(err, savedErrno); socketError != 0)
                RaiseSocketError(socketError);
            std::string reason = OpenSslErrors();
            throw EqzException(Format("TLS read from %s failed: %s", PeerName(),
                                      reason.empty() ? "connection lost" : reason));
        }
        ssize_t n = recv(fd_, buffer, size, 0);
        // recv returns 0 when the peer closed the connection, and that 0 is passed on as is.
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        RaiseSocketError(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
    }
}

// The session is freed before its context, and the descriptor is closed last. Each handle is reset
// after release, so calling Close again, as the destructor does, does nothing.
void TSmtpSocket::Close() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (ctx_ != nullptr) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

bool TSmtpSocket::PeerIsLoopback() const {
    if (fd_ < 0) return false;
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_LOOPBACK(&a->sin6_addr)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) return a->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

std::string TSmtpSocket::LocalAddressLiteral() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    char text[INET6_ADDRSTRLEN] = {};
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return "[127.0.0.1]";
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
            inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof(text));
            return Format("[%s]", text);
        }
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        return Format("[IPv6:%s]", text);
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, text, sizeof(text));
    return Format("[%s]", text);
}
