#pragma once

#include "Invocation.h"

namespace velmar::cli {

// The handlers of the command table, one source file each under commands/.
int runPlugins(const Invocation& invocation);
int runInfo(const Invocation& invocation);
int runDecode(const Invocation& invocation);
int runThumbnail(const Invocation& invocation);
int runEncode(const Invocation& invocation);
int runAnimate(const Invocation& invocation);
int runLs(const Invocation& invocation);

}  // namespace velmar::cli
