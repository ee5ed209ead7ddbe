/*
 * Checks that what happens in a child process reaches the test that started it: failures, boxes,
 * odd endings and notes. The failures are provoked on purpose inside EXPECT_NONFATAL_FAILURE,
 * which catches them, so the test itself passes only when they are reported.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/ui/services/messagebox.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"

namespace {

using testing_support::ChildProcess;
class ChildProcessTest : public testing_support::SandboxTest {};

void RunAndWait(const std::function<void()>& body) {
  ChildProcess child(body);
  child.Wait();
}

TEST_F(ChildProcessTest, WhatFailsInAChildFailsTheParent) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* failure;
  };
  const Case cases[] = {
      {"a failed expectation", [] { ADD_FAILURE() << "seen in the child"; }, "seen in the child"},
      {"a box", [] { MessageBoxA(nullptr, "Careful", "Notice", MB_OK); },
       "box shown in a child process: \"Careful\" (caption \"Notice\")"},
      {"a chosen exit", [] { _exit(3); }, "exited with 3"},
      {"an exception", [] { throw std::runtime_error("thrown in the child"); }, "thrown in the child"},
      {"a crash", [] { abort(); }, "ended by signal 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passes only if the statement yields exactly one nonfatal failure whose message contains the
    // text, so a body must not cause a second one.
    EXPECT_NONFATAL_FAILURE(RunAndWait(c.body), c.failure);
  }
}

// What a killed child reported before the kill still counts.
void KillAfterNote() {
  ChildProcess child([] {
    MessageBoxA(nullptr, "Before the kill", "Notice", MB_YESNO);
    testing_support::NotifyParent("there");
    for (;;) pause();
  });
  // The note is sent after the box, so once it is here the box has already been met; killing
  // sooner could end the child before it.
  EXPECT_EQ(child.WaitForNote(), std::optional<std::string>("there"));
  child.Kill();
}

TEST_F(ChildProcessTest, AKilledChildsReportsStillCount) {
  EXPECT_NONFATAL_FAILURE(KillAfterNote(), "\"Before the kill\"");
}

TEST_F(ChildProcessTest, NotesReachTheParentAndACleanChildPasses) {
  ChildProcess child([] {
    testing_support::NotifyParent("first");
    // The length is given because the text holds a zero byte, where a plain literal would end: 13
    // characters, the zero and 8 more make 22.
    testing_support::NotifyParent(std::string("with\nnew line\0and zero", 22));
  });
  EXPECT_EQ(child.WaitForNote(), std::optional<std::string>("first"));
  EXPECT_EQ(child.WaitForNote(), std::optional<std::string>(std::string("with\nnew line\0and zero", 22)));
  // With both notes taken and the child's body over, there is nothing left to wait for.
  EXPECT_EQ(child.WaitForNote(), std::nullopt);
  EXPECT_TRUE(child.Wait());
  EXPECT_NONFATAL_FAILURE(testing_support::NotifyParent("nobody"), "outside a child process");
}

}  // namespace
