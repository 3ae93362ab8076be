#pragma once

#include "shell/FormRegistry.h"

class TdmMain;

// Which window each command of the main window opens, and with which data module. Adding a
// window is one line here and its factory; the main window itself knows no feature.
FormRegistry AppForms(TdmMain &dm);
