/* Prints the wall-clock time (ns) at which a top-level window with the given name is mapped.
   Prints "watching" once it listens, so that the caller can start the program after it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  printf("watching\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != MapNotify) continue;
    char* name = NULL;
    if (XFetchName(d, ev.xmap.window, &name) && name) {
      const int match = strcmp(name, argv[1]) == 0;
      XFree(name);
      if (match) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        printf("%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        fflush(stdout);
        return 0;
      }
    }
  }
}
