// The benchmark: the credential store's lookups, stores and session check
// (bench/table_figures.h), and the processing of large login pages, each
// timed beside its floor (the least any implementation must do on the same
// bytes) in the same run. Prints one line per figure:
//   name  value  floor  ratio  goal  ok/MISS
// with times in milliseconds, each the median of several repetitions, and
// for the growth figures the peak heap held during the call beside the
// size of the table file.

#include <gumbo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_sandbox.h"
#include "bench/measure.h"
#include "bench/table_figures.h"
#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/config_file.h"
#include "database/data_codec.h"
#include "database/littlebigdatabase.h"
#include "platform/browser/fetch.h"
#include "platform/browser/nesting_scan.h"
#include "platform/browser/page_loader.h"
#include "platform/browser/web_browser.h"

namespace {

using bench::Fail;
using bench::Measure;
using bench::PrintFigure;
using bench::PrintWithin;
using bench::Timing;

// Gumbo's parse of a page, freed again.
void BareParse(const std::string& html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (output == nullptr) Fail("gumbo could not parse the page");
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// The site's top page loaded (with its frames) and processed by the browser
// helper, against gumbo's parse of its three pages; `reps` repetitions.
void PageFigure(const bench::LoginSite& site, int reps) {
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
        reps, [] {},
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
                "(" + std::to_string(site.forms) + " forms, " + std::to_string(candidates) + " candidate forms)");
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
  // One database in each data directory: first on a memory file system,
  // then (and from then on) where the benchmark keeps its files.
  std::unique_ptr<CLittleBigDataBase> memoryDb;
  if (!sandbox.MemoryDataDir().empty()) {
    sandbox.UseDataDir(sandbox.MemoryDataDir());
    memoryDb = std::make_unique<CLittleBigDataBase>();
    sandbox.UseDataDir(sandbox.DataDir());
  }
  CLittleBigDataBase db;
  const auto uses = [](const CLittleBigDataBase& d, const std::string& dir) {
    return std::string(d.m_szUrlDbPath).rfind(dir, 0) == 0 && std::string(d.m_szGlobalDbPath).rfind(dir, 0) == 0;
  };
  if (!uses(db, sandbox.DataDir()) || (memoryDb && !uses(*memoryDb, sandbox.MemoryDataDir()))) {
    throw std::runtime_error("the database does not use the benchmark's data directory");
  }
  // With a file sync in every rewrite the floors pay for it as the calls
  // do, so the goals are closer.
  std::vector<bench::DataPlace> places = {{"", &db, 1.2}};
  if (memoryDb) {
    places.push_back({", memfs", memoryDb.get(), 1.5});
  } else {
    bench::PrintNote("no writable /dev/shm: the figures on a memory file system (memfs) are left out");
  }

  // As an installation has them: the default options in each data
  // directory, and a registry that nothing has written for a while (a hive
  // changed in the last 100 ms is read again on every use).
  CGlobalSettingsInfo defaults;
  for (const bench::DataPlace& place : places) place.db->WriteGlobalSettings(defaults);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  bench::PrintHeader();
  if (Wanted(parts, "url")) bench::UrlFigures(places);
  if (Wanted(parts, "session")) bench::SessionFigures(places);
  if (Wanted(parts, "page")) {
    PageFigure(bench::MakeLoginSite(300 * 1024), 9);
    // A page of thousands of forms, as a shop's listing with a form per item.
    PageFigure(bench::MakeLoginSite(5 * 1024 * 1024, 12000), 3);
    DepthFigures();
  }
  if (Wanted(parts, "growth")) {
    bench::GrowthFigures(places);
    std::printf("process peak resident set: %.1f MB\n", static_cast<double>(MaxRssKilobytes()) / 1024.0);
  }

  if (sandbox.UnexpectedBoxes() != 0) Fail(std::to_string(sandbox.UnexpectedBoxes()) + " unexpected boxes");
  std::printf("\n%d figure(s) missed their goal; %d failure(s)\n", bench::Misses(), bench::Failures());
  return bench::Failures() == 0 ? 0 : 1;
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
