// The engine's messages: the warnings and notes a movie's reading and playing give, sent to the
// sink of the movie whose call is running on this thread, or printed where the engine always
// printed them when none is set (level Info to standard output, the others to standard error).
#ifndef SWF_MESSAGE_H
#define SWF_MESSAGE_H

#include <cstdint>

namespace message {

enum Level : int32_t { Info = 0, Warning = 1, Error = 2 };

// Receives one message without its line end; text is valid only during the call.
using Handler = void (*)(int32_t level, const char *text, void *userData);

struct Sink {
    Handler handler = nullptr;  // null: print
    void *userData = nullptr;
};

// Formats and sends one message to the current sink.
void send(Level level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The text as it is, no formatting.
void sendText(Level level, const char *text);
// Prints text with a line end where its level goes.
void print(int32_t level, const char *text);

// Makes sink the current one of this thread for the scope's life (a null sink: print); scopes
// nest, each restoring the one before. The sink is borrowed for the scope.
class Scope {
  public:
    explicit Scope(const Sink *sink);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

  private:
    const Sink *previous = nullptr;
    bool outermost = false;  // the thread had no scope before this one
};

}  // namespace message

#endif
