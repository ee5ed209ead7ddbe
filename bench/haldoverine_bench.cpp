// The benchmark: the credential store's lookups, stores and session check,
// and the processing of a large login page, each timed beside its floor
// (the least any implementation must do on the same bytes) in the same run.
// Prints one line per figure:
//   name  value  floor  ratio  goal  ok/MISS
// with times in milliseconds, each the median of several repetitions, and
// for the growth figures the peak heap held during the call beside the
// size of the table file.

#include <gumbo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_sandbox.h"
#include "bench/heap_accounting.h"
#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/config_file.h"
#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "platform/browser/fetch.h"
#include "platform/browser/nesting_scan.h"
#include "platform/browser/page_loader.h"
#include "platform/browser/web_browser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Timing {
  double value = 0;
  double floor = 0;
};

// Runs the measured call and its floor `reps` times, one after the other so
// that both see the same state of the machine; `prepare` (not timed) runs
// before each of them.
Timing Measure(int reps, const std::function<void()>& prepare, const std::function<void()>& call,
               const std::function<void()>& floor) {
  std::vector<double> values;
  std::vector<double> floors;
  // One round first that is not counted, so that neither side pays for
  // caches the other has warmed.
  prepare();
  call();
  prepare();
  floor();
  for (int i = 0; i < reps; ++i) {
    prepare();
    auto start = Clock::now();
    call();
    values.push_back(Milliseconds(Clock::now() - start));
    prepare();
    start = Clock::now();
    floor();
    floors.push_back(Milliseconds(Clock::now() - start));
  }
  return {Median(values), Median(floors)};
}

int g_misses = 0;
int g_failures = 0;

void Fail(const std::string& what) {
  ++g_failures;
  std::fprintf(stderr, "bench: %s\n", what.c_str());
}

void PrintHeader() {
  std::printf("%-28s %12s %12s %8s %8s  %s\n", "name", "value(ms)", "floor(ms)", "ratio", "goal", "");
}

void PrintFigure(const std::string& name, const Timing& t, double goal, const std::string& note = "") {
  const double ratio = t.floor > 0 ? t.value / t.floor : 0;
  const bool ok = ratio <= goal;
  if (!ok) ++g_misses;
  std::printf("%-28s %12.3f %12.3f %8.2f %8.2f  %-4s %s\n", name.c_str(), t.value, t.floor, ratio, goal,
              ok ? "ok" : "MISS", note.c_str());
  std::fflush(stdout);
}

// A line for a figure held to a time of its own (its goal in milliseconds),
// with its floor beside it for scale.
void PrintWithin(const std::string& name, const Timing& t, double goalMs, const std::string& note) {
  const double ratio = t.floor > 0 ? t.value / t.floor : 0;
  const bool ok = t.value <= goalMs;
  if (!ok) ++g_misses;
  std::printf("%-28s %12.3f %12.3f %8.2f %8.2f  %-4s %s\n", name.c_str(), t.value, t.floor, ratio, goalMs,
              ok ? "ok" : "MISS", note.c_str());
  std::fflush(stdout);
}

// A plain line for a figure that is a ratio of its own, not a time.
void PrintRatio(const std::string& name, double value, double floor, double goal, const std::string& note) {
  const double ratio = floor > 0 ? value / floor : 0;
  const bool ok = ratio <= goal;
  if (!ok) ++g_misses;
  std::printf("%-28s %12.3f %12.3f %8.2f %8.2f  %-4s %s\n", name.c_str(), value, floor, ratio, goal,
              ok ? "ok" : "MISS", note.c_str());
  std::fflush(stdout);
}

std::string Megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// A plain user record as the session check hands it to the recall.
std::unique_ptr<CGlobalUserEntry> Owner(const std::string& userId, const char* profile) {
  auto user = std::make_unique<CGlobalUserEntry>();
  std::snprintf(user->m_szUserId, sizeof user->m_szUserId, "%s", userId.c_str());
  std::snprintf(user->m_szProfile, sizeof user->m_szProfile, "%s", profile);
  return user;
}

// The floor of a lookup in a table file of `fields` fields.
void ReadAndDecipher(const std::string& path, int fields, const std::string& expectFirst,
                     const std::string& expectSecond) {
  const bench::KeyStream stream;
  std::string text;
  std::string first;
  std::string second;
  if (!bench::ReadWholeFile(path, text) || bench::DecipherTable(text, fields, stream, first, second) < 0 ||
      first != expectFirst || (!expectSecond.empty() && second != expectSecond)) {
    Fail("the floor could not read " + path);
  }
}

struct Growth {
  Timing recall;
  Timing store;
  std::size_t recallPeak = 0;
  std::size_t storePeak = 0;
  std::size_t fileSize = 0;
};

// Recall of the last record and store of a new one in a table of `records`
// records (100 owners), each beside its floor.
Growth MeasureUrlTable(CLittleBigDataBase& db, const std::string& path, int records, int reps) {
  const bench::UrlTable table = bench::MakeUrlTable(records, 100);
  Growth g;
  g.fileSize = table.text.size();
  const auto restore = [&] {
    if (!bench::WriteWholeFile(path, table.text)) Fail("cannot write " + path);
  };
  restore();

  const auto user = Owner(table.lastUserId, "101");
  auto found = std::make_unique<CUrlEntry>();
  g.recall = Measure(
      reps, [] {},
      [&] {
        bench::ResetHeapPeak();
        const std::size_t before = bench::HeapInUse();
        if (FAILED(db.FindUrlRecord(*user, table.lastUrl.c_str(), *found, 1, nullptr)) || !found->GetFoundFlag() ||
            table.lastUrl != found->m_szUrl) {
          Fail("the recall did not find the last record");
        }
        g.recallPeak = std::max(g.recallPeak, bench::HeapPeak() - before);
      },
      [&] { ReadAndDecipher(path, 5, table.lastUserId, table.lastUrl); });

  const std::string newUrl = "https://accounts.example.com/new/signin?from=bench";
  g.store = Measure(
      reps, restore,
      [&] {
        bench::ResetHeapPeak();
        const std::size_t before = bench::HeapInUse();
        if (FAILED(db.StoreUrlRecord(table.lastUserId.c_str(), newUrl.c_str(), "new.member@mail.example.org",
                                     "n3w-Pa55!", -1, STORE_QUIET, STORE_KIND_PAGE))) {
          Fail("the store failed");
        }
        g.storePeak = std::max(g.storePeak, bench::HeapPeak() - before);
      },
      [&] {
        if (!bench::RewriteFileSynced(path)) Fail("the floor could not rewrite " + path);
      });
  // The store added exactly one record at the end.
  std::string after;
  bench::ReadWholeFile(path, after);
  restore();
  db.StoreUrlRecord(table.lastUserId.c_str(), newUrl.c_str(), "new.member@mail.example.org", "n3w-Pa55!", -1,
                    STORE_QUIET, STORE_KIND_PAGE);
  bench::ReadWholeFile(path, after);
  if (after.compare(0, table.text.size(), table.text) != 0 || after.size() <= table.text.size()) {
    Fail("the store did not append its record to the table");
  }
  return g;
}

void SessionFigures(CLittleBigDataBase& db, const std::string& path) {
  // Never expires: the check reads the table and writes nothing.
  {
    const bench::UserTable table = bench::MakeUserTable(1000, "103", "-1");
    if (!bench::WriteWholeFile(path, table.text)) Fail("cannot write " + path);
    char userId[kFieldBufferSize];
    const Timing t = Measure(
        15, [] {},
        [&] {
          bool loggedOn = false;
          if (FAILED(db.GetLoggedOnUserId(userId, loggedOn, 0, nullptr)) || !loggedOn || table.loggedOnId != userId) {
            Fail("the session check did not find the logged-on user");
          }
        },
        [&] { ReadAndDecipher(path, 6, table.loggedOnId, ""); });
    PrintFigure("session check (1000 users)", t, 3.0);
  }
  // A session that expires: every valid check refreshes its time, which
  // rewrites the table; its floor rewrites the file as well.
  {
    // Ten minutes before the clock's time, after the account's logon.
    const bench::UserTable table = bench::MakeUserTable(1000, "101", "09032026065503");
    const auto restore = [&] {
      if (!bench::WriteWholeFile(path, table.text)) Fail("cannot write " + path);
    };
    char userId[kFieldBufferSize];
    const Timing t = Measure(
        15, restore,
        [&] {
          bool loggedOn = false;
          if (FAILED(db.GetLoggedOnUserId(userId, loggedOn, 0, nullptr)) || !loggedOn || table.loggedOnId != userId) {
            Fail("the refreshing session check did not find the logged-on user");
          }
        },
        [&] {
          ReadAndDecipher(path, 6, table.loggedOnId, "");
          if (!bench::RewriteFileSynced(path)) Fail("the floor could not rewrite " + path);
        });
    PrintFigure("session refresh (1000 users)", t, 3.0, "(check that rewrites the table)");
  }
}

// Gumbo's parse of a page, freed again.
void BareParse(const std::string& html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (output == nullptr) Fail("gumbo could not parse the page");
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void PageFigure(bench::Sandbox&) {
  const bench::LoginSite site = bench::MakeLoginSite(300 * 1024);
  platform::browser::TextPageLoader pages;
  pages.Add(site.topUrl, site.topHtml);
  pages.Add(site.frameUrls[0], site.frameHtml[0]);
  pages.Add(site.frameUrls[1], site.frameHtml[1]);
  platform::browser::SetPageLoader(&pages);

  CGlobalSettingsInfo defaults;
  g_BhoDataBase.WriteGlobalSettings(defaults);
  CComObject<Cmorvidex>* made = nullptr;
  if (FAILED(CComObject<Cmorvidex>::CreateInstance(&made))) {
    Fail("cannot create the browser helper");
    return;
  }
  CComPtr<CComObject<Cmorvidex>> helper(made);
  int candidates = 0;
  {
    platform::browser::BrowserWindow browser;
    // Not sited: no event reaches the helper, which processes each page
    // when told to, so the figure holds one build and one processing
    // however the browser's events are handled.
    helper->m_spWebBrowser2 = browser.Browser();
    helper->m_hWndBrowser = browser.Window();
    const Timing t = Measure(
        9, [] {},
        [&] {
          if (!browser.LoadNow(site.topUrl)) Fail("the page did not load");
          platform::browser::RunPendingNavigations();
          helper->HandleHtmlPage(1);
        },
        [&] {
          BareParse(site.topHtml);
          BareParse(site.frameHtml[0]);
          BareParse(site.frameHtml[1]);
        });
    helper->CountValidForms(&candidates);
    PrintFigure("page processing (" + std::to_string(site.TotalBytes() / 1024) + " KB)", t, 1.5,
                "(" + std::to_string(candidates) + " candidate forms)");
    browser.Close();
    helper->m_spWebBrowser2.Release();
    helper->m_hWndBrowser = nullptr;
  }
  g_bKeyboardHookInstalled = 0;
  platform::browser::SetPageLoader(nullptr);
  platform::browser::DiscardPendingNavigations();
}

// Deeply nested pages: the deepest one shown (as large as a fetch may be,
// paragraphs at the nesting limit, its login form at the bottom), against gumbo's bare parse; and one
// nested 400,000 deep, refused, against one read of its bytes (gumbo itself
// would take minutes). Both are held to 2 s whatever their floor.
void DepthFigures() {
  const std::string form = "<form action=/in><input name=user><input type=password name=pass></form>";
  std::string deepest = "<html><body>";
  // html, body, the divs and the form: the deepest nesting shown.
  for (std::size_t i = 0; i + 4 < platform::browser::kMaxNestingDepth; ++i) deepest += "<div>";
  const std::size_t largest = platform::browser::FetchLimits{}.maxBodyBytes - form.size();
  while (deepest.size() + 11 <= largest) deepest += "<p>text</p>";
  deepest += form;
  std::string tooDeep = "<html><body>";
  for (int i = 0; i < 400000; ++i) tooDeep += "<div>";
  tooDeep += form;
  if (platform::browser::NestsTooDeep(deepest) || !platform::browser::NestsTooDeep(tooDeep))
    Fail("the depth pages are not on the two sides of the limit");

  platform::browser::TextPageLoader pages;
  pages.Add("https://deep.example.test/", deepest);
  pages.Add("https://deeper.example.test/", tooDeep);
  platform::browser::SetPageLoader(&pages);
  CComObject<Cmorvidex>* made = nullptr;
  if (FAILED(CComObject<Cmorvidex>::CreateInstance(&made))) {
    Fail("cannot create the browser helper");
    return;
  }
  CComPtr<CComObject<Cmorvidex>> helper(made);
  {
    platform::browser::BrowserWindow browser;
    helper->m_spWebBrowser2 = browser.Browser();
    helper->m_hWndBrowser = browser.Window();
    const auto process = [&](const char* url) {
      if (!browser.LoadNow(url)) Fail(std::string("the page did not load: ") + url);
      platform::browser::RunPendingNavigations();
      helper->HandleHtmlPage(1);
    };
    int candidates = 0;
    const Timing shown = Measure(
        5, [] {}, [&] { process("https://deep.example.test/"); }, [&] { BareParse(deepest); });
    helper->CountValidForms(&candidates);
    if (candidates != 1) Fail("the deepest page's login form was not found");
    PrintWithin("deepest page shown (" + std::to_string(deepest.size() / 1024) + " KB)", shown, 2000,
                "(nested " + std::to_string(platform::browser::kMaxNestingDepth) + " deep, " +
                    std::to_string(candidates) + " candidate form; goal 2000 ms; floor: gumbo's parse)");
    const Timing refused = Measure(
        5, [] {}, [&] { process("https://deeper.example.test/"); },
        [&] {
          if (std::count(tooDeep.begin(), tooDeep.end(), '<') == 0) Fail("the page has no tags");
        });
    helper->CountValidForms(&candidates);
    if (candidates != 0) Fail("the page nested too deep was shown");
    PrintWithin("page nested too deep (" + std::to_string(tooDeep.size() / 1024) + " KB)", refused, 2000,
                "(400000 deep, refused; goal 2000 ms; floor: one read of its bytes)");
    browser.Close();
    helper->m_spWebBrowser2.Release();
    helper->m_hWndBrowser = nullptr;
  }
  g_bKeyboardHookInstalled = 0;
  platform::browser::SetPageLoader(nullptr);
  platform::browser::DiscardPendingNavigations();
}

void Growths(CLittleBigDataBase& db, const std::string& urlPath);

long MaxRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Whether a part of the run was asked for: all of them when none was named.
bool Wanted(const std::vector<std::string>& parts, const char* part) {
  return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
}

int Run(const std::vector<std::string>& parts) {
  bench::Sandbox sandbox;
  // Built before main, it read the start-up registry.
  g_BhoDataBase.Initialize();
  // The first cipher of an account creates its key container.
  { CDataCodec first; }
  CLittleBigDataBase db;
  const std::string urlPath = db.m_szUrlDbPath;
  const std::string userPath = db.m_szGlobalDbPath;
  if (urlPath.rfind(sandbox.DataDir(), 0) != 0 || userPath.rfind(sandbox.DataDir(), 0) != 0) {
    throw std::runtime_error("the database does not use the benchmark's data directory");
  }

  PrintHeader();
  if (Wanted(parts, "url")) {
    const Growth main = MeasureUrlTable(db, urlPath, 10000, 9);
    PrintFigure("recall (10000 records)", main.recall, 3.0);
    PrintFigure("store (10000 records)", main.store, 3.0);
  }
  if (Wanted(parts, "session")) SessionFigures(db, userPath);
  if (Wanted(parts, "page")) {
    PageFigure(sandbox);
    DepthFigures();
  }
  if (Wanted(parts, "growth")) Growths(db, urlPath);

  if (sandbox.UnexpectedBoxes() != 0) Fail(std::to_string(sandbox.UnexpectedBoxes()) + " unexpected boxes");
  std::printf("\n%d figure(s) missed their goal; %d failure(s)\n", g_misses, g_failures);
  return g_failures == 0 ? 0 : 1;
}

void Growths(CLittleBigDataBase& db, const std::string& urlPath) {
  std::printf("\ngrowth\n");
  PrintHeader();
  struct Size {
    int records;
    int reps;
  };
  Growth results[3];
  const Size sizes[] = {{1000, 15}, {10000, 7}, {100000, 3}};
  for (int i = 0; i < 3; ++i) {
    const Size& s = sizes[i];
    results[i] = MeasureUrlTable(db, urlPath, s.records, s.reps);
    const Growth& g = results[i];
    const std::string n = std::to_string(s.records);
    const auto memory = [&](std::size_t peak) {
      char text[96];
      std::snprintf(text, sizeof text, "heap peak %s = %.1f x file (%s)", Megabytes(peak).c_str(),
                    static_cast<double>(peak) / static_cast<double>(g.fileSize), Megabytes(g.fileSize).c_str());
      return std::string(text);
    };
    PrintFigure("recall (" + n + ")", g.recall, 3.0, memory(g.recallPeak));
    PrintFigure("store (" + n + ")", g.store, 3.0, memory(g.storePeak));
  }
  // Linear growth: the cost of a record at 100,000 records against its cost
  // at 1,000, and the memory held against the file.
  const auto perRecord = [](double ms, int records) { return ms * 1000.0 / records; };
  PrintRatio("recall us/record 100k:1k", perRecord(results[2].recall.value, 100000),
             perRecord(results[0].recall.value, 1000), 2.0, "(linear: at most 2)");
  PrintRatio("store us/record 100k:1k", perRecord(results[2].store.value, 100000),
             perRecord(results[0].store.value, 1000), 2.0, "(linear: at most 2)");
  // In megabytes, so that the columns read as the lines above them.
  PrintRatio("memory:file 100k (MB)",
             static_cast<double>(std::max(results[2].recallPeak, results[2].storePeak)) / (1024.0 * 1024.0),
             static_cast<double>(results[2].fileSize) / (1024.0 * 1024.0), 4.0, "(heap peak of a call against the file)");
  std::printf("process peak resident set: %.1f MB\n", static_cast<double>(MaxRssKilobytes()) / 1024.0);
}

}  // namespace

// Arguments name the parts to run (url, session, page, growth); none runs
// them all.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 2;
  }
}
