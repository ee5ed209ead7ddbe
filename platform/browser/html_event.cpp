/*
 * Keeps an element's handlers in the order of attachment and calls those of one type. Entries are
 * shared between the list and a running Fire, so the list can change while handlers run, and the
 * attached flag tells Fire which entries to pass over.
 */
#include "platform/browser/html_event.h"

#include <algorithm>
#include <utility>

#include "platform/browser/text_util.h"

namespace platform::browser {

void EventListeners::Attach(std::string_view type, const void* identity, EventCallback callback) {
  auto entry = std::make_shared<Entry>();
  entry->type = std::string(type);
  entry->identity = identity;
  entry->callback = std::move(callback);
  entries_.push_back(std::move(entry));
}

bool EventListeners::Detach(std::string_view type, const void* identity) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& entry) {
    return entry->identity == identity && EqualsIgnoringAsciiCase(entry->type, type);
  });
  if (found == entries_.end()) return false;
  // Taken out of the list before it is erased, so the callback is destroyed on return at the
  // earliest, when the list is whole again.
  std::shared_ptr<Entry> entry = std::move(*found);
  entries_.erase(found);
  entry->attached = false;
  // The callback goes with the last holder of the entry: here, or a Fire
  // that is calling it right now.
  return true;
}

std::size_t EventListeners::Count(std::string_view type) const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [&](const auto& entry) { return EqualsIgnoringAsciiCase(entry->type, type); }));
}

void EventListeners::Fire(std::string_view type, Element& target) {
  std::vector<std::shared_ptr<Entry>> snapshot;
  for (const auto& entry : entries_)
    if (EqualsIgnoringAsciiCase(entry->type, type)) snapshot.push_back(entry);
  for (const auto& entry : snapshot) {
    if (!entry->attached) continue;
    Event event{entry->type, &target};
    entry->callback(event);
  }
}

void EventListeners::Clear() {
  // Moved to a local, so that the callbacks go at the end of the function, when the list is
  // already empty and the flags are cleared.
  std::vector<std::shared_ptr<Entry>> gone = std::move(entries_);
  entries_.clear();
  for (const auto& entry : gone) entry->attached = false;
}

}  // namespace platform::browser
