#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "ProgressLine.h"
#include "hashing/HashService.h"

namespace orlinde::cli {
namespace {

constexpr const char* compareHelp =
    "Usage: orlinde-cli compare FILE_A FILE_B\n"
    "\n"
    "Compares two files byte for byte. Exit status 0 when they are identical,\n"
    "1 when they differ, 2 when they cannot be compared.\n"
    "\n"
    "  -h, --help  show this help\n";

std::string upperHex(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

int runCompareCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("compare").flag('h', "help").parse(arguments);
    if (parsed.has("help")) {
        context.out << compareHelp;
        return exitSuccess;
    }
    if (parsed.positionals.size() != 2) {
        throw UsageError("compare: expected two files, FILE_A and FILE_B");
    }
    const std::string& fileA = parsed.positionals[0];
    const std::string& fileB = parsed.positionals[1];
    HashService::FileComparisonResult result;
    try {
        ProgressLine progress(context, "Comparing");
        result = HashService::compareFiles(
            std::filesystem::path(fileA), std::filesystem::path(fileB),
            [&](double fraction) { progress.update(fraction); }, context.stopToken);
    } catch (const HashService::FileComparisonError& error) {
        // The progress line has been cleared by now, so the message stands on a line of its own.
        const std::string& file =
            error.side() == HashService::comparison::Side::first ? fileA : fileB;
        printError(context, file + ": " + error.what());
        return exitUsage;
    }
    using namespace HashService::comparison;
    if (const auto* identical = std::get_if<Identical>(&result)) {
        context.out << "Files are identical\nCompared " << identical->bytes
                    << " bytes byte-for-byte.\n";
        return exitSuccess;
    }
    context.out << "Files are different\n";
    if (const auto* sizes = std::get_if<DifferentSize>(&result)) {
        context.out << "Different sizes \u2014 A: " << sizes->first
                    << " bytes, B: " << sizes->second << " bytes\n";
    } else {
        const auto& mismatch = std::get<ContentMismatch>(result);
        // The byte counted from 1, as cmp counts it; the offset from 0.
        context.out << "First difference at byte " << mismatch.offset + 1 << " (offset 0x"
                    << upperHex(mismatch.offset) << ").\n";
    }
    return exitNegative;
}

}  // namespace orlinde::cli
