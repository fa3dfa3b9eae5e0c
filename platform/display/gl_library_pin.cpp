#include "platform/display/gl_library_pin.h"

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace drn {

void pinLoadedGlLibraries() {
#if defined(__linux__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) {
          // RTLD_NOLOAD: only a library already in the process, now flagged as never unloaded.
          if (void* h = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
        }
        return 0;
      },
      nullptr);
#endif
}

}  // namespace drn
