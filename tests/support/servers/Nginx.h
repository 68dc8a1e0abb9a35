/*
 * Runs a private nginx for tests and hands out URLs to it. The constructor picks a port, then
 * builds a prefix folder named by process id and port. It writes a zip archive under prefix/made
 * and writes nginx.conf, then spawns nginx and polls the port until it accepts connections.
 * Requests are served from the root first, and try_files falls back to the made folder for names
 * the root lacks. The destructor stops the process, reaps it and deletes the prefix, so each
 * object owns one process and one folder.
 */
#pragma once
// nginx on 127.0.0.1 with a configuration of its own: a free port, pid, logs and temporary
// files under the build folder, serving one folder (the sample mirror unless told otherwise).
// POSIX only; the process is ended by its id when the object goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <minizip/zip.h>

extern char** environ;

namespace kortest {

class NginxServer {
public:
    explicit NginxServer(std::string root = std::string(KOR_SOURCE_DIR) + "/samples/mirror") {
        m_port = FreePort();
        // Process id and port together keep servers from concurrent runs, or two in one run,
        // apart: pid 4242 with port 38117 gives <build>/nginx-4242-38117.
        m_prefix =
            std::string(KOR_BINARY_DIR) + "/nginx-" + std::to_string(getpid()) + "-" + std::to_string(m_port);
        std::filesystem::create_directories(m_prefix + "/tmp");
        MakeProgramFiles(m_prefix + "/made");
        std::ofstream conf(m_prefix + "/nginx.conf");
        // With daemon and master process off, the spawned process is the server itself, so SIGTERM
        // and waitpid on m_pid reach it. A request for a name missing under root falls through to
        // @made, which looks it up under prefix/made.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << m_prefix << "/nginx.pid;\n"
             << "error_log " << m_prefix << "/error.log;\nevents { worker_connections 64; }\n"
             << "http {\n  access_log off;\n  sendfile on;\n"
             << "  client_body_temp_path " << m_prefix << "/tmp/body;\n"
             << "  proxy_temp_path " << m_prefix << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << m_prefix << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << m_prefix << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << m_prefix << "/tmp/scgi;\n"
             << "  types { text/xml xml; application/zip zip; }\n  default_type application/octet-stream;\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << root << ";\n"
             << "    location / { try_files $uri @made; }\n    location @made { root " << m_prefix
             << "/made; }\n"
             << "  }\n}\n";
        conf.close();
        std::string confPath = m_prefix + "/nginx.conf";
        const char* argv[] = {"/usr/sbin/nginx", "-p", m_prefix.c_str(), "-c", confPath.c_str(), nullptr};
        // A failed spawn leaves m_pid at 0, which skips the wait below, makes Running() false and
        // keeps the destructor from signalling.
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        // Up to 100 connection attempts 20 ms apart, about two seconds. The constructor returns
        // either way, so callers must check Running().
        for (int i = 0; i < 100 && m_pid && !Accepts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~NginxServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaping here waits until nginx has exited and let go of its log and pid files before
            // the prefix is removed.
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_prefix, ignored);
    }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // The pid alone can outlive a server that stopped listening, so a live connect is tried as
    // well.
    bool Running() const { return m_pid > 0 && Accepts(); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    // The archive the sample catalogue names for its LAN driver, made at run time rather than kept
    // in the sources. This build makes no Windows programs, so it holds a stand-in of the installer.
    static void MakeProgramFiles(const std::string& made) {
        std::filesystem::create_directories(made + "/files");
        const std::string entry = "MZ stand-in for the LAN driver installer";
        // If the archive cannot be created, the function returns and no archive is served from the
        // made folder.
        zipFile zip = zipOpen64((made + "/files/lan225.zip").c_str(), APPEND_STATUS_CREATE);
        if (!zip) return;
        zip_fileinfo info{};
        // The entry is written only if it opened, deflated at level 6.
        if (zipOpenNewFileInZip(zip, "fakesetup.exe", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                6) == ZIP_OK) {
            zipWriteInFileInZip(zip, entry.data(), static_cast<unsigned>(entry.size()));
            zipCloseFileInZip(zip);
        }
        // Closing writes the archive's central directory, without which the zip cannot be read.
        zipClose(zip, nullptr);
    }

    static int FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free loopback port, and getsockname reads
        // it back. The socket is closed before nginx binds that port.
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        close(s);
        return ntohs(addr.sin_port);
    }
    bool Accepts() const {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        // A successful connect means something is listening on the port.
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(s);
        return ok;
    }

    int m_port = 0;
    pid_t m_pid = 0;
    std::string m_prefix;
};

} // namespace kortest
