/*
 * Runs a test's body in a forked process and carries what happens there back over a pipe. In the
 * child, RunChild installs reporters and a UI backend that turn failures and attempted dialogs
 * into framed messages, and NotifyParent puts the test's own notes into the same stream. In the
 * parent, Receive reads one frame at a time and raises a failure again as the parent's own;
 * WaitForNote and Finish are built on it. Finish drains the pipe, then reaps the process, and
 * later calls only return the remembered verdict.
 */
#include "testing/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/ui/services/backend.h"
#include "platform/ui/services/dialog_session.h"

namespace testing_support {
namespace {

constexpr char kNote = 'N';
constexpr char kFailure = 'F';

// The write end of the pipe to the parent, in a child only.
int parentFd = -1;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A read of 0 bytes is the end of the pipe, so an ended child gives false, even in the middle of a
// message.
bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One message: its kind, its length, its bytes.
void Send(char kind, const std::string& text) {
  if (parentFd < 0) return;
  const std::uint32_t size = static_cast<std::uint32_t>(text.size());
  // The length is in host byte order, as both ends run on one machine. The note "ready" becomes 1
  // + 4 + 5 = 10 bytes.
  std::string frame(1, kind);
  frame.append(reinterpret_cast<const char*>(&size), sizeof size);
  frame += text;
  WriteAll(parentFd, frame.data(), frame.size());
}

// Sends every failure of the child to the parent, with its place.
class ForwardingReporter : public ::testing::ScopedFakeTestPartResultReporter {
 public:
  explicit ForwardingReporter(InterceptMode mode) : ScopedFakeTestPartResultReporter(mode, &unused_) {}
  void ReportTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    const char* file = result.file_name();
    Send(kFailure, std::string(file != nullptr ? file : "") + "\n" + std::to_string(result.line_number()) + "\n" +
                       result.message());
  }

 private:
  ::testing::TestPartResultArray unused_;
};

// A child runs unattended: nothing may ask anybody anything there.
class ChildBackend : public platform::ui::Backend {
 public:
  int ShowMessageBox(const platform::ui::MessageBoxRequest& box) override {
    ADD_FAILURE() << "box shown in a child process: \"" << box.text << "\" (caption \"" << box.caption << "\")";
    return platform::ui::SafeDefaultAnswer(box.style);
  }
  void RunModalDialog(platform::ui::DialogSession& session) override {
    ADD_FAILURE() << "dialog shown in a child process: " << session.Snapshot().caption;
    session.Cancel();
  }
  int TrackPopupMenu(platform::ui::MenuRequest&) override {
    ADD_FAILURE() << "popup menu shown in a child process";
    return 0;
  }
  platform::ui::FileDialogAnswer ShowFileDialog(const platform::ui::FileDialogRequest& request) override {
    ADD_FAILURE() << "file dialog shown in a child process: " << request.title;
    return {};
  }
};

[[noreturn]] void RunChild(int fd, const std::function<void()>& body) {
  parentFd = fd;
  // A parent that is gone already makes a write fail instead of killing.
  signal(SIGPIPE, SIG_IGN);
  {
    // Also in place of a reporter that the parent's thread had set, such as
    // that of an expected failure around the child.
    ForwardingReporter everyThread(ForwardingReporter::INTERCEPT_ALL_THREADS);
    // A failure on this thread stops at this reporter and does not go on to the one for every
    // thread, so it is sent once.
    ForwardingReporter thisThread(ForwardingReporter::INTERCEPT_ONLY_CURRENT_THREAD);
    ChildBackend backend;
    platform::ui::SetBackend(&backend);
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception in a child process: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "exception of unknown type in a child process";
    }
    platform::ui::SetBackend(nullptr);
  }
  // Status 0 even after failures, which travel by the pipe alone. _exit also leaves stdio buffers
  // copied by the fork unflushed, so the parent's pending output is not printed twice.
  _exit(0);
}

}  // namespace

ChildProcess::ChildProcess(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "cannot make a pipe to a child process: " << std::strerror(errno);
    clean_ = false;
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // With its own read end still open, the child would never see a write fail after the parent is
    // gone.
    close(fds[0]);
    RunChild(fds[1], body);
  }
  // The parent must give up its write end, or its reads would never reach the end of the pipe and
  // Finish would hang.
  close(fds[1]);
  if (pid < 0) {
    ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    close(fds[0]);
    clean_ = false;
    return;
  }
  pid_ = pid;
  fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Finish(true);
}

// A message cut short, as by a kill in mid-write, counts as the end of the stream.
ChildProcess::Message ChildProcess::Receive(std::string& text) {
  text.clear();
  if (fd_ < 0) return Message::kNone;
  char kind = 0;
  std::uint32_t size = 0;
  if (!ReadAll(fd_, &kind, 1) || !ReadAll(fd_, reinterpret_cast<char*>(&size), sizeof size)) return Message::kNone;
  text.resize(size);
  if (size > 0 && !ReadAll(fd_, text.data(), size)) return Message::kNone;
  if (kind == kNote) return Message::kNote;
  // "file\nline\nmessage"
  clean_ = false;
  const std::size_t fileEnd = text.find('\n');
  const std::size_t lineEnd = fileEnd == std::string::npos ? std::string::npos : text.find('\n', fileEnd + 1);
  if (lineEnd == std::string::npos) {
    ADD_FAILURE() << "in child process " << pid_ << ": " << text;
  } else {
    const std::string file = text.substr(0, fileEnd);
    const int line = std::atoi(text.substr(fileEnd + 1, lineEnd - fileEnd - 1).c_str());
    ADD_FAILURE_AT(file.empty() ? nullptr : file.c_str(), line)
        << "in child process " << pid_ << ":\n"
        << text.substr(lineEnd + 1);
  }
  return Message::kFailure;
}

std::optional<std::string> ChildProcess::WaitForNote() {
  std::string text;
  for (;;) {
    switch (Receive(text)) {
      case Message::kNote:
        return text;
      case Message::kFailure:
        continue;
      case Message::kNone:
        return std::nullopt;
    }
  }
}

bool ChildProcess::Wait() { return Finish(false); }

void ChildProcess::Kill() { Finish(true); }

bool ChildProcess::Finish(bool kill) {
  if (pid_ <= 0) return clean_;
  // The child has not been reaped yet, so its pid cannot have passed to another process.
  if (kill) ::kill(pid_, SIGKILL);
  std::string text;
  // Draining comes before waitpid: a child blocked on a full pipe would never end if the parent
  // waited first. Notes nobody waited for are dropped here.
  while (Receive(text) != Message::kNone) {
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  const pid_t pid = pid_;
  pid_ = -1;
  if (reaped != pid) {
    ADD_FAILURE() << "cannot wait for child process " << pid << ": " << std::strerror(errno);
    return clean_ = false;
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "child process " << pid << " exited with " << WEXITSTATUS(status);
      clean_ = false;
    }
  } else if (WIFSIGNALED(status)) {
    // Only the SIGKILL asked for is excused; a child that crashed before the kill arrived is still
    // reported.
    if (!(kill && WTERMSIG(status) == SIGKILL)) {
      ADD_FAILURE() << "child process " << pid << " ended by signal " << WTERMSIG(status);
      clean_ = false;
    }
  }
  return clean_;
}

void NotifyParent(const std::string& note) {
  // parentFd is set in RunChild alone, after the fork, so the parent's copy stays -1.
  if (parentFd < 0) {
    ADD_FAILURE() << "NotifyParent outside a child process";
    return;
  }
  Send(kNote, note);
}

}  // namespace testing_support
