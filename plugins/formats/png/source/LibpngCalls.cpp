/*
 * keepLibpngError stores libpng's error text and longjmps back to the setjmp in runLibpngStep,
 * which then returns false. The caller throws through throwLibpngFailure, where an exception a
 * callback kept comes before libpng's text.
 */
#include "LibpngCalls.h"

#include <fmt/format.h>
#include <csetjmp>

#include "tessik/Error.h"

namespace velmar::png {

void keepLibpngError(png_structp png, png_const_charp message) {
    static_cast<LibpngContext*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void keepLibpngWarning(png_structp png, png_const_charp message) {
    static_cast<LibpngContext*>(png_get_error_ptr(png))->warning = message;
}

bool runLibpngStep(png_structp png, png_infop info, LibpngStep step, void* data) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    step(png, info, data);
    return true;
}

void throwLibpngFailure(const LibpngContext& context, const char* what) {
    if (context.exception)
        std::rethrow_exception(context.exception);
    throw tessik::Error(fmt::format("{}: {}", what, context.error));
}

}  // namespace velmar::png
