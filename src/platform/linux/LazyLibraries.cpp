#include "platform/linux/LazyLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#if defined(IMAGESAVER_LAZY_LIBRARIES)

namespace platform::linuxos {
namespace {

struct LazySymbol {
  LazyLibrary library;
  const char* name;
};

#define LAZY_SYMBOL(library, name) {library, #name},
constexpr LazySymbol kSymbols[] = {
#include "platform/linux/LazySymbols.inc"
};
#undef LAZY_SYMBOL

// Sonames only: the loader looks in the system's library folders (and
// where LD_LIBRARY_PATH says, as for every library the program links).
constexpr const char* kSonames[] = {"libwebkit2gtk-4.1.so.0", "libgstreamer-1.0.so.0", "libcurl.so.4"};

struct Loaded {
  std::once_flag once;
  void* handle = nullptr;
};
Loaded gLoaded[3];

void* Handle(LazyLibrary library) {
  Loaded& l = gLoaded[library];
  std::call_once(l.once, [&] {
    l.handle = dlopen(kSonames[library], RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) std::fprintf(stderr, "imagesaver: %s\n", dlerror());
  });
  return l.handle;
}

// What a function of a library that is not there does: returns zero (a
// null pointer, false, no error code) and touches nothing.
extern "C" long ImagesaverLazyAbsent() { return 0; }

}  // namespace

bool LazyLibraryLoads(LazyLibrary library) { return Handle(library) != nullptr; }

}  // namespace platform::linuxos

// The stubs' table of addresses (LazyStubs.S): each entry starts at its
// stub's binder and holds the real function once bound.
extern "C" void* imagesaver_lazy_slots[];

// Called by a stub on its first call, with every argument register saved:
// binds the stub and returns where to go.
extern "C" void* imagesaver_lazy_bind(unsigned index) {
  using namespace platform::linuxos;
  void* target = nullptr;
  if (index < sizeof kSymbols / sizeof kSymbols[0]) {
    if (void* handle = Handle(kSymbols[index].library)) target = dlsym(handle, kSymbols[index].name);
  }
  if (!target) target = reinterpret_cast<void*>(&ImagesaverLazyAbsent);
  __atomic_store_n(&imagesaver_lazy_slots[index], target, __ATOMIC_RELEASE);
  return target;
}

#else

namespace platform::linuxos {
// Linked with the libraries: they are always there.
bool LazyLibraryLoads(LazyLibrary) { return true; }
}  // namespace platform::linuxos

#endif
