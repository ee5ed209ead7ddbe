// The program that plays the browser: first run, then browser windows driven
// from the terminal or a script.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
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

// Both forms of the command line, printed for --help and after a usage error.
constexpr char kUsage[] =
    "usage: haldoverine-host [--home DIR] [--site ORIGIN=DIR]... [--script FILE] [URL...]\n"
    "       haldoverine-host [--home DIR] register PATH | unregister PATH\n";
constexpr char kDemoOrigin[] = "https://mail.example.test";

// Prints the problem and the usage to stderr and gives 2, so that a caller can tell a wrong
// command line from a run that failed, where main returns 1. The text may quote an argument, so it
// passes through Visible first.
int Usage(const std::string& problem) {
  std::cerr << platform::Visible(problem) << "\n" << kUsage;
  return 2;
}

struct Options {
  std::string home;
  std::string script;
  std::vector<std::pair<std::string, std::string>> sites;
  std::vector<std::string> urls;
  // "register" or "unregister" the module at actionPath; none: browse.
  std::string action;
  std::string actionPath;
};

// The options of the command line; a number when the program ends at once
// with it.
std::optional<int> ReadOptions(int argc, char** argv, Options& options) {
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
      if (!value(options.home) || options.home.empty()) return Usage("--home needs a directory");
    } else if (arg == "--script") {
      if (!value(options.script)) return Usage("--script needs a file");
    } else if (arg == "--site") {
      std::string site;
      if (!value(site)) return Usage("--site needs ORIGIN=DIR");
      const std::size_t eq = site.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == site.size()) return Usage("--site needs ORIGIN=DIR");
      options.sites.emplace_back(site.substr(0, eq), site.substr(eq + 1));
    } else if ((arg == "register" || arg == "unregister") && options.action.empty() && options.urls.empty()) {
      options.action = arg;
      if (!value(options.actionPath)) return Usage(arg + " needs the module's path");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      options.urls.push_back(arg);
    }
  }
  if (!options.action.empty() && !options.urls.empty()) return Usage("register and unregister take one path");
  return std::nullopt;
}

// The home directory made if need be, and the registry kept in it.
bool UseHome(const std::string& home) {
  if (home.empty()) return true;
  if (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) {
    std::cerr << "Cannot create " << platform::Visible(home) << ": " << std::strerror(errno) << "\n";
    return false;
  }
  platform::registry::SetDirectory(home + "/registry");
  return true;
}

// Where the commands come from: the script, else standard input; null when
// the script cannot be read.
std::FILE* OpenCommands(const std::string& script) {
  if (script.empty()) return stdin;
  std::FILE* in = std::fopen(script.c_str(), "r");
  if (in == nullptr) {
    std::cerr << "Cannot read the script " << platform::Visible(script) << ": " << std::strerror(errno) << "\n";
  }
  return in;
}

int RegisterOrUnregister(const Options& options, const std::string& dataDir) {
  // Registering needs the program's key as much as loading does.
  if (!host::FirstRun(dataDir, {}, std::cout)) return 1;
  const bool registering = options.action == "register";
  const bool ok = registering ? host::RegisterModule(options.actionPath, std::cout)
                              : host::UnregisterModule(options.actionPath, std::cout);
  if (ok) std::cout << (registering ? "Registered " : "Unregistered ") << platform::Visible(options.actionPath) << "\n";
  return ok ? 0 : 1;
}

// The sites the fetcher serves from directories: those given, else the
// demo site, shown first.
bool ServeSites(Options& options) {
  if (options.sites.empty() && options.urls.empty()) {
    options.sites.emplace_back(kDemoOrigin, HV_DEMO_SITE);
    options.urls.push_back(std::string(kDemoOrigin) + "/");
  }
  for (const auto& [origin, directory] : options.sites) {
    std::string error;
    if (!platform::browser::RealFetcher().AddSite(origin, directory, error)) {
      std::cerr << "--site " << platform::Visible(origin) << ": " << platform::Visible(error) << "\n";
      return false;
    }
  }
  return true;
}

void Browse(const std::vector<std::string>& urls, host::TerminalInput& terminal) {
  host::Host browser(std::cout, &terminal);
  if (urls.empty()) browser.NewWindow();
  for (const std::string& url : urls) browser.NewWindow(url);
  browser.Run(terminal);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything could hold a password.
  if (std::string error; !host::KeepMemoryPrivate(error)) {
    std::cerr << "Passwords in this process may reach a core dump (" << error << ").\n";
  }
  Options options;
  if (const std::optional<int> end = ReadOptions(argc, argv, options)) return *end;
  if (!UseHome(options.home)) return 1;

  // A script is read as a person's typing would be, commands and the
  // answers to dialogs alike.
  std::FILE* in = OpenCommands(options.script);
  if (in == nullptr) return 1;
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

  const std::string dataDir = host::DefaultDataDirectory(options.home);
  if (!options.action.empty()) return RegisterOrUnregister(options, dataDir);
  if (!host::FirstRun(dataDir, HV_BUILT_MODULE, std::cout)) return 1;
  if (!ServeSites(options)) return 1;
  Browse(options.urls, terminal);
  return 0;
}
