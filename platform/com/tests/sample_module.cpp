/*
 * Defines the sample module's object and enters CWidget in the object map, beside CGadget, whose
 * entry is in the header; the type library becomes a resource only once RegisterSampleTypeLibrary
 * is called.
 */
#include "platform/com/tests/sample_module.h"

namespace sample {

CSampleModule g_module;

void RegisterSampleTypeLibrary() {
  platform::com::RegisterTypeLibResource(
      1, {.name = "SampleLib",
          .libid = LIBID_SampleLib,
          .major = 1,
          .minor = 0,
          .helpString = "Sample 1.0 Type Library",
          .types = {platform::com::Coclass("Gadget", CLSID_Gadget, "Gadget Class", IID_IGadget),
                    platform::com::DualInterface("IGadget", IID_IGadget, "IGadget Interface",
                                                 {{"Ping", 1}, {"Reset", 2}})}});
}

}  // namespace sample

OBJECT_ENTRY_AUTO(sample::CLSID_Widget, sample::CWidget)
