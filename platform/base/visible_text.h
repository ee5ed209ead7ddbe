#pragma once
// Texts as a terminal is given them. Window texts, list and menu items, file
// names and titles come from files, pages and other people: printed raw,
// their control bytes would be commands to the terminal (moving the cursor,
// rewriting the screen, changing its title...). Every such text goes
// through Visible() on its way out, which shows what a terminal would act on
// as an escape:
//
//   tab, line feed, carriage return   \t \n \r
//   other C0 controls and DEL          \x00 .. \x1f, \x7f
//   C1 controls (U+0080 to U+009F)     \u0080 .. \u009f
//   bytes that are not UTF-8           \xff, \xc3 (a sequence cut short) ...
//
// Any other UTF-8 text (é, 中) is printed unchanged, and so is a backslash:
// what Visible() returns holds no control, so passing it through again
// changes nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string Visible(std::string_view text);

// The lines of a text that is several lines by design (a box's text, a
// label's), each made Visible(): "\r\n", "\n" and "\r" end a line.
std::vector<std::string> VisibleLines(std::string_view text);

// The lines of a text the program lays out itself (a box's text, a label's),
// which may quote texts from outside: its line ends break lines as in
// VisibleLines(), a tab moves on to the next multiple of kTabStop columns of
// its line as spaces, and everything else is made Visible(). Spaces and line
// breaks command no terminal, so a quoted text gains nothing by them.
constexpr std::size_t kTabStop = 8;
std::vector<std::string> LaidOutLines(std::string_view text);

// The characters (code points) of a UTF-8 text, each as its bytes; a byte
// that begins no character is one by itself.
std::vector<std::string> CodePoints(const std::string& text);
// The number of characters (code points) of a UTF-8 text.
std::size_t TextWidth(const std::string& text);

}  // namespace platform
