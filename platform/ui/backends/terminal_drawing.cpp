#include "platform/ui/backends/terminal_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/ui/controls/controls.h"

namespace platform::ui {
namespace {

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

// The text as it fits `width`: whole, or its beginning and the cut mark.
std::string Cut(const std::string& s, int width) {
  if (width <= 0) return "";
  const auto cps = CodePoints(s);
  if (static_cast<int>(cps.size()) <= width) return s;
  return Join(cps, 0, static_cast<std::size_t>(width - 1)) + kCutMark;
}

// The text with the cut mark at its end, within `width`, for a text that
// goes on beyond what is shown.
std::string Continued(const std::string& s, int width) {
  if (width <= 0) return "";
  return Head(s, static_cast<std::size_t>(width - 1)) + kCutMark;
}

// Only lengthens: a text already as wide as `width` comes back uncut, so callers that need an
// exact width cut it with Head or Tail first.
std::string Pad(const std::string& s, std::size_t width, char fill = ' ') {
  const std::size_t w = TextWidth(s);
  return w >= width ? s : s + std::string(width - w, fill);
}

// Breaks a text of several lines into lines of at most `width` characters,
// at blanks where it can: a label's text laid out as the program's own, a
// field's made visible.
std::vector<std::string> Wrap(const std::string& text, std::size_t width, bool laidOut) {
  std::vector<std::string> out;
  width = std::max<std::size_t>(width, 1);
  for (const std::string& paragraph : laidOut ? LaidOutLines(text) : VisibleLines(text)) {
    auto cps = CodePoints(paragraph);
    if (cps.empty()) {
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
      std::size_t blank = cut;
      while (blank > start && cps[blank] != " ") --blank;
      if (blank > start) cut = blank;
      out.push_back(Join(cps, start, cut));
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

class Canvas {
 public:
  explicit Canvas(int width) : width_(width) {}

  void Ensure(int row) {
    while (static_cast<int>(rows_.size()) <= row) rows_.emplace_back(static_cast<std::size_t>(width_));
  }
  int Height() const { return static_cast<int>(rows_.size()); }
  int Clashes() const { return clashes_; }

  // Takes the cells for `owner`; a cell someone has already is a clash and
  // stays theirs.
  void Take(int row, int col0, int col1, int owner) {
    if (row < 0) return;
    Ensure(row);
    for (int c = std::max(col0, 0); c < std::min(col1, width_); ++c) {
      Cell& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
      if (cell.owner != 0 && cell.owner != owner) {
        ++clashes_;
        continue;
      }
      cell.owner = owner;
    }
    if (col0 < 0 || col1 > width_) ++clashes_;
  }

  // Writes a text into cells of `owner` only.
  void Write(int row, int col, const std::string& text, int owner) {
    if (row < 0) return;
    Ensure(row);
    int c = col;
    for (const std::string& ch : CodePoints(text)) {
      if (c >= 0 && c < width_) {
        Cell& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
        if (cell.owner == owner) cell.ch = ch;
      }
      ++c;
    }
  }

  DialogDrawing Framed(const std::string& top) const {
    DialogDrawing out;
    out.clashes = clashes_;
    auto frameLine = [&](const std::string& line) {
      out.lines.push_back(line);
      out.owners.emplace_back(TextWidth(line), 0);
    };
    frameLine(top);
    for (const auto& row : rows_) {
      std::string line = "|";
      std::vector<int> owners = {0};
      for (const auto& cell : row) {
        line += cell.ch;
        owners.push_back(cell.owner);
      }
      line += "|";
      owners.push_back(0);
      out.lines.push_back(line);
      out.owners.push_back(owners);
    }
    frameLine("+" + std::string(static_cast<std::size_t>(width_), '-') + "+");
    return out;
  }

 private:
  int width_;
  int clashes_ = 0;
  std::vector<std::vector<Cell>> rows_;
};

// --- faces ---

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

bool IsLabel(const TerminalControl& c) { return c.Kind() == ControlRole::kLabel || c.Kind() == ControlRole::kOther; }

// A control that can't be used now shows dashes, as many as its number has digits, so the drawing
// keeps its width when a control is enabled or disabled. Controls without a number get no tag.
std::string Tag(const TerminalControl& c) {
  if (c.number == 0) return "";
  const std::string number = std::to_string(c.number);
  return CanTakeInputNow(c) ? number : std::string(number.size(), '-');
}

int TagWidth(const TerminalControl& c) { return static_cast<int>(Tag(c).size()); }

// One star stands for each code point, so the length shows but not the text. The edit drawing goes
// through here before it cuts or wraps.
std::string Masked(const ControlSnapshot& s) {
  return s.password ? std::string(CodePoints(s.text).size(), '*') : s.text;
}

int Widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, TextWidth(l));
  return static_cast<int>(w);
}

// What a button, check box or link adds to its label.
int Trimmings(const TerminalControl& c) {
  switch (c.Kind()) {
    case ControlRole::kPushButton: return TagWidth(c) + (c.state.isDefault ? 4 : 2);
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton: return TagWidth(c) + 4;
    case ControlRole::kLink: return TagWidth(c) + 2;
    default: return 0;
  }
}

// The lines of the control's face in `width` columns and `rows` lines (a
// label of several lines by its line breaks may take more).
std::vector<std::string> Face(const TerminalControl& c, int width, int rows) {
  const std::string tag = Tag(c);
  const int tw = static_cast<int>(tag.size());
  switch (c.Kind()) {
    case ControlRole::kPushButton: {
      const std::string label = Cut(Visible(c.label), width - Trimmings(c));
      return {tag + (c.state.isDefault ? "<<" + label + ">>" : "<" + label + ">")};
    }
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton: {
      const int checked = c.state.checked;
      std::string mark = checked == BST_CHECKED ? "x" : checked == BST_INDETERMINATE ? "-" : " ";
      mark = c.Kind() == ControlRole::kRadioButton ? "(" + std::string(checked == BST_CHECKED ? "*" : " ") + ")"
                                                   : "[" + mark + "]";
      return {tag + mark + " " + Cut(Visible(c.label), width - Trimmings(c))};
    }
    case ControlRole::kLink: return {tag + "_" + Cut(Visible(c.label), width - Trimmings(c)) + "_"};
    case ControlRole::kLabel:
    case ControlRole::kOther: {
      if (SingleRow(c)) {
        std::vector<std::string> lines = LaidOutLines(c.label);
        for (auto& l : lines) l = Cut(l, width);
        return lines;
      }
      std::vector<std::string> lines = Wrap(c.label, static_cast<std::size_t>(width), true);
      if (static_cast<int>(lines.size()) > rows) {
        lines.resize(static_cast<std::size_t>(std::max(rows, 1)));
        lines.back() = Continued(lines.back(), width);
      }
      return lines;
    }
    case ControlRole::kEdit: {
      const int inner = std::max(1, width - tw - 2);
      const char fill = c.state.readOnly ? ' ' : '_';
      const std::string open = c.state.readOnly ? "{" : "[";
      const std::string close = c.state.readOnly ? "}" : "]";
      if (SingleRow(c)) {
        const std::string shown = Cut(Visible(Masked(c.state)), inner);
        return {tag + open + Pad(shown, static_cast<std::size_t>(inner), fill) + close};
      }
      std::vector<std::string> lines = Wrap(Masked(c.state), static_cast<std::size_t>(inner), false);
      if (static_cast<int>(lines.size()) > rows) {
        lines.resize(static_cast<std::size_t>(rows));
        lines.back() = Continued(lines.back(), inner);
      }
      std::vector<std::string> out;
      for (int r = 0; r < rows; ++r) {
        const std::string text = r < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r)] : "";
        const std::string lead = r == 0 ? tag : std::string(tag.size(), ' ');
        out.push_back(lead + open + Pad(text, static_cast<std::size_t>(inner), fill) + close);
      }
      return out;
    }
    case ControlRole::kListBox: {
      const auto& items = c.state.items;
      const int n = static_cast<int>(items.size());
      const std::size_t digits = std::to_string(std::max(n, 1)).size();
      const int room = width - tw - 1 - static_cast<int>(digits) - 2;
      std::vector<std::string> lines;
      auto itemLine = [&](int i) {
        const bool chosen =
            std::find(c.state.selected.begin(), c.state.selected.end(), i) != c.state.selected.end();
        std::string number = std::to_string(i + 1);
        number = std::string(digits - number.size(), ' ') + number;
        return std::string(chosen ? "*" : " ") + number + " " + Cut(Visible(items[static_cast<std::size_t>(i)]), room);
      };
      if (n == 0) {
        lines.push_back(Cut("  (empty)", width - tw - 1));
      } else if (n <= rows) {
        for (int i = 0; i < n; ++i) lines.push_back(itemLine(i));
      } else {
        // Keep the first chosen item (or the caret) in sight.
        const int shown = std::max(1, rows - 1);
        const int focus = !c.state.selected.empty() ? c.state.selected.front() : std::max(c.state.caret, 0);
        const int first = std::clamp(focus - shown / 2, 0, n - shown);
        for (int i = first; i < first + shown; ++i) lines.push_back(itemLine(i));
        if (rows > 1) lines.push_back(Cut("  ... " + std::to_string(n) + " items", width - tw - 1));
      }
      for (std::size_t r = 0; r < lines.size(); ++r) {
        lines[r] = (r == 0 ? tag : std::string(tag.size(), ' ')) + "|" + lines[r];
      }
      return lines;
    }
    case ControlRole::kComboBox: {
      const int inner = std::max(1, width - tw - 4);
      return {tag + "[" + Pad(Cut(Visible(c.state.text), inner), static_cast<std::size_t>(inner)) + " v]"};
    }
    case ControlRole::kGroupBox:
    case ControlRole::kImage: return {};
  }
  return {};
}

// --- places ---

struct Box {
  int row0 = 0;
  int row1 = 0;  // inclusive
  int col0 = 0;
  int col1 = 0;  // exclusive
  int Width() const { return col1 - col0; }
  int Rows() const { return row1 - row0 + 1; }
};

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

// A control as it is laid out: the cells it takes, from its focus mark (a
// numbered control's first column) to the end of its face.
struct Piece {
  int index = 0;  // in the controls
  int row0 = 0;
  int row1 = 0;
  int want = 0;   // the first column the template asks for
  int width = 0;  // the columns it takes, mark and face
  int least = 0;  // the fewest it can do with, its texts cut
  int mark = 0;   // 1 for a numbered control's focus mark, else 0
  int start = 0;  // where it goes
  int parent = -1;  // the piece of the group box that holds it
  bool group = false;
  bool label = false;  // its text is a label's, cut only where nothing else gives
  bool Meets(const Piece& o) const { return row0 <= o.row1 && o.row0 <= row1; }
};

// The narrowest a multi-line label is whole in `rows` lines.
int WidthForRows(const std::string& text, int from, int rows, int most) {
  for (int w = std::max(from, 1); w < most; ++w) {
    if (static_cast<int>(Wrap(text, static_cast<std::size_t>(w), true).size()) <= rows) return w;
  }
  return std::max(from, std::min(most, Widest(LaidOutLines(text))));
}

// The piece of a control at its box, or nothing for what shows nothing.
std::optional<Piece> PieceOf(const TerminalControl& c, const Box& b, int room) {
  Piece p;
  p.row0 = b.row0;
  p.row1 = b.row1;
  p.mark = c.number != 0 ? 1 : 0;
  const int tw = TagWidth(c);
  int face = b.Width();
  int least = face;
  switch (c.Kind()) {
    case ControlRole::kImage: return std::nullopt;
    case ControlRole::kGroupBox: p.group = true; break;
    case ControlRole::kPushButton:
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton:
    case ControlRole::kLink: {
      if (c.label.empty() && c.Kind() == ControlRole::kPushButton) return std::nullopt;
      face = Trimmings(c) + static_cast<int>(TextWidth(Visible(c.label)));
      least = face;
      p.label = true;
      break;
    }
    case ControlRole::kLabel:
    case ControlRole::kOther: {
      const std::vector<std::string> lines = LaidOutLines(c.label);
      if (Widest(lines) == 0 && lines.size() <= 1) return std::nullopt;
      if (SingleRow(c)) {
        face = Widest(lines);
        p.row1 = p.row0 + static_cast<int>(lines.size()) - 1;
      } else {
        face = WidthForRows(c.label, b.Width(), b.Rows(), room);
      }
      least = face;
      p.label = true;
      break;
    }
    case ControlRole::kEdit:
      face = std::max(face, tw + 2 + 2);
      least = std::min(face, tw + 2 + 8);
      break;
    case ControlRole::kListBox:
      face = std::max(face, tw + 12);
      least = std::min(face, tw + 16);
      break;
    case ControlRole::kComboBox:
      face = std::max(face, tw + 4 + 4);
      least = std::min(face, tw + 4 + 8);
      break;
  }
  p.width = face + p.mark;
  p.least = least + p.mark;
  p.want = b.col0 - p.mark;
  if (c.Kind() == ControlRole::kPushButton) p.want += std::max(0, (b.Width() - face) / 2);
  if (IsLabel(c) && SingleRow(c) && face < b.Width()) {
    const DWORD align = c.state.style & SS_TYPEMASK;
    if (align == SS_CENTER) p.want += (b.Width() - face) / 2;
    if (align == SS_RIGHT) p.want += b.Width() - face;
  }
  return p;
}

constexpr int kGap = 1;

// Places the pieces side by side within [lo, hi): where the template puts
// them when they fit there, else moved apart, into the room there is, and
// made narrower (fields first, labels last) when there is not enough.
// Returns false when labels had to be cut.
bool Pack(std::vector<Piece*> pieces, int lo, int hi, int pad) {
  // Inside a frame a blank stays before a text; a numbered control has its
  // focus mark there.
  auto first = [&](const Piece* p) { return lo + (p->mark != 0 ? 0 : pad); };
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece* a, const Piece* b) { return a->want < b->want; });
  const std::size_t n = pieces.size();
  bool whole = true;
  std::vector<int> left(n);
  for (int round = 0; round < 1000; ++round) {
    // As far left as they go.
    int worst = -1;
    int over = 0;
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = first(pieces[i]);
      for (std::size_t j = 0; j < i; ++j) {
        if (pieces[j]->Meets(*pieces[i])) left[i] = std::max(left[i], left[j] + pieces[j]->width + kGap);
      }
      if (left[i] + pieces[i]->width - hi > over) {
        over = left[i] + pieces[i]->width - hi;
        worst = static_cast<int>(i);
      }
    }
    if (worst < 0) break;
    // Something on that line gives room: a field, else a label.
    Piece* giver = nullptr;
    for (const bool labels : {false, true}) {
      for (std::size_t j = 0; j <= static_cast<std::size_t>(worst); ++j) {
        Piece* p = pieces[j];
        if (!p->Meets(*pieces[static_cast<std::size_t>(worst)]) || p->group || p->label != labels) continue;
        const int least = labels ? p->mark + 2 : p->least;
        if (p->width > least && (giver == nullptr || p->width - least > giver->width - (labels ? giver->mark + 2 : giver->least))) giver = p;
      }
      if (giver != nullptr) {
        if (labels) whole = false;
        const int least = labels ? giver->mark + 2 : giver->least;
        giver->width -= std::min(over, giver->width - least);
        break;
      }
    }
    if (giver == nullptr) {
      whole = false;
      break;
    }
  }
  // Where the template wants them, then back from the right edge.
  std::vector<int> at(n);
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = std::max(pieces[i]->want, first(pieces[i]));
    for (std::size_t j = 0; j < i; ++j) {
      if (pieces[j]->Meets(*pieces[i])) at[i] = std::max(at[i], at[j] + pieces[j]->width + kGap);
    }
  }
  for (std::size_t i = n; i-- > 0;) {
    at[i] = std::min(at[i], hi - pieces[i]->width);
    for (std::size_t k = i + 1; k < n; ++k) {
      if (pieces[k]->Meets(*pieces[i])) at[i] = std::min(at[i], at[k] - kGap - pieces[i]->width);
    }
    at[i] = std::max(at[i], left[i]);
    pieces[i]->start = at[i];
  }
  return whole;
}

void DrawGroup(Canvas& canvas, const Piece& p, const std::string& label, int owner) {
  const int w = p.width;
  if (w < 2) return;
  const int col1 = p.start + w;
  std::string title = label.empty() ? "" : "- " + Visible(label) + " ";
  title = Cut(title, std::max(0, w - 2));
  canvas.Take(p.row0, p.start, col1, owner);
  canvas.Write(p.row0, p.start, "+" + Pad(title, static_cast<std::size_t>(w - 2), '-') + "+", owner);
  for (int r = p.row0 + 1; r < p.row1; ++r) {
    canvas.Take(r, p.start, p.start + 1, owner);
    canvas.Take(r, col1 - 1, col1, owner);
    canvas.Write(r, p.start, "|", owner);
    canvas.Write(r, col1 - 1, "|", owner);
  }
  canvas.Take(p.row1, p.start, col1, owner);
  canvas.Write(p.row1, p.start, "+" + std::string(static_cast<std::size_t>(w - 2), '-') + "+", owner);
}

void DrawPiece(Canvas& canvas, const Piece& p, const TerminalControl& c) {
  const int owner = p.index + 1;
  if (p.group) {
    DrawGroup(canvas, p, c.label, owner);
    return;
  }
  const std::vector<std::string> lines = Face(c, p.width - p.mark, p.row1 - p.row0 + 1);
  for (int r = p.row0; r <= p.row1; ++r) canvas.Take(r, p.start, p.start + p.width, owner);
  for (std::size_t i = 0; i < lines.size() && p.row0 + static_cast<int>(i) <= p.row1; ++i) {
    canvas.Write(p.row0 + static_cast<int>(i), p.start + p.mark, lines[i], owner);
  }
  if (p.mark != 0 && c.state.focused && CanTakeInputNow(c)) canvas.Write(p.row0, p.start, ">", owner);
}

// One control a line, for a terminal too narrow for the dialog's frame.
DialogDrawing OneALine(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls, int width) {
  Canvas canvas(width);
  int row = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TerminalControl& c = controls[i];
    if (!c.state.visible) continue;
    const Box b = c.state.place ? PlaceOf(c, 0.25) : Box{0, 0, 0, width};
    std::optional<Piece> piece = PieceOf(c, Box{0, b.Rows() - 1, 0, b.Width()}, width);
    if (!piece) continue;
    Piece& p = *piece;
    p.index = static_cast<int>(i);
    if (p.group) {
      // Its title on a line of its own.
      if (c.label.empty()) continue;
      const std::string title = Cut("-- " + Visible(c.label) + " --", width);
      canvas.Take(row, 0, static_cast<int>(TextWidth(title)), p.index + 1);
      canvas.Write(row, 0, title, p.index + 1);
      ++row;
      continue;
    }
    const int rows = p.row1 - p.row0 + 1;
    if (p.label && !SingleRow(c)) {
      p.width = std::min(width, static_cast<int>(TextWidth(Visible(c.label))));
      p.row1 = p.row0 + static_cast<int>(Wrap(c.label, static_cast<std::size_t>(std::max(p.width, 1)), true).size()) - 1;
    } else {
      p.width = std::min(p.width, width);
      p.row1 = p.row0 + rows - 1;
    }
    p.row1 = std::min(p.row1, p.row0 + 8) - p.row0 + row;
    p.row0 = row;
    p.start = 0;
    DrawPiece(canvas, p, c);
    row = p.row1 + 1;
  }
  std::string caption = Cut(Visible(snap.caption), width - 4);
  const std::string close = snap.closeBox && width - 4 - static_cast<int>(TextWidth(caption)) >= 4 ? "[X]-" : "";
  return canvas.Framed("+- " + Pad(caption + " ", static_cast<std::size_t>(width) - close.size() - 2, '-') + close +
                       "+");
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

namespace {

bool IsField(const TerminalControl& c) {
  return c.Kind() == ControlRole::kEdit || c.Kind() == ControlRole::kListBox || c.Kind() == ControlRole::kComboBox;
}

// Whether the template makes the control unusable for good: an edit that
// it makes read-only, a push button without a text.
bool UnusableForGood(const ControlSnapshot& state, const DialogTemplate* tmpl) {
  if (state.role == ControlRole::kPushButton && state.text.empty()) return true;
  if (tmpl == nullptr || !state.place || state.role != ControlRole::kEdit) return false;
  for (const auto& item : tmpl->items) {
    if (item.id == state.id && item.x == state.place->x && item.y == state.place->y && item.cx == state.place->cx &&
        item.cy == state.place->cy) {
      return (item.style & ES_READONLY) != 0;
    }
  }
  return false;
}

// The parts of a format label such as "(hh:mm format)", split at `sep`.
std::vector<std::string> FormatParts(std::string text, char sep) {
  for (const char* drop : {"(", ")", "format"}) {
    for (std::size_t at; (at = text.find(drop)) != std::string::npos;) text.erase(at, std::strlen(drop));
  }
  std::vector<std::string> parts;
  std::string part;
  for (char ch : text + sep) {
    if (ch == sep) {
      parts.push_back(Trimmed(part));
      part.clear();
    } else {
      part.push_back(ch);
    }
  }
  for (const auto& p : parts) {
    if (p.empty() || p.find(' ') != std::string::npos) return {};
  }
  return parts;
}

std::string PartName(const std::string& part) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"hh", "Hours"}, {"mm", "Minutes"}, {"ss", "Seconds"}, {"dd", "Day"}, {"yy", "Year"}, {"yyyy", "Year"}};
  for (const auto& [code, name] : kNames) {
    if (part == code) return name;
  }
  return part;
}

bool SameLine(const DialogPlace& a, const DialogPlace& b) {
  const int middle = a.y + a.cy / 2;
  return middle >= b.y && middle <= b.y + b.cy;
}

// Names the fields by the labels the template puts with them: the nearest
// label on a field's line to its left, with no other control that takes
// input between them, else the nearest label just above it. Fields on one
// line joined by a separator label (":", "/") are the parts of one value; a
// format label on their line ("(hh:mm format)") names each part.
void NameFields(std::vector<TerminalControl>& out) {
  auto text = [](const TerminalControl& l) { return Trimmed(l.label); };
  auto separator = [](const TerminalControl& l) {
    const std::string t = Trimmed(l.label);
    const std::string raw = WithoutMnemonics(l.state.text);
    return t.empty() && raw.find_first_of(":/-") != std::string::npos ? raw[raw.find_first_of(":/-")] : '\0';
  };
  std::vector<bool> named(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!IsField(out[i]) || !out[i].state.place || named[i]) continue;
    const DialogPlace& f = *out[i].state.place;
    std::vector<std::size_t> parts;
    char sep = '\0';
    for (std::size_t k = 0; k < out.size(); ++k) {
      const TerminalControl& o = out[k];
      if (!o.state.place || !SameLine(*o.state.place, f)) continue;
      if (IsField(o)) parts.push_back(k);
      if (IsLabel(o) && separator(o) != '\0') sep = separator(o);
    }
    if (sep == '\0' || parts.size() < 2) continue;
    std::sort(parts.begin(), parts.end(),
              [&](std::size_t a, std::size_t b) { return out[a].state.place->x < out[b].state.place->x; });
    for (const auto& o : out) {
      if (!IsLabel(o) || !o.state.place || !SameLine(*o.state.place, f)) continue;
      const std::vector<std::string> names = FormatParts(text(o), sep);
      if (names.size() != parts.size()) continue;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        out[parts[k]].label = PartName(names[k]);
        named[parts[k]] = true;
      }
      break;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    TerminalControl& c = out[i];
    if (!IsField(c) || !c.state.place || named[i]) continue;
    const DialogPlace& f = *c.state.place;
    // On its line, to its left.
    const TerminalControl* best = nullptr;
    for (const auto& l : out) {
      if (!IsLabel(l) || !l.state.place || text(l).empty()) continue;
      const DialogPlace& lp = *l.state.place;
      if (!SameLine(lp, f) || lp.x >= f.x) continue;
      if (best == nullptr || lp.x > best->state.place->x) best = &l;
    }
    const bool across = best != nullptr && std::any_of(out.begin(), out.end(), [&](const TerminalControl& o) {
      if (o.number == 0 || !o.state.place || &o == &c) return false;
      const DialogPlace& op = *o.state.place;
      return op.x > best->state.place->x && op.x < f.x && op.y < f.y + f.cy && op.y + op.cy > f.y;
    });
    if (best != nullptr && !across) {
      c.label = text(*best);
      continue;
    }
    // Just above it.
    const TerminalControl* above = nullptr;
    for (const auto& l : out) {
      if (!IsLabel(l) || !l.state.place || text(l).empty()) continue;
      const DialogPlace& lp = *l.state.place;
      const int bottom = lp.y + lp.cy;
      if (bottom > f.y + 2 || bottom < f.y - 12 || lp.x >= f.x + f.cx || lp.x + lp.cx <= f.x) continue;
      if (above == nullptr || bottom > above->state.place->y + above->state.place->cy) above = &l;
    }
    if (above != nullptr) c.label = text(*above);
  }
}

}  // namespace

std::vector<TerminalControl> TerminalControls(const DialogSnapshot& snap, const DialogTemplate* tmpl) {
  std::vector<TerminalControl> out;
  int number = 0;
  std::string lastLabel;
  for (const ControlSnapshot& state : snap.controls) {
    TerminalControl c;
    c.state = state;
    const bool prefix = !(c.Kind() == ControlRole::kLabel && (c.state.style & SS_NOPREFIX));
    const std::string own = prefix ? WithoutMnemonics(c.state.text) : c.state.text;
    // A field the template does not place is named by the text just
    // before it in tab order.
    c.label = IsField(c) ? (c.state.place ? std::string() : lastLabel) : own;
    lastLabel = c.Kind() == ControlRole::kLabel ? Trimmed(own) : std::string();
    // By kind alone, so that a number never moves when a control is
    // disabled, hidden or made read-only.
    if (TakesInput(c.Kind()) && !UnusableForGood(state, tmpl)) c.number = ++number;
    out.push_back(std::move(c));
  }
  NameFields(out);
  return out;
}

DialogDrawing LayOutDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls, int columns) {
  const int most = std::max(columns, 1) - 4;  // inside the frame, with a column to spare each side
  const int natural = std::max(24, (snap.cx + 3) / 4);
  if (natural > most && columns < kDefaultColumns) return OneALine(snap, controls, std::max(columns - 2, 16));
  const double scale = snap.cx > most * 4 ? static_cast<double>(most) / snap.cx : 0.25;
  const int width = std::clamp(static_cast<int>(std::ceil(snap.cx * scale)), 24, most);

  std::vector<Piece> pieces;
  int extraRow = std::max(1, (snap.cy + 7) / 8);
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TerminalControl& c = controls[i];
    if (!c.state.visible) continue;
    Box b;
    if (c.state.place) {
      b = PlaceOf(c, scale);
    } else {
      // A control the template does not know goes below the others.
      b = Box{extraRow, extraRow, 0, width};
      ++extraRow;
    }
    std::optional<Piece> p = PieceOf(c, b, width);
    if (!p) continue;
    p->index = static_cast<int>(i);
    pieces.push_back(*p);
    boxes.push_back(b);
  }
  // The group box that holds each piece: the innermost one around its box.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    for (std::size_t g = 0; g < pieces.size(); ++g) {
      if (!pieces[g].group || g == i) continue;
      const Box& gb = boxes[g];
      const Box& b = boxes[i];
      if (b.row0 <= gb.row0 || b.row1 >= gb.row1 || b.col0 < gb.col0 || b.col0 >= gb.col1) continue;
      const int p = pieces[i].parent;
      if (p < 0 || boxes[static_cast<std::size_t>(p)].Width() > gb.Width()) pieces[i].parent = static_cast<int>(g);
    }
  }
  // A right-aligned or centred label moves left before the control after
  // it on its line moves right.
  for (auto& l : pieces) {
    if (!l.label || !IsLabel(controls[static_cast<std::size_t>(l.index)])) continue;
    const int from = boxes[static_cast<std::size_t>(&l - pieces.data())].col0;
    for (const auto& o : pieces) {
      if (&o == &l || !o.Meets(l) || o.want <= l.want || o.parent != l.parent || o.group) continue;
      if (l.want + l.width + kGap > o.want) l.want = std::max(from, o.want - kGap - l.width);
    }
  }
  // The dialog first, then each group box inside its place.
  bool whole = true;
  std::vector<int> order = {-1};
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int holder = order[k];
    std::vector<Piece*> inside;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].parent == holder) inside.push_back(&pieces[i]);
    }
    int lo = 0;
    int hi = width;
    if (holder >= 0) {
      const Piece& g = pieces[static_cast<std::size_t>(holder)];
      lo = g.start + 1;
      hi = g.start + g.width - 1;
      // What it holds moves with it.
      for (Piece* p : inside) p->want += g.start - g.want;
    }
    whole = Pack(inside, lo, hi, holder >= 0 ? 1 : 0) && whole;
    for (Piece* p : inside) {
      if (p->group) order.push_back(static_cast<int>(p - pieces.data()));
    }
  }
  if (!whole && columns < kDefaultColumns) return OneALine(snap, controls, std::max(columns - 2, 16));

  Canvas canvas(width);
  canvas.Ensure(std::max(1, (snap.cy + 7) / 8) - 1);
  // Frames first, so that they are whole.
  for (const Piece& p : pieces) {
    if (p.group) DrawPiece(canvas, p, controls[static_cast<std::size_t>(p.index)]);
  }
  for (const Piece& p : pieces) {
    if (!p.group) DrawPiece(canvas, p, controls[static_cast<std::size_t>(p.index)]);
  }
  // A caption shows its text as it is: it has no mnemonics.
  const std::string close = snap.closeBox ? "[X]-" : "";
  const std::string caption = Cut(Visible(snap.caption), width - static_cast<int>(close.size()) - 4);
  return canvas.Framed("+- " + Pad(caption + " ", static_cast<std::size_t>(width) - close.size() - 2, '-') + close +
                       "+");
}

std::vector<std::string> DrawDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls,
                                    int columns) {
  return LayOutDialog(snap, controls, columns).lines;
}

std::vector<std::string> WrapLaidOut(const std::string& text, std::size_t width) { return Wrap(text, width, true); }

}  // namespace platform::ui
