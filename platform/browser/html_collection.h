#pragma once
// An ordered collection of elements (a document's forms or all its
// elements, a form's controls), in tree order.

#include <cstddef>
#include <vector>

#include "platform/browser/model_object.h"

namespace platform::browser {

class Element;

class ElementCollection final : public ModelObject {
 public:
  std::size_t Length() const { return items_.size(); }
  // Null past the end.
  Element* Item(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  const std::vector<Element*>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class DocumentBuilder;
  std::vector<Element*> items_;
};

}  // namespace platform::browser
