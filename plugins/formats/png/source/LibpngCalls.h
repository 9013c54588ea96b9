#pragma once

#include <png.h>
#include <exception>
#include <string>

namespace velmar::png {

// What libpng's callbacks report back: its error text, its last warning, or an exception of
// ours that an input or output callback caught so that it does not unwind through libpng.
struct LibpngContext {
    std::string error;
    std::string warning;
    std::exception_ptr exception;
};

// The error and warning callbacks of every libpng structure made here, whose error pointer
// is a LibpngContext: an error is kept and libpng's longjmp taken (libpng would print it
// otherwise); a warning is kept, never printed.
void keepLibpngError(png_structp png, png_const_charp message);
void keepLibpngWarning(png_structp png, png_const_charp message);

// Runs one step of libpng calls under its error handling; false when libpng gave up. A step
// holds no C++ object with a destructor, so that libpng's longjmp skips none.
using LibpngStep = void (*)(png_structp, png_infop, void*);
bool runLibpngStep(png_structp png, png_infop info, LibpngStep step, void* data);

// Rethrows the exception a callback kept, or throws tessik::Error "{what}: {libpng's error}".
[[noreturn]] void throwLibpngFailure(const LibpngContext& context, const char* what);

}  // namespace velmar::png
