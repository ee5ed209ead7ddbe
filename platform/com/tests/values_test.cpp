// GUIDs in their braced form, wide text and its conversions, BSTRs, VARIANTs
// and dispatch argument lists.

#include <gtest/gtest.h>

#include <string>

#include "platform/com/atlbase.h"
#include "testing/test_environment.h"

namespace {

using platform::com::GuidFromText;
using platform::com::GuidToString;
using platform::com::LiveStringCount;
using platform::com::ParseGuid;

// Texts beyond ASCII: accents, CJK, a character outside the basic plane (a
// surrogate pair in UTF-16), and an embedded quote.
const char* const kTexts[] = {"", "plain", "Zürich €", "日本語のページ", "smile \xF0\x9F\x98\x80 done", "it's"};

TEST(GuidTest, TheBracedFormRoundTrips) {
  // Parsed at compile time, from lower-case digits; the text made from it below is in upper case.
  constexpr GUID g = GuidFromText("{3f1c7a92-4b6d-4e08-9a53-c2e1d7b48f60}");
  EXPECT_EQ(g.Data1, 0x3F1C7A92u);
  EXPECT_EQ(g.Data2, 0x4B6D);
  EXPECT_EQ(g.Data3, 0x4E08);
  EXPECT_EQ(g.Data4[0], 0x9A);
  EXPECT_EQ(g.Data4[7], 0x60);
  EXPECT_EQ(GuidToString(g), "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}");
  EXPECT_EQ(ParseGuid(GuidToString(g)), g);

  GUID other = g;
  // Changes the lowest bit of the last byte, 0x60 to 0x61, so a comparison that stopped short of
  // the end would miss it.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualGUID(g, other));
  EXPECT_TRUE(IsEqualCLSID(g, g));

  // The braced form has 32 digits, 4 dashes and 2 braces, 38 characters, and the NUL makes 39. A
  // buffer of 38 is refused with 0, and the count returned on success includes the NUL.
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}");
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, g);
}

TEST(GuidTest, OnlyTheBracedFormIsRead) {
  const char* const bad[] = {
      "",
      "3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60",      // no braces
      "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F6}",     // a digit short
      "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F600}",   // a digit over
      "{3F1C7A92-4B6D-4E089-A53-C2E1D7B48F60}",    // a dash moved
      "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48G60}",    // not hex
      "{3F1C7A92 4B6D-4E08-9A53-C2E1D7B48F60}",    // a blank for a dash
      "HALDOVERINE.morvidex.1",                    // a program identifier
  };
  // Each text goes through both readers, the narrow ParseGuid and the wide CLSIDFromString, which
  // have to agree. The last one shows that CLSIDFromString does not look up program identifiers
  // here.
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseGuid(text).has_value());
    CLSID clsid = GuidFromText("{00000000-0000-0000-0000-000000000001}");
    const std::u16string wide = platform::com::ToUtf16(text);
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &clsid), CO_E_CLASSSTRING);
  }
  CLSID clsid{};
  // The accented letter stands in for the last digit, so the text has the right length of 38 units
  // and only the check of the digit itself can refuse it.
  EXPECT_EQ(CLSIDFromString(u"{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F6\u00E9}", &clsid), CO_E_CLASSSTRING);
}

TEST(WideTextTest, ConversionsRoundTripBeyondAscii) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const std::u16string wide = platform::com::ToUtf16(text);
    EXPECT_EQ(platform::com::ToUtf8(wide), text);

    // With -1 the NUL is converted too; a size of 0 asks for the size.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // For the text with the smiley this is 6 + 2 + 5 = 13 units, the character outside the basic
    // plane counting twice, and with the NUL 14.
    ASSERT_EQ(needed, static_cast<int>(wide.size()) + 1);
    // Filled with 'x' so that the NUL found at the end must have been written by the conversion.
    // The narrow buffer below is filled for the same reason.
    std::u16string buffer(static_cast<std::size_t>(needed), u'x');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, buffer.data(), needed), needed);
    EXPECT_EQ(buffer, wide + u'\0');

    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The same text takes 6 + 4 + 5 = 15 bytes in UTF-8, 16 with the NUL. The size is asked for
    // with CP_UTF8 and the text converted with CP_ACP, so the two must mean the same encoding.
    ASSERT_EQ(bytes, static_cast<int>(std::string(text).size()) + 1);
    std::string narrow(static_cast<std::size_t>(bytes), 'x');
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, buffer.c_str(), -1, narrow.data(), bytes, nullptr, nullptr), bytes);
    EXPECT_EQ(narrow, std::string(text) + '\0');
  }
  EXPECT_EQ(platform::com::ToUtf16("\xF0\x9F\x98\x80").size(), 2u) << "a surrogate pair";
}

TEST(WideTextTest, FailuresAndMalformedText) {
  const std::u16string wide = u"Zürich";
  // Too small on purpose: the six letters take 7 bytes in UTF-8, because of the ü, and the NUL
  // makes 8.
  char small[6];
  // Cleared before each call, so that the code read afterwards comes from that call and not from
  // an earlier failure.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, small, sizeof small, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  OLECHAR out[2];
  SetLastError(0);
  // With an explicit length of 3 no NUL is added, so 3 units are needed and the buffer has 2.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  // Each byte that cannot be read gives one U+FFFD: two for the overlong form, three for the
  // surrogate. Reading goes on after it, so the b in the first case is kept. That literal is split
  // because \xFFb would be taken as a single escape.
  const Case narrowToWide[] = {
      {"a\xFF" "b", u"a\uFFFDb"},          // no lead byte
      {"\xC3", u"\uFFFD"},                 // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // an overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : narrowToWide) EXPECT_EQ(platform::com::ToUtf16(c.utf8), c.wide);
  EXPECT_EQ(platform::com::ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx") << "a lone surrogate";
}

TEST(BstrTest, StringsKeepTheirLengthAndComeBackAsTheyWent) {
  // The count covers the whole program, so the tests compare with its value at the start and do
  // not expect zero.
  const std::size_t live = LiveStringCount();
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const std::u16string wide = platform::com::ToUtf16(text);
    BSTR s = SysAllocString(wide.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), wide.size());
    EXPECT_EQ(s[wide.size()], u'\0');
    EXPECT_EQ(platform::com::BstrToUtf8(s), text);
    SysFreeString(s);
  }
  // The length, not a NUL, ends it.
  BSTR withNul = SysAllocStringLen(u"a\0b", 3);
  // SysAllocStringLen is told the length and copies past the NUL; SysAllocString would have
  // stopped after the a.
  EXPECT_EQ(SysStringLen(withNul), 3u);
  EXPECT_EQ(platform::com::BstrToUtf8(withNul), std::string("a\0b", 3));
  SysFreeString(withNul);

  // A null BSTR stands for the empty string: it has length 0, converts to "" and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(platform::com::BstrToUtf8(nullptr), "");
  EXPECT_EQ(LiveStringCount(), live);
}

TEST(BstrTest, CComBstrOwnsExactlyOneString) {
  const std::size_t live = LiveStringCount();
  {
    CComBSTR text("Grüße");
    // The length is in UTF-16 units: 5 here, where the UTF-8 text has 7 bytes.
    EXPECT_EQ(text.Length(), 5u);
    EXPECT_EQ(text.ToUtf8(), "Grüße");
    CComBSTR copy = text;
    // The copy has a string of its own, so the pointers differ while the texts are equal. Sharing
    // one would free it twice at the end of the block.
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == text);
    EXPECT_EQ(LiveStringCount(), live + 2);

    // An out parameter frees what the string held before.
    BSTR* out = &copy;
    *out = SysAllocString(u"replaced");
    EXPECT_EQ(LiveStringCount(), live + 2);
    EXPECT_EQ(copy.ToUtf8(), "replaced");

    BSTR handed = text.Detach();
    EXPECT_EQ(text.m_str, nullptr);
    copy.Attach(handed);
    // Detach hands the string over without freeing it, and Attach frees "replaced" before taking
    // it. Of two strings one is left.
    EXPECT_EQ(LiveStringCount(), live + 1);
    BSTR second = nullptr;
    // CopyTo makes a new string that belongs to the caller, hence the SysFreeString below.
    EXPECT_EQ(copy.CopyTo(&second), S_OK);
    EXPECT_EQ(platform::com::BstrToUtf8(second), "Grüße");
    SysFreeString(second);
    CComBSTR empty;
    EXPECT_TRUE(!empty);
    EXPECT_EQ(empty.Length(), 0u);
  }
  EXPECT_EQ(LiveStringCount(), live);
}

// A dispatch object that counts its references, for the variants.
class Counted final : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes, because the tests keep these objects on the stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // The one reference is the test's own. A count back at 1 means that everyone else has released
  // theirs.
  ULONG refs = 1;
};

TEST(VariantTest, CopiesOwnWhatTheyHoldAndClearingFreesIt) {
  const std::size_t live = LiveStringCount();
  Counted object;
  {
    CComVariant text("Straße");
    CComVariant copy(text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(platform::com::BstrToUtf8(copy.bstrVal), "Straße");
    text.Clear();
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(platform::com::BstrToUtf8(copy.bstrVal), "Straße");

    CComVariant dispatch(static_cast<IDispatch*>(&object));
    EXPECT_EQ(dispatch.vt, VT_DISPATCH);
    EXPECT_EQ(object.refs, 2u);
    // Copying over a string frees the string.
    EXPECT_EQ(VariantCopy(&copy, &dispatch), S_OK);
    EXPECT_EQ(copy.vt, VT_DISPATCH);
    EXPECT_EQ(object.refs, 3u);
    // Both strings are gone: the one in text since Clear, the one in copy since the object was
    // copied over it.
    EXPECT_EQ(LiveStringCount(), live);

    // By reference: the pointer, owned by nobody here.
    BSTR outside = SysAllocString(u"outside");
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BSTR;
    byRef.pbstrVal = &outside;
    CComVariant refCopy(byRef);
    // Only the pointer was copied, so Clear empties the variant and leaves the string to the test,
    // which reads it once more and then frees it.
    EXPECT_EQ(refCopy.pbstrVal, &outside);
    refCopy.Clear();
    EXPECT_EQ(platform::com::BstrToUtf8(outside), "outside");
    SysFreeString(outside);

    // Copying a variant onto itself keeps it.
    EXPECT_EQ(VariantCopy(&dispatch, &dispatch), S_OK);
    // The three are the test, dispatch and copy. Copying onto itself must neither lose a reference
    // nor add one.
    EXPECT_EQ(object.refs, 3u);
  }
  EXPECT_EQ(object.refs, 1u);
  EXPECT_EQ(LiveStringCount(), live);
}

TEST(VariantTest, CopyingAValueThatTheDestinationOwns) {
  // The source lives inside what the destination owns: a variant copied
  // from the string its own referent holds.
  const std::size_t live = LiveStringCount();
  CComVariant holder("kept");
  VARIANT alias = holder;  // the same string, not a copy
  // The text has to be duplicated before the destination is cleared, or the copy would read a
  // freed string. Afterwards alias points to the old string, already freed, so it must not be
  // cleared or read.
  EXPECT_EQ(VariantCopy(&holder, &alias), S_OK);
  ASSERT_EQ(holder.vt, VT_BSTR);
  EXPECT_EQ(platform::com::BstrToUtf8(holder.bstrVal), "kept");
  holder.Clear();
  EXPECT_EQ(LiveStringCount(), live);
}

TEST(VariantTest, TypesOfTheConstructorsAndBadTypes) {
  CComVariant b(true);
  EXPECT_EQ(b.vt, VT_BOOL);
  // VARIANT_TRUE is -1, not 1, so a C++ true cannot be stored as it is.
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);
  CComVariant i(42);
  EXPECT_EQ(i.vt, VT_I4);
  EXPECT_EQ(i.lVal, 42);
  CComVariant n(7, VT_INT);
  EXPECT_EQ(n.vt, VT_INT);
  EXPECT_EQ(n.intVal, 7);
  CComVariant w(u"wide");
  EXPECT_EQ(w.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(w.bstrVal), 4u);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x0FFF;
  bad.lVal = 99;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  // A failed clear leaves the variant untouched. The failed copy below likewise leaves the target
  // at 5, so the source's type has to be checked before the target is cleared.
  EXPECT_EQ(bad.vt, 0x0FFF);
  CComVariant target(5);
  EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(target.vt, VT_I4);
  EXPECT_EQ(target.lVal, 5);
}

TEST(DispatchArgumentsTest, ArgumentsGoLastFirst) {
  const std::size_t live = LiveStringCount();
  Counted browser;
  {
    CComVariant url("https://mail.example.test/ünï");
    VARIANT urlRef;
    VariantInit(&urlRef);
    urlRef.vt = VT_BYREF | VT_VARIANT;
    urlRef.pvarVal = &url;
    // The list copies both variants. For the second it copies only the pointer to url, so url must
    // outlive args.
    platform::com::DispatchArguments args{CComVariant(static_cast<IDispatch*>(&browser)), urlRef};
    DISPPARAMS* params = args.Params();
    ASSERT_EQ(params->cArgs, 2u);
    EXPECT_EQ(params->cNamedArgs, 0u);
    // The browser object, the first argument, is rgvarg[1].
    EXPECT_EQ(params->rgvarg[1].vt, VT_DISPATCH);
    EXPECT_EQ(params->rgvarg[1].pdispVal, &browser);
    EXPECT_EQ(params->rgvarg[0].vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(params->rgvarg[0].pvarVal, &url);
    // Argument counts from the first argument while rgvarg runs backwards: with two arguments, 0
    // is rgvarg[1] and 1 is rgvarg[0]. An index past the end gives null, which a handler can test
    // for.
    EXPECT_EQ(platform::com::Argument(*params, 0), &params->rgvarg[1]);
    EXPECT_EQ(platform::com::Argument(*params, 1), &params->rgvarg[0]);
    EXPECT_EQ(platform::com::Argument(*params, 2), nullptr);
    // The temporary variant that carried the object is gone by now, so the two references are the
    // test's and the list's.
    EXPECT_EQ(browser.refs, 2u) << "the list holds its own reference";
  }
  EXPECT_EQ(browser.refs, 1u);
  EXPECT_EQ(LiveStringCount(), live);

  platform::com::DispatchArguments none;
  EXPECT_EQ(none.Params()->cArgs, 0u);
  EXPECT_EQ(platform::com::Argument(*none.Params(), 0), nullptr);
}

}  // namespace

namespace {

TEST(ConverterTest, TheConvertingStringsCopyTheTextInTheOtherWidth) {
  CA2W wide("Grüße 😀");
  EXPECT_EQ(std::u16string(static_cast<LPWSTR>(wide)), u"Grüße 😀");
  CW2A narrow(u"Grüße 😀");
  EXPECT_STREQ(static_cast<LPSTR>(narrow), "Grüße 😀");
  // Null stays null in both directions and does not turn into an empty text.
  CA2W none(nullptr);
  EXPECT_EQ(static_cast<LPWSTR>(none), nullptr);
  CW2A noneBack(nullptr);
  EXPECT_EQ(static_cast<LPSTR>(noneBack), nullptr);
}

class RegKeyTest : public testing_support::SandboxTest {};

TEST_F(RegKeyTest, OpenFailsForAMissingKeyAndTheKeyClosesWhenItGoes) {
  CRegKey key;
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Nothing", KEY_READ), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.m_hKey, nullptr);
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", KEY_READ), ERROR_SUCCESS);
  // A plain copy of the handle that owns nothing. It is kept to find out later whether the key was
  // really closed.
  HKEY held = key;
  ASSERT_NE(held, nullptr);
  char path[512];
  DWORD size = sizeof path;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "DBasePath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  // A failed open keeps the key it had.
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Nothing", KEY_READ), ERROR_FILE_NOT_FOUND);
  // The new key must be opened before the old one is given up, or a failed Open would leave the
  // caller with nothing.
  EXPECT_EQ(key.m_hKey, held);
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  EXPECT_EQ(key.m_hKey, nullptr);
  EXPECT_EQ(RegCloseKey(held), ERROR_INVALID_HANDLE) << "closed once, by the key";
  {
    CRegKey scoped;
    ASSERT_EQ(scoped.Open(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", KEY_READ), ERROR_SUCCESS);
    held = scoped;
  }
  // The handle outlives the block only as a number; the error shows that the destructor closed it
  // without a call to Close.
  EXPECT_EQ(RegCloseKey(held), ERROR_INVALID_HANDLE) << "closed as it went";
}

}  // namespace
