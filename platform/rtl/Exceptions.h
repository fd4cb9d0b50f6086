#pragma once
// The class library's exception family. Components never catch these; the programs'
// message loops and the service framework report what escapes.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Conversions of text to numbers and dates, and Format with a wrong argument.
class EConvertError : public Exception {
    using Exception::Exception;
};

// Registry access: wrong type or size of a value, missing value, failed write.
class ERegistryException : public Exception {
    using Exception::Exception;
};

// Profile (INI) files that cannot be written.
class EIniFileException : public Exception {
    using Exception::Exception;
};

// String and object lists: index out of bounds, duplicates refused.
class EListError : public Exception {
    using Exception::Exception;
};
class EStringListError : public EListError {
    using EListError::EListError;
};

// Streams: a file that cannot be opened or created, a short read or write.
class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

// Threads used against their rules (resuming a finished thread, waiting on a self-freeing one).
class EThread : public Exception {
    using Exception::Exception;
};

// An operation the object's state does not allow (showing a visible form modally).
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// A failed operating-system call; ErrorCode is the Windows error code the callers expect.
class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};
