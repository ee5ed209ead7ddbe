#pragma once
// A test's code run in a forked child process: a writer racing others, or
// one to kill at a chosen point. Whatever would fail the test in the child
// fails it in the parent: failed expectations (also those the scripted UI
// reports), an exception, a crash, an exit the body chose itself. A child
// shows nothing at all: every box, dialog, menu or file dialog it tries to
// show is reported as a failure and answered as for somebody who cannot
// answer. The child ends with _exit, so it never runs the parent's
// destructors (a Sandbox's would remove the parent's directory).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

class ChildProcess {
 public:
  // Forks and runs body in the child; a failed fork fails the test, and
  // Pid() is then -1.
  explicit ChildProcess(const std::function<void()>& body);
  // Kills a child that is still running and reports what it sent.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Blocks until the child sends a note with NotifyParent and returns it;
  // nullopt when the child ended without sending one. Failures the child
  // reported meanwhile are reported in the parent at once.
  std::optional<std::string> WaitForNote();
  // Waits for the child to end and reports what it sent and how it ended.
  // True when it exited with 0 and reported nothing.
  bool Wait();
  // Kills the child with SIGKILL and reports what it sent before; the kill
  // itself is no failure.
  void Kill();

 private:
  enum class Message { kNone, kNote, kFailure };
  Message Receive(std::string& text);
  bool Finish(bool kill);

  pid_t pid_ = -1;
  int fd_ = -1;
  bool clean_ = true;
};

// In a child of ChildProcess: sends a note to the parent's WaitForNote.
// Outside such a child it fails the test.
void NotifyParent(const std::string& note);

}  // namespace testing_support
