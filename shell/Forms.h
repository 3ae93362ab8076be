#pragma once

// Registers every window the main window opens (see FormRegistry.h). Runs once; the main
// window calls it when it is created. A window delivered by a later release replaces its
// stand-in here.
void RegisterForms();
