// The contract cases on the headless driver, in-process: close requests are
// scripted, and an unscripted box answers as Escape would.
#include "platform/headless/headless_driver.h"
#include "tests/contract/contract_harness.h"

namespace harness {

void QueueClose(HWND) { headless::ScriptMessage(WM_CLOSE); }

void Settle() {}

void AnswerWithEscape(const char*) {}

bool AnswerFinished() { return true; }

}  // namespace harness
