/*
 * Serves registered bodies over loopback HTTP, with each answer shaped by its resource's fault.
 * The constructor binds a free port and starts an accept thread. Each accepted connection gets a
 * worker thread that reads the request head, records it, looks up the path under the lock, then
 * writes the status, headers and body before closing. Serve can be called while requests are being
 * handled; Url gives the address to fetch. The destructor sets the stop flag, wakes accept with a
 * connection of its own, and joins every thread.
 */
#pragma once
// A small HTTP/1.1 server inside the test process, for answers a well-behaved server never
// gives: no Content-Length, 200 to a Range request, 416, a cut connection, a slow trickle, a
// length that lies. Portable (POSIX sockets and Winsock), so the same tests run under Wine.
// Listens on 127.0.0.1 only; every answer closes its connection.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using kortest_socket = SOCKET;
// Windows closes sockets with closesocket and has no MSG_NOSIGNAL, so both differ by platform.
#define KORTEST_CLOSE closesocket
#define KORTEST_SEND_FLAGS 0
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using kortest_socket = int;
#define KORTEST_CLOSE ::close
#define KORTEST_SEND_FLAGS MSG_NOSIGNAL
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kortest {

enum class Fault {
    None,        // honours ranges: 206 with Content-Range, 416 past the end
    NoLength,    // 200 without Content-Length, end of body = end of connection
    IgnoreRange, // always 200 with the whole body
    RangeIs416,  // 416 to every Range request
    CutAfter,    // the body stops at byte cutAt of the file in the first cutCount answers
                 // (probes count too)
    Trickle,     // the body in pieces of trickleBytes with trickleMs between them
    LyingLength, // Content-Length announces lieExtra more bytes than are sent
    ServerError, // 500 Internal Server Error, with the body as its page
};

// Apart from body and fault, each field matters only to the fault it names: cutAt and cutCount to
// CutAfter, trickleBytes and trickleMs to Trickle, lieExtra to LyingLength.
struct Resource {
    std::string body;
    Fault fault = Fault::None;
    size_t cutAt = 0;
    int cutCount = 1;
    size_t trickleBytes = 1024;
    int trickleMs = 5;
    size_t lieExtra = 100;
};

class FaultServer {
public:
    FaultServer() {
#ifdef _WIN32
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back below, so
        // parallel test processes do not collide.
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 16);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~FaultServer() {
        // The flag is set before the poke, so the accept loop, once woken, closes the poke
        // connection and exits instead of starting a worker for it.
        m_stop = true;
        // Wake the blocking accept with a connection of our own.
        kortest_socket poke = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        connect(poke, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        KORTEST_CLOSE(poke);
        // The acceptor is joined first, so that m_workers no longer grows while the workers are
        // being joined.
        m_acceptor.join();
        for (auto& worker : m_workers)
            worker.join();
        KORTEST_CLOSE(m_listen);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // Replaces any resource already registered under the path, including its remaining cutCount.
    void Serve(const std::string& path, Resource resource) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_resources[path] = std::move(resource);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Port() const {
        return m_port;
    }
    // Every request head received, in order (request line and headers).
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }

private:
    // m_workers is changed only on this thread, and the destructor reads it only after joining
    // this thread.
    void AcceptLoop() {
        while (!m_stop) {
            kortest_socket client = accept(m_listen, nullptr, nullptr);
            if (m_stop) {
                KORTEST_CLOSE(client);
                break;
            }
            m_workers.emplace_back([this, client] { Handle(client); });
        }
    }

    // Each send is capped at 64 KiB so the size fits the int argument. MSG_NOSIGNAL makes a write
    // to a closed peer fail instead of raising SIGPIPE on POSIX, and false tells the caller the
    // peer is gone.
    static bool SendAll(kortest_socket s, const char* data, size_t size) {
        while (size > 0) {
            int n = send(s, data, static_cast<int>(size > 65536 ? 65536 : size), KORTEST_SEND_FLAGS);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Matching ignores case: the name is found in a lowercased copy, and the value is taken from
    // the original at the same offset. Anchoring on "\n" skips the request line. For "\r\nRange:
    // bytes=100-\r\n", pos lands after "range:" and the value becomes "bytes=100-" once the space
    // is dropped.
    static std::string HeaderValue(const std::string& head, const std::string& name) {
        std::string lower = head;
        for (auto& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        size_t pos = lower.find("\n" + name + ":");
        if (pos == std::string::npos) return "";
        pos += name.size() + 2;
        size_t end = head.find('\r', pos);
        std::string value = head.substr(pos, end - pos);
        while (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        return value;
    }

    void Handle(kortest_socket s) {
        std::string head;
        char buf[4096];
        // Reads until the blank line that ends the head; a request body is not read. If the peer
        // closes or an error occurs first, the partial head is used.
        while (head.find("\r\n\r\n") == std::string::npos) {
            int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        Resource res;
        bool found = false;
        bool cutThis = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_requests.push_back(head);
            // The path lies between the first two spaces of the request line, so "GET /f.bin
            // HTTP/1.1" gives "/f.bin"; any path not registered gets a 404.
            size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
            std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
            auto it = m_resources.find(path);
            if (it != m_resources.end()) {
                found = true;
                res = it->second;
                // The count is decremented on the stored entry, not on the copy, so only the first
                // cutCount connections to this path are cut.
                if (res.fault == Fault::CutAfter && it->second.cutCount > 0) {
                    --it->second.cutCount;
                    cutThis = true;
                }
            }
        }
        if (!found) {
            std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(s, answer.data(), answer.size());
            KORTEST_CLOSE(s);
            return;
        }
        std::string range = HeaderValue(head, "range");
        size_t from = 0;
        bool ranged = false;
        // Only the start offset after '=' is read and any end is ignored, so "bytes=100-199" is
        // served from byte 100 to the end. IgnoreRange, NoLength and ServerError ignore the header
        // and answer with the whole body.
        if (!range.empty() && res.fault != Fault::IgnoreRange && res.fault != Fault::NoLength &&
            res.fault != Fault::ServerError) {
            size_t eq = range.find('=');
            from = static_cast<size_t>(std::strtoull(range.c_str() + eq + 1, nullptr, 10));
            ranged = true;
        }
        std::string status = res.fault == Fault::ServerError ? "500 Internal Server Error" : "200 OK";
        std::string extra;
        // A start at or past the end also gets 416; with a 1000-byte body, "bytes=1000-" does.
        if (ranged && (res.fault == Fault::RangeIs416 || from >= res.body.size())) {
            std::string answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                 std::to_string(res.body.size()) +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(s, answer.data(), answer.size());
            KORTEST_CLOSE(s);
            return;
        }
        if (ranged) {
            status = "206 Partial Content";
            // The range always runs to the last byte: from 100 on a 1000-byte body gives "bytes
            // 100-999/1000".
            extra = "Content-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(res.body.size() - 1) + "/" + std::to_string(res.body.size()) + "\r\n";
        }
        size_t length = res.body.size() - from;
        std::string answer = "HTTP/1.1 " + status + "\r\n" + extra + "Accept-Ranges: bytes\r\n";
        if (res.fault != Fault::NoLength) {
            // With LyingLength, a 900-byte reply and lieExtra 100 announce 1000.
            size_t announced = length + (res.fault == Fault::LyingLength ? res.lieExtra : 0);
            answer += "Content-Length: " + std::to_string(announced) + "\r\n";
        }
        answer += "Connection: close\r\n\r\n";
        bool ok = SendAll(s, answer.data(), answer.size());
        size_t end = res.body.size();
        // A cut stops the body at cutAt when that is past the start, otherwise sends no body. With
        // cutAt 500, a request from 0 gets 500 bytes and a request from 600 gets none.
        if (cutThis && res.cutAt > from)
            end = res.cutAt;
        else if (cutThis)
            end = from;
        // A HEAD request gets the headers only.
        if (head.compare(0, 4, "HEAD") == 0) end = from;
        size_t piece = res.fault == Fault::Trickle ? res.trickleBytes : 65536;
        // The loop also ends when a send fails or the server is stopping; Trickle sleeps after
        // each piece.
        for (size_t pos = from; ok && pos < end && !m_stop; pos += piece) {
            ok = SendAll(s, res.body.data() + pos, std::min(piece, end - pos));
            if (res.fault == Fault::Trickle)
                std::this_thread::sleep_for(std::chrono::milliseconds(res.trickleMs));
        }
#ifndef _WIN32
        shutdown(s, SHUT_RDWR);
#endif
        KORTEST_CLOSE(s);
    }

    kortest_socket m_listen;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_lock;
    std::map<std::string, Resource> m_resources;
    std::vector<std::string> m_requests;
};

} // namespace kortest
