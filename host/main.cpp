// The program that plays the browser: first run, then browser windows driven
// from the terminal or a script.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/first_run.h"
#include "host/host.h"
#include "host/line_input.h"
#include "host/private_memory.h"
#include "platform/base/visible_text.h"
#include "platform/browser/fetch.h"
#include "platform/registry/registry.h"
#include "platform/ui/services/backend.h"

namespace {

constexpr char kUsage[] =
    "usage: haldoverine-host [--home DIR] [--site ORIGIN=DIR]... [--script FILE] [URL...]\n"
    "       haldoverine-host [--home DIR] register PATH | unregister PATH\n";
constexpr char kDemoOrigin[] = "https://mail.example.test";

int Usage(const std::string& problem) {
  std::cerr << platform::Visible(problem) << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything could hold a password.
  if (std::string error; !host::KeepMemoryPrivate(error)) {
    std::cerr << "Passwords in this process may reach a core dump (" << error << ").\n";
  }
  std::string home;
  std::string script;
  std::vector<std::pair<std::string, std::string>> sites;
  std::vector<std::string> urls;
  std::string action;
  std::string actionPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--home") {
      if (!value(home) || home.empty()) return Usage("--home needs a directory");
    } else if (arg == "--script") {
      if (!value(script)) return Usage("--script needs a file");
    } else if (arg == "--site") {
      std::string site;
      if (!value(site)) return Usage("--site needs ORIGIN=DIR");
      const std::size_t eq = site.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == site.size()) return Usage("--site needs ORIGIN=DIR");
      sites.emplace_back(site.substr(0, eq), site.substr(eq + 1));
    } else if ((arg == "register" || arg == "unregister") && action.empty() && urls.empty()) {
      action = arg;
      if (!value(actionPath)) return Usage(arg + " needs the module's path");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      urls.push_back(arg);
    }
  }
  if (!action.empty() && !urls.empty()) return Usage("register and unregister take one path");

  if (!home.empty()) {
    if (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) {
      std::cerr << "Cannot create " << platform::Visible(home) << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    platform::registry::SetDirectory(home + "/registry");
  }

  // A script is read as a person's typing would be, commands and the
  // answers to dialogs alike.
  std::FILE* in = stdin;
  if (!script.empty()) {
    in = std::fopen(script.c_str(), "r");
    if (in == nullptr) {
      std::cerr << "Cannot read the script " << platform::Visible(script) << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  // What a terminal shows as it is typed, a script or a pipe would not: the
  // transcript would show prompts with nothing after them.
  host::TerminalInput terminal(in, stdout, stderr, isatty(fileno(in)) != 1);
  platform::ui::SetBackend(&terminal);
  // Whatever way main ends, nothing is left pointing at the terminal.
  struct Restore {
    std::FILE* in;
    ~Restore() {
      platform::ui::SetBackend(nullptr);
      if (in != stdin) std::fclose(in);
    }
  } restore{in};

  const std::string dataDir = host::DefaultDataDirectory(home);
  if (action == "register" || action == "unregister") {
    // Registering needs the program's key as much as loading does.
    if (!host::FirstRun(dataDir, {}, std::cout)) return 1;
    const bool ok = action == "register" ? host::RegisterModule(actionPath, std::cout)
                                         : host::UnregisterModule(actionPath, std::cout);
    if (ok) std::cout << (action == "register" ? "Registered " : "Unregistered ") << platform::Visible(actionPath) << "\n";
    return ok ? 0 : 1;
  }

  if (!host::FirstRun(dataDir, HV_BUILT_MODULE, std::cout)) return 1;

  if (sites.empty() && urls.empty()) {
    sites.emplace_back(kDemoOrigin, HV_DEMO_SITE);
    urls.push_back(std::string(kDemoOrigin) + "/");
  }
  for (const auto& [origin, directory] : sites) {
    std::string error;
    if (!platform::browser::RealFetcher().AddSite(origin, directory, error)) {
      std::cerr << "--site " << platform::Visible(origin) << ": " << platform::Visible(error) << "\n";
      return 1;
    }
  }

  {
    host::Host browser(std::cout, &terminal);
    if (urls.empty()) browser.NewWindow();
    for (const std::string& url : urls) browser.NewWindow(url);
    browser.Run(terminal);
  }
  return 0;
}
