// Entry points for program code: compiled-in checks and source frames.
#include "errors/error_state.h"
#include "runtime.h"

using namespace rt;

extern "C" {

// Links the caller's frame on top of the chain in g_errors, so the newest frame is found first; it
// stays linked until popped, so it must outlive that.
void push_source_frame(SourceFrame* frame) {
  frame->next = g_errors.frames;
  g_errors.frames = frame;
}

// Unlinks the newest frame; with no frame linked this does nothing.
void pop_source_frame(void) {
  if (g_errors.frames != nullptr) g_errors.frames = g_errors.frames->next;
}

// Each check reports one fixed catalogue code through report_check_failure.
void check_subscript_out_of_range(void) { report_check_failure(6096); }
void check_substring_out_of_range(void) { report_check_failure(6097); }
void check_integer_overflow(void) { report_check_failure(6099); }
void check_no_matching_case(void) { report_check_failure(6105); }
void check_assignment_overflow(void) { report_check_failure(6106); }

}  // extern "C"
