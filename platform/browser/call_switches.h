#pragma once
// Switches that make one call of one model object fail or answer NULL, for
// tests of the code that must cope with a browser that does so. The layer
// that answers the calls (the COM objects) asks OutcomeOf before each of them
// and acts on the answer; the model itself never fails. A switch belongs to
// the object whose method is called:
//
//   Document          Frames, Forms, All, Location, Href (the location's href)
//   ElementCollection Length, Item (the forms and all collections)
//   FramesCollection  Length, Item
//   FrameWindow       Window (the frames item as a window), Document
//   FormElement       Length, Item, Name, Action, Method, Submit
//   InputElement      Type (Verbatim: the type attribute as written; a
//                     missing one reads "text"), Form
//   any Element       Click, GetAttribute, SetAttribute, AttachEvent,
//                     DetachEvent
//
// Switches of an object are forgotten when it is destroyed; ResetOutcomes
// clears all of them (the test sandbox calls it).

#include <cstddef>

#include "platform/browser/model_object.h"

namespace platform::browser {

enum class Call {
  Frames,
  Forms,
  All,
  Location,
  Href,
  Length,
  Item,
  Window,
  Document,
  Name,
  Action,
  Method,
  Submit,
  Type,
  Form,
  Click,
  GetAttribute,
  SetAttribute,
  AttachEvent,
  DetachEvent,
};

enum class Outcome {
  Normal,
  Fail,      // the call fails
  Null,      // the call succeeds with a NULL result
  Verbatim,  // Type only: the type as written
};

void SetOutcome(const ModelObject& object, Call call, Outcome outcome);
Outcome OutcomeOf(const ModelObject& object, Call call);
void ResetOutcomes();
// How many switches are set.
std::size_t OutcomeCount();

namespace detail {
void ForgetOutcomes(const ModelObject* object);
}

}  // namespace platform::browser
