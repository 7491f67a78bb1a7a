#pragma once

#include <cstddef>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// "%s (Error code:%s)" with the system's text for an errno value and the value.
std::string SocketErrorMessage(int errorCode);
[[noreturn]] void RaiseSocketError(int errorCode);

// A blocking TCP connection with send and receive timeouts that can switch to TLS. Server
// certificates are verified against the system's CAs plus an optional extra CA file, and the
// name (or IP address) the connection was made to must match the certificate.
class TSmtpSocket {
  public:
    TSmtpSocket() = default;
    ~TSmtpSocket();
    TSmtpSocket(const TSmtpSocket&) = delete;
    TSmtpSocket& operator=(const TSmtpSocket&) = delete;

    // Tries every address of host in turn; socket errors raise "%s (Error code:%s)".
    void Connect(const std::string& host, int port, int timeoutMs);
    // The TLS handshake on the open connection; failures raise "TLS connection to host:port
    // failed: " and the reason, for a timeout or reset the socket error text.
    void StartTls(const std::string& extraCaFile);

    // Sends everything; "Connection close gracefully!" when the peer takes nothing.
    void SendAll(std::string_view data);
    // At most size bytes; 0 when the peer closed the connection. A timeout raises
    // "Connection timed out (Error code:110)", plain or over TLS.
    size_t Receive(char* buffer, size_t size);

    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsEncrypted() const { return ssl_ != nullptr; }
    // The connected peer's address is a loopback address (127.0.0.0/8 or ::1).
    bool PeerIsLoopback() const;
    std::string PeerName() const { return host_ + ":" + std::to_string(port_); }
    // This end's address as an SMTP address literal: "[192.0.2.1]" or "[IPv6:2001:db8::1]".
    std::string LocalAddressLiteral() const;

  private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string host_;
    int port_ = 0;
};
