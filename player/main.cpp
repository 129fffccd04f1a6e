#include <cstdio>

int main() {
  std::puts("zub-player 0.1.5");
  return 0;
}
