// Stand-in for the outside programs of the client manager's tests.
//
// Named kmrmain.exe (command interpreter): appends its arguments to
// $STANDIN_LOG, one line "interpreter: a|b|c", then for "exec -opt shell -c
// text..." runs the text through the shell and ends with its status.
// Named kmdcmd01.exe (procedure processor): appends "processor: a|b" and
// ends with 0. Otherwise the first argument chooses the behaviour:
//   echo          copy input to output until end of input or "@KILL@"
//   hang          sleep until killed
//   exit N        end with status N
//   print TEXT..  print the texts and a line end, end with 0
//   printhang T.. print, then hang
//   chatter       print "tick" every 50 ms until killed
//   env NAME      print "NAME=value" and "cwd=<dir>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void log_args(const char* who, int argc, char** argv) {
    const char* path = std::getenv("STANDIN_LOG");
    if (path == nullptr) return;
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s:", who);
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s%s", i == 1 ? " " : "|", argv[i]);
    std::fprintf(f, "\n");
    std::fclose(f);
}

[[noreturn]] void hang() {
    for (;;) pause();
}

void write_text(const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = write(1, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::size_t slash = self.rfind('/');
    std::string base = slash == std::string::npos ? self : self.substr(slash + 1);
    if (base == "kmrmain.exe") {
        log_args("interpreter", argc, argv);
        if (argc >= 6 && std::strcmp(argv[1], "exec") == 0) {
            std::string text;
            for (int i = 5; i < argc; ++i) text += (i > 5 ? " " : "") + std::string(argv[i]);
            execl(argv[3], argv[3], "-c", text.c_str(), static_cast<char*>(nullptr));
            return 126;
        }
        return 0;
    }
    if (base == "kmdcmd01.exe" || base == "kmdcmd01") {
        log_args("processor", argc, argv);
        return 0;
    }
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo") {
        char buf[4096];
        for (;;) {
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) return 0;
            write_text(std::string(buf, static_cast<std::size_t>(n)));
            if (std::string(buf, static_cast<std::size_t>(n)).find("@KILL@") != std::string::npos)
                return 0;
        }
    }
    if (mode == "hang") hang();
    if (mode == "exit") return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "print" || mode == "printhang") {
        std::string text;
        for (int i = 2; i < argc; ++i) text += (i > 2 ? " " : "") + std::string(argv[i]);
        write_text(text + "\n");
        if (mode == "printhang") hang();
        return 0;
    }
    if (mode == "chatter") {
        for (;;) {
            write_text("tick\n");
            usleep(50000);
        }
    }
    if (mode == "env" && argc > 2) {
        const char* v = std::getenv(argv[2]);
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
        write_text(std::string(argv[2]) + "=" + (v ? v : "(unset)") + "\ncwd=" + cwd + "\n");
        return 0;
    }
    log_args("standin", argc, argv);
    return 0;
}
