// Program entry. The platform layer and the game are not built yet: the program
// says so instead of pretending to start.
#include <cstdio>

int main() {
  fprintf(stderr, "quelmar: the platform layer (window, main loop) is not built yet; nothing to run.\n");
  return 1;
}
