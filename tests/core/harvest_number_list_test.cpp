#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "harvest/number_list.h"

namespace velmofax::harvest {
namespace {

// Records what the list tells its observer, and what the list looked like at that moment.
class RecordingObserver : public NumberList::Observer {
public:
    explicit RecordingObserver(const NumberList& list) : list_(list) {}
    void NumberAppended(std::size_t index) override {
        events.push_back("appended " + std::to_string(index) + " " + list_.At(index) + " of " +
                         std::to_string(list_.Size()));
    }
    void NumbersCleared() override {
        events.push_back("cleared, size " + std::to_string(list_.Size()));
    }
    std::vector<std::string> events;

private:
    const NumberList& list_;
};

TEST(NumberList, KeepsOrderAndDuplicates) {
    NumberList list;
    for (const char* number : {"0755-12345678", "021-87654321", "0755-12345678"}) {
        list.Append(number);
    }
    EXPECT_EQ(list.Items(),
              (std::vector<std::string>{"0755-12345678", "021-87654321", "0755-12345678"}));
    EXPECT_TRUE(list.Contains("0755-12345678"));
    EXPECT_TRUE(list.Contains("021-87654321"));
    // Exact bytes: no normalising, no prefix or case matching.
    for (const char* absent :
         {"075512345678", "0755-1234567", "0755-123456789", "", " 021-87654321"}) {
        EXPECT_FALSE(list.Contains(absent)) << absent;
    }
}

// The same text of two kinds (a phone and a fax number alike) is listed twice; a fax number is
// of kind 0, as every item was before kinds.
TEST(NumberList, ComparesKindAndText) {
    NumberList list;
    list.Append("0755-12345678");
    list.Append("0755-12345678", 1);
    EXPECT_TRUE(list.Contains("0755-12345678", 0));
    EXPECT_TRUE(list.Contains("0755-12345678", 1));
    EXPECT_FALSE(list.Contains("0755-12345678", 2));
    for (int i = 0; i < 500; ++i) {  // through several growths of the index
        list.Append("0" + std::to_string(1000000000 + i), static_cast<std::uint8_t>(i % 3));
    }
    EXPECT_EQ(list.KindAt(1), 1);
    EXPECT_TRUE(list.Contains("01000000499", 499 % 3));
    EXPECT_FALSE(list.Contains("01000000499", (499 + 1) % 3));
    list.Clear();
    EXPECT_FALSE(list.Contains("0755-12345678", 1));
}

TEST(NumberList, TellsTheObserverAfterEachChange) {
    NumberList list;
    RecordingObserver observer(list);
    list.SetObserver(&observer);
    list.Append("01234567890");
    list.Append("01234567890");
    list.Clear();
    list.Append("098765432109");
    list.SetObserver(nullptr);
    list.Append("011111111111");
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "appended 0 01234567890 of 1",
                                   "appended 1 01234567890 of 2",
                                   "cleared, size 0",
                                   "appended 0 098765432109 of 1",
                               }));
}

TEST(NumberList, ClearForgetsEverything) {
    NumberList list;
    for (int i = 0; i < 1000; ++i) {
        list.Append("0" + std::to_string(1000000000 + i));
    }
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(list.Contains("01000000000"));
    list.Append("01000000000");
    EXPECT_TRUE(list.Contains("01000000000"));
    EXPECT_EQ(list.Size(), 1u);
}

// The index must answer exactly what looking through the items answers, while it grows many
// times over, for numbers that share long prefixes, differ only past the eighth byte or hold
// bytes a C string would stop at.
TEST(NumberList, ContainsAgreesWithTheItemsWhileGrowing) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(0, 16);
    const auto make = [&] {
        std::string number = "0755-1234";
        number.resize(static_cast<std::size_t>(length(random)), '0');
        for (char& c : number) {
            if (digit(random) < 3) {
                c = static_cast<char>('0' + digit(random));
            }
        }
        if (digit(random) == 0) {
            number += std::string("\0-", 2);
        }
        return number;
    };
    NumberList list;
    std::unordered_set<std::string> oracle;
    for (int round = 0; round < 200000; ++round) {
        const std::string number = make();
        ASSERT_EQ(list.Contains(number), oracle.count(number) == 1) << round;
        if (digit(random) < 7) {
            list.Append(number);
            oracle.insert(number);
            ASSERT_TRUE(list.Contains(number));
        }
    }
    for (const std::string& number : list.Items()) {
        ASSERT_TRUE(list.Contains(number));
    }
}

}  // namespace
}  // namespace velmofax::harvest
