#pragma once
// The URL table's tests: the records, boxes and sandbox that every folder's
// tests share (testing/system/url_table.h), and the smart URL question.

#include <string>

#include "testing/system/url_table.h"

namespace url_test {

// The URL being looked up comes first and the stored key second; swapping them changes the text
// and fails the comparison.
inline Box SmartQuestion(const std::string& current, const std::string& key) {
  return {"Morvidex has found that the current url: " + current + "... is similar to " + key +
              "... for which a record already exists.\nShould we recall that record ?",
          "Morvidex Smart Url Processing...", MB_YESNO | MB_ICONQUESTION};
}

}  // namespace url_test
