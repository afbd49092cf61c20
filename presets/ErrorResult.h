#pragma once
// The error record that every preset load, preset save and state restore returns.
// Failures are values: a code (0 success, -1 failure) and a fixed English message.

#include <string>

// Anything that collects errors while a load runs; the first reported error wins.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // Stores (code, message) only while no error is stored yet. Thread: any (one owner at a time).
    virtual void report(int code, const std::string& message) = 0;
};

// Read side of an error record.
class IErrorResult {
public:
    virtual ~IErrorResult() = default;
    virtual int errorCode() const = 0;
    virtual const std::string& errorMessage() const = 0;
};

class ErrorResult : public ErrorReporter, public IErrorResult {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kFailure = -1;

    ErrorResult() = default;
    ErrorResult(int code, std::string message) : code_(code), message_(std::move(message)) {}

    // Keeps the first error: a later report is ignored while the stored code is not 0.
    void report(int code, const std::string& message) override;
    // Convenience for the common case: report(kFailure, message).
    void fail(const std::string& message) { report(kFailure, message); }
    // Forgets any stored error (a successful retry clears the first attempt's error).
    void clear();

    int errorCode() const override { return code_; }
    const std::string& errorMessage() const override { return message_; }
    bool ok() const { return code_ == kSuccess; }
    explicit operator bool() const { return ok(); }

private:
    int code_ = kSuccess;
    std::string message_;
};
