/*
 * Keeps the switches in one map shared by the whole program, keyed by object address and call,
 * where a missing entry means Normal.
 */
#include "platform/browser/call_switches.h"

#include <map>
#include <utility>

namespace platform::browser {
namespace {

std::map<std::pair<const ModelObject*, Call>, Outcome>& Switches() {
  static std::map<std::pair<const ModelObject*, Call>, Outcome> switches;
  return switches;
}

}  // namespace

void SetOutcome(const ModelObject& object, Call call, Outcome outcome) {
  // Normal is stored as absence, so OutcomeCount counts real switches only.
  if (outcome == Outcome::Normal)
    Switches().erase({&object, call});
  else
    Switches()[{&object, call}] = outcome;
}

Outcome OutcomeOf(const ModelObject& object, Call call) {
  auto& switches = Switches();
  auto found = switches.find({&object, call});
  return found == switches.end() ? Outcome::Normal : found->second;
}

void ResetOutcomes() { Switches().clear(); }

std::size_t OutcomeCount() { return Switches().size(); }

namespace detail {
void ForgetOutcomes(const ModelObject* object) {
  auto& switches = Switches();
  if (switches.empty()) return;
  // Keys sort by object first and Call{} is the lowest call, Frames, so the object's switches
  // start here and lie side by side.
  auto first = switches.lower_bound({object, Call{}});
  auto last = first;
  while (last != switches.end() && last->first.first == object) ++last;
  switches.erase(first, last);
}
}  // namespace detail

}  // namespace platform::browser
