// The contract cases on the headless driver, in-process: close requests are
// scripted, an unscripted box answers as Escape would, and a window's
// format is what a case grants.
#include "platform/headless/headless_driver.h"
#include "tests/contract/contract_harness.h"

namespace harness {

void QueueClose(HWND) { headless::ScriptMessage(WM_CLOSE); }

void Settle() {}

void AnswerWithEscape(const char*) {}

bool AnswerFinished() { return true; }

bool CursorShown() { return headless::CursorShown(); }

bool GrantFormat(const driver::GrantedFormat* format) {
    headless::GrantFormat(format);
    return true;
}

}  // namespace harness
