// Replays a fuzz target's corpus without libFuzzer: every file of the target's seed and
// regression folders goes once through LLVMFuzzerTestOneInput, as one test each. A target
// reports a broken invariant by aborting, which fails the test that fed the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace orlinde::fuzz {
namespace {

struct CorpusFile {
    std::filesystem::path path;
    std::string testName;
};

// Seeds live in corpus/<target>, inputs that once found a fault in corpus/regression/<target>.
std::string testNameFor(const std::filesystem::path& path) {
    const bool regression = path.parent_path().parent_path().filename() == "regression";
    std::string name = (regression ? "regression_" : "seed_") + path.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        },
        '_');
    return name;
}

// The folders are listed at start-up so that test discovery sees one test per file. A missing
// folder (no regression found yet) holds nothing.
std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    std::string_view folders = ORLINDE_FUZZ_CORPUS_DIRS;
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::filesystem::path folder(folders.substr(0, end));
        folders.remove_prefix(std::min(end + 1, folders.size()));
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            files.push_back({path, testNameFor(path)});
        }
    }
    return files;
}

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusReplay, KeepsEveryInvariant) {
    const std::vector<std::uint8_t> input = contentsOf(GetParam().path);
    // An empty vector may hand out a null pointer; libFuzzer never does.
    const std::uint8_t none = 0;
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.empty() ? &none : input.data(), input.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<CorpusFile>& file) {
                             return file.param.testName;
                         });

TEST(CorpusReplayInput, EmptyInput) {
    const std::uint8_t none = 0;
    EXPECT_EQ(LLVMFuzzerTestOneInput(&none, 0), 0);
}

}  // namespace
}  // namespace orlinde::fuzz
