// A second party for the tests of adds that meet: runs one add in a process of its own and
// prints the library's result and messages, one per line.
//   zwlib_add_once [--move] <archive> <spec>...
#include "ZWLibHarness.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    zwtest::ZipRequest request;
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--move") == 0) {
        request.move = true;
        ++next;
    }
    if (argc - next < 2) {
        std::cerr << "usage: zwlib_add_once [--move] <archive> <spec>...\n";
        return 2;
    }
    request.archive = argv[next++];
    for (; next < argc; ++next)
        request.specs.emplace_back(argv[next]);
    zwtest::Library library;
    if (!library.loaded()) {
        std::cerr << library.error() << "\n";
        return 2;
    }
    zwtest::Responder responder;
    std::cout << "result " << library.zip(request, responder) << "\n";
    for (const auto& text : responder.messages())
        std::cout << text << "\n";
    return 0;
}
