/*
 * Wraps one std::string under the library's method names, with int lengths. Constructors from a
 * pointer, assignment and comparison take a null pointer as empty text. The length is stored, so
 * text given with an explicit length may hold NULs, which a reader of the plain C pointer takes as
 * the end.
 */
#pragma once
// The 8-bit string class of the object library.

#include <cstdarg>
#include <string>

#include "platform/base/win_types.h"

class CString {
 public:
  CString() = default;
  CString(const char* s) : s_(s != nullptr ? s : "") {}  // NOLINT: converts as the library's class does
  CString(const std::string& s) : s_(s) {}               // NOLINT
  CString(const char* s, int length) : s_(s != nullptr ? std::string(s, static_cast<std::size_t>(length)) : "") {}

  CString& operator=(const char* s) {
    s_ = s != nullptr ? s : "";
    return *this;
  }
  CString& operator+=(const char* s) {
    if (s != nullptr) s_ += s;
    return *this;
  }
  CString& operator+=(const CString& s) {
    s_ += s.s_;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b != nullptr ? b : ""); }

  // Points into s_'s own buffer: it dies with this object and may be stale after a change to the
  // text.
  operator const char*() const { return s_.c_str(); }  // NOLINT
  const char* GetString() const { return s_.c_str(); }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  void Append(const char* s, int length) { s_.append(s, static_cast<std::size_t>(length)); }
  void AppendChar(char c) { s_.push_back(c); }
  // at() throws std::out_of_range for a bad index; -1 becomes a huge unsigned value and throws
  // too.
  char GetAt(int i) const { return s_.at(static_cast<std::size_t>(i)); }
  // The implicit this counts as argument 1, so the format is 2.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

 private:
  std::string s_;
};
