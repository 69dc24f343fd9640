#pragma once

// Dialogs that answer from a script and record what was asked, for window tests: no dialog
// widget is ever made, so nothing has to be found and clicked.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace velmofax::gui_test {

class FakeDialogs final : public app::Dialogs {
public:
    struct Question {
        QString caption;
        QString prompt;
        QString value;
    };

    // --- Script ---
    // Answers to the input box, in order; with none left it is cancelled.
    std::deque<std::optional<QString>> input_answers;
    // Answers to the exit question; with none left the close goes on.
    std::deque<bool> exit_answers;
    // Answers to yes-or-no questions; with none left the answer is no.
    std::deque<bool> question_answers;
    // Chosen files, in order; with none left the dialog is cancelled.
    std::deque<QString> save_answers;
    std::deque<QStringList> open_answers;
    // Runs while the input box is open (ticks and page loads still arrive then).
    std::function<void()> while_input_open;

    // --- Record ---
    std::vector<Question> questions;
    QStringList informations;
    QStringList plain_messages;
    QStringList errors;
    int exit_questions = 0;
    QStringList yes_no_questions;
    std::vector<app::FileDialogOptions> save_dialogs;
    std::vector<app::FileDialogOptions> open_dialogs;

    std::optional<QString> InputQuery(QWidget*, const QString& caption, const QString& prompt,
                                      const QString& value) override {
        questions.push_back({caption, prompt, value});
        if (while_input_open) {
            while_input_open();
        }
        if (input_answers.empty()) {
            return std::nullopt;
        }
        const bool cancelled = !input_answers.front().has_value();
        const QString answer = input_answers.front().value_or(QString());
        input_answers.pop_front();
        if (cancelled) {
            return std::nullopt;
        }
        return answer;
    }
    void Information(QWidget*, const QString& message) override { informations << message; }
    void PlainMessage(QWidget*, const QString& message) override { plain_messages << message; }
    void Error(QWidget*, const QString& message) override { errors << message; }
    bool ConfirmExit(QWidget*) override {
        ++exit_questions;
        if (exit_answers.empty()) {
            return true;
        }
        const bool answer = exit_answers.front();
        exit_answers.pop_front();
        return answer;
    }
    bool Question(QWidget*, const QString& message) override {
        yes_no_questions << message;
        if (question_answers.empty()) {
            return false;
        }
        const bool answer = question_answers.front();
        question_answers.pop_front();
        return answer;
    }
    QString SaveFileName(QWidget*, const app::FileDialogOptions& options) override {
        save_dialogs.push_back(options);
        if (save_answers.empty()) {
            return {};
        }
        QString answer = save_answers.front();
        save_answers.pop_front();
        return answer;
    }
    QStringList OpenFileNames(QWidget*, const app::FileDialogOptions& options) override {
        open_dialogs.push_back(options);
        if (open_answers.empty()) {
            return {};
        }
        QStringList answer = open_answers.front();
        open_answers.pop_front();
        return answer;
    }
};

}  // namespace velmofax::gui_test
