// Stands in for libFuzzer when the targets are built without it: runs every
// file named on the command line (directories are walked) through the
// target once, so a crash file replays in a debug or sanitizer build.
//
//   fuzz_<name> [--expect FILE | --print] FILE|DIR...
//
// --expect FILE compares what the target answers for each input with the
// lines "<name> <outcome>" of FILE (names relative to the directory given;
// '#' starts a comment), and fails on any difference, on an input FILE does
// not name, and on a name of FILE without an input. --print writes those
// lines instead, for a new expectation file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::string fuzzOutcome(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// name -> outcome, from an expectation file.
bool readExpectations(const fs::path& file, std::map<std::string, std::string>& out)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos || space == 0)
            return false;
        out[line.substr(0, space)] = line.substr(space + 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    enum class Mode { Run, Expect, Print } mode = Mode::Run;
    std::map<std::string, std::string> expected;
    // Each input and its name: relative to the directory it was found in,
    // or as given.
    std::vector<std::pair<fs::path, std::string>> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print") {
            mode = Mode::Print;
            continue;
        }
        if (arg == "--expect" && i + 1 < argc) {
            mode = Mode::Expect;
            if (!readExpectations(argv[++i], expected)) {
                std::fprintf(stderr, "cannot read the expectations %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        const fs::path path = arg;
        if (fs::is_directory(path)) {
            for (const auto& e : fs::recursive_directory_iterator(path))
                if (e.is_regular_file())
                    inputs.emplace_back(e.path(), e.path().lexically_relative(path).generic_string());
        } else {
            inputs.emplace_back(path, path.generic_string());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [--expect FILE | --print] FILE|DIR...  (no inputs found)\n", argv[0]);
        return 2;
    }
    int mismatches = 0;
    for (const auto& [p, name] : inputs) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 2;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A fresh copy of exactly the file's length, so reads past the end
        // are caught by AddressSanitizer.
        auto* exact = new std::uint8_t[bytes.size() ? bytes.size() : 1];
        std::copy(bytes.begin(), bytes.end(), exact);
        if (mode == Mode::Run) {
            LLVMFuzzerTestOneInput(exact, bytes.size());
        } else {
            const std::string outcome = fuzzOutcome(exact, bytes.size());
            if (mode == Mode::Print) {
                std::printf("%s %s\n", name.c_str(), outcome.c_str());
            } else if (auto it = expected.find(name); it == expected.end()) {
                std::fprintf(stderr, "%s: %s, and the expectations do not name it\n", name.c_str(), outcome.c_str());
                ++mismatches;
            } else {
                if (it->second != outcome) {
                    std::fprintf(stderr, "%s: %s, expected %s\n", name.c_str(), outcome.c_str(), it->second.c_str());
                    ++mismatches;
                }
                expected.erase(it);
            }
        }
        delete[] exact;
    }
    if (mode == Mode::Expect) {
        for (const auto& [name, outcome] : expected) {
            std::fprintf(stderr, "%s: expected %s, and there is no such input\n", name.c_str(), outcome.c_str());
            ++mismatches;
        }
    }
    if (mismatches > 0) {
        std::fprintf(stderr, "%d of %zu inputs differ from their expectations\n", mismatches, inputs.size());
        return 1;
    }
    if (mode != Mode::Print)
        std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
