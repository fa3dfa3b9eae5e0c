#pragma once
// Names the calling thread as tools such as top and perf show it (15 characters at most).
#include <pthread.h>

namespace drn {

inline void nameThisThread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

}  // namespace drn
