#pragma once
// Modal message boxes, as the assertion reports use them.
//
// The engine runs headless: nothing waits for a click. A box writes its caption and whole
// text to standard error and answers with its default button, unless the environment
// variable MORVANE_ASSERT names the answer ("abort", "retry" or "ignore"), which is then
// given to every box that offers that button.

namespace platform {

// Button sets (low nibble of the style).
constexpr unsigned kBoxOk               = 0x0;
constexpr unsigned kBoxOkCancel         = 0x1;
constexpr unsigned kBoxAbortRetryIgnore = 0x2;
constexpr unsigned kBoxYesNoCancel      = 0x3;
constexpr unsigned kBoxYesNo            = 0x4;
constexpr unsigned kBoxRetryCancel      = 0x5;

// Icons, default button and modality; they change nothing headless but are kept in the style.
constexpr unsigned kBoxIconStop     = 0x10;
constexpr unsigned kBoxIconQuestion = 0x20;
constexpr unsigned kBoxIconWarning  = 0x30;
constexpr unsigned kBoxIconInfo     = 0x40;
constexpr unsigned kBoxDefButton1   = 0x000;
constexpr unsigned kBoxDefButton2   = 0x100;
constexpr unsigned kBoxDefButton3   = 0x200;
constexpr unsigned kBoxTaskModal    = 0x2000;
constexpr unsigned kBoxTopMost      = 0x40000;

// Answers.
constexpr int kAnswerOk     = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerAbort  = 3;
constexpr int kAnswerRetry  = 4;
constexpr int kAnswerIgnore = 5;
constexpr int kAnswerYes    = 6;
constexpr int kAnswerNo     = 7;

// Shows text under caption with the buttons of style; returns the button chosen.
// text and caption may be null (read as empty).
int ShowMessageBox(const char* text, const char* caption, unsigned style);

}  // namespace platform
