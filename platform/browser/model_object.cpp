/*
 * Ends a model object's life: the peer hears first, then the outcomes go.
 */
#include "platform/browser/model_object.h"

#include "platform/browser/call_switches.h"

namespace platform::browser {

ModelObject::~ModelObject() {
  if (peer_) peer_->ModelObjectGone();
  detail::ForgetOutcomes(this);
}

}  // namespace platform::browser
