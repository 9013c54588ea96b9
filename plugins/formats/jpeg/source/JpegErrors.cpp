/*
 * Routes libjpeg's errors, and the warnings that mean made-up pixels, to a jump back into runJpeg,
 * leaving libjpeg's message or a kept exception for failed to throw.
 */
#include "JpegErrors.h"

#include <algorithm>
#include <iterator>

#include "tessik/Error.h"

namespace velmar::jpeg {

namespace {

// The warnings after which libjpeg goes on with pixels it made up.
constexpr int kFatalWarnings[] = {JWRN_JPEG_EOF, JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE,
                                  JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC};

[[noreturn]] void onError(j_common_ptr info) {
    (*info->err->format_message)(info, jpegErrors(info).message);
    std::longjmp(jpegErrors(info).jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    // Negative levels are warnings; trace messages and the other warnings are dropped.
    if (level < 0 && std::find(std::begin(kFatalWarnings), std::end(kFatalWarnings),
                               info->err->msg_code) != std::end(kFatalWarnings)) {
        onError(info);
    }
}

}  // namespace

void useJpegErrors(j_common_ptr info, JpegErrors& errors) {
    // Starts from libjpeg's defaults, then replaces the exit and message callbacks.
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
}

JpegErrors& jpegErrors(j_common_ptr info) {
    return *reinterpret_cast<JpegErrors*>(info->err);
}

void abortJpeg(j_common_ptr info) {
    std::longjmp(jpegErrors(info).jump, 1);
}

void failed(const JpegErrors& errors) {
    // A kept exception wins over libjpeg's message.
    if (errors.exception)
        std::rethrow_exception(errors.exception);
    throw tessik::Error(errors.message);
}

}  // namespace velmar::jpeg
