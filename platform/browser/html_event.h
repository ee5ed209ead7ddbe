#pragma once
// Event handlers attached to an element ("onsubmit" and the like). A handler
// is an opaque callback of the layer above, known by an identity (the object
// it calls); attaching the same identity twice attaches it twice, detaching
// removes one attachment. The callback owns whatever it holds: it is
// destroyed when it is detached or when its document unloads.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::browser {

class Element;

struct Event {
  std::string type;  // the name it was attached under, "onsubmit"
  Element* target;
};

using EventCallback = std::function<void(const Event&)>;

class EventListeners {
 public:
  void Attach(std::string_view type, const void* identity, EventCallback callback);
  // False when no handler of that identity is attached for the type.
  bool Detach(std::string_view type, const void* identity);
  std::size_t Count(std::string_view type) const;
  // Calls the handlers attached for the type when the call starts, in the
  // order they were attached, leaving out one detached while the others run.
  // A handler may attach, detach, or unload the document while it runs.
  void Fire(std::string_view type, Element& target);
  void Clear();

 private:
  struct Entry {
    std::string type;
    const void* identity;
    EventCallback callback;
    bool attached = true;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform::browser
