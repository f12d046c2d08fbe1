#pragma once

#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace quorvadel::test {

// Printers that misbehave in the ways the real ones do, for end-to-end tests of the program's
// error ends: a pipe that loses its reader, a pipe that never drains, a port nobody serves.

// Makes a FIFO at `path`; nobody holds either end yet, so a writer that opens it finds no reader.
void make_fifo(const std::string& path);

// The reading end of a FIFO printer. Opened before the program starts, so the program's
// non-blocking open finds a reader; closing it makes the program's next byte meet EPIPE.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader() { close(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Reads until `count` bytes have come in all, the writer has gone or the deadline passes;
  // returns every byte read so far.
  const std::string& wait_for_bytes(std::size_t count, std::chrono::milliseconds deadline);
  void close();

 private:
  int fd_ = -1;
  std::string received_;
};

// Holds the FIFO at `path` (made with make_fifo) open for reading, never reads, and fills its
// pipe: the next byte written to it cannot be taken, however long the writer waits.
class StuckFifo {
 public:
  explicit StuckFifo(const std::string& path);

  // The bytes that fill the pipe ahead of the writer's, and the reader to read it late with.
  std::size_t held() const { return held_; }
  FifoReader& reader() { return reader_; }

 private:
  FifoReader reader_;
  std::size_t held_ = 0;
};

// A FIFO printer with room for just `room` more bytes: its reader holds it open and reads only
// when told, and its one-page pipe is filled with filler bytes (255, which the program never
// sends) up to that room. The program's bytes then stop at a chosen place, inside a command.
class TightFifo {
 public:
  TightFifo(const std::string& path, std::size_t room);
  ~TightFifo();
  TightFifo(const TightFifo&) = delete;
  TightFifo& operator=(const TightFifo&) = delete;

  // Whether the pipe is full: the program has sent all that fits.
  bool full() const;
  // Reads all the pipe holds, which frees it whole; returns the program's bytes so far.
  const std::string& read_all();

 private:
  int reader_ = -1;
  std::size_t capacity_ = 0;
  std::string received_;
};

// A FIFO printer that takes a few bytes at a time. Its pipe holds one page, and a page is
// free again only once it has been read whole, so on its own it would take a sample sheet in
// at most two gulps. Instead, each drip reads the page, lets the program start on a new one
// for a moment and then fills that page up with filler bytes (255, which the program never
// sends); the moment is tuned from drip to drip so that about 20 of the program's bytes go
// through. The program waits in between.
class DrippingFifo {
 public:
  explicit DrippingFifo(const std::string& path);
  ~DrippingFifo();
  DrippingFifo(const DrippingFifo&) = delete;
  DrippingFifo& operator=(const DrippingFifo&) = delete;

  void drip();
  // The program's bytes received so far.
  const std::string& received() const { return received_; }

 private:
  int reader_ = -1;
  int writer_ = -1;  // the filler's
  std::chrono::microseconds moment_{60};
  std::string received_;
};

// For as long as it lives, the program `pid` and the calling thread run on CPUs of their own,
// so that the program, woken by a stand-in, never holds the stand-in up. Does nothing on a
// machine with a single CPU.
class PinnedApart {
 public:
  explicit PinnedApart(pid_t pid);
  ~PinnedApart();
  PinnedApart(const PinnedApart&) = delete;
  PinnedApart& operator=(const PinnedApart&) = delete;

 private:
  cpu_set_t own_{};
};

// Binds the socket `fd` to 127.0.0.1 on a port the kernel chooses and returns that port; on
// failure closes it and throws.
int bind_loopback(int fd);

// "socket://127.0.0.1:PORT" for a loopback port that was free a moment ago and has no
// listener, so a connect to it is refused.
std::string refused_socket_target();

// A tmux command run against the session's own server and pane (its socket found through the
// pane's "#{socket_path}"), for what the session itself does not offer: resizing the window,
// reading rows that have scrolled into the history.
CommandResult tmux_at(const TmuxSession& session, std::vector<std::string> arguments);

}  // namespace quorvadel::test
