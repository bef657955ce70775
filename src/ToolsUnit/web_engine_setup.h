#pragma once
// What the embedded browser of the update page needs: its environment before the
// application object exists (call first thing in main()), and quiet logs once it starts.

namespace tolvarix {

// Keeps the engine's own processes from logging anything short of a fatal error on the
// terminal (unless the user set the engine's flags).
void PrepareWebEngineEnvironment();

// Before the first browser view: the engine's start-up report and the page's console
// messages are not the user's business. QT_LOGGING_RULES still turns them on.
void QuietWebEngine();

}  // namespace tolvarix
