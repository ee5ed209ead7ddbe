#pragma once
// The browser windows a person (or a script) works with: each shows one page
// loaded through the page fetcher, as its document, and takes the commands
// of the host's interpreter. Everything runs on the one UI thread.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/browser_objects.h"
#include "host/line_input.h"
#include "host/page_loading.h"
#include "platform/browser/fetch.h"
#include "platform/browser/html_document.h"
#include "platform/browser/web_browser.h"
#include "platform/ui/windowing/window.h"

namespace host {

struct BrowserWindow {
  int number = 0;
  // The browser's top-level window.
  HWND hwnd = nullptr;
  std::unique_ptr<platform::browser::BrowserWindow> browser;
  // The browser's document as last shown.
  std::shared_ptr<platform::browser::Document> document;
  // The addresses of the pages shown before this one.
  std::vector<std::string> history;
  // The browser helpers sited on the browser, and the modules of its bands.
  std::vector<LoadedObject> helpers;
  std::vector<LoadedObject> bands;
};

class Host {
 public:
  // Views and error lines go to out; `type N` alone reads from input when
  // it is given and somebody types.
  explicit Host(std::ostream& out, LineInput* input = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Closes every window and unloads the modules of their helpers and bands
  // that agree to go; the host's end does this.
  void Quit();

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
  // One command line as its handler sees it: the words, the window current
  // when it began, and what the steps after it are to do.
  struct Call;
  // A command of the interpreter: the words that run it, what it needs
  // before it can run, its handler, and how `help` lists it.
  struct Command;
  static const std::vector<Command>& Commands();
  // Runs the command the call's first word names, or presses the key it
  // names, or says it knows no such command.
  void Dispatch(Call& call);

  // The commands' handlers.
  void Help(Call& call);
  void Stop(Call& call);
  void Open(Call& call);
  void New(Call& call);
  void SwitchWindow(Call& call);
  void Close(Call& call);
  void Show(Call& call);
  void Reload(Call& call);
  void Back(Call& call);
  void Type(Call& call);
  void Click(Call& call);
  void Enter(Call& call);
  void Follow(Call& call);
  void Menu(Call& call);
  void ScriptError(Call& call);
  void Toolbar(Call& call);

  // Runs the navigations the command queued and shows what they loaded,
  // or why nothing loaded; the page left remembered for `back` unless not
  // remember. False when none ran.
  bool RunLoads(BrowserWindow& window, bool remember);
  // The helpers and bands the registry lists, for a new window.
  void CreateBrowserObjects(BrowserWindow& window);
  // A band of a listed class, for ShowBrowserBar.
  HRESULT CreateBand(BrowserWindow& window, REFCLSID clsid, IUnknown** band);
  void CloseWindow(std::size_t index);
  bool PressNamedKey(const std::string& name);
  // The control `click N` or `enter N` acts on (0: none); the page it is on
  // becomes the referrer of what the command sends.
  std::size_t ControlActedOn(const Call& call, const std::vector<platform::browser::Element*>& controls);

  // The controls of the current page as a command found them; their
  // documents are kept until the command is done.
  struct ControlsBefore {
    int windowNumber = 0;
    std::shared_ptr<platform::browser::Document> page;
    std::vector<std::shared_ptr<platform::browser::Document>> documents;
    std::vector<platform::browser::Element*> controls;
    std::vector<std::string> states;
  };
  ControlsBefore SnapshotControls(const BrowserWindow* window);
  // After a command that loaded no page in the window it started in: one
  // line naming the controls whose value or check the command changed
  // (passwords as `*`), or the whole view when the controls themselves
  // changed.
  void ShowChangedControls(const ControlsBefore& before);

  std::ostream& out_;
  LineInput* input_;
  FetcherPageLoader loader_;
  // The modules of closed windows' objects, one entry per load, freed at
  // quit.
  struct Module {
    std::string path;
    HMODULE handle;
  };
  std::vector<Module> modules_;
  std::vector<std::unique_ptr<BrowserWindow>> windows_;
  std::size_t current_ = 0;
  int nextNumber_ = 1;
};

}  // namespace host
