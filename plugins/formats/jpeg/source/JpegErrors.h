#pragma once

#include <csetjmp>
#include <exception>

#include "JpegLibrary.h"

namespace velmar::jpeg {

// libjpeg's error manager with where to jump back to and what went wrong: libjpeg's message,
// or an exception of our own callbacks (a source that cannot be read, a stream that cannot be
// written, a limit), kept so that no exception unwinds through libjpeg. The manager comes
// first, so that libjpeg's pointer to it is a pointer to the whole.
//
// Warnings are not printed. Those that mean libjpeg makes up pixels (data that ends early, a
// bad entropy code, a lost restart marker) are errors: a cut or damaged file must not become
// a whole-looking picture. The others (stray bytes between markers, an odd progression) are
// passed over as libjpeg does.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    std::exception_ptr exception;
};

// Makes `info` report to `errors`.
void useJpegErrors(j_common_ptr info, JpegErrors& errors);

// The error manager `info` reports to.
JpegErrors& jpegErrors(j_common_ptr info);

// Ends the libjpeg call under way after a callback kept its exception in jpegErrors(info):
// jumps back to runJpeg, and failed() rethrows it. Called from libjpeg's callbacks only,
// outside any scope that holds an object with a destructor (a catch block included).
[[noreturn]] void abortJpeg(j_common_ptr info);

// Runs `call` (libjpeg calls, with no object that has a destructor: the jump back skips them)
// under libjpeg's error handling; false when libjpeg gave up.
template <typename Call>
bool runJpeg(JpegErrors& errors, Call&& call) {
    if (setjmp(errors.jump))
        return false;
    call();
    return true;
}

// After runJpeg gave up: rethrows the kept exception, or throws tessik::Error with libjpeg's
// message.
[[noreturn]] void failed(const JpegErrors& errors);

}  // namespace velmar::jpeg
