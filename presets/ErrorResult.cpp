/*
 * Keeps the first reported error; clear returns the record to success.
 */
#include "presets/ErrorResult.h"

void ErrorResult::report(int code, const std::string& message) {
    if (code_ != kSuccess) return;
    code_ = code;
    message_ = message;
}

void ErrorResult::clear() {
    code_ = kSuccess;
    message_.clear();
}
