#pragma once
// The bench's window from what main has set up: the Russian texts, the
// fonts, the driver created from the component session, the recorder, and
// the run of the event loop until the window closes.

#include "command_line.h"

#include "session/component_session.h"
#include "session/environment.h"
#include "session/session_recorder.h"
#include "shell/not_answering_box.h"

#include <QApplication>

#include <memory>

namespace app {

// Shows the window and runs it; the program's exit status (1 when the bench
// could not create its driver, was closed by an automation failure or lost
// part of its trace; each cause is on standard error already).
int runWindow(QApplication& application, const CommandLine& commandLine,
              const session::Environment& environment, session::ComponentSession& components,
              const std::shared_ptr<shell::NotAnsweringBox>& notAnswering,
              std::unique_ptr<runner::SessionRecorder> recorder);

} // namespace app
