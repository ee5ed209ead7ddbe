#include "database/table_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "database/log_writer.h"
#include "database/parse_status.h"
#include "database/program_texts.h"
#include "database/record_framing.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/base/visible_text.h"
#include "platform/ui/services/messagebox.h"

namespace {

template <typename Buffer>
bool ReadTableInto(const char* path, Buffer& text) {
  const platform::FileRead read = platform::ReadRegularFile(path, text);
  if (read.error == EFBIG || read.error == ENOMEM) {
    // Not a table the program made; the caller's own line says what failed.
    const std::string line =
        "Error - Could not read " + platform::Visible(path) + ": " + read.Reason() + "\n";
    WriteLogMessage(line.c_str(), LOG_STAMPED_QUIET);
  }
  return read.ok();
}

}  // namespace

bool ReadTableFile(const char* path, std::string& text) { return ReadTableInto(path, text); }

bool ReadTableFile(const char* path, platform::FileBytes& bytes) { return ReadTableInto(path, bytes); }

bool EmptyTableFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  platform::LockedRewrite rewrite;
  return rewrite.Begin(path) && rewrite.Commit();
}

void OfferToClearDamagedTable(HWND owner, const char* path, const char* damageText, const char* questionText,
                              const char* logLine) {
  MessageBoxA(owner, damageText, captions::kError, MB_ICONERROR);
  if (MessageBoxA(owner, questionText, captions::kQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    if (!EmptyTableFile(path)) WriteLogMessage(logLine, LOG_STAMPED);
  }
}

TableChange::TableChange(std::string text, RecordParser parse) : text_(std::move(text)), parse_(std::move(parse)) {
  ReadSpans(0, expected_);
  taken_ = text_.size();
}

void TableChange::Cut(std::size_t begin, std::size_t size) {
  // Only whole records the change knows of are cut, and only once every
  // appended record has been taken.
  const bool fits = begin <= UINT32_MAX && size <= UINT32_MAX;
  auto it = fits ? std::find(expected_.begin(), expected_.end(), SpanOf(begin, size)) : expected_.end();
  if (it == expected_.end() || taken_ != text_.size()) {
    consistent_ = false;
  } else {
    const auto cut = static_cast<std::uint32_t>(size);
    for (auto later = expected_.erase(it); later != expected_.end(); ++later) later->begin -= cut;
  }
  text_.erase(begin, size);
  taken_ = text_.size();
}

void TableChange::TakeAppended() {
  std::vector<Span> appended;
  // A writer's record always reads back on its own.
  if (!ReadSpans(taken_, appended)) consistent_ = false;
  expected_.insert(expected_.end(), appended.begin(), appended.end());
  taken_ = text_.size();
}

bool TableChange::ReadsBack() const {
  if (!consistent_ || taken_ != text_.size()) return false;
  // Compared as they are read, so that the table's records are not listed twice.
  TableText table(text_, parse_);
  for (const Span& span : expected_) {
    if (table.Read() != TableText::Next::kRecord || SpanOf(table.RecordBegin(), table.RecordSize()) != span) {
      return false;
    }
  }
  // What follows the last record must read as nothing more, or as damage.
  return table.Read() != TableText::Next::kRecord;
}

bool TableChange::ReadSpans(std::size_t from, std::vector<Span>& spans) const {
  TableText table(text_, parse_, from);
  for (;;) {
    switch (table.Read()) {
      case TableText::Next::kEnd:
        return true;
      case TableText::Next::kDamaged:
        return false;
      case TableText::Next::kRecord:
        spans.push_back(SpanOf(table.RecordBegin(), table.RecordSize()));
        break;
    }
  }
}

TableSplice::TableSplice(const std::string& text, RecordParser parse)
    : text_(text), parse_(std::move(parse)), table_(text_, parse_) {}

TableText::Next TableSplice::Read() {
  if (ended_) return damaged_ ? TableText::Next::kDamaged : TableText::Next::kEnd;
  readFrom_ = table_.Position();
  const TableText::Next next = table_.Read();
  if (next != TableText::Next::kRecord) {
    ended_ = true;
    damaged_ = next == TableText::Next::kDamaged;
    tailFrom_ = readFrom_;
    return next;
  }
  if (awaitNext_) {
    awaitNext_ = false;
    hasNext_ = true;
    nextBegin_ = table_.RecordBegin();
    nextSize_ = table_.RecordSize();
  }
  return next;
}

void TableSplice::ReadToEnd() {
  while (Read() == TableText::Next::kRecord) {
  }
}

void TableSplice::CutLast() {
  if (cut_ || ended_ || !appended_.empty() || table_.RecordSize() == 0) {
    consistent_ = false;
    return;
  }
  cut_ = true;
  awaitNext_ = true;
  cutFrom_ = readFrom_;
  cutBegin_ = table_.RecordBegin();
  cutSize_ = table_.RecordSize();
}

TableSplice::Check TableSplice::QuickCheck() const {
  if (!ended_ || text_.size() + appended_.size() >= UINT_MAX) return Check::kUnsure;
  const std::size_t cutEnd = cutBegin_ + cutSize_;
  std::string window;
  // The records before the cut read as they did. The one after it is now
  // read from where the cut one was, behind the white space that stayed;
  // once it reads as it did, all up to the original's end read as they did.
  if (cut_ && hasNext_) {
    window.assign(text_, cutFrom_, cutBegin_ - cutFrom_);
    window.append(text_, cutEnd, nextBegin_ + nextSize_ - cutEnd);
    TableText reread(window, parse_);
    if (reread.Read() != TableText::Next::kRecord || reread.RecordSize() != nextSize_ ||
        reread.RecordBegin() != window.size() - nextSize_) {
      return Check::kUnsure;
    }
  }
  // The read that ended the original now meets what is appended: behind
  // damage nothing may be.
  if (damaged_ && !appended_.empty()) return Check::kUnsure;
  const bool cutWasLast = cut_ && !hasNext_;
  if (appended_.empty() && !cutWasLast) return Check::kYes;
  window.clear();
  if (cutWasLast) window.assign(text_, cutFrom_, cutBegin_ - cutFrom_);
  window.append(text_, tailFrom_, std::string::npos);
  const std::size_t offset = window.size();
  window += appended_;
  TableText alone(appended_, parse_);
  TableText tail(window, parse_);
  for (;;) {
    switch (alone.Read()) {
      case TableText::Next::kDamaged:
        return Check::kNo;
      case TableText::Next::kEnd:
        return tail.Read() != TableText::Next::kRecord ? Check::kYes : Check::kUnsure;
      case TableText::Next::kRecord:
        break;
    }
    if (tail.Read() != TableText::Next::kRecord || tail.RecordBegin() != offset + alone.RecordBegin() ||
        tail.RecordSize() != alone.RecordSize()) {
      return Check::kUnsure;
    }
  }
}

bool TableSplice::FullCheck() const {
  TableChange change(text_, parse_);
  if (cut_) change.Cut(cutBegin_, cutSize_);
  if (!appended_.empty()) {
    change.Text() += appended_;
    change.TakeAppended();
  }
  return change.ReadsBack();
}

bool TableSplice::ReadsBack() const {
  if (!consistent_) return false;
  switch (QuickCheck()) {
    case Check::kYes:
      return true;
    case Check::kNo:
      return false;
    case Check::kUnsure:
      break;
  }
  return FullCheck();
}

bool TableSplice::Write(std::FILE* stream) const {
  if (stream == nullptr) return false;
  const auto put = [stream](const char* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, stream) == size;
  };
  const std::size_t head = cut_ ? cutBegin_ : text_.size();
  const std::size_t rest = cut_ ? cutBegin_ + cutSize_ : text_.size();
  const bool ok = put(text_.data(), head) && put(text_.data() + rest, text_.size() - rest) &&
                  put(appended_.data(), appended_.size());
  return ok && std::fflush(stream) == 0 && !std::ferror(stream);
}
