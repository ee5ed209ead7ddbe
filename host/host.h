#pragma once
// The browser windows a person (or a script) works with: each shows one page
// loaded through the page fetcher, as its document, and takes the commands
// of the host's interpreter. Everything runs on the one UI thread.

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/line_input.h"
#include "host/page_loading.h"
#include "platform/browser/fetch.h"
#include "platform/browser/html_document.h"
#include "platform/ui/windowing/window.h"

namespace host {

struct BrowserWindow {
  int number = 0;
  HWND hwnd = nullptr;
  std::shared_ptr<platform::browser::Document> document;
  // The request that gave the page shown, and the ones before it.
  std::optional<platform::browser::FetchRequest> current;
  std::vector<platform::browser::FetchRequest> history;
  // Forms sent while a command ran, with the document that sent each:
  // loaded once it is done, into that document's window or frame.
  struct Sent {
    std::shared_ptr<platform::browser::Document> from;
    platform::browser::FormSubmission submission;
  };
  std::deque<Sent> submissions;
};

class Host {
 public:
  // Views and error lines go to out; `type N` alone reads from input when
  // it is given and somebody types.
  explicit Host(std::ostream& out, LineInput* input = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Runs one command line; false once it was `quit`.
  bool Execute(const std::string& line);
  // Reads and runs commands until `quit` or the end of input.
  void Run(LineInput& input);

  // A new window showing url (none: an empty window), made current.
  BrowserWindow& NewWindow(const std::string& url = {});
  BrowserWindow* Current();
  std::size_t WindowCount() const { return windows_.size(); }
  // The numbered controls and links of the current page and its frames,
  // in the order shown.
  std::vector<platform::browser::Element*> Controls();
  std::vector<platform::browser::Element*> Links();

  // The view printed after each load.
  void ShowWindow(const BrowserWindow& window);

 private:
  void Navigate(BrowserWindow& window, platform::browser::FetchRequest request, bool remember);
  // Loads a page into the frame that shows `from` alone.
  void NavigateFrame(BrowserWindow& window, platform::browser::Document& from,
                     const platform::browser::FetchRequest& request);
  void SendQueued(BrowserWindow& window);
  void CloseWindow(std::size_t index);
  void Help();
  bool PressNamedKey(const std::string& name);
  void TypeInto(const std::vector<std::string>& words, const std::string& rest);
  void Enter(std::size_t number);

  std::ostream& out_;
  LineInput* input_;
  FetcherPageLoader loader_;
  std::vector<std::unique_ptr<BrowserWindow>> windows_;
  std::size_t current_ = 0;
  int nextNumber_ = 1;
};

}  // namespace host
