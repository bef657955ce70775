#pragma once
// What the embedded browser of the update page needs before the application object
// exists. Call first thing in main().

namespace tolvarix {

// Shares OpenGL contexts as the browser view requires.
void PrepareWebEngineEnvironment();

}  // namespace tolvarix
