#include <iostream>

int main() {
  std::cout << "vorn: not built yet\n";
  return 1;
}
