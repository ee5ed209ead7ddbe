#pragma once
// The browser's pages come through the page fetcher (local sites, then the
// network). The browser only learns whether a page came; the host keeps why
// one did not, so that it can print its one error line.

#include <optional>
#include <string>

#include "platform/browser/fetch.h"
#include "platform/browser/page_loader.h"

namespace host {

class FetcherPageLoader final : public platform::browser::PageLoader {
 public:
  std::optional<platform::browser::FetchedPage> Load(const platform::browser::PageRequest& request) override;

  // Why the first load since Clear gave no page: the address and the
  // fetcher's reason (or that the page nests too deep to be shown), one line
  // for a person; empty when none failed.
  const std::string& FirstError() const { return firstError_; }
  // The HTTP status of the first page loaded since Clear (error pages load
  // too); 0 when none was.
  int FirstStatus() const { return firstStatus_; }
  int PagesLoaded() const { return loaded_; }
  // The page a person acted on, sent as the referrer of the next load only.
  void SetReferrer(std::string referrer) { referrer_ = std::move(referrer); }
  // Forgets what was loaded, before a command starts its own loads.
  void Clear() {
    firstError_.clear();
    firstStatus_ = 0;
    loaded_ = 0;
    failed_ = false;
    referrer_.clear();
  }

 private:
  std::string firstError_;
  int firstStatus_ = 0;
  int loaded_ = 0;
  bool failed_ = false;
  std::string referrer_;
};

// The page of a response, as the document model takes it; asked stands in
// for the response's address when the fetcher gave none.
platform::browser::FetchedPage PageOf(const platform::browser::FetchResponse& response, const std::string& asked);

}  // namespace host
