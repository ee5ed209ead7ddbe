#pragma once
// Where the browser gets its pages: a replaceable service. The network
// fetcher plugs in here; until one is set, nothing loads. Navigations of
// every window are queued and run after the call that asked for them has
// returned (the host's loop runs them between calls; tests call
// RunPendingNavigations).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace platform::browser {

struct PageRequest {
  std::string url;
  std::string method = "GET";  // or "POST"
  std::string body;            // POST only
  std::string contentType;     // POST only
};

class PageLoader {
 public:
  virtual ~PageLoader() = default;
  // The page, or nullopt when it cannot be loaded.
  virtual std::optional<FetchedPage> Load(const PageRequest& request) = 0;
};

// The loader browsers use; the caller keeps ownership, nullptr returns to
// the one that loads nothing.
PageLoader& CurrentPageLoader();
void SetPageLoader(PageLoader* loader);

// Pages held as text, for tests and demos; it records every request.
class TextPageLoader final : public PageLoader {
 public:
  void Add(std::string url, std::string body, bool html = true);
  std::optional<FetchedPage> Load(const PageRequest& request) override;
  const std::vector<PageRequest>& Requests() const { return requests_; }

 private:
  std::map<std::string, FetchedPage> pages_;
  std::vector<PageRequest> requests_;
};

// --- the queue ---
void QueueNavigation(std::function<void()> navigation);
// Runs queued navigations, those they queue too, until none is left or
// `limit` have run; the number run. What is still queued then stays queued.
std::size_t RunPendingNavigations(std::size_t limit = SIZE_MAX);
std::size_t PendingNavigationCount();
void DiscardPendingNavigations();

}  // namespace platform::browser
