/*
 * Implements the text mode's dialogs. message and error only queue their texts, and flush writes
 * them out. confirm and openFile flush first, so the held lines come before the question.
 * beforeOutput runs ahead of each write. failed_ and declined_ record that an error was shown or a
 * No was given, for the caller to read afterwards.
 */
#include "app/console_dialogs.h"

#include <cstdio>

#include "app/terminal.h"

namespace crearbd::app {
namespace {

bool isYes(const std::string& answer) {
    // Leading blanks are skipped and only the first letter counts, so "sí", "si" and "yes" mean
    // Yes, while "no" and a blank or empty answer mean No.
    const auto first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const char c = answer[first];
    return c == 's' || c == 'S' || c == 'y' || c == 'Y';
}

}  // namespace

ConsoleDialogs::ConsoleDialogs(Terminal& terminal, bool yesToAll,
                               std::function<void()> beforeOutput)
    : terminal_(terminal), yesToAll_(yesToAll), beforeOutput_(std::move(beforeOutput)) {}

void ConsoleDialogs::message(const std::string& text) { held_.push_back({text, false}); }

void ConsoleDialogs::error(const std::string& text) {
    failed_ = true;
    held_.push_back({text, true});
}

void ConsoleDialogs::flush(bool failure) {
    if (held_.empty()) return;
    if (beforeOutput_) beforeOutput_();
    for (const Held& h : held_) {
        // A failed action sends every held line to standard error; an error's line goes there in
        // either case.
        std::FILE* to = (failure || h.error) ? stderr : stdout;
        std::fprintf(to, "%s\n", h.text.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    held_.clear();
}

bool ConsoleDialogs::confirm(const std::string& text) {
    flush(false);
    if (beforeOutput_) beforeOutput_();
    bool yes = false;
    if (yesToAll_) {
        std::printf("%s [s/N] s (--si)\n", text.c_str());
        yes = true;
    } else if (terminal_.available()) {
        std::fflush(stdout);
        const auto answer = terminal_.ask(text + " [s/N] ");
        // A missing answer, with no line read, counts as No.
        yes = answer && isYes(*answer);
    } else {
        std::printf("%s [s/N]\n", text.c_str());
        std::fprintf(stderr, "Sin terminal y sin --si la respuesta es No.\n");
    }
    std::fflush(stdout);
    if (!yes) declined_ = true;
    return yes;
}

std::optional<std::string> ConsoleDialogs::openFile(const interaction::FileDialogRequest& request) {
    flush(false);
    if (beforeOutput_) beforeOutput_();
    std::fflush(stdout);
    if (!terminal_.available()) {
        std::fprintf(stderr, "Sin terminal no se puede elegir el fichero %s.\n",
                     request.filterDescription.c_str());
        return std::nullopt;
    }
    std::string what = request.filterDescription;
    // Trailing spaces of the description are dropped; a description of only spaces makes
    // find_last_not_of return npos, so npos + 1 wraps to 0 and all of it is erased.
    what.erase(what.find_last_not_of(' ') + 1);
    const auto path =
        terminal_.ask("Escriba la ruta del fichero " + what + " (vacía para cancelar): ");
    if (!path || path->empty()) return std::nullopt;
    return path;
}

}  // namespace crearbd::app
