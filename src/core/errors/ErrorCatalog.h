#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "errors/ErrorCode.h"

// The English message of every error code, formed from its arguments.
//
// Each template is written once, in ErrorCatalog.cpp, as ORLINDE_MESSAGE(context, text), which
// is the text itself. lupdate finds them when told
// -tr-function-alias QT_TRANSLATE_NOOP+=ORLINDE_MESSAGE; a caller that translates looks the
// template up (messageTemplate), translates its text in its context and forms the message from
// the translation (formatMessage).
//
// Placeholders name an argument: {path}, {otherPath}, {name} and {otherName} as they are;
// {limit} and {otherLimit} as grouped counts ("100,000"), {limit:bytes} and {otherLimit:bytes}
// as byte sizes ("64 MiB"); {line} as plain digits ("Line 1234567"); {errorText} as the
// system's text for the error number.
#define ORLINDE_MESSAGE(context, text) text

namespace orlinde {

struct MessageTemplate {
    const char* context;
    const char* text;
};

// The template of a code; the read guard's codes are worded for their subject.
MessageTemplate messageTemplate(ErrorCode code, ReadSubject subject = ReadSubject::file) noexcept;

// The problem an SFV name has, without the advice that ends the message: for callers that
// give their own advice. Only for sfvNameStartsComment and sfvNameEndsInBlank.
MessageTemplate sfvNameProblemTemplate(ErrorCode code) noexcept;

// The template with its placeholders replaced. A placeholder whose argument is not given,
// or that names no argument, is left as it is.
std::string formatMessage(std::string_view templateText, const ErrorArguments& arguments);

// The English message of a code.
std::string englishMessage(ErrorCode code, const ErrorArguments& arguments = {});

// A size as the messages write it: in the largest binary unit that holds it whole ("1 MiB",
// "64 MiB", "1 GiB", "512 KiB"), otherwise in bytes ("1,000 bytes", "1 byte").
std::string byteSizeText(std::int64_t bytes);
// A count with its thousands grouped: "100,000", "1,000,000", "-1,024".
std::string groupedCount(std::int64_t count);
// The system's own text for a POSIX error number ("No such file or directory").
std::string systemErrorText(int errorNumber);

// What the user is told of a caught failure: the message of an error of ours (one that carries
// an ErrorDescription: ServiceError, InvalidSettingError), outOfMemory for std::bad_alloc,
// unexpected for anything else; never the what() of any other exception. Cancellation is no
// failure: callers let it pass first.
std::string userMessageFor(const std::exception& error);
std::string userMessageFor(const std::exception_ptr& error);

}  // namespace orlinde
