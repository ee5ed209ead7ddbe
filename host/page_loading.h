#pragma once
// The browser's pages come through the page fetcher (local sites, then the
// network). The browser only learns whether a page came; the host keeps why
// the last one did not, so that it can print its one error line.

#include <optional>
#include <string>

#include "platform/browser/fetch.h"
#include "platform/browser/page_loader.h"

namespace host {

class FetcherPageLoader final : public platform::browser::PageLoader {
 public:
  std::optional<platform::browser::FetchedPage> Load(const platform::browser::PageRequest& request) override;

  // Why the last load gave no page: the address and the fetcher's reason,
  // one line for a person; empty after a load that gave a page.
  const std::string& LastError() const { return lastError_; }
  // The HTTP status of the last page loaded (error pages load too).
  int LastStatus() const { return lastStatus_; }
  // Forgets the last load, before a command starts its own.
  void Clear() {
    lastError_.clear();
    lastStatus_ = 0;
  }

 private:
  std::string lastError_;
  int lastStatus_ = 0;
};

// The page of a response, as the document model takes it; asked stands in
// for the response's address when the fetcher gave none.
platform::browser::FetchedPage PageOf(const platform::browser::FetchResponse& response, const std::string& asked);

}  // namespace host
