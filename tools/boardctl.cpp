// boardctl SOCKET [COMMAND...]: talks to the simulated board's console (the
// socket a program of the simulated flavour opens in its sandbox). With a
// command it sends that one line and prints the answer (exit 0 for "ok");
// without, it sends each line read from standard input.
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace {

int connect_to(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof addr.sun_path) return -1;
    strcpy(addr.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Sends a line and reads the answer: one line, or several of which all but
// the last begin "ok-" (help), joined by newlines. False when the board went away.
bool ask(int fd, const std::string& line, std::string* answer) {
    const std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) != ssize_t(out.size())) return false;
    answer->clear();
    size_t start = 0;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
            *answer += c;
            continue;
        }
        if (answer->compare(start, 3, "ok-") != 0) return true;
        *answer += c;
        start = answer->size();
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SOCKET [COMMAND...]\n", argv[0]);
        return 2;
    }
    const int fd = connect_to(argv[1]);
    if (fd < 0) {
        fprintf(stderr, "boardctl: no board at %s\n", argv[1]);
        return 1;
    }
    std::string answer;
    if (argc > 2) {
        std::string line = argv[2];
        for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
        if (!ask(fd, line, &answer)) return 1;
        printf("%s\n", answer.c_str());
        return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (!ask(fd, line, &answer)) {
            fprintf(stderr, "boardctl: the board went away\n");
            return 1;
        }
        printf("%s\n", answer.c_str());
        fflush(stdout);
    }
    return 0;
}
