#include <filesystem>
#include <vector>

#include "Cancellation.h"
#include "Commands.h"
#include "ProgressLine.h"
#include "export/BufferedFileWriter.h"
#include "export/ManifestService.h"
#include "hashing/HashService.h"

namespace orlinde::cli {
namespace {

constexpr const char* hashHelp =
    "Usage: orlinde-cli hash [-a LIST] [-f text|csv|json] [-o FILE] FILE...\n"
    "\n"
    "Hashes each FILE in one read pass and writes the results as a checksum list,\n"
    "byte for byte as the desktop export writes it, to standard output or, with -o,\n"
    "atomically to FILE. A file that cannot be hashed is reported and left out.\n"
    "\n"
    "  -a, --algorithms LIST  comma-separated names, or all, recommended,\n"
    "                         compatibility (default: recommended)\n"
    "  -f, --format FORMAT    text, csv or json (default: text)\n"
    "  -o, --output FILE      write the list to FILE instead of standard output\n"
    "  -h, --help             show this help\n";

ManifestService::Format parseFormat(std::string_view name) {
    if (name == "text") {
        return ManifestService::Format::plainText;
    }
    if (name == "csv") {
        return ManifestService::Format::csv;
    }
    if (name == "json") {
        return ManifestService::Format::json;
    }
    throw UsageError("hash: unknown format '" + std::string(name) + "'; use text, csv or json");
}

}  // namespace

int runHashCommand(std::span<const std::string> arguments, CliContext& context) {
    const ParsedArguments parsed = ArgumentParser("hash")
                                       .valueOption('a', "algorithms")
                                       .valueOption('f', "format")
                                       .valueOption('o', "output")
                                       .flag('h', "help")
                                       .parse(arguments);
    if (parsed.has("help")) {
        context.out << hashHelp;
        return exitSuccess;
    }
    if (parsed.positionals.empty()) {
        throw UsageError("hash: no FILE given");
    }
    const AlgorithmSet algorithms =
        parseAlgorithmList(parsed.value("algorithms").value_or("recommended"));
    const ManifestService::Format format = parseFormat(parsed.value("format").value_or("text"));

    std::vector<HashService::FileHashResult> results;
    results.reserve(parsed.positionals.size());
    bool anyFailed = false;
    for (const std::string& argument : parsed.positionals) {
        const std::filesystem::path location(argument);
        try {
            ProgressLine progress(context, argument);
            // No list format carries the result's id, and a random one costs microseconds
            // per file (the processor's random-number instruction): every result gets the
            // null id.
            results.push_back(HashService::hashFile(
                location, QUuid(), algorithms, [&](double fraction) { progress.update(fraction); },
                context.stopToken));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            printError(context, argument + ": " + error.what());
            anyFailed = true;
        }
    }

    if (const auto output = parsed.value("output")) {
        try {
            ManifestService::write(results, format, *output, context.stopToken);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            printError(context, *output + ": " + error.what());
            return exitUsage;
        }
    } else {
        BufferedFileWriter writer([&](std::string_view block) {
            context.out.write(block.data(), static_cast<std::streamsize>(block.size()));
        });
        ManifestService::writeContents(results, format, writer, context.stopToken);
        writer.flush();
        context.out.flush();
    }
    return anyFailed ? exitNegative : exitSuccess;
}

}  // namespace orlinde::cli
