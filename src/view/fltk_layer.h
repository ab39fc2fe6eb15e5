// Pieces of the FLTK layer shared between its files.
#pragma once
#include <string>
#include <vector>

#include "view/window_list.h"

namespace vanto::view {

// The alert box and the file chooser (fltk_dialogs.cpp).
void fltk_alert(const char* message);
bool fltk_choose_files(const FileRequest& request, std::vector<std::string>& chosen);

}  // namespace vanto::view
