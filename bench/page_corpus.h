#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmofax::bench {

// Text like the visible text of search result pages, in GBK: titles, snippets, addresses and
// links, mostly Chinese with some ASCII, and a few fax labels per hundred lines written in the
// many ways pages write them. Seeded, so every run sees the same text.
class PageCorpus {
public:
    explicit PageCorpus(std::uint64_t seed);

    // One line without its line break; kLabelsPerThousandLines of every thousand hold a label.
    std::string Line();
    // A line with a fax label and a number after it.
    std::string LabelLine();
    // Lines, each ended by LF (now and then CR LF), until the text holds at least `bytes`.
    std::string Text(std::size_t bytes);

    static constexpr unsigned kLabelsPerThousandLines = 30;

private:
    std::uint64_t Next();
    std::size_t Pick(std::size_t below) { return static_cast<std::size_t>(Next() % below); }
    const std::string& Any(const std::vector<std::string>& from) { return from[Pick(from.size())]; }
    std::string Digits(std::size_t count);
    std::string PlainLine();
    std::string Number();

    std::uint64_t state_;
    std::vector<std::string> words_;
    std::vector<std::string> ascii_;
    std::vector<std::string> labels_;
    std::vector<std::string> punctuation_;
    std::string full_width_hyphen_;
    std::string none_;
    std::string telephone_;
};

}  // namespace velmofax::bench
