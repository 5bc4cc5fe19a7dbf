// The heavy libraries (the browser, the media framework, the HTTP client)
// are not linked into the program: each of their functions the backends
// call is a small stub of ours (LazyStubs.S) that, on its first call, loads
// the system's library by its soname from the loader's own search path
// (never from the program's folder or the current one) and binds itself to
// the real function. A show that never touches one of them never loads it,
// and a saver file stays one file that needs only the system's libraries.
//
// When a library cannot be loaded, its functions return zero: the
// backends' own checks for a library that failed to start (a null handle,
// an initialisation that says no) make the service absent, as for any other
// failure to start. Ask LazyLibraryLoads first where a zero would not do.
#pragma once

namespace platform::linuxos {

enum LazyLibrary { kWebKit = 0, kGStreamer = 1, kCurl = 2 };

// Loads the library (once; later calls answer at once) and says whether it
// is there. Any thread.
bool LazyLibraryLoads(LazyLibrary library);

}  // namespace platform::linuxos
