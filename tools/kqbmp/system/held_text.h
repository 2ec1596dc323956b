// SPDX-License-Identifier: MIT
// Text for standard output and standard error held back, in the order it was written, to be
// written later: a worker thread's messages wait for their turn.
#ifndef KQBMP_HELD_TEXT_H
#define KQBMP_HELD_TEXT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kqbmp {

class HeldText {
  public:
    // While a Holding lives, what its thread writes through WriteText goes to `held`.
    class Holding {
      public:
        explicit Holding(HeldText* held);
        ~Holding();
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

      private:
        HeldText* previous_;
    };

    // The text this thread's WriteText holds back now, or null.
    static HeldText* Current();

    void Hold(FILE* stream, const std::string& text) { pieces_.emplace_back(stream, text); }
    // Writes what is held, in order, and forgets it.
    void WriteOut();

  private:
    std::vector<std::pair<FILE*, std::string>> pieces_;
};

}  // namespace kqbmp

#endif  // KQBMP_HELD_TEXT_H
