#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

// What the renderer's benchmarks share: running a program to its end, and their rows.
namespace quorvadel::bench {

enum class Errors { shown, silenced };

// Runs `words` (the program's path first) to its end and gives its resource use; throws when it
// cannot start or does not end with status 0.
rusage run_to_end(std::vector<std::string> words, Errors errors = Errors::shown);

std::string fixed(double value, int decimals);

// One row of a table: the measure, our figure, the floor's, their ratio.
void row(const std::string& measure, const std::string& ours, const std::string& floor,
         const std::string& ratio);

}  // namespace quorvadel::bench
