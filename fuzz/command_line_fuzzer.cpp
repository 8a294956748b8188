// Feeds arbitrary arguments to the tunestrand program's argument reader: the bytes are split
// at NUL into argv. Beyond not crashing: an error says what is wrong, -o names a file, and
// every path and the output are among the arguments given, bytes unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"tunestrand"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);

    const CommandLine line = parse_command_line(static_cast<int>(words.size()), argv.data());
    const auto given = [&](const std::string& s) {
        for (size_t i = 1; i < words.size(); i++) {
            if (words[i] == s)
                return true;
        }
        return false;
    };
    check(line.mode != CommandLine::kError || !line.error.empty());
    check(line.mode != CommandLine::kWrite || (!line.output.empty() && given(line.output)));
    for (const std::string& path : line.paths)
        check(given(path));
    check(line.paths.size() < words.size());
    return 0;
}
