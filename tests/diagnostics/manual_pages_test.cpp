// Every message of tools/diagnostics.h appears in the manual page of each
// program that its comment names, so that a new message can't be left out
// of the reference. A message's parts between its printf conversions (%s,
// %d) must each appear in the page's text, in which the page writes a
// placeholder word for each conversion.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_source(const std::string& path)
{
    std::ifstream in(std::string(VESKO_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Message {
    std::string name;
    std::set<std::string> programs;
    std::string text;
};

// The programs a comment's first line names before its first ':' or ','.
std::set<std::string> named_programs(const std::string& comment)
{
    static const std::set<std::string> kPrograms = {"sendreq", "waitreply", "ask", "peekbox",
                                                    "tavlen"};
    std::string head = comment.substr(0, comment.find_first_of(":,"));
    std::set<std::string> programs;
    std::istringstream words(head);
    for (std::string word; words >> word;)
        if (kPrograms.count(word))
            programs.insert(word);
    return programs;
}

// The C string literals of the text, joined, with their escapes undone.
std::string literal_text(const std::string& literals)
{
    std::string text;
    bool inside = false;
    for (size_t i = 0; i < literals.size(); i++) {
        char c = literals[i];
        if (c == '"') {
            inside = !inside;
        } else if (inside && c == '\\' && i + 1 < literals.size()) {
            char next = literals[++i];
            text += next == 'n' ? '\n' : next;
        } else if (inside) {
            text += c;
        }
    }
    return text;
}

std::vector<Message> messages()
{
    std::istringstream header(read_source("tools/diagnostics.h"));
    std::vector<Message> found;
    std::set<std::string> programs;
    bool in_comment = false;
    std::string pending;  // a definition that runs over several lines
    for (std::string line; std::getline(header, line);) {
        bool comment = line.rfind("//", 0) == 0;
        if (comment && !in_comment)
            programs = named_programs(line.substr(2));
        in_comment = comment;
        if (!pending.empty() || line.rfind("constexpr char k", 0) == 0) {
            pending += line;
            if (line.find(';') == std::string::npos)
                continue;
            std::smatch match;
            static const std::regex kDefinition(R"(constexpr char (k\w+)\[\] =(.*);)");
            if (std::regex_search(pending, match, kDefinition))
                found.push_back({match[1], programs, literal_text(match[2])});
            pending.clear();
        }
    }
    return found;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A page's text as a reader sees it, in one line: the font macros' words,
// joined as the macros join them, the escapes as the characters they stand
// for, every run of blanks one blank.
std::string page_text(const std::string& program)
{
    std::istringstream page(read_source("man/" + program + ".1"));
    std::string text;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".", 0) == 0) {
            std::string macro = line.substr(1, line.find(' ') == std::string::npos
                                                   ? std::string::npos
                                                   : line.find(' ') - 1);
            std::string rest = line.size() > macro.size() + 2 ? line.substr(macro.size() + 2) : "";
            bool alternating = macro.size() == 2 && macro != "TP" && macro != "PP" &&
                               macro != "SH" && macro != "SS" && macro != "TH" &&
                               macro != "EX" && macro != "EE" && macro != "nh" && macro != "hy";
            if (macro != "B" && macro != "I" && !alternating)
                continue;
            std::vector<std::string> words;
            std::string word;
            bool quoted = false;
            for (char c : rest) {
                if (c == '"') {
                    quoted = !quoted;
                } else if (c == ' ' && !quoted) {
                    if (!word.empty())
                        words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            if (!word.empty())
                words.push_back(word);
            line.clear();
            for (size_t i = 0; i < words.size(); i++)
                line += (i > 0 && !alternating ? " " : "") + words[i];
        }
        text += line + " ";
    }
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "\\&"})
        text = replace_all(text, font, "");
    text = replace_all(text, "\\(dq", "\"");
    text = replace_all(text, "\\(aq", "'");
    text = replace_all(text, "\\-", "-");
    text = replace_all(text, "\\e", "\\");
    text = replace_all(text, "\\ ", " ");
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

TEST(ManualPages, ShowEveryMessageOfTheirProgram)
{
    std::vector<Message> all = messages();
    ASSERT_FALSE(all.empty());
    for (const Message& message : all) {
        EXPECT_FALSE(message.programs.empty()) << message.name << " names no program";
        for (const std::string& program : message.programs) {
            std::string page = page_text(program);
            std::string text = std::regex_replace(message.text, std::regex("\\s+"), " ");
            static const std::regex kConversion("%[sd]");
            std::sregex_token_iterator part(text.begin(), text.end(), kConversion, -1);
            for (; part != std::sregex_token_iterator(); ++part) {
                std::string piece = std::regex_replace(part->str(), std::regex("^ +| +$"), "");
                if (piece.empty())
                    continue;
                EXPECT_NE(page.find(piece), std::string::npos)
                    << program << ".1 lacks " << message.name << ": \"" << piece << "\"";
            }
        }
    }
}

}  // namespace
