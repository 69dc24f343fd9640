// make_page_corpus MEGABYTES [SEED]: writes result-page-like GBK text to standard output, for
// comparing extraction speed with other tools on the same file.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/page_corpus.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: make_page_corpus MEGABYTES [SEED] > FILE\n", stderr);
        return 2;
    }
    const long megabytes = std::strtol(argv[1], nullptr, 10);
    const unsigned long long seed = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (megabytes <= 0) {
        std::fputs("make_page_corpus: MEGABYTES must be a positive whole number\n", stderr);
        return 2;
    }
    velmofax::bench::PageCorpus corpus(seed);
    const std::size_t total = static_cast<std::size_t>(megabytes) << 20;
    std::size_t written = 0;
    while (written < total) {
        const std::string chunk = corpus.Text(1 << 20);
        // The last chunk stops at its last line break within the size asked for, so the file
        // is whole lines.
        std::size_t size = chunk.size();
        if (written + size > total) {
            size = chunk.rfind('\n', total - written - 1) + 1;
            if (size == 0 || size > chunk.size()) {
                break;
            }
        }
        if (std::fwrite(chunk.data(), 1, size, stdout) != size) {
            std::perror("make_page_corpus");
            return 1;
        }
        written += size;
        if (size < chunk.size()) {
            break;
        }
    }
    if (std::fflush(stdout) != 0) {
        std::perror("make_page_corpus");
        return 1;
    }
    return 0;
}
