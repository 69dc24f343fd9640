#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/progress_file.h"

// What the run controller talks to. The desktop layer implements these with the web view, two
// QTimers and the main window; the command line with an offscreen web view and the terminal;
// the tests with plain fakes whose ticks they call by hand.

namespace velmofax::harvest {

// The embedded browser as the run sees it. When a document (of any frame) completes loading,
// its owner calls RunController::WebBrowser1DocumentComplete().
class Browser {
public:
    virtual ~Browser() = default;

    // Starts loading the address, GBK bytes exactly as the run composed them. May throw; the
    // run discards navigation errors.
    virtual void Navigate(const std::string& address) = 0;

    // True once anything has loaded.
    virtual bool HasDocument() const = 0;

    // Asks for the visible text of the document's body (its outerText), converted to GBK with
    // its line breaks kept. The answer goes to `done`, now or later (the real browser answers
    // asynchronously); std::nullopt when the text cannot be read (no HTML document, no body
    // yet). Whoever invokes `done` does so at the program's error boundary: it may throw.
    virtual void ReadBodyText(std::function<void(std::optional<std::string> gbk_text)> done) = 0;

    // Forgets the cache, the visited links and the navigation history; finished when it
    // returns. Never fails visibly.
    virtual void ClearBrowsingData() noexcept = 0;
};

// Timer1 (page poll) and Timer2 (watchdog). Their owner calls RunController::Timer1Timer() or
// Timer2Timer() at each tick.
class RunTimer {
public:
    virtual ~RunTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Like the Windows timer: setting the interval of a running timer starts its wait afresh.
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual bool IsActive() const = 0;
};

// The window a run happens on: its controls as the run reads and writes them, and its dialogs.
// All texts are GBK.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The keyword list (Memo2) at this moment, lines as the memo yields them.
    virtual std::vector<std::string> KeywordLines() = 0;
    // The engine selector's (ComboBox1) whole text.
    virtual std::string EngineText() = 0;
    // The interval field (SpinEdit1), a whole number from 1 to 1000.
    virtual int IntervalSeconds() = 0;
    // The de-duplication switch (CheckBox1, "去重").
    virtual bool DedupeChecked() = 0;

    // Status bar panels 0..6 (the run writes 1, 3, 5 and 6).
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual void SetSearchEnabled(bool enabled) = 0;  // SpeedButton2 "搜索"
    virtual void SetStopEnabled(bool enabled) = 0;    // SpeedButton3 "终止"
    // Paint now, so that a new status text shows before the work that follows.
    virtual void Repaint() = 0;
    // Blocks the thread; nothing is delivered meanwhile.
    virtual void Pause(int milliseconds) = 0;

    // The input box: caption, prompt, the editable value; std::nullopt when cancelled. Timer
    // ticks and browser events may still arrive while it is open.
    virtual std::optional<std::string> InputQuery(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& value) = 0;
    // Information box ("信息", information icon, one OK button).
    virtual void ShowInformation(const std::string& message) = 0;
    // Plain message box (application title, no icon, one OK button).
    virtual void ShowMessage(const std::string& message) = 0;

    // Rewrites the progress file; throws UserError when it cannot.
    virtual void WriteProgressFile(const files::ProgressRecord& record) = 0;

    // The keyword line the run searches from now on (from 0, as KeywordLines counts), or -1
    // once the run has finished; the window may mark it in the keyword list.
    virtual void ShowKeywordLine(std::int32_t line) { static_cast<void>(line); }
};

}  // namespace velmofax::harvest
