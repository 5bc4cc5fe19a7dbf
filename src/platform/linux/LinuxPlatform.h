// The Linux backend (GLib, GTK 3 on X11, libjpeg-turbo, giflib, gdk-pixbuf,
// Pango and Cairo, ...). Install() puts every service in place; main() calls
// it before anything else.
#pragma once

#include <string>
#include <vector>

namespace platform::linuxos {

void Install();
// The program's arguments after its name (bytes as given; UTF-8 in practice).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform::linuxos
