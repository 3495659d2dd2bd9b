/*
 * Runs the compare command: two paths go to HashService::compareFiles, and the outcome it returns
 * becomes a message on context.out and an exit status. A failure tied to one of the files is
 * reported through printError under that file's path and ends with exitUsage, so it stays distinct
 * from files that merely differ.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "ProgressLine.h"
#include "hashing/HashService.h"

namespace orlinde::cli {
namespace {

// Uppercase digits without prefix or padding: 255 gives "FF", 0 gives "0". %llX requires an
// unsigned long long, hence the cast; a 64-bit value needs at most 16 digits, so the buffer has
// room.
std::string upperHex(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

int runCompare(const ParsedArguments& parsed, CliContext& context) {
    if (parsed.positionals.size() != 2) {
        throw UsageError("compare: expected two files, FILE_A and FILE_B");
    }
    const std::string& fileA = parsed.positionals[0];
    const std::string& fileB = parsed.positionals[1];
    // Declared outside the try block, so it outlives the progress line and is still there for the
    // report below.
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
        // Neither identical nor different in size: std::get throws if the result holds anything
        // but a mismatch. Offset 255 prints as byte 256 (offset 0xFF).
        const auto& mismatch = std::get<ContentMismatch>(result);
        // The byte counted from 1, as cmp counts it; the offset from 0.
        context.out << "First difference at byte " << mismatch.offset + 1 << " (offset 0x"
                    << upperHex(mismatch.offset) << ").\n";
    }
    return exitNegative;
}

}  // namespace

// The static object is built on the first call and lasts until the program ends, so the pointer
// commands() keeps to it stays valid.
const Command& compareCommand() {
    static const Command command{
        .name = "compare",
        .synopsis = "FILE_A FILE_B",
        .summary = "compare two files byte for byte",
        .description =
            "Compares two files byte for byte. Exit status 0 when they are "
            "identical,\n1 when they differ, 2 when they cannot be compared.",
        .run = &runCompare,
    };
    return command;
}

}  // namespace orlinde::cli
