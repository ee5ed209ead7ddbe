#pragma once
// The helper fixture with the process-wide state its tests change put in a
// known place, a way to register a helper as page processing does, and an
// observer advised after the helper that sees, after each event, whether
// that event made the helper process the page.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/tests/helper_fixture.h"
#include "platform/browser/tests/fake_objects.h"

namespace site_test {

// What page processing leaves behind before it looks at the page: the
// helper registered and the process's keyboard hook installed.
inline void RegisterAsPageProcessingDoes(Cmorvidex* helper) {
  g_BrowserHelpers.Add(helper);
  if (helper->InstallKeyboardHook() == S_OK) g_bKeyboardHookInstalled = 1;
}

class SiteFixture : public helper_test::HelperFixture {
 protected:
  // What the event handling clears before it processes a page; a page
  // processing run replaces it.
  static constexpr char kUnprocessed[] = "not processed";

  SiteFixture() {
    g_bHostIsExplorer = 0;
    // Left over from an earlier test's keyboard, which the sandbox reset.
    g_hKeyboardHook = nullptr;
    g_bKeyboardHookInstalled = 0;
  }
  ~SiteFixture() override {
    browser.Close();
    g_bHostIsExplorer = 0;
  }

  static void MarkUnprocessed(Cmorvidex* h) {
    std::memset(h->m_szPageUrl, 0, sizeof h->m_szPageUrl);
    std::strcpy(h->m_szPageUrl, kUnprocessed);
    h->m_Candidates[7].Set(-1, 0, 0, 1, 2, FORM_KIND_TEXT_PASSWORD);
  }
  static bool WasProcessed(const Cmorvidex* h) {
    const bool processed = std::strcmp(h->m_szPageUrl, kUnprocessed) != 0;
    // The slots are emptied with the URL, never one without the other.
    EXPECT_EQ(processed, h->m_Candidates[7].IsFree());
    return processed;
  }

  // From now on every event the helper hears is noted, after the helper
  // had it, as "<dispid> <object>" with " processed" when the helper
  // processed the page on it.
  void Observe() {
    observer = browser_test::Make<browser_test::CEventSink>();
    observer->onEvent = [this](const browser_test::CEventSink::Call& call) {
      if (call.dispid != DISPID_NAVIGATECOMPLETE2 && call.dispid != DISPID_DOCUMENTCOMPLETE) return;
      std::string line = std::to_string(call.dispid) + " " + Name(call.object);
      if (WasProcessed(helper)) line += " processed";
      seen.push_back(line);
      MarkUnprocessed(helper);
    };
    MarkUnprocessed(helper);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(browser.Browser(), observer->GetUnknown(), DIID_DWebBrowserEvents2, &cookie), S_OK);
  }
  std::string Name(IDispatch* object) {
    if (object == browser.EventObject(nullptr)) return "top";
    if (const auto& document = browser.CurrentDocument()) {
      const auto& frames = document->Frames();
      for (std::size_t i = 0; i < frames.Length(); ++i) {
        if (object == browser.EventObject(frames.Item(i))) return "frame" + std::to_string(i);
      }
    }
    return "?";
  }

  // Fires NavigateComplete2 or DocumentComplete naming an object, as the
  // browser passes it.
  void FireNavigation(DISPID dispid, IDispatch* object) {
    CComVariant url("https://mail.example.test/");
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &url;
    platform::com::DispatchArguments args{CComVariant(object), byRef};
    browser.FireEvent(dispid, args.Params());
  }

  CComPtr<CComObject<browser_test::CEventSink>> observer;
  std::vector<std::string> seen;
};

}  // namespace site_test
