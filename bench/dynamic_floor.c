/* The start-up floor for a program built as Debian builds them: C, linked dynamically against
   libc alone, with the project's hardening flags. It reads the frame from a file and writes it
   in one write, and does nothing else. */

#include <fcntl.h>
#include <unistd.h>

static char frame[1 << 16];

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const ssize_t size = read(fd, frame, sizeof frame);
  return size > 0 && write(STDOUT_FILENO, frame, (size_t)size) == size ? 0 : 1;
}
