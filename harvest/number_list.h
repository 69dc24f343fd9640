#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::harvest {

// The number list: numbers in the order they were found, plus a hash index so that "is this
// number already listed?" costs the same at a million numbers as at ten. The index answers
// exactly what walking the list for an equal caption would answer.
class NumberList {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void NumberAppended(std::size_t index) = 0;
        virtual void NumbersCleared() = 0;
    };

    NumberList();

    // One observer at a time (the window's view, the command line's printer); nullptr for none.
    void SetObserver(Observer* observer) { observer_ = observer; }

    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const std::string& At(std::size_t index) const { return items_[index]; }
    const std::vector<std::string>& Items() const { return items_; }

    // Items carry a kind (contact_extractor.h's ContactKind; 0, fax, unless told): an item
    // is listed when one of its kind and text is.
    bool Contains(std::string_view number, std::uint8_t kind = 0) const;
    // Appends even when the number is listed already (numbers found while de-duplication was off
    // stay in the list); tells the observer.
    void Append(std::string number, std::uint8_t kind = 0);
    std::uint8_t KindAt(std::size_t index) const { return kinds_[index]; }
    const std::vector<std::uint8_t>& Kinds() const { return kinds_; }
    void Clear();

private:
    std::size_t FindSlot(std::string_view number, std::uint8_t kind, std::uint64_t hash) const;
    void Grow();

    std::vector<std::string> items_;
    std::vector<std::uint8_t> kinds_;  // one for each item
    // Open addressing with linear probing, one entry per distinct number: the upper 32 bits of
    // the number's hash, then its first item's index + 1 (0 marks an empty slot). The hash bits
    // settle most probes without touching the items and let the index grow without them.
    std::vector<std::uint64_t> slots_;
    std::size_t distinct_ = 0;
    Observer* observer_ = nullptr;
};

}  // namespace velmofax::harvest
