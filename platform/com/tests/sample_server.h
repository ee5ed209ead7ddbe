#pragma once
// What the loader's tests and their sample server module (modules/
// sample_server.cpp) share: the class it serves, the entry points it exports
// beside the five of every module, and the environment variables through
// which a test steers it and reads what happened to it, even after it is
// unloaded.

#include "platform/com/unknown.h"

namespace sample_server {

inline constexpr CLSID CLSID_SampleThing = platform::com::GuidFromText("{4C2E8A61-97B3-4D05-8E1F-6A3B9C0D2E47}");

// Steering: "refuse" makes DllMain answer FALSE to the attach.
inline constexpr const char* kAttachVariable = "SAMPLE_SERVER_ATTACH";
// When set, static construction shows a box with this text.
inline constexpr const char* kGreetingVariable = "SAMPLE_SERVER_GREETING";
inline constexpr const char* kGreetingCaption = "Sample server";
// What happened, in order, separated by spaces: "construct" (static
// construction), "attach" and "detach" (DllMain), "destruct" (static
// destruction).
inline constexpr const char* kTraceVariable = "SAMPLE_SERVER_TRACE";

// The module's REGISTRY resource, registered for its own handle: a key whose
// default value is the module's file.
inline constexpr int kRegistryResource = 101;
inline constexpr const char* kRegisteredKey = "SampleServer.Module";

// Entry points for the tests, by name.
using InstanceProc = HINSTANCE (*)();       // "SampleServerDllMainInstance", "SampleServerModuleObjectInstance"
using TextProc = const char* (*)();         // "SampleServerConstructedAs": its file as it saw it then
using BoolProc = BOOL (*)();                // "SampleServerInstallHook", "SampleServerRemoveHook"
using CountProc = int (*)();                // "SampleServerKeysHeard"

}  // namespace sample_server

struct ISampleThing : IUnknown {
  STDMETHOD(Answer)(LONG* value) = 0;
};
HV_INTERFACE_ID(ISampleThing, "{B81F0C3D-5E27-4A96-9D40-2F7E1A8C3B65}");
