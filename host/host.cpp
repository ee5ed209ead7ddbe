#include "host/host.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/base/visible_text.h"
#include "platform/browser/html_form.h"
#include "platform/browser/html_input.h"
#include "platform/system/module_loader.h"
#include "platform/ui/controls/toolbar.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/windowing/input.h"
#include "platform/ui/windowing/keys.h"

namespace host {
namespace {

// How many pages one command may load before the host stops it.
constexpr std::size_t kMostLoadsPerCommand = 32;

using platform::Visible;
using platform::browser::Element;

std::string Lower(std::string text) {
  // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
  // for which it is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A blank line gives an empty list, which Execute tests before it looks at the first word.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// What follows the first n words of line, blanks before it dropped.
std::string After(const std::string& line, int n) {
  // Each round skips blanks and then a word, leaving at on the blank behind it. For "type 2  a b"
  // and n = 2, at goes to 4, then to 6, and the result is "a b": blanks inside the text survive,
  // which joining the split words again would lose. A line with nothing behind its nth word gives
  // an empty string.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = line.find_first_not_of(" \t", at);
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return {};
  }
  at = line.find_first_not_of(" \t", at);
  return at == std::string::npos ? std::string() : line.substr(at);
}

// A number from 1 up; 0 when the word is none.
std::size_t Number(const std::string& word) {
  // Six digits at most keep stoul from overflowing or throwing. "12" gives 12, while "-1", "2x"
  // and "1000000" give 0, as "0" itself does, so callers need one test for a bad number.
  if (word.empty() || word.size() > 6 || !std::all_of(word.begin(), word.end(), ::isdigit)) return 0;
  return static_cast<std::size_t>(std::stoul(word));
}

// Decides which form elements get a number in the view. Hidden inputs are left out here, so no
// command can name one by number. An element that is no input passes once the first test lets it
// through.
bool Shown(const Element& element) {
  if (!element.IsListed() || element.Is("fieldset") || element.Is("object") || element.Is("output")) return false;
  const auto* input = element.AsInput();
  return input == nullptr || input->Type() != "hidden";
}

std::string ControlType(const Element& element) {
  if (const auto* input = element.AsInput()) return input->Type();
  // A button element without a type attribute is shown as "button:submit"; Enter uses the same
  // default when it looks for the submit button.
  if (element.Is("button")) return "button:" + Lower(element.GetAttribute("type").value_or("submit"));
  return Lower(element.LocalName());
}

std::string ControlValue(const Element& element) {
  if (const auto* input = element.AsInput()) {
    // A password is written as asterisks, one for each column of its width, so its text never gets
    // into the view.
    if (input->Type() == "password") return std::string(platform::TextWidth(input->Value()), '*');
    if (input->Type() == "checkbox" || input->Type() == "radio") return input->Checked() ? "checked" : "unchecked";
    return input->Value();
  }
  return element.TextContent();
}

std::string Collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A blank is only noted here and written when a later character needs it, so leading and
      // trailing blanks vanish and a run becomes one space: "  a \n b " gives "a b".
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

// Keys by the names a person types them with; letters and digits are their
// own names.
const std::map<std::string, UINT>& KeyNames() {
  static const std::map<std::string, UINT> names = {
      {"enter", VK_RETURN}, {"return", VK_RETURN}, {"tab", VK_TAB},      {"esc", VK_ESCAPE},
      {"escape", VK_ESCAPE}, {"space", VK_SPACE},  {"backspace", VK_BACK}, {"delete", VK_DELETE},
      {"insert", VK_INSERT}, {"home", VK_HOME},    {"end", VK_END},      {"pageup", VK_PRIOR},
      {"pagedown", VK_NEXT}, {"left", VK_LEFT},    {"right", VK_RIGHT},  {"up", VK_UP},
      {"down", VK_DOWN},     {"f1", VK_F1},        {"f2", VK_F2},        {"f3", VK_F3},
      {"f4", VK_F4},         {"f5", VK_F5},        {"f6", VK_F6},        {"f7", VK_F7},
      {"f8", VK_F8},         {"f9", VK_F9},        {"f10", VK_F10},      {"f11", VK_F11},
      {"f12", VK_F12},
  };
  return names;
}

// "ctrl+1", "shift+tab", "a": the key and its modifiers; false for a name
// that is no key.
bool ParseKey(const std::string& text, UINT& vk, UINT& modifiers) {
  // Takes modifiers off the front one at a time: "ctrl+shift+a" leaves "shift+a", then "a", with
  // both flags set. On false, vk is untouched but modifiers may already hold flags, so the caller
  // must not use it.
  modifiers = 0;
  std::string rest = Lower(text);
  for (;;) {
    const std::size_t plus = rest.find('+');
    // A plus at the very end separates nothing, so the loop stops there; "ctrl+" then stays whole,
    // is found in no table and gives false.
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    const std::string modifier = rest.substr(0, plus);
    if (modifier == "ctrl" || modifier == "control") {
      modifiers |= platform::ui::input::kControl;
    } else if (modifier == "shift") {
      modifiers |= platform::ui::input::kShift;
    } else {
      return false;
    }
    rest = rest.substr(plus + 1);
  }
  if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
    // The virtual key codes of letters and digits equal their upper case ASCII codes, so "a"
    // becomes 0x41 and needs no entry in KeyNames.
    vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(rest[0])));
    return true;
  }
  const auto found = KeyNames().find(rest);
  if (found == KeyNames().end()) return false;
  vk = found->second;
  return true;
}

// The page and the documents of its frames, depth first, in the order they
// are shown.
void CollectDocuments(platform::browser::Document& document, std::vector<platform::browser::Document*>& into) {
  // A document goes in ahead of its frames. The numbers of controls and links follow this order,
  // so changing it renumbers them in the view and in the commands alike.
  into.push_back(&document);
  for (const auto& frame : document.Frames()) CollectDocuments(frame->ContentDocument(), into);
}

// The toolbar control a band shows: its window, or the first one inside.
// A band may show a class of its own made from the toolbar's: it is one
// when it holds buttons.
HWND FindToolbar(HWND window) {
  if (window == nullptr) return nullptr;
  // The buffer starts zeroed, so a failed GetClassNameA leaves an empty name, and the window is
  // then judged by its buttons alone.
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) == TOOLBARCLASSNAME || !platform::ui::SnapshotToolbar(window).buttons.empty()) return window;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HWND found = FindToolbar(child)) return found;
  }
  return nullptr;
}

// Lists the controls form by form, then those in no form, so a loose input that stands above a
// form in the page is still numbered after it. ShowWindow relies on this grouping to print one
// heading for each form and one for the rest.
std::vector<Element*> ControlsOf(const platform::browser::Document& document) {
  std::vector<Element*> controls;
  for (Element* form : document.Forms()) {
    for (Element* control : form->AsForm()->Elements()) {
      if (Shown(*control)) controls.push_back(control);
    }
  }
  for (Element* element : document.All()) {
    // Elements that belong to a form are skipped here because the first loop has dealt with them;
    // without the test they would be numbered twice.
    if (element->Form() == nullptr && Shown(*element)) controls.push_back(element);
  }
  return controls;
}

std::vector<Element*> LinksOf(const platform::browser::Document& document) {
  std::vector<Element*> links;
  for (Element* element : document.All()) {
    // Only elements with an href are taken, which is why ShowWindow and the follow command can
    // dereference that attribute without a test.
    if ((element->Is("a") || element->Is("area")) && element->HasAttribute("href")) links.push_back(element);
  }
  return links;
}

// The state of a control that commands can change: what it holds, and
// whether it is checked.
std::string ControlState(const Element& element) {
  if (const auto* input = element.AsInput()) return (input->Checked() ? "1" : "0") + input->Value();
  return element.TextContent();
}

// How a control is named in a line of changes: its number, its name (else
// its type) and its value as the view shows it.
std::string ChangeText(std::size_t number, const Element& control) {
  const auto name = control.GetAttribute("name");
  return std::to_string(number) + " " + Visible(name && !name->empty() ? *name : ControlType(control)) + " = \"" +
         Visible(Collapsed(ControlValue(control))) + "\"";
}

// The link a right click was over, and where following it leads.
struct LinkUnder {
  Element* link = nullptr;
  std::optional<std::string> target;
};
LinkUnder FindLinkUnder(Element* under) {
  LinkUnder found;
  for (Element* e = under; e != nullptr; e = e->Parent()) {
    if ((e->Is("a") || e->Is("area")) && e->HasAttribute("href")) {
      found.link = e;
      found.target = e->OwnerDocument().ResolveUrl(*e->GetAttribute("href"));
      break;
    }
  }
  return found;
}

// What the host says of the browser's own menu items it does not carry
// out.
const char* UnsupportedBrowserItem(UINT id) {
  namespace ui = platform::ui;
  switch (id) {
    case ui::kBrowserForward: return "Forward: this host keeps no pages to go forward to.";
    case ui::kBrowserSetBackground: return "Set as Background: this host sets no background.";
    case ui::kBrowserSelectAll: return "Select All: this host does not select text.";
    case ui::kBrowserCopy: return "Copy: this host has no clipboard.";
    case ui::kBrowserCut: return "Cut: this host has no clipboard; type N TEXT changes a control.";
    case ui::kBrowserPaste: return "Paste: this host has no clipboard; type N TEXT changes a control.";
    case ui::kBrowserDelete: return "Delete: type N TEXT changes a control.";
    case ui::kBrowserUndo: return "Undo: this host keeps no edits to undo.";
    case ui::kBrowserCopyShortcut: return "Copy Shortcut: this host has no clipboard.";
    case ui::kBrowserAddFavorites: return "Add to Favorites...: this host keeps no favorites of its own.";
    case ui::kBrowserViewSource: return "View Source: this host does not show a page's source.";
    case ui::kBrowserPrint: return "Print: this host does not print pages.";
    case ui::kBrowserProperties: return "Properties: this host shows no properties.";
    case ui::kBrowserSaveTarget: return "Save Target As...: this host does not save pages.";
    case ui::kBrowserShowPicture: return "Show Picture: this host shows no pictures.";
    case ui::kBrowserSavePicture: return "Save Picture As...: this host does not save pictures.";
    case platform::browser::kEncodingAutoSelect:
    case platform::browser::kEncodingUtf8: return "Encoding: this host reads every page as UTF-8.";
    default: return "This host does not carry out that command.";
  }
}

}  // namespace

struct Host::Call {
  const std::string& line;
  const std::vector<std::string>& words;
  // The window current when the command began.
  BrowserWindow* window;
  // Whether the page a load leaves is remembered for `back`.
  bool remember = true;
  // `quit`: nothing more runs.
  bool quit = false;
};

struct Host::Command {
  enum Needs { kNothing, kWindow, kPage };
  // The words that run it, in any case; none for a line of help alone.
  std::vector<std::string> names;
  // Without it the command does not run; the host says what is missing.
  Needs needs;
  void (Host::*run)(Call&);
  // How `help` lists it: its usage and what it does. A command without a
  // usage is listed on the line of the one before.
  const char* usage;
  const char* about;
};

Host::Host(std::ostream& out, LineInput* input) : out_(out), input_(input) {
  // The browser gets a pointer to a member of this host, so the destructor has to take it back
  // before loader_ goes.
  platform::browser::SetPageLoader(&loader_);
}

Host::~Host() {
  // The windows close while the loader is still set; only then is the pointer to it withdrawn.
  Quit();
  platform::browser::SetPageLoader(nullptr);
}

// Closing from the last index down leaves the other indexes as they are. The windows must go
// first, because CloseWindow is what fills modules_. A second call finds both lists empty and does
// nothing.
void Host::Quit() {
  while (!windows_.empty()) CloseWindow(windows_.size() - 1);
  std::vector<std::string> named;
  for (const Module& module : modules_) {
    using CanUnload = HRESULT (*)();
    auto canUnload = reinterpret_cast<CanUnload>(GetProcAddress(module.handle, "DllCanUnloadNow"));
    // A module that exports no DllCanUnloadNow cannot object and is freed too. There is one entry
    // per load, so each FreeLibrary undoes one load, and a handle that occurs again stays valid
    // until its last entry is reached.
    if (canUnload == nullptr || canUnload() == S_OK) {
      FreeLibrary(module.handle);
    } else if (std::find(named.begin(), named.end(), module.path) == named.end()) {
      // Its code may still run: it stays loaded until the process ends.
      named.push_back(module.path);
      out_ << "The module " << Visible(module.path) << " is still in use; it stays loaded.\n";
    }
  }
  // The entries of modules that refused are dropped as well, so a later Quit does not ask them
  // again.
  modules_.clear();
}

// current_ is 0 both for the first window and for no window, so the emptiness test must come
// before the indexing. The pointer survives the opening of other windows, since each window is
// held by its own unique_ptr, but not the closing of its own.
BrowserWindow* Host::Current() { return windows_.empty() ? nullptr : windows_[current_].get(); }

BrowserWindow& Host::NewWindow(const std::string& url) {
  auto window = std::make_unique<BrowserWindow>();
  // Numbers count up and are never given out again, so after a close a window's number and its
  // index in windows_ differ.
  window->number = nextNumber_++;
  window->browser = std::make_unique<platform::browser::BrowserWindow>();
  window->hwnd = window->browser->Window();
  windows_.push_back(std::move(window));
  current_ = windows_.size() - 1;
  BrowserWindow& made = *windows_.back();
  CreateBrowserObjects(made);
  if (made.hwnd != nullptr) SetForegroundWindow(made.hwnd);
  if (url.empty()) {
    out_ << "Window " << made.number << ": empty\n";
  } else {
    // Creating helpers and bands comes before this point, so the clearing makes RunLoads report on
    // this navigation alone.
    loader_.Clear();
    made.browser->Navigate(url);
    RunLoads(made, true);
  }
  return made;
}

void Host::CreateBrowserObjects(BrowserWindow& window) {
  // Helpers first, so that they hear the window's first page.
  window.helpers = CreateHelpers(window.browser->Browser(), out_);
  for (const CLSID& clsid : ListedBands()) {
    LoadedObject made;
    if (!CreateListedObject(clsid, "toolbar band", made, out_)) continue;
    const HRESULT hr = window.browser->AddBand(clsid, made.object);
    // The band is kept before the result is tested, so one that could not be placed is still
    // released, and its module handed on, when the window closes.
    window.bands.push_back(std::move(made));
    if (FAILED(hr)) {
      out_ << "The toolbar band " << platform::com::GuidToString(clsid) << " cannot be placed (" << HexCode(hr)
           << "); the window runs without it.\n";
    }
  }
  // The factory keeps this pointer for later calls. It stays good when windows_ grows, because the
  // window lives on the heap and only its unique_ptr moves.
  BrowserWindow* target = &window;
  window.browser->SetBandFactory(
      [this, target](REFCLSID clsid, IUnknown** band) { return CreateBand(*target, clsid, band); });
}

HRESULT Host::CreateBand(BrowserWindow& window, REFCLSID clsid, IUnknown** band) {
  // The list is asked for again on every call, so a band counts as listed by what ListedBands
  // returns now, not by what it returned when the window was made.
  const std::vector<CLSID> listed = ListedBands();
  if (std::find(listed.begin(), listed.end(), clsid) == listed.end()) {
    out_ << "The toolbar band " << platform::com::GuidToString(clsid) << " is not listed; it is not shown.\n";
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  LoadedObject made;
  if (!CreateListedObject(clsid, "toolbar band", made, out_)) return CLASS_E_CLASSNOTAVAILABLE;
  *band = made.object;
  (*band)->AddRef();
  // The AddRef gave the caller a reference of its own; the first one stays with the window until
  // CloseWindow gives it up.
  window.bands.push_back(std::move(made));
  return S_OK;
}

void Host::CloseWindow(std::size_t index) {
  BrowserWindow& window = *windows_[index];
  // The host's own share in the document is dropped before the browser closes, so it does not keep
  // the page alive through the teardown.
  window.document.reset();
  // The browser says Quit and lets its bands go; then the helpers lose their
  // site, and the modules go last.
  window.browser->Close();
  for (auto* objects : {&window.helpers, &window.bands}) {
    for (LoadedObject& object : *objects) {
      // The handle moves to modules_ and is nulled in the object before ReleaseObjects runs, so it
      // has one owner and the module's code stays loaded while its objects are being released.
      if (object.module != nullptr) modules_.push_back(Module{object.path, object.module});
      object.module = nullptr;
    }
    ReleaseObjects(*objects);
  }
  windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(index));
  // Closing the last of three windows while it is current moves current_ from 2 to 1. Closing the
  // first leaves current_ at 0, where the next window has moved up.
  if (current_ >= windows_.size()) current_ = windows_.empty() ? 0 : windows_.size() - 1;
}

bool Host::RunLoads(BrowserWindow& window, bool remember) {
  // The old document is held here so that it can be compared with the new one and asked for its
  // address after the navigation has replaced it.
  const std::shared_ptr<platform::browser::Document> before = window.document;
  // A page whose handlers send it again on every load would never let the
  // person in again.
  if (platform::browser::RunPendingNavigations(kMostLoadsPerCommand) == 0) return false;
  if (platform::browser::PendingNavigationCount() > 0) {
    // What is still queued is thrown away; otherwise the next command would take up the same chain
    // again.
    platform::browser::DiscardPendingNavigations();
    out_ << "The page keeps loading pages; stopped after " << kMostLoadsPerCommand << ".\n";
  }
  const std::shared_ptr<platform::browser::Document> now = window.browser->CurrentDocument();
  // One command adds at most one address: if it goes from A through B to C, only A is remembered.
  // When the document object is still the same one, nothing is added.
  if (remember && before && now != before) window.history.push_back(before->Url());
  window.document = now;
  if (loader_.PagesLoaded() == 0) {
    // A navigation the browser's handlers cancelled loads nothing and says
    // nothing.
    if (!loader_.FirstError().empty()) out_ << loader_.FirstError() << "\n";
    // True although no page came, because a navigation did run; false is kept for an empty queue,
    // which the click command tells apart.
    return true;
  }
  // An error status is reported, but the page that came with it is shown all the same.
  if (loader_.FirstStatus() >= 400) out_ << "The server answered " << loader_.FirstStatus() << ".\n";
  ShowWindow(window);
  return true;
}

// Walks the documents as ShowWindow does, so control N is item N - 1. The list is built anew on
// each call: numbers refer to the page as it is now, even if it has changed since it was last
// printed.
std::vector<Element*> Host::Controls() {
  std::vector<Element*> controls;
  BrowserWindow* window = Current();
  if (window == nullptr || !window->document) return controls;
  std::vector<platform::browser::Document*> documents;
  CollectDocuments(*window->document, documents);
  for (auto* document : documents) {
    const auto more = ControlsOf(*document);
    controls.insert(controls.end(), more.begin(), more.end());
  }
  return controls;
}

// Links are counted apart from controls, so control 1 and link 1 can both exist.
std::vector<Element*> Host::Links() {
  std::vector<Element*> links;
  BrowserWindow* window = Current();
  if (window == nullptr || !window->document) return links;
  std::vector<platform::browser::Document*> documents;
  CollectDocuments(*window->document, documents);
  for (auto* document : documents) {
    const auto more = LinksOf(*document);
    links.insert(links.end(), more.begin(), more.end());
  }
  return links;
}

void Host::ShowWindow(const BrowserWindow& window) {
  out_ << "Window " << window.number << ": " << Visible(window.document ? window.document->Url() : "empty");
  if (window.document) {
    const std::string title = window.document->Title();
    if (!title.empty()) out_ << "  \"" << Visible(title) << "\"";
  }
  out_ << "\n";
  if (!window.document) return;
  std::vector<platform::browser::Document*> documents;
  CollectDocuments(*window.document, documents);
  // One numbering of controls and one of links over the page and its
  // frames, as the commands count them.
  std::size_t number = 0;
  // The counters stand outside the loop over the documents: when the page has two controls, the
  // first one in its frame is number 3.
  std::size_t linkNumber = 0;
  int formNumber = 0;
  int frameNumber = 0;
  for (const platform::browser::Document* document : documents) {
    if (document->ContainingFrame() != nullptr) {
      out_ << "  Frame " << ++frameNumber << ": " << Visible(document->Url()) << "\n";
    }
    const platform::browser::FormElement* shownForm = nullptr;
    bool outsideShown = false;
    for (Element* control : ControlsOf(*document)) {
      const platform::browser::FormElement* form = control->Form();
      // A new heading is due when the form differs from the one before, which works because
      // ControlsOf keeps a form's controls together. A form with no shown control gets neither
      // heading nor number.
      if (form != nullptr && form != shownForm) {
        shownForm = form;
        ++formNumber;
        const auto submission = form->Submission(nullptr);
        out_ << "  Form " << formNumber;
        if (form->Name()) out_ << " \"" << Visible(*form->Name()) << "\"";
        if (submission) out_ << " (" << submission->method << " " << Visible(submission->action) << ")";
        out_ << ":\n";
      } else if (form == nullptr && !outsideShown) {
        outsideShown = true;
        out_ << "  Outside forms:\n";
      }
      out_ << "    " << ++number << ". " << ControlType(*control);
      const auto name = control->GetAttribute("name");
      if (name) out_ << " " << Visible(*name);
      out_ << " = \"" << Visible(Collapsed(ControlValue(*control))) << "\"";
      if (control->IsDisabled()) out_ << " (disabled)";
      out_ << "\n";
    }
    const std::vector<Element*> links = LinksOf(*document);
    if (!links.empty()) out_ << "  Links:\n";
    for (Element* link : links) {
      // The href is printed as the page writes it; the follow command resolves it against the
      // link's document.
      out_ << "    " << ++linkNumber << ". \"" << Visible(Collapsed(link->TextContent())) << "\" -> "
           << Visible(*link->GetAttribute("href")) << "\n";
    }
  }
}

void Host::Menu(Call& call) {
  BrowserWindow& window = *call.window;
  const std::vector<std::string>& words = call.words;
  Element* under = nullptr;
  if (words.size() != 1) {
    const std::string what = words.size() == 3 ? Lower(words[1]) : std::string();
    const std::vector<Element*> items = what == "input" ? Controls() : what == "link" ? Links() : std::vector<Element*>();
    const std::size_t number = words.size() == 3 ? Number(words[2]) : 0;
    if ((what != "input" && what != "link") || number == 0 || number > items.size()) {
      out_ << "menu [input N | link N]: N is the number of a control or a link.\n";
      return;
    }
    under = items[number - 1];
  }
  // Known before the menu: a command chosen in it may change the page.
  const LinkUnder link = FindLinkUnder(under);
  const std::string linkPage = link.link != nullptr ? link.link->OwnerDocument().Url() : std::string();
  platform::browser::FrameWindow* linkFrame =
      link.link != nullptr ? link.link->OwnerDocument().ContainingFrame() : nullptr;
  const std::size_t sent = window.browser->DocumentCommands().size();
  // The pointer is inside the document window, over what was named.
  RECT area{};
  GetWindowRect(window.browser->DocumentWindow(), &area);
  window.browser->RightClick(under, POINT{area.left + 10, area.top + 10});

  // The browser's own items come back to its document window; the browser
  // reloads by itself, and the host carries out or names the rest.
  const std::vector<UINT> commands(window.browser->DocumentCommands().begin() + static_cast<std::ptrdiff_t>(sent),
                                   window.browser->DocumentCommands().end());
  for (const UINT id : commands) {
    if (id == 0 || id == platform::ui::kBrowserRefresh) continue;
    if (id == platform::ui::kBrowserBack) {
      if (window.history.empty()) {
        out_ << "Back: there is no page before this one.\n";
      } else {
        window.browser->Navigate(window.history.back());
        window.history.pop_back();
        // As `back` does: the page left is not remembered.
        RunLoads(window, false);
      }
    } else if (id == platform::ui::kBrowserOpenLink || id == platform::ui::kBrowserOpenLinkNewWindow) {
      const char* name = id == platform::ui::kBrowserOpenLink ? "Open" : "Open in New Window";
      if (!link.target) {
        out_ << name << ": the link has no address to open.\n";
      } else if (id == platform::ui::kBrowserOpenLinkNewWindow) {
        NewWindow(*link.target);
      } else {
        loader_.SetReferrer(linkPage);
        if (linkFrame != nullptr) {
          window.browser->NavigateFrame(*linkFrame, *link.target);
        } else {
          window.browser->Navigate(*link.target);
        }
      }
    } else {
      out_ << UnsupportedBrowserItem(id) << "\n";
    }
  }
}

void Host::Toolbar(Call& call) {
  BrowserWindow& window = *call.window;
  const std::vector<std::string>& words = call.words;
  struct Button {
    HWND toolbar;
    platform::ui::ToolbarButtonSnapshot shown;
  };
  std::vector<Button> buttons;
  for (const auto& band : window.browser->Bands()) {
    HWND toolbar = FindToolbar(band.window);
    if (toolbar == nullptr) continue;
    for (const auto& button : platform::ui::SnapshotToolbar(toolbar).buttons) {
      if (!button.separator && !button.hidden) buttons.push_back(Button{toolbar, button});
    }
  }
  if (buttons.empty()) {
    out_ << "This window has no toolbar buttons.\n";
    return;
  }
  if (words.size() == 1) {
    out_ << "Toolbar:\n";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      out_ << "    " << i + 1 << ". \"" << Visible(buttons[i].shown.text) << "\"";
      if (buttons[i].shown.dropDown) out_ << " (menu)";
      if (!buttons[i].shown.enabled) out_ << " (disabled)";
      out_ << "\n";
    }
    return;
  }
  const std::size_t number = words.size() == 2 ? Number(words[1]) : 0;
  if (number == 0 || number > buttons.size()) {
    out_ << "toolbar N: N is the number of a button (1 to " << buttons.size() << ").\n";
    return;
  }
  const Button& button = buttons[number - 1];
  if (!platform::ui::input::ClickToolbarButton(button.toolbar, button.shown.id)) {
    out_ << "Button " << number << " cannot be pressed.\n";
  }
}

// The result says only whether the name is a key. With no window open it is still true, so that
// Execute does not add its line about an unknown command.
bool Host::PressNamedKey(const std::string& name) {
  UINT vk = 0;
  UINT modifiers = 0;
  if (!ParseKey(name, vk, modifiers)) return false;
  BrowserWindow* window = Current();
  if (window == nullptr) {
    out_ << "No window is open: use new or open URL.\n";
    return true;
  }
  // Keys go to the foreground window, where the keyboard hooks hear them.
  if (window->hwnd != nullptr) {
    SetForegroundWindow(window->hwnd);
    SetFocus(window->hwnd);
  }
  platform::ui::input::PressKey(vk, modifiers);
  return true;
}

void Host::Type(Call& call) {
  const std::vector<std::string>& words = call.words;
  const std::vector<Element*> controls = Controls();
  const std::size_t number = words.size() > 1 ? Number(words[1]) : 0;
  if (number == 0 || number > controls.size()) {
    out_ << "type N TEXT: N is the number of a control (1 to " << controls.size() << ").\n";
    return;
  }
  platform::browser::InputElement* input = controls[number - 1]->AsInput();
  const std::string type = input != nullptr ? input->Type() : std::string();
  if (input == nullptr || (type != "text" && type != "password")) {
    out_ << "Control " << number << " takes no text.\n";
    return;
  }
  std::string text = After(call.line, 2);
  if (words.size() == 2) {
    if (input_ == nullptr || !input_->Interactive()) {
      out_ << "type N TEXT: give the text after the number.\n";
      return;
    }
    if (!input_->ReadSecret(text, "Text for " + std::to_string(number) + ": ")) return;
  }
  input->SetValue(text);
}

void Host::Enter(Call& call) {
  const std::vector<Element*> controls = Controls();
  const std::size_t number = ControlActedOn(call, controls);
  if (number == 0) {
    out_ << "enter N: N is the number of a control (1 to " << controls.size() << ").\n";
    return;
  }
  Element* control = controls[number - 1];
  platform::browser::FormElement* form = control->Form();
  if (form == nullptr) {
    out_ << "Control " << number << " is in no form; Enter sends nothing.\n";
    return;
  }
  // As a browser does: Enter clicks the form's first submit button, which
  // runs onsubmit and sends the form; without one the form is sent alone,
  // onsubmit first.
  for (Element* candidate : form->Elements()) {
    const auto* input = candidate->AsInput();
    const bool submit = input != nullptr ? (input->Type() == "submit" || input->Type() == "image")
                                         : candidate->Is("button") &&
                                               Lower(candidate->GetAttribute("type").value_or("submit")) == "submit";
    if (submit) {
      if (!candidate->IsDisabled()) candidate->Click();
      return;
    }
  }
  const auto keep = form->OwnerDocument().shared_from_this();
  form->FireEvent("onsubmit");
  if (!keep->IsUnloaded()) form->Submit();
}

const std::vector<Host::Command>& Host::Commands() {
  using C = Command;
  // In the order `help` lists them.
  static const std::vector<Command> commands = {
      {{"open"}, C::kNothing, &Host::Open, "open URL", "load a page in this window"},
      {{"type"}, C::kPage, &Host::Type, "type N TEXT",
       "put TEXT into control N (type N alone: asked for, not shown)"},
      {{"click"}, C::kPage, &Host::Click, "click N", "click control N (a button, a check box...)"},
      {{"enter"}, C::kPage, &Host::Enter, "enter N", "press Enter in control N (sends its form)"},
      {{"follow"}, C::kPage, &Host::Follow, "follow N", "follow link N"},
      {{"reload"}, C::kPage, &Host::Reload, "reload, back", "load this page again, go to the page before"},
      {{"back"}, C::kNothing, &Host::Back, nullptr, nullptr},
      {{"new"}, C::kNothing, &Host::New, "new [URL]", "open another window"},
      {{"window"}, C::kNothing, &Host::SwitchWindow, "window N", "switch to window N"},
      {{"close"}, C::kWindow, &Host::Close, "close", "close this window"},
      // Keys are no commands: a line of one word that names no command may
      // name a key.
      {{}, C::kNothing, nullptr, "ctrl+1, ctrl+2", "press a key in this window (any key by name: f5, shift+tab, a)"},
      {{"menu"}, C::kPage, &Host::Menu, "menu [input N | link N]", "right-click the page, control N or link N"},
      {{"toolbar"}, C::kWindow, &Host::Toolbar, "toolbar [N]", "list the toolbar's buttons, or press button N"},
      {{"script-error"}, C::kPage, &Host::ScriptError, "script-error [TEXT]",
       "raise a script error on the page (pages run no scripts)"},
      {{"show"}, C::kPage, &Host::Show, "show", "show this window again"},
      {{"help", "?"}, C::kNothing, &Host::Help, "help, quit", nullptr},
      {{"quit", "exit"}, C::kNothing, &Host::Stop, nullptr, nullptr},
  };
  return commands;
}

bool Host::Execute(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty() || words[0][0] == '#') return true;
  Call call{line, words, Current()};
  loader_.Clear();
  // The controls as they stand, to tell what the command changed on the
  // page without loading one.
  const ControlsBefore before = SnapshotControls(call.window);
  Dispatch(call);
  if (call.quit) return false;
  // What the command asked for (or what heard its keys) loads now.
  if (BrowserWindow* now = Current()) RunLoads(*now, call.remember);
  ShowChangedControls(before);
  return true;
}

void Host::Dispatch(Call& call) {
  const std::string name = Lower(call.words[0]);
  for (const Command& command : Commands()) {
    if (std::find(command.names.begin(), command.names.end(), name) == command.names.end()) continue;
    if (command.needs == Command::kWindow && call.window == nullptr) {
      out_ << "No window is open.\n";
    } else if (command.needs == Command::kPage && (call.window == nullptr || !call.window->document)) {
      out_ << "No page is shown: use open URL.\n";
    } else {
      (this->*command.run)(call);
    }
    return;
  }
  // A key goes to the window.
  if (call.words.size() == 1 && PressNamedKey(call.words[0])) return;
  out_ << "Unknown command: " << Visible(call.words[0]) << " (help lists the commands).\n";
}

Host::ControlsBefore Host::SnapshotControls(const BrowserWindow* window) {
  ControlsBefore before;
  if (window == nullptr || !window->document) return before;
  before.windowNumber = window->number;
  before.page = window->document;
  before.controls = Controls();
  for (Element* control : before.controls) {
    before.states.push_back(ControlState(*control));
    before.documents.push_back(control->OwnerDocument().shared_from_this());
  }
  return before;
}

void Host::ShowChangedControls(const ControlsBefore& before) {
  // A page that loaded was shown whole.
  const BrowserWindow* window = Current();
  if (!before.page || window == nullptr || window->number != before.windowNumber || window->document != before.page ||
      loader_.PagesLoaded() > 0) {
    return;
  }
  const std::vector<Element*> now = Controls();
  if (now != before.controls) {
    ShowWindow(*window);
    return;
  }
  std::string changed;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (ControlState(*now[i]) == before.states[i]) continue;
    changed += (changed.empty() ? "Changed: " : ", ") + ChangeText(i + 1, *now[i]);
  }
  if (!changed.empty()) out_ << changed << "\n";
}

void Host::Help(Call& /*call*/) {
  out_ << "Commands:\n";
  for (const Command& command : Commands()) {
    if (command.usage == nullptr) continue;
    std::string text = "  " + std::string(command.usage);
    if (command.about != nullptr) {
      // What the commands do lines up after their usages.
      text.resize(std::max<std::size_t>(text.size() + 2, 18), ' ');
      text += command.about;
    }
    out_ << text << "\n";
  }
}

void Host::Stop(Call& call) {
  // The windows stay for whoever ran the commands; the host's end closes
  // them.
  call.quit = true;
}

void Host::Open(Call& call) {
  if (call.words.size() != 2) {
    out_ << "open URL: give one address.\n";
  } else if (call.window == nullptr) {
    NewWindow(call.words[1]);
  } else {
    call.window->browser->Navigate(call.words[1]);
  }
}

void Host::New(Call& call) { NewWindow(call.words.size() > 1 ? call.words[1] : std::string()); }

void Host::SwitchWindow(Call& call) {
  const std::size_t number = call.words.size() == 2 ? Number(call.words[1]) : 0;
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const auto& w) { return number != 0 && w->number == static_cast<int>(number); });
  if (it == windows_.end()) {
    out_ << "window N: there is no window " << (call.words.size() > 1 ? Visible(call.words[1]) : std::string())
         << ".\n";
    return;
  }
  current_ = static_cast<std::size_t>(it - windows_.begin());
  if ((*it)->hwnd != nullptr) SetForegroundWindow((*it)->hwnd);
  ShowWindow(**it);
}

void Host::Close(Call& call) {
  const int number = call.window->number;
  CloseWindow(current_);
  out_ << "Window " << number << " closed.\n";
  if (Current() != nullptr) ShowWindow(*Current());
}

void Host::Show(Call& call) { ShowWindow(*call.window); }

void Host::Reload(Call& call) {
  call.window->browser->Reload();
  call.remember = false;
}

void Host::Back(Call& call) {
  if (call.window == nullptr || call.window->history.empty()) {
    out_ << "There is no page before this one.\n";
    return;
  }
  call.window->browser->Navigate(call.window->history.back());
  call.window->history.pop_back();
  call.remember = false;
}

std::size_t Host::ControlActedOn(const Call& call, const std::vector<Element*>& controls) {
  const std::size_t number = call.words.size() == 2 ? Number(call.words[1]) : 0;
  if (number == 0 || number > controls.size()) return 0;
  // The page acted on is the referrer of what it sends.
  loader_.SetReferrer(controls[number - 1]->OwnerDocument().Url());
  return number;
}

void Host::Click(Call& call) {
  const std::vector<Element*> controls = Controls();
  const std::size_t number = ControlActedOn(call, controls);
  if (number == 0) {
    out_ << "click N: N is the number of a control (1 to " << controls.size() << ").\n";
    return;
  }
  controls[number - 1]->Click();
}

void Host::Follow(Call& call) {
  const std::vector<Element*> links = Links();
  const std::size_t number = call.words.size() == 2 ? Number(call.words[1]) : 0;
  if (number == 0 || number > links.size()) {
    out_ << "follow N: N is the number of a link (1 to " << links.size() << ").\n";
    return;
  }
  platform::browser::Document& in = links[number - 1]->OwnerDocument();
  const auto target = in.ResolveUrl(*links[number - 1]->GetAttribute("href"));
  if (!target) {
    out_ << "Link " << number << " is not an address.\n";
    return;
  }
  loader_.SetReferrer(in.Url());
  if (in.ContainingFrame() != nullptr) {
    call.window->browser->NavigateFrame(*in.ContainingFrame(), *target);
  } else {
    call.window->browser->Navigate(*target);
  }
}

void Host::ScriptError(Call& call) {
  const std::string text = After(call.line, 1);
  const bool goOn = call.window->browser->RaiseScriptError(text.empty() ? "Script error" : text);
  out_ << (goOn ? "Scripts go on running on this page.\n" : "Scripts stop on this page.\n");
}

namespace {

// Where `type N TEXT` gives its text to a password input of controls: the
// text's start in line, as Execute reads it; npos for any other line.
std::size_t TypedPasswordStart(const std::string& line, const std::vector<Element*>& controls) {
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3 || Lower(words[0]) != "type") return std::string::npos;
  const std::size_t number = Number(words[1]);
  if (number == 0 || number > controls.size()) return std::string::npos;
  const auto* input = controls[number - 1]->AsInput();
  if (input == nullptr || input->Type() != "password") return std::string::npos;
  return line.size() - After(line, 2).size();
}

}  // namespace

void Host::Run(LineInput& input) {
  std::string line;
  const auto secretStart = [this](const std::string& read) { return TypedPasswordStart(read, Controls()); };
  for (;;) {
    const BrowserWindow* window = Current();
    const std::string prompt = window != nullptr ? "[" + std::to_string(window->number) + "]> " : "> ";
    if (!input.ReadCommandLine(line, prompt, secretStart)) break;
    if (!Execute(line)) break;
  }
}

}  // namespace host
