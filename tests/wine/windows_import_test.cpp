// import_terrain.exe on the real platform: the reader set of the build
// without GDAL (PNG and PGM through stb_image, 16-bit raw) on fixtures made
// from a real DEM, the refusal of GDAL formats, the output rules with the
// Windows form of the shared write, and paths outside any code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terrain/height_map.h"
#include "tests/file_bytes.h"
#include "tests/import/map_statistics.h"
#include "tests/wine/windows_test_support.h"
#include "tools/output_file.h"

namespace {

namespace fs = std::filesystem;

// The build's Unix paths, as Wine's drive Z: shows them.
std::string WindowsPath(const std::string& unixPath) {
    // Only the separators change, so unixPath must be absolute: "/build/tool.exe" becomes
    // "Z:\build\tool.exe".
    std::string path = "Z:" + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Both paths are absolute, so they still hold while a test works in its scratch directory.
const std::string kTool = WindowsPath(IMPORT_TERRAIN_EXE);
const fs::path kFixtures = WindowsPath(IMPORT_FIXTURES);

// Binary mode keeps CR, LF and Ctrl-Z as stored, so the string's size is the file's byte count. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One finished run; exitCode 1000 marks a tool that could not be started at all.
struct ToolRun {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// With length -1 the count includes the terminating null, so the string is made one shorter and
// the second call writes that null over the string's own terminator: "abc" counts 4 and gives 3
// characters.
std::wstring Wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
    return wide;
}

// Runs the tool in the working directory with its output in files; the
// arguments are UTF-8 and reach the tool as Unicode.
ToolRun Import(const std::string& arguments) {
    // TRUE makes the two file handles inheritable; without it the tool could not write to them,
    // even though CreateProcessW is told to pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA("run.out", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA("run.err", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles set below are ignored and the output would not reach the
    // files.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence a string of its own and not a
    // constant. The quotes keep a tool path with spaces in one piece.
    std::wstring commandLine = Wide("\"" + kTool + "\" " + arguments);
    ToolRun run;
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        // The exit code is final only once the process has ended; asked for earlier it would be
        // STILL_ACTIVE (259).
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        run.exitCode = 1000;
    }
    // The handles share reading only, so the files could not be deleted below while they are open.
    CloseHandle(out);
    CloseHandle(err);
    run.out = ReadText("run.out");
    run.err = ReadText("run.err");
    // Removed so that Entries(".") lists just what the tool itself left behind.
    DeleteFileA("run.out");
    DeleteFileA("run.err");
    return run;
}

// Quoted for the command line, where a space in the folder's path would split the argument.
std::string Fixture(const char* name) { return "\"" + (kFixtures / name).string() + "\""; }

// Folders are listed as well as files, with forward slashes. Iteration order is unspecified, so
// the names are sorted to compare with a fixed list.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ImportOnWindows, ReadsPngPgmAndRaw16AsTheReferenceMap) {
    const std::vector<float> reference = ReadFloats(kFixtures / "ref_olinda.f32");
    ASSERT_EQ(reference.size(), kMapBytes);
    // The headerless big-endian file needs its size and byte order as options; the other raw file
    // is given without a size, so the tool has to work that out.
    const std::string inputs[] = {Fixture("olinda16.png"), Fixture("olinda.pgm"),
                                  Fixture("olinda16.pgm"), Fixture("olinda1025.raw"),
                                  "--raw16 111x111 --byte-order big " + Fixture("olinda_be.bin")};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // A fresh directory for each input: without --force, the map of the previous round would
        // make the tool refuse.
        ScratchDirectory scratch;
        const ToolRun run = Import(input + " Data\\Terrain.raw");
        ASSERT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_NE(run.out.find("written: Data\\Terrain.raw"), std::string::npos) << run.out;
        const std::string map = ReadText("Data/Terrain.raw");
        ASSERT_EQ(map.size(), kMapBytes);
        // Where char is signed, level 255 would read as -1 and the range checks below would fail.
        const std::vector<unsigned char> levels(map.begin(), map.end());
        // The lowest and highest heights must land on the two ends of the byte range.
        EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 0);
        EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 255);
        EXPECT_GE(Correlation(levels, reference), 0.99);
        // An exact listing also catches a temporary file left beside the map.
        EXPECT_EQ(Entries("."), (std::vector<std::string>{"Data", "Data/Terrain.raw"}));
    }
}

TEST(ImportOnWindows, RefusesWhatNeedsGdalWithOneLineAndWritesNothing) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"olinda.tif",
         "this build reads PNG, PGM and 16-bit raw; GDAL formats need the Linux build"},
        {"S08W035.hgt", "GDAL formats need the Linux build"},
        {"olinda.asc", "GDAL formats need the Linux build"},
        {"olinda_rgb.png", "has 3 channels (colour, or heights encoded in RGB)"},
        {"no_such_file.png", "cannot read"},
    };
    // All cases share one directory, so the user's map has to survive every refusal in turn.
    ScratchDirectory scratch;
    std::ofstream("Data/Terrain.raw", std::ios::binary) << "mine";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // With --force the existing map is no ground for refusal, so exit code 1 must come from
        // the input.
        const ToolRun run = Import("--force " + Fixture(c.input) + " Data\\Terrain.raw");
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadText("Data/Terrain.raw"), "mine");
        EXPECT_EQ(Entries("."), (std::vector<std::string>{"Data", "Data/Terrain.raw"}));
    }
}

// The default output makes Data\ when missing; a map there is replaced only
// with --force, and the move never replaces one that appears meanwhile.
TEST(ImportOnWindows, NeverReplacesAMapWithoutForce) {
    ScratchDirectory scratch;
    // The first run has to make the folder itself.
    fs::remove("Data");
    ASSERT_EQ(Import(Fixture("olinda.pgm")).exitCode, 0u);
    EXPECT_EQ(ReadText("Data/Terrain.raw").size(), kMapBytes);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // tool starts.
    std::ofstream("Data/Terrain.raw", std::ios::binary) << "mine";
    const ToolRun refused = Import(Fixture("olinda.pgm"));
    EXPECT_EQ(refused.exitCode, 1u);
    EXPECT_NE(refused.err.find("already exists; not replacing it (--force replaces it)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadText("Data/Terrain.raw"), "mine");
    EXPECT_EQ(Import("--force " + Fixture("olinda.pgm")).exitCode, 0u);
    EXPECT_EQ(ReadText("Data/Terrain.raw").size(), kMapBytes);

    // Used in this process because a file must appear between Create and Commit, a moment that a
    // run of the whole tool would not let the test choose.
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.Create("Data\\Other.raw", error)) << error;
    ASSERT_TRUE(output.Write("new", 3, error)) << error;
    std::ofstream("Data/Other.raw", std::ios::binary) << "appeared";
    EXPECT_FALSE(output.Commit(false, error));
    EXPECT_EQ(error, "Data\\Other.raw already exists; not replacing it");
    EXPECT_EQ(ReadText("Data/Other.raw"), "appeared");
    // The same target with replacing allowed: Commit(true) must put the new bytes over the file
    // that just won.
    OutputFile again;
    ASSERT_TRUE(again.Create("Data\\Other.raw", error) && again.Write("new", 3, error) &&
                again.Commit(true, error))
        << error;
    EXPECT_EQ(ReadText("Data/Other.raw"), "new");
}

// Grey with alpha: alpha 0 marks voids, which are filled like any others.
TEST(ImportOnWindows, ReadsGreyAndAlphaWithItsVoids) {
    const std::vector<float> reference = ReadFloats(kFixtures / "ref_olinda.f32");
    ScratchDirectory scratch;
    const ToolRun run = Import(Fixture("olinda_alpha.png") + " Terrain.raw");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("(8-bit grey and alpha)"), std::string::npos) << run.out;
    // The leading space matters: "120 samples filled" contains "0 samples filled" but not " 0
    // samples filled".
    EXPECT_EQ(run.out.find(" 0 samples filled"), std::string::npos) << run.out;
    const std::string map = ReadText("Terrain.raw");
    ASSERT_EQ(map.size(), kMapBytes);
    // The bound is lower than for the complete inputs, as filled voids only approximate the
    // reference.
    EXPECT_GE(Correlation(std::vector<unsigned char>(map.begin(), map.end()), reference), 0.98);
}

// Names in Cyrillic, Chinese and Korean, which no ANSI code page holds all of:
// read, written in folders made for them, and named right in the messages.
TEST(ImportOnWindows, PathsOutsideTheCodePageWork) {
    ScratchDirectory scratch;
    // A path made from a narrow string would pass through the ANSI code page and lose these
    // letters, so it is made from a wide one.
    const fs::path folder = fs::path(Wide(u8"Высоты"));
    fs::create_directory(folder);
    fs::copy_file(fs::path(WindowsPath(IMPORT_FIXTURES)) / "olinda.pgm",
                  folder / Wide(u8"地形.pgm"));
    const std::string input = u8"Высоты\\地形.pgm";
    // This folder does not exist yet; the tool must create it under its Unicode name.
    const std::string output = u8"Карта\\지도.raw";
    const ToolRun run = Import("\"" + input + "\" \"" + output + "\"");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find(u8"written: " + output), std::string::npos) << run.out;
    EXPECT_EQ(fs::file_size(fs::path(Wide(u8"Карта")) / Wide(u8"지도.raw")), kMapBytes);
    // The second run without --force must refuse, and name the path in UTF-8 exactly as it was
    // given.
    const ToolRun again = Import("\"" + input + "\" \"" + output + "\"");
    EXPECT_EQ(again.exitCode, 1u);
    EXPECT_NE(again.err.find(output + " already exists; not replacing it"), std::string::npos)
        << again.err;
    // The folder exists and only the file is missing, so the message has to come from opening the
    // input.
    const ToolRun missing = Import(u8"\"Высоты\\нет.pgm\" other.raw");
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_NE(missing.err.find(u8"cannot read Высоты\\нет.pgm: No such file"), std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists("other.raw"));
}
