#include "Commands.h"

#include <algorithm>

namespace orlinde::cli {

// Each defined in the command's own file.
const Command& textCommand();
const Command& hashCommand();
const Command& compareCommand();
const Command& verifyCommand();
const Command& checkCommand();

std::span<const Command* const> commands() {
    static const Command* const all[] = {&textCommand(), &hashCommand(), &compareCommand(),
                                         &verifyCommand(), &checkCommand()};
    return all;
}

const Command* findCommand(std::string_view name) {
    for (const Command* command : commands()) {
        if (command->name == name) {
            return command;
        }
    }
    return nullptr;
}

namespace {

constexpr std::size_t helpWidth = 79;  // the longest line of a help
// Option texts start two columns after the longest label, but never further in than this; a
// label that reaches it keeps one blank.
constexpr std::size_t mostOptionIndent = 25;
// Where the program's help puts what each command does.
constexpr std::size_t summaryColumn = 27;

const CommandOption helpOption{'h', "help", {}, "show this help"};

// The words of a line of text: split at blanks, but never inside [brackets], so that a
// synopsis's "[--quiet | --status]" stays on one line.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char character = i < text.size() ? text[i] : ' ';
        depth += character == '[' ? 1 : character == ']' ? -1 : 0;
        if (character == ' ' && depth == 0) {
            if (i > start) {
                words.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return words;
}

// The text after head, wrapped greedily to the width, each further line indented; "\n" in the
// text ends a line. Every line ends with "\n".
std::string wrapped(std::string head, std::string_view text, std::size_t indent,
                    std::size_t width = helpWidth) {
    std::string lines;
    std::string line = std::move(head);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        bool holdsWord = false;
        for (const std::string_view word : wordsOf(text.substr(start, end - start))) {
            if (holdsWord && line.size() + 1 + word.size() > width) {
                lines += line + '\n';
                line.assign(indent, ' ');
                holdsWord = false;
            }
            if (holdsWord) {
                line += ' ';
            }
            line += word;
            holdsWord = true;
        }
        lines += line + '\n';
        line.assign(indent, ' ');
        start = end + 1;
    }
    return lines;
}

std::string labelOf(const CommandOption& option, bool alignsLongOnly) {
    std::string label;
    if (option.shortName != 0) {
        label = std::string{'-', option.shortName} + ", ";
    } else if (alignsLongOnly) {
        label = "    ";
    }
    label += "--" + std::string(option.longName);
    if (!option.valueName.empty()) {
        label += (option.valueAttached ? "=" : " ") + std::string(option.valueName);
    }
    return label;
}

}  // namespace

std::string commandHelp(const Command& command) {
    std::string help;
    const std::vector<std::string_view> usages =
        command.usages.empty() ? std::vector<std::string_view>{command.synopsis} : command.usages;
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const std::string head = (i == 0 ? "Usage: orlinde-cli " : "   or: orlinde-cli ") +
                                 std::string(command.name) + ' ';
        // As broken by hand: a usage's line may be longer than the help's width.
        help += wrapped(head, usages[i], head.size(), std::string_view::npos);
    }
    help += '\n' + wrapped({}, command.description, 0) + '\n';

    std::vector<const CommandOption*> options;
    for (const CommandOption& option : command.options) {
        options.push_back(&option);
    }
    options.push_back(&helpOption);
    std::size_t longest = 0;
    for (const CommandOption* option : options) {
        longest = std::max(longest, labelOf(*option, command.alignsLongOnlyOptions).size());
    }
    const std::size_t indent = std::min(2 + longest + 2, mostOptionIndent);
    for (const CommandOption* option : options) {
        std::string head = "  " + labelOf(*option, command.alignsLongOnlyOptions);
        head.resize(std::max(indent, head.size() + 1), ' ');
        help += wrapped(std::move(head), option->help, indent);
    }
    return help;
}

std::string commandList() {
    std::string list;
    for (const Command* command : commands()) {
        const std::string head = "  " + std::string(command->name) + ' ';
        std::string synopsis = wrapped(head, command->synopsis, head.size());
        const bool oneLine = synopsis.find('\n') + 1 == synopsis.size();
        if (oneLine && synopsis.size() - 1 + 2 <= summaryColumn) {
            synopsis.pop_back();
            synopsis.resize(summaryColumn, ' ');
            list += wrapped(std::move(synopsis), command->summary, summaryColumn);
        } else {
            list += synopsis +
                    wrapped(std::string(summaryColumn, ' '), command->summary, summaryColumn);
        }
    }
    return list;
}

ParsedArguments parseArguments(const Command& command, std::span<const std::string> arguments) {
    ArgumentParser parser{std::string(command.name)};
    for (const CommandOption& option : command.options) {
        if (option.valueName.empty()) {
            parser.flag(option.shortName, std::string(option.longName));
        } else {
            parser.valueOption(option.shortName, std::string(option.longName));
        }
    }
    parser.flag(helpOption.shortName, std::string(helpOption.longName));
    return parser.parse(arguments);
}

}  // namespace orlinde::cli
