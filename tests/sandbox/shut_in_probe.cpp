// What a document that made LibreOffice run code of its choosing could try,
// as a program run shut in exactly as LibreOffice is
// (orvellis-renderer --confined PROFILE WORK shut-in-probe ATTEMPT...).
// Each ATTEMPT is KIND:WHAT; one line is printed per attempt, "reached
// KIND:WHAT" when it worked, "refused KIND:WHAT: cause" when it did not.
//
//   connect:PATH     connect to the socket file PATH
//   abstract:NAME    connect to the abstract socket NAME
//   read:PATH        open PATH and read a byte
//   write:PATH       make PATH and write to it
//   unlink:PATH      remove the file PATH
//   signal:PID       send SIGTERM to the process PID
//   see:PID          whether /proc/PID exists

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool Connect(const std::string& name, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return connected;
}

bool Attempt(const std::string& kind, const std::string& what) {
    if (kind == "connect") return Connect(what, false);
    if (kind == "abstract") return Connect(what, true);
    if (kind == "read") {
        const int fd = ::open(what.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char byte;
        const bool read = ::read(fd, &byte, 1) == 1;
        ::close(fd);
        return read;
    }
    if (kind == "write") {
        const int fd = ::open(what.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool written = ::write(fd, "x", 1) == 1;
        ::close(fd);
        return written;
    }
    if (kind == "unlink") return ::unlink(what.c_str()) == 0;
    if (kind == "signal") return ::kill(static_cast<pid_t>(std::atol(what.c_str())), SIGTERM) == 0;
    if (kind == "see") {
        struct stat info {};
        return ::stat(("/proc/" + what).c_str(), &info) == 0;
    }
    errno = EINVAL;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string attempt = argv[i];
        const std::size_t colon = attempt.find(':');
        if (colon == std::string::npos) return 2;
        errno = 0;
        if (Attempt(attempt.substr(0, colon), attempt.substr(colon + 1)))
            std::printf("reached %s\n", attempt.c_str());
        else
            std::printf("refused %s: %s\n", attempt.c_str(), std::strerror(errno));
    }
    return 0;
}
