/*
 * Shows progress in the terminal. The setters only store the labels and the position, and draw
 * writes them: on a terminal as one line redrawn in place with a bar, elsewhere as plain lines.
 * The position is kept within 0..maximum and the maximum is at least 1, so percent never divides
 * by zero. lineShown_ and drawnPercent_ track what is on screen; clearLine resets both, so the
 * next paint or step redraws the line.
 */
#include "app/console_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace crearbd::app {
namespace {

// The number of characters the terminal shows for a UTF-8 text (one per code point).
std::size_t shownLength(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "año" is 4 bytes but
        // 3 shown characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `text` cut to at most `length` shown characters, never inside a character.
std::string shownPrefix(const std::string& text, std::size_t length) {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of character number length + 1, so a character's
        // continuation bytes are never split from its first byte.
        if (shown == length) return text.substr(0, i);
        ++shown;
    }
    return text;
}

std::size_t terminalWidth(std::FILE* out) {
    winsize size{};
    // Falls back to 80 columns when `out` is not a terminal or reports no width.
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

ConsoleProgress::ConsoleProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

void ConsoleProgress::setStatus(const std::string& phase, const std::string& object) {
    phase_ = phase;
    object_ = object;
}

void ConsoleProgress::setProgressMaximum(long long maximum) {
    maximum_ = std::max<long long>(1, maximum);
    position_ = std::clamp<long long>(position_, 0, maximum_);
}

void ConsoleProgress::setProgress(long long position) {
    position_ = std::clamp<long long>(position, 0, maximum_);
}

void ConsoleProgress::stepProgress(long long amount) {
    position_ = std::clamp<long long>(position_ + amount, 0, maximum_);
    // The bar moves as the rows go, but is drawn only when its percentage changes.
    if (terminal_ && lineShown_ && percent() != drawnPercent_) draw();
}

int ConsoleProgress::percent() const { return static_cast<int>(position_ * 100 / maximum_); }

std::string ConsoleProgress::labels() const {
    // Shows the phase alone, the object alone, or both joined by a space.
    std::string text = phase_.empty() ? object_ : object_.empty() ? phase_ : phase_ + " " + object_;
    // The table's place among the tables, on the bar's line only.
    if (terminal_ && !tablePosition_.empty()) text += " " + tablePosition_;
    return text;
}

void ConsoleProgress::setTablePosition(std::size_t index, std::size_t count) {
    // Also restarts the clock from which the rows per second are worked out.
    tablePosition_ = std::to_string(index) + "/" + std::to_string(count);
    tableStart_ = std::chrono::steady_clock::now();
}

void ConsoleProgress::setPhaseLine(const std::string& phase) {
    tablePosition_.clear();
    clearLine();
    std::fprintf(out_, "%s\n", phase.c_str());
    std::fflush(out_);
    printed_ = phase;
}

void ConsoleProgress::printText(const std::string& text) {
    clearLine();
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void ConsoleProgress::draw() {
    const std::string text = labels();
    if (!terminal_) {
        // Without a terminal, a line is written only when the labels differ from the last ones
        // written, so repeated paints print nothing new.
        if (!text.empty() && text != printed_) {
            std::fprintf(out_, "%s\n", text.c_str());
            std::fflush(out_);
        }
        printed_ = text;
        return;
    }
    // Empty labels at position 0 remove the line rather than drawing an empty bar.
    if (text.empty() && position_ == 0) {
        clearLine();
        return;
    }
    // "<labels> [#####-----] 42%", the labels cut to leave the bar room.
    const std::size_t width = terminalWidth(out_) - 1;
    // With 80 columns, width is 79 and the bar gets min(30, 26) = 26 cells; at 42 percent, 42 * 26
    // / 100 = 10 are filled.
    const std::size_t barWidth = std::min<std::size_t>(30, width / 3);
    const std::size_t filled = static_cast<std::size_t>(percent()) * barWidth / 100;
    std::string bar = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] " +
                      std::to_string(percent()) + "%";
    if (!tablePosition_.empty()) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tableStart_).count();
        if (seconds > 0.2)
            bar += " " + std::to_string(static_cast<long long>(position_ / seconds)) + " filas/s";
    }
    // Room is what is left for the labels, keeping one space before the bar; it is 0 when the bar
    // alone fills the width.
    const std::size_t room = width > bar.size() + 1 ? width - bar.size() - 1 : 0;
    std::string line = shownPrefix(text, room);
    // Padding to room + 1 shown characters puts the bar at the same column on every redraw, and
    // "\033[K" erases whatever a longer earlier line left behind.
    line.append(room - shownLength(line) + 1, ' ');
    line += bar;
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    lineShown_ = true;
    drawnPercent_ = percent();
}

void ConsoleProgress::clearLine() {
    if (!terminal_ || !lineShown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    lineShown_ = false;
    drawnPercent_ = -1;
}

}  // namespace crearbd::app
