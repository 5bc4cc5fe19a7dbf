// The Linux backend (GLib, GTK 3 on X11, libjpeg-turbo, giflib, gdk-pixbuf,
// Pango and Cairo, ...). Install() puts every service in place; main() calls
// it before anything else.
#pragma once

namespace platform::linuxos {

void Install();

}  // namespace platform::linuxos
