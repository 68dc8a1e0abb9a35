#pragma once

namespace kor {

// The core worker's start-up initialisation with the main thread's message loop, until the
// window takes over this part: the notices go to the log, and the loop ends when the
// initialisation has ended. An initialisation that asks for it starts the program again with
// "/SECOND".
void RunCoreInitialization();

} // namespace kor
