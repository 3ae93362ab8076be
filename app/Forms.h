#pragma once

#include "shell/FormRegistry.h"

class Session;

// Which window each command of the main window opens. Every window is built with the session
// it works in; adding a window is one line here and its class. The main window itself knows
// no feature.
FormRegistry AppForms(Session &session);
