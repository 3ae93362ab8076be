#pragma once

// What an add/modify dialog and the service behind it are doing with a row: adding a new one
// or changing one that exists. One type for every dialog and service of the program.
enum class EditMode { Add = 1, Modify = 2 };
