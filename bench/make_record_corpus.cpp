// make_record_corpus FILE FINDS: makes FILE a harvest record holding FINDS numbers (20 a page,
// one finished run), for comparing the export with other tools on the same file.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "bench/record_corpus.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_record_corpus FILE FINDS\n", stderr);
        return 2;
    }
    const long long finds = std::strtoll(argv[2], nullptr, 10);
    if (finds <= 0) {
        std::fputs("make_record_corpus: FINDS must be a positive whole number\n", stderr);
        return 2;
    }
    try {
        velmofax::bench::FillRecord(argv[1], finds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_record_corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
