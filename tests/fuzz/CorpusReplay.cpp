// Outside the fuzz build, a fuzz target is a test that runs every input of its seed
// corpus (and the findings kept there) once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
TEST(FuzzCorpus, EveryInputHoldsTheProperties) {
    const std::filesystem::path corpus = QUENDRIX_FUZZ_CORPUS;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << corpus;
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        // A broken property aborts; this line names the input that did it.
        std::fprintf(stderr, "%s\n", path.filename().c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}
}  // namespace
