/*
 * Turns a dialog snapshot into lines of text for a character screen, and works out which number
 * and label each control goes by. TerminalControls gives the controls their numbers and labels;
 * DrawDialog takes that list with the same snapshot, scales each place from dialog units to rows
 * and columns, and draws into a Canvas of one-character cells. The order inside DrawDialog
 * matters: places are reserved for their owners before anything is written, because a text running
 * past its own end stops at cells that belong to another control. Group frames are drawn next,
 * then the other controls over them, and the caption and outer frame are put around the finished
 * rows.
 */
#include "platform/ui/backends/terminal_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/controls/controls.h"

namespace platform::ui {
namespace {

constexpr int kMaxWidth = 76;  // inside the frame, so that the frame fits 80 columns

// --- text ---

std::string Join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  // The range is half open and counts code points, not bytes; a `to` beyond the end is cut to what
  // is there.
  std::string out;
  for (std::size_t i = from; i < to && i < parts.size(); ++i) out += parts[i];
  return out;
}

// Cuts without a mark and between code points, so a multi-byte character is never split. A caller
// that wants a mark adds it and leaves room for it.
std::string Head(const std::string& s, std::size_t width) {
  const auto cps = CodePoints(s);
  return cps.size() <= width ? s : Join(cps, 0, width);
}

// The end of a text too long for `width`, marked as cut.
std::string Tail(const std::string& s, std::size_t width) {
  const auto cps = CodePoints(s);
  if (cps.size() <= width) return s;
  // With two columns or fewer the dots would take all the room, so the last characters stand
  // alone. With width 5, "abcdefgh" becomes "..fgh".
  if (width <= 2) return Join(cps, cps.size() - width, cps.size());
  return ".." + Join(cps, cps.size() - (width - 2), cps.size());
}

// Only lengthens: a text already as wide as `width` comes back uncut, so callers that need an
// exact width cut it with Head or Tail first.
std::string Pad(const std::string& s, std::size_t width, char fill = ' ') {
  const std::size_t w = TextWidth(s);
  return w >= width ? s : s + std::string(width - w, fill);
}

// Breaks a text of several lines into lines of at most `width` characters,
// at blanks where it can, each made visible.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  // A width of zero would never move `start` forward and the loop below would not end.
  width = std::max<std::size_t>(width, 1);
  for (const std::string& paragraph : VisibleLines(text)) {
    auto cps = CodePoints(paragraph);
    if (cps.empty()) {
      // An empty line of the text stays an empty line of the result, so paragraphs keep their
      // distance.
      out.emplace_back();
      continue;
    }
    std::size_t start = 0;
    while (start < cps.size()) {
      if (cps.size() - start <= width) {
        out.push_back(Join(cps, start, cps.size()));
        break;
      }
      std::size_t cut = start + width;
      // The search starts at the character just after a full line, so a word that fits exactly is
      // kept whole. That index exists, since more than `width` characters are left. With width 10,
      // "hello brave world" finds the blank at 5, then the one at 11, and gives "hello", "brave"
      // and "world".
      std::size_t blank = cut;
      while (blank > start && cps[blank] != " ") --blank;
      // Without a blank to break at, `cut` stays at the full width and a long word is split there.
      if (blank > start) cut = blank;
      out.push_back(Join(cps, start, cut));
      // The blanks at the break are then skipped, so the next line doesn't begin with them.
      start = cut;
      while (start < cps.size() && cps[start] == " ") ++start;
    }
  }
  return out;
}

// --- the canvas ---

struct Cell {
  std::string ch = " ";
  int owner = 0;  // the control whose place it is, 0 for nobody
};

// A grid with a fixed width that grows downwards as rows are touched. Each cell holds one code
// point and the control it is reserved for; the two are independent, so a reserved cell may still
// be blank, and a frame's characters may stand in cells that nobody owns.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width) { Ensure(height - 1); }

  void Ensure(int row) {
    while (static_cast<int>(rows_.size()) <= row) rows_.emplace_back(static_cast<std::size_t>(width_));
  }
  int Height() const { return static_cast<int>(rows_.size()); }

  // Columns run from col0 up to but not including col1 and are clipped to the canvas. Where places
  // overlap, the control reserved last owns the cell.
  void Reserve(int row, int col0, int col1, int owner) {
    if (row < 0) return;
    Ensure(row);
    for (int c = std::max(col0, 0); c < std::min(col1, width_); ++c) rows_[row][c].owner = owner;
  }

  void Set(int row, int col, const std::string& ch) {
    if (row < 0 || col < 0 || col >= width_) return;
    Ensure(row);
    rows_[row][col].ch = ch;
  }

  // Writes a text from `col`: up to `end` in any case, and beyond it into
  // cells that are blank and nobody's, so a long label may run on into
  // empty space but never over another control.
  void Write(int row, int col, const std::string& text, int end, int owner) {
    if (row < 0) return;
    Ensure(row);
    // A start left of the canvas is allowed: those characters are counted but not drawn, so the
    // rest of the text keeps its column.
    int c = col;
    for (const std::string& ch : CodePoints(text)) {
      if (c >= width_) return;
      if (c >= 0) {
        Cell& cell = rows_[row][c];
        // Beyond `end` the first cell that is taken stops the whole text; it doesn't skip over and
        // go on behind. Before `end` the text overwrites whatever is there, which is how controls
        // come to lie over a group's frame.
        if (c >= end && ((cell.owner != 0 && cell.owner != owner) || cell.ch != " ")) return;
        cell.ch = ch;
      }
      ++c;
    }
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& row : rows_) {
      std::string line;
      for (const auto& cell : row) line += cell.ch;
      out.push_back(line);
    }
    return out;
  }

 private:
  int width_;
  std::vector<std::vector<Cell>> rows_;
};

// --- places ---

struct Box {
  int row0 = 0;
  int row1 = 0;  // inclusive
  int col0 = 0;
  int col1 = 0;  // exclusive
  int Width() const { return col1 - col0; }
  int Rows() const { return row1 - row0 + 1; }
};

// Decides both how many rows PlaceOf gives a control and whether its text is wrapped, so the two
// agree. A static text up to 12 units high counts as one line; a taller one is wrapped in its box.
bool SingleRow(const TerminalControl& c) {
  switch (c.Kind()) {
    case ControlRole::kGroupBox:
    case ControlRole::kListBox: return false;
    case ControlRole::kEdit: return !(c.state.style & ES_MULTILINE);
    case ControlRole::kLabel:
    case ControlRole::kOther: return !c.state.place || c.state.place->cy <= 12;
    default: return true;
  }
}

// Needs `c.state.place` to be set. Rows are 8 dialog units high whatever the scale; only columns
// are scaled. At a scale of 0.25, x 7 and cx 50 give columns 2 up to 14.
Box PlaceOf(const TerminalControl& c, double scale) {
  const DialogPlace& it = *c.state.place;
  Box b;
  b.col0 = static_cast<int>(std::lround(it.x * scale));
  // Both edges are rounded from their own position, not from a rounded width, so controls that
  // touch in the template also touch here. At least one column is kept.
  b.col1 = std::max(b.col0 + 1, static_cast<int>(std::lround((it.x + it.cx) * scale)));
  if (c.Kind() == ControlRole::kGroupBox) {
    b.row0 = std::max(0, (it.y + 4) / 8);
    // The bottom edge is at least one row below the top, so the two border lines never fall
    // together. With y 7 and cy 50 the frame goes from row 1 to row 6.
    b.row1 = std::max(b.row0 + 1, (it.y + it.cy - 4) / 8);
  } else if (SingleRow(c)) {
    // A drop-down list's height includes its list; its field is one line.
    const int h = c.Kind() == ControlRole::kComboBox ? 12 : std::min(it.cy, 14);
    // The row is taken from the middle of the control, so a label and a taller field beside it
    // tend to land on the same line. A button with y 100 and cy 14 gives 107 / 8, row 13.
    b.row0 = b.row1 = std::max(0, (it.y + h / 2) / 8);
  } else {
    b.row0 = std::max(0, (it.y + 4) / 8);
    b.row1 = b.row0 + std::max(1, it.cy / 8) - 1;
  }
  return b;
}

// A control that can't be used now shows dashes, as many as its number has digits, so the drawing
// keeps its width when a control is enabled or disabled. Controls without a number get no tag.
std::string Tag(const TerminalControl& c) {
  if (c.number == 0) return "";
  const std::string number = std::to_string(c.number);
  return CanTakeInputNow(c) ? number : std::string(number.size(), '-');
}

// One star stands for each code point, so the length shows but not the text. The edit drawing goes
// through here before it cuts or wraps.
std::string Masked(const ControlSnapshot& s) {
  return s.password ? std::string(CodePoints(s.text).size(), '*') : s.text;
}

void DrawGroup(Canvas& canvas, const Box& b, const std::string& label) {
  const int w = b.Width();
  if (w < 2) return;
  std::string top = "+";
  std::string title = label.empty() ? "" : "- " + Visible(label) + " ";
  // The title is cut to the space between the corners. With a width of 12, "Mode" gives "+- Mode
  // ---+".
  title = Head(title, static_cast<std::size_t>(std::max(0, w - 2)));
  top += Pad(title, static_cast<std::size_t>(w - 2), '-') + "+";
  canvas.Write(b.row0, b.col0, top, b.col1, 0);
  for (int r = b.row0 + 1; r < b.row1; ++r) {
    canvas.Set(r, b.col0, "|");
    canvas.Set(r, b.col1 - 1, "|");
  }
  canvas.Write(b.row1, b.col0, "+" + std::string(static_cast<std::size_t>(w - 2), '-') + "+", b.col1, 0);
}

// `right` is where a centred or right-aligned line should end at the latest,
// so that a blank stays before the focus mark of a control to its right.
void DrawLabel(Canvas& canvas, const Box& b, const TerminalControl& c, int owner, int right) {
  const std::size_t w = static_cast<std::size_t>(b.Width());
  const std::vector<std::string> lines = SingleRow(c) ? VisibleLines(c.label) : Wrap(c.label, w);
  // The alignment is a value in the low bits of the style, not a flag of its own, so it has to be
  // masked out before it is compared.
  const DWORD align = c.state.style & SS_TYPEMASK;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = b.row0 + static_cast<int>(i);
    const std::size_t tw = TextWidth(lines[i]);
    int col = b.col0;
    if (tw < w && align == SS_CENTER) col += static_cast<int>((w - tw) / 2);
    if (tw < w && align == SS_RIGHT) col += static_cast<int>(w - tw);
    // Moves a centred or right-aligned line left until it ends by `right`, but never left of its
    // own box. A left-aligned line already starts there and stays.
    col = std::max(b.col0, std::min(col, right - static_cast<int>(tw)));
    // Lines beyond the control's own rows show only where nothing else is.
    canvas.Write(row, col, lines[i], row <= b.row1 ? b.col1 : b.col0, owner);
  }
}

void DrawEdit(Canvas& canvas, const Box& b, const TerminalControl& c, int owner) {
  const std::string tag = Tag(c);
  // What is left after the tag and the two brackets: 20 columns with the tag "3" leave 17. The
  // minimum of three keeps a narrow field readable, and lets its end run past the box where the
  // cells are free.
  const int inner = std::max(3, b.Width() - static_cast<int>(tag.size()) - 2);
  const char fill = c.state.readOnly ? ' ' : '_';
  const std::string open = c.state.readOnly ? "{" : "[";
  const std::string close = c.state.readOnly ? "}" : "]";
  if (SingleRow(c)) {
    // One line shows the end of its text, where typing goes on; a field of several lines shows its
    // beginning.
    const std::string shown = Tail(Visible(Masked(c.state)), static_cast<std::size_t>(inner));
    canvas.Write(b.row0, b.col0, tag + open + Pad(shown, static_cast<std::size_t>(inner), fill) + close, b.col1,
                 owner);
    return;
  }
  std::vector<std::string> lines = Wrap(Masked(c.state), static_cast<std::size_t>(inner));
  const int rows = b.Rows();
  if (static_cast<int>(lines.size()) > rows) {
    lines.resize(static_cast<std::size_t>(rows));
    // The last visible row gives up two characters for the dots that tell of more text. `inner` is
    // at least 3, so the subtraction can't wrap around.
    lines.back() = Head(lines.back(), static_cast<std::size_t>(inner - 2)) + "..";
  }
  for (int r = 0; r < rows; ++r) {
    const std::string text = r < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r)] : "";
    const std::string lead = r == 0 ? tag : std::string(tag.size(), ' ');
    canvas.Write(b.row0 + r, b.col0, lead + open + Pad(text, static_cast<std::size_t>(inner), fill) + close, b.col1,
                 owner);
  }
}

void DrawList(Canvas& canvas, const Box& b, const TerminalControl& c, int owner) {
  const std::string tag = Tag(c);
  const auto& items = c.state.items;
  const int n = static_cast<int>(items.size());
  const int rows = b.Rows();
  // Item numbers are padded to the width of the largest one, so the texts line up: among 120 items
  // the seventh is written "  7".
  const std::size_t digits = std::to_string(std::max(n, 1)).size();
  std::vector<std::string> lines;
  auto itemLine = [&](int i) {
    const bool chosen = std::find(c.state.selected.begin(), c.state.selected.end(), i) != c.state.selected.end();
    std::string number = std::to_string(i + 1);
    number = std::string(digits - number.size(), ' ') + number;
    return std::string(chosen ? "*" : " ") + number + " " + Visible(items[static_cast<std::size_t>(i)]);
  };
  if (n == 0) {
    lines.push_back("  (empty)");
  } else if (n <= rows) {
    for (int i = 0; i < n; ++i) lines.push_back(itemLine(i));
  } else {
    // Keep the first chosen item (or the caret) in sight.
    const int shown = std::max(1, rows - 1);
    int focus = !c.state.selected.empty() ? c.state.selected.front() : std::max(c.state.caret, 0);
    // The window is centred on the focus and held inside the list. With 5 rows, 20 items and index
    // 10 in focus, 4 items are shown from index 8, which are numbers 9 to 12, and the last row
    // gives the total.
    int first = std::clamp(focus - shown / 2, 0, n - shown);
    for (int i = first; i < first + shown; ++i) lines.push_back(itemLine(i));
    if (rows > 1) lines.push_back("  ... " + std::to_string(n) + " items");
  }
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::string lead = r == 0 ? tag : std::string(tag.size(), ' ');
    canvas.Write(b.row0 + static_cast<int>(r), b.col0, lead + "|" + lines[r], b.col1, owner);
  }
}

std::string ButtonFace(const TerminalControl& c) {
  const std::string label = Visible(c.label);
  return Tag(c) + (c.state.isDefault ? "<<" + label + ">>" : "<" + label + ">");
}

// The column where the control's drawing begins.
int StartColumn(const Box& b, const TerminalControl& c) {
  if (c.Kind() != ControlRole::kPushButton) return b.col0;
  // Centres the face in the box: "3<OK>" in 12 columns starts 3 columns in. A face wider than its
  // box starts at the left edge. DrawDialog asks for this column before drawing, to find where the
  // focus mark will go.
  return b.col0 + std::max(0, (b.Width() - static_cast<int>(TextWidth(ButtonFace(c)))) / 2);
}

// Returns the column where the control's drawing begins.
int DrawControl(Canvas& canvas, const Box& b, const TerminalControl& c, int owner, int labelRight) {
  const std::string tag = Tag(c);
  switch (c.Kind()) {
    case ControlRole::kGroupBox:
      DrawGroup(canvas, b, c.label);
      return b.col0;
    // Nothing is drawn for an image, and DrawDialog doesn't reserve its place either, so text
    // beside it may run on into it.
    case ControlRole::kImage:
      return b.col0;
    case ControlRole::kLabel:
    case ControlRole::kOther:
      DrawLabel(canvas, b, c, owner, labelRight);
      return b.col0;
    case ControlRole::kPushButton: {
      const int col = StartColumn(b, c);
      canvas.Write(b.row0, col, ButtonFace(c), b.col1, owner);
      return col;
    }
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton: {
      const int checked = c.state.checked;
      std::string mark = checked == BST_CHECKED ? "x" : checked == BST_INDETERMINATE ? "-" : " ";
      mark = c.Kind() == ControlRole::kRadioButton ? "(" + std::string(checked == BST_CHECKED ? "*" : " ") + ")"
                                            : "[" + mark + "]";
      canvas.Write(b.row0, b.col0, tag + mark + " " + Visible(c.label), b.col1, owner);
      return b.col0;
    }
    case ControlRole::kEdit:
      DrawEdit(canvas, b, c, owner);
      return b.col0;
    case ControlRole::kListBox:
      DrawList(canvas, b, c, owner);
      return b.col0;
    case ControlRole::kComboBox: {
      // The four columns taken off are the opening bracket and the " v]" that marks a drop-down
      // list.
      const int inner = std::max(3, b.Width() - static_cast<int>(tag.size()) - 4);
      canvas.Write(b.row0, b.col0,
                   tag + "[" + Pad(Tail(Visible(c.state.text), static_cast<std::size_t>(inner)), static_cast<std::size_t>(inner)) +
                       " v]",
                   b.col1, owner);
      return b.col0;
    }
    case ControlRole::kLink:
      canvas.Write(b.row0, b.col0, tag + "_" + Visible(c.label) + "_", b.col1, owner);
      return b.col0;
  }
  return b.col0;
}

// Decides which controls are numbered. It looks at the kind only; whether a control can be used at
// this moment is the matter of CanTakeInputNow.
bool TakesInput(ControlRole kind) {
  switch (kind) {
    case ControlRole::kPushButton:
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton:
    case ControlRole::kEdit:
    case ControlRole::kListBox:
    case ControlRole::kComboBox:
    case ControlRole::kLink:
      return true;
    default:
      return false;
  }
}

// Colons go from the end only, blanks from both ends: " Name: " becomes "Name".
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == ':')) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

}  // namespace

// A read-only edit keeps its number but can't be used, so Tag shows it as dashes.
bool CanTakeInputNow(const TerminalControl& c) {
  return c.number != 0 && c.state.visible && c.state.enabled && !(c.Kind() == ControlRole::kEdit && c.state.readOnly);
}

std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A doubled sign stands for one real "&" and is consumed as a pair; a single one is dropped,
      // also at the end of the text. "Save && &Exit" becomes "Save & Exit".
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Works in two passes: the first numbers the controls in snapshot order and gives a field the
// label just before it, the second looks by position for fields still without one. The result has
// one entry per control in the same order, hidden ones included.
std::vector<TerminalControl> TerminalControls(const DialogSnapshot& snap) {
  std::vector<TerminalControl> out;
  int number = 0;
  std::string lastLabel;
  for (const ControlSnapshot& state : snap.controls) {
    TerminalControl c;
    c.state = state;
    // A label with SS_NOPREFIX shows its "&" as it is, so nothing may be removed from it.
    const bool prefix = !(c.Kind() == ControlRole::kLabel && (c.state.style & SS_NOPREFIX));
    const std::string own = prefix ? WithoutMnemonics(c.state.text) : c.state.text;
    if (c.Kind() == ControlRole::kEdit || c.Kind() == ControlRole::kListBox || c.Kind() == ControlRole::kComboBox) {
      // A field's own text is its content, not its name; it stays in `state.text`.
      c.label = lastLabel;
    } else {
      c.label = own;
    }
    // A field's label is the text just before it in tab order.
    lastLabel = c.Kind() == ControlRole::kLabel ? Trimmed(own) : std::string();
    // By kind alone, so that a number never moves when a control is
    // disabled, hidden or made read-only.
    if (TakesInput(c.Kind())) c.number = ++number;
    out.push_back(std::move(c));
  }
  // Templates often list labels after their fields: a field without a label
  // before it takes the nearest one to its left on its line.
  for (auto& c : out) {
    const bool field = c.Kind() == ControlRole::kEdit || c.Kind() == ControlRole::kListBox || c.Kind() == ControlRole::kComboBox;
    if (!field || !c.label.empty() || !c.state.place) continue;
    const DialogPlace& f = *c.state.place;
    // Pointers into `out` are good here because this pass changes labels but adds no elements.
    const DialogPlace* best = nullptr;
    std::string text;
    for (const auto& l : out) {
      if (l.Kind() != ControlRole::kLabel || !l.state.place || Trimmed(l.label).empty()) continue;
      const DialogPlace& lp = *l.state.place;
      const int middle = lp.y + lp.cy / 2;
      // The label's middle must lie within the field's height and its left edge left of the
      // field's. A label with y 22 and cy 8 has its middle at 26, which fits a field from 20 to
      // 32.
      if (middle < f.y || middle > f.y + f.cy || lp.x >= f.x) continue;
      // The label starting furthest to the right is the nearest one; of two with the same x the
      // first stays.
      if (best != nullptr && lp.x <= best->x) continue;
      best = &lp;
      text = Trimmed(l.label);
    }
    if (best == nullptr) continue;
    // Not across another control that takes input.
    const bool between = std::any_of(out.begin(), out.end(), [&](const TerminalControl& o) {
      if (o.number == 0 || !o.state.place || &o == &c) return false;
      const DialogPlace& op = *o.state.place;
      // True for a numbered control that starts between the label and the field and shares some
      // height with the field. The label then more likely names that control, and this field stays
      // without one.
      return op.x > best->x && op.x < f.x && op.y < f.y + f.cy && op.y + op.cy > f.y;
    });
    if (!between) c.label = text;
  }
  return out;
}

// `controls` must come from TerminalControls for the same snapshot. Each line returned is two
// characters wider than the canvas, for the frame's sides.
std::vector<std::string> DrawDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls) {
  // Normally four units make one column. A dialog wider than 304 units is squeezed to fit instead:
  // 380 units get a scale of 0.2 and fill 76 columns.
  const double scale = snap.cx > kMaxWidth * 4 ? static_cast<double>(kMaxWidth) / snap.cx : 0.25;
  const int width = std::clamp(static_cast<int>(std::ceil(snap.cx * scale)), 24, kMaxWidth);
  Canvas canvas(width, std::max(1, (snap.cy + 7) / 8));

  // Runs parallel to `controls`. A hidden control keeps an empty Box here, so every loop below has
  // to test `visible` before using it.
  std::vector<Box> boxes(controls.size());
  int extraRow = canvas.Height();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TerminalControl& c = controls[i];
    if (!c.state.visible) continue;
    if (c.state.place) {
      boxes[i] = PlaceOf(c, scale);
    } else {
      // A control the template does not know goes below the others.
      boxes[i] = Box{extraRow, extraRow, 0, width};
      ++extraRow;
    }
    if (c.Kind() != ControlRole::kGroupBox && c.Kind() != ControlRole::kImage) {
      for (int r = boxes[i].row0; r <= boxes[i].row1; ++r) {
        // Owners are the index plus one, since 0 means nobody. All places are reserved before the
        // first text is written, so a long label drawn early also stops at controls drawn after
        // it.
        canvas.Reserve(r, boxes[i].col0, boxes[i].col1, static_cast<int>(i) + 1);
      }
    }
  }
  // A label that would end right at the focus mark of a numbered control on
  // its line ends one column earlier where it has the room.
  std::vector<int> labelRight(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    labelRight[i] = boxes[i].col1;
    const TerminalControl& l = controls[i];
    if (!l.state.visible || (l.Kind() != ControlRole::kLabel && l.Kind() != ControlRole::kOther)) continue;
    for (std::size_t k = 0; k < controls.size(); ++k) {
      const TerminalControl& o = controls[k];
      if (k == i || o.number == 0 || !o.state.visible) continue;
      const Box& ob = boxes[k];
      // Controls that share no row with the label can't put a mark beside it.
      if (ob.row0 > boxes[i].row1 || ob.row1 < boxes[i].row0) continue;
      const int mark = StartColumn(ob, o) - 1;
      // For a label in columns 2 to 13 and a field starting at 14, the mark is at 13 and the limit
      // becomes 12: the text ends in column 11 and 12 stays blank.
      if (mark > boxes[i].col0 && mark - 1 < labelRight[i]) labelRight[i] = mark - 1;
    }
  }
  // Frames first, so that what they hold is drawn over them.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].state.visible && controls[i].Kind() == ControlRole::kGroupBox) {
      DrawControl(canvas, boxes[i], controls[i], 0, boxes[i].col1);
    }
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TerminalControl& c = controls[i];
    if (!c.state.visible || c.Kind() == ControlRole::kGroupBox) continue;
    const int col = DrawControl(canvas, boxes[i], c, static_cast<int>(i) + 1, labelRight[i]);
    // The mark goes just left of the drawing, or over its first character when that begins at
    // column 0.
    if (c.state.focused) canvas.Set(boxes[i].row0, std::max(0, col - 1), ">");
  }

  std::vector<std::string> out;
  // A caption shows its text as it is: it has no mnemonics.
  std::string caption = Visible(snap.caption);
  const std::string close = snap.closeBox ? "[X]-" : "";
  // Leaves room for the corner, the blanks and at least one dash. The width is at least 24, so
  // even with the close box 16 characters remain and the unsigned subtraction can't wrap around.
  const std::size_t room = static_cast<std::size_t>(width) - close.size() - 4;
  caption = Head(caption, room);
  out.push_back("+- " + Pad(caption + " ", static_cast<std::size_t>(width) - close.size() - 2, '-') + close + "+");
  for (const std::string& line : canvas.Lines()) out.push_back("|" + line + "|");
  out.push_back("+" + std::string(static_cast<std::size_t>(width), '-') + "+");
  return out;
}

}  // namespace platform::ui
