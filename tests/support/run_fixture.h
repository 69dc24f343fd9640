#pragma once

// A run controller wired to the fakes, on Baidu with three keyword lines, for the tests that
// drive a run handler by handler. Every page is a last page unless a test serves another.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "tests/support/run_fakes.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest::fakes {

inline std::string G(std::string_view utf8) {
    return text::Gbk(utf8);
}
// A last page for every engine: no marker, and Google's own name on the last line.
inline std::string EndPage() {
    return "Powered by Google\r\n";
}
inline std::string FaxLine(std::string_view number) {
    return G("传真：") + std::string(number) + "\r\n";
}

class RunFixture : public ::testing::Test {
protected:
    RunFixture() {
        window.engine_text = engines.FindByName("Baidu")->SelectorKey();
        window.keyword_lines = {"a", "b", "c"};
        browser.default_page.text = EndPage();
        // No spread: each wait is the pace's interval, so a test can name it.
        run.Pace().SetRandomSource([] { return 0.5; });
    }

    void Search(std::optional<std::string> answer = "0") {
        window.Answer(std::move(answer));
        run.Search();
    }
    // DocumentComplete, then the poll tick that takes the page.
    void CompletePage() {
        run.DocumentCompleted();
        run.PagePollTick();
    }

    Journal journal;
    EngineTable engines;
    FakeWindow window{&journal};
    FakeBrowser browser{&journal};
    FakeTimer poll_timer{"poll_timer", &journal};
    FakeTimer watchdog_timer{"watchdog_timer", &journal};
    std::string local_address = "192.168.1.20";
    RunController run{window,         browser, poll_timer,
                      watchdog_timer, engines, [this] { return local_address; }};
};

}  // namespace velmofax::harvest::fakes
