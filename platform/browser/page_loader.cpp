/*
 * Keeps the page loader in use and the queue of navigations in one state shared by all windows.
 * Pages come from whichever loader is set, or from one that loads nothing. Navigations wait in the
 * queue until RunPendingNavigations runs them, oldest first.
 */
#include "platform/browser/page_loader.h"

#include <deque>

namespace platform::browser {
namespace {

class NoPages final : public PageLoader {
 public:
  std::optional<FetchedPage> Load(const PageRequest&) override { return std::nullopt; }
};

struct LoaderState {
  NoPages none;
  PageLoader* current = nullptr;
  std::deque<std::function<void()>> queue;
};

LoaderState& S() {
  static LoaderState state;
  return state;
}

}  // namespace

PageLoader& CurrentPageLoader() { return S().current != nullptr ? *S().current : S().none; }
void SetPageLoader(PageLoader* loader) { S().current = loader; }

void TextPageLoader::Add(std::string url, std::string body, bool html) {
  // The page copies url because the next line moves it into the key; adding a URL again replaces
  // its page.
  FetchedPage page{url, std::move(body), html};
  pages_[std::move(url)] = std::move(page);
}

std::optional<FetchedPage> TextPageLoader::Load(const PageRequest& request) {
  requests_.push_back(request);
  std::string url = WithoutFragment(request.url);
  auto it = pages_.find(url);
  if (it == pages_.end()) {
    // A form sent with GET asks for its action with a query.
    const std::size_t query = url.find('?');
    if (query != std::string::npos) it = pages_.find(url.substr(0, query));
  }
  if (it == pages_.end()) return std::nullopt;
  FetchedPage page = it->second;
  // A page stored as done.html and asked for as done.html?u=x reports the longer address.
  page.url = request.url;
  return page;
}

void QueueNavigation(std::function<void()> navigation) { S().queue.push_back(std::move(navigation)); }

std::size_t RunPendingNavigations(std::size_t limit) {
  std::size_t run = 0;
  while (!S().queue.empty() && run < limit) {
    // Taken off the queue before it runs, so a navigation may queue others or start a nested run.
    std::function<void()> next = std::move(S().queue.front());
    S().queue.pop_front();
    next();
    ++run;
  }
  return run;
}

std::size_t PendingNavigationCount() { return S().queue.size(); }
void DiscardPendingNavigations() { S().queue.clear(); }

}  // namespace platform::browser
