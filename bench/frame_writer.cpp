// The least a program can do to paint a screen: start (linked statically, so no loader work),
// read the frame from a file and write it in one write. The start-up floor of the benchmark.

#include <fcntl.h>
#include <unistd.h>

#include <array>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  static std::array<char, 1 << 16> frame;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const ssize_t size = read(fd, frame.data(), frame.size());
  return size > 0 && write(STDOUT_FILENO, frame.data(), static_cast<size_t>(size)) == size ? 0 : 1;
}
