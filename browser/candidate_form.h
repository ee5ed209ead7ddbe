#pragma once
// One login-form candidate of the current page: where its form is and which
// of the form's elements hold the login, the password and the submit.

// Kinds of a stored candidate (the input order found in its form).
constexpr int FORM_KIND_FREE = 0;
constexpr int FORM_KIND_TEXT_PASSWORD = 2;
constexpr int FORM_KIND_TEXT_PASSWORD_TEXT = 3;
constexpr int FORM_KIND_PASSWORD = 4;
constexpr int FORM_KIND_PASSWORD_TEXT = 5;

class CCandidateForm {
 public:
  CCandidateForm() { Reset(); }

  void Reset() { Set(-1, -1, -1, -1, -1, FORM_KIND_FREE); }
  void Set(int frameIndex, int formIndex, int loginIndex, int passwordIndex, int submitIndex, int kind) {
    m_nFrameIndex = frameIndex;
    m_nFormIndex = formIndex;
    m_nLoginIndex = loginIndex;
    m_nPasswordIndex = passwordIndex;
    m_nSubmitIndex = submitIndex;
    m_nKind = kind;
  }
  bool IsFree() const { return m_nKind == FORM_KIND_FREE; }
  // The frame index and the submit index play no part.
  bool IsComplete() const {
    return m_nFormIndex != -1 && m_nPasswordIndex != -1 && (m_nLoginIndex != -1 || m_nKind == FORM_KIND_PASSWORD) &&
           m_nKind != FORM_KIND_FREE;
  }
  bool IsMultiField() const {
    return m_nFormIndex != -1 && (m_nKind == FORM_KIND_TEXT_PASSWORD_TEXT || m_nKind == FORM_KIND_PASSWORD_TEXT);
  }

  int GetFrameIndex() const { return m_nFrameIndex; }
  int GetFormIndex() const { return m_nFormIndex; }
  int GetLoginIndex() const { return m_nLoginIndex; }
  int GetPasswordIndex() const { return m_nPasswordIndex; }
  int GetSubmitIndex() const { return m_nSubmitIndex; }
  int GetKind() const { return m_nKind; }

 private:
  int m_nFrameIndex;     // -1: the top-level document
  int m_nFormIndex;      // in its document's forms
  int m_nLoginIndex;     // in the form's elements; -1 for kinds 4 and 5
  int m_nPasswordIndex;  // in the form's elements
  int m_nSubmitIndex;    // the submit, image or button input; -1 for none
  int m_nKind;
};
