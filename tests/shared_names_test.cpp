// The scripts and the test harness find the viewer by names and sizes kept
// in scripts/names.sh; they must be the program's own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/frame_loop.h"
#include "terrain/map_format.h"

namespace {

// The `readonly name='value'` and `readonly name=value` lines of the file.
std::map<std::string, std::string> ReadNames(const char* path) {
    std::map<std::string, std::string> names;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::string prefix = "readonly ";
        const std::size_t equals = line.find('=');
        if (line.compare(0, prefix.size(), prefix) != 0 || equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = value.substr(1, value.size() - 2);
        }
        names[line.substr(prefix.size(), equals - prefix.size())] = value;
    }
    return names;
}

TEST(SharedNames, ScriptsUseTheProgramsTitleAndMapSize) {
    const auto names = ReadNames(NAMES_PATH);
    ASSERT_EQ(names.count("viewer_title"), 1u) << NAMES_PATH;
    EXPECT_EQ(names.at("viewer_title"), kWindowTitle);
    EXPECT_EQ(names.at("map_bytes"), std::to_string(kMapBytes));

    // The pattern is the title, anchored, with its dots escaped.
    std::string pattern = "^";
    for (const char* c = kWindowTitle; *c != '\0'; ++c) {
        pattern += *c == '.' ? std::string("\\.") : std::string(1, *c);
    }
    EXPECT_EQ(names.at("viewer_title_pattern"), pattern + "$");
}

}  // namespace
