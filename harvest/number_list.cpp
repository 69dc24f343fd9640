#include "harvest/number_list.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmofax::harvest {
namespace {

// A power of two; the index doubles whenever it would be more than half full, which keeps a
// probe sequence short (about 1.5 slots for a listed number, 2.5 for a new one) at 8 bytes a
// slot: 16 MB at a million distinct numbers.
constexpr std::size_t kInitialSlots = 64;
// Items are found through 32-bit indices.
constexpr std::size_t kMaxItems = std::numeric_limits<std::uint32_t>::max() - 1;

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// Numbers are at most 13 bytes, so this is one or two rounds; longer texts work too.
std::uint64_t HashOf(std::string_view text) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        hash = Mix(hash ^ word);
    }
    if (i < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        hash = Mix(hash ^ word ^ 0xFF51AFD7ED558CCDull);
    }
    return hash;
}

// The hash of an item of a kind: a fax number's is its text's.
std::uint64_t HashOf(std::string_view text, std::uint8_t kind) {
    const std::uint64_t hash = HashOf(text);
    return kind == 0 ? hash : Mix(hash ^ kind);
}

constexpr std::uint64_t kIndexBits = 0xFFFFFFFFull;

// The slot's hash part: the hash's upper half, which also says where the slot's chain starts.
constexpr std::uint64_t HashPart(std::uint64_t hash) {
    return hash & ~kIndexBits;
}
constexpr std::size_t Home(std::uint64_t hash_part, std::size_t mask) {
    return static_cast<std::size_t>(hash_part >> 32) & mask;
}

}  // namespace

NumberList::NumberList() : slots_(kInitialSlots, 0) {}

// The slot that holds the number's first item, or the empty slot where it would go.
std::size_t NumberList::FindSlot(std::string_view number, std::uint8_t kind,
                                 std::uint64_t hash) const {
    const std::uint64_t hash_part = HashPart(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Home(hash_part, mask);; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0) {
            return slot;
        }
        if (HashPart(entry) == hash_part) {
            const std::size_t index = (entry & kIndexBits) - 1;
            if (items_[index] == number && kinds_[index] == kind) {
                return slot;
            }
        }
    }
}

bool NumberList::Contains(std::string_view number, std::uint8_t kind) const {
    return slots_[FindSlot(number, kind, HashOf(number, kind))] != 0;
}

void NumberList::Append(std::string number, std::uint8_t kind) {
    if (items_.size() >= kMaxItems) {
        throw std::length_error("the number list is full");
    }
    const std::uint64_t hash = HashOf(number, kind);
    std::size_t slot = FindSlot(number, kind, hash);
    // A number listed already keeps its first item in the index: any equal item answers the same.
    const bool is_new = slots_[slot] == 0;
    if (is_new && (distinct_ + 1) * 2 > slots_.size()) {
        Grow();
        slot = FindSlot(number, kind, hash);
    }
    // The item first, the index entry after it: a failed allocation leaves both as they were.
    kinds_.push_back(kind);
    try {
        items_.push_back(std::move(number));
    } catch (...) {
        kinds_.pop_back();
        throw;
    }
    if (is_new) {
        slots_[slot] = HashPart(hash) | items_.size();
        ++distinct_;
    }
    if (observer_ != nullptr) {
        observer_->NumberAppended(items_.size() - 1);
    }
}

void NumberList::Clear() {
    std::vector<std::string>().swap(items_);
    std::vector<std::uint8_t>().swap(kinds_);
    slots_.assign(kInitialSlots, 0);
    slots_.shrink_to_fit();
    distinct_ = 0;
    if (observer_ != nullptr) {
        observer_->NumbersCleared();
    }
}

void NumberList::Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t entry : old) {
        if (entry != 0) {
            std::size_t slot = Home(HashPart(entry), mask);
            while (slots_[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = entry;
        }
    }
}

}  // namespace velmofax::harvest
