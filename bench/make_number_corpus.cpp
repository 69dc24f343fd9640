// Writes a number file for merge benchmarks: fax numbers one per line with CR LF, as the harvester
// and its users produce them, including the near-duplicates a merge has to sort out: exact
// repeats, an extension letter in the other case, a hyphen dropped or added.
//
// usage: make_number_corpus OUTPUT LINES [SEED]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kAreaCodes[] = {
    "010",  "020",  "021",  "022",  "023",  "024",  "025",  "027",  "028",  "029",  "0311", "0351",
    "0371", "0431", "0451", "0471", "0510", "0512", "0531", "0532", "0551", "0571", "0574", "0591",
    "0592", "0731", "0755", "0757", "0769", "0791", "0851", "0871", "0898", "0931"};

std::string FreshNumber(std::mt19937_64& random) {
    std::string line = kAreaCodes[random() % std::size(kAreaCodes)];
    const bool short_area = line.size() == 3;
    if (random() % 8 != 0) {
        line += '-';
    }
    // Big cities have eight-digit numbers, the rest seven or eight.
    const int digits = short_area || random() % 2 == 0 ? 8 : 7;
    line += static_cast<char>('2' + random() % 8);
    for (int i = 1; i < digits; ++i) {
        line += static_cast<char>('0' + random() % 10);
    }
    if (random() % 25 == 0) {
        static constexpr const char* kExtensions[] = {"x", "X", "ext", "EXT"};
        line += kExtensions[random() % std::size(kExtensions)];
        line += std::to_string(100 + random() % 900);
    }
    return line;
}

// The same number as the harvester might meet it again in another file.
std::string Variant(std::string line, std::mt19937_64& random) {
    switch (random() % 3) {
        case 0:
            break;  // an exact repeat
        case 1: {   // the other case of its letters, or an extension letter added
            bool changed = false;
            for (char& c : line) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                    changed = true;
                } else if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                    changed = true;
                }
            }
            if (!changed) {
                line += random() % 2 == 0 ? "x1" : "X1";
            }
            break;
        }
        default: {  // the hyphen dropped, or one added
            const std::size_t hyphen = line.find('-');
            if (hyphen != std::string::npos) {
                line.erase(hyphen, 1);
            } else {
                line.insert(line.begin() + 3 + static_cast<int>(random() % 2), '-');
            }
            break;
        }
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: make_number_corpus OUTPUT LINES [SEED]\n", stderr);
        return 2;
    }
    const unsigned long long lines = std::strtoull(argv[2], nullptr, 10);
    std::mt19937_64 random(argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 20240611);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    // Earlier lines to repeat, a sample of everything written so far.
    std::vector<std::string> earlier;
    constexpr std::size_t kKeep = 1 << 20;
    for (unsigned long long i = 0; i < lines; ++i) {
        std::string line;
        if (!earlier.empty() && random() % 10 == 0) {
            line = Variant(earlier[random() % earlier.size()], random);
        } else {
            line = FreshNumber(random);
            if (earlier.size() < kKeep) {
                earlier.push_back(line);
            } else if (random() % 8 == 0) {
                earlier[random() % kKeep] = line;
            }
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
