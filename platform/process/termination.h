#pragma once

class QCoreApplication;

namespace korvel::process {

// Makes SIGTERM end the application's event loop with exit status 0, so that a program stops
// cleanly when asked to. The handler only writes to a pipe the loop watches. False when the
// pipe or the handler cannot be had.
bool quitOnSigterm(QCoreApplication& app);

}  // namespace korvel::process
