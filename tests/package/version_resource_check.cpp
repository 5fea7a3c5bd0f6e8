// version_resource_check EXE VERSION: reads EXE's version resource back
// through the version API (GetFileVersionInfoA, VerQueryValueA) and its icon
// group through the resource API, prints what it found, and exits 1 unless
// the fixed and string versions are VERSION (major.minor), the names and
// copyright are Zemt's, and the first icon group holds icons.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares a built program's resources with the expected values and keeps going after a mismatch,
// so one run lists as many problems as it can. Expect prints each failed check and counts it here.
// CheckVersion and CheckIcon return early only when nothing further can be read, and main turns
// the count into the last line and the exit code.
int failures = 0;

unsigned Word(WORD value) { return value; }

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

// Returns an empty string when the entry is missing or has no length. The value points into block
// and is copied out; strnlen drops the terminator that length may include without reading past the
// end.
std::string QueryString(std::vector<char>& block, const char* translation, const char* name) {
    const std::string key = std::string("\\StringFileInfo\\") + translation + "\\" + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return {};
    }
    return std::string(value, strnlen(value, length));
}

void CheckVersion(const char* path, const char* version) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    Expect(size != 0, "the program has a version resource");
    if (size == 0) {
        return;
    }
    std::vector<char> block(size);
    Expect(GetFileVersionInfoA(path, 0, size, block.data()) != 0, "the version resource reads");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The order of the conditions matters: fixed is read only once the query has succeeded and the
    // length covers the whole structure.
    Expect(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
               length >= sizeof(VS_FIXEDFILEINFO) && fixed->dwSignature == 0xFEEF04BD,
           "the fixed version information");
    if (fixed) {
        unsigned major = 0, minor = 0;
        std::sscanf(version, "%u.%u", &major, &minor);
        std::printf(
            "FILEVERSION %u.%u.%u.%u, PRODUCTVERSION %u.%u.%u.%u\n",
            Word(HIWORD(fixed->dwFileVersionMS)), Word(LOWORD(fixed->dwFileVersionMS)),
            Word(HIWORD(fixed->dwFileVersionLS)), Word(LOWORD(fixed->dwFileVersionLS)),
            Word(HIWORD(fixed->dwProductVersionMS)), Word(LOWORD(fixed->dwProductVersionMS)),
            Word(HIWORD(fixed->dwProductVersionLS)), Word(LOWORD(fixed->dwProductVersionLS)));
        // MAKELONG takes the low word first. Version "3.1" gives major 3 and minor 1, hence
        // 0x00030001. The low halves compared with 0 below require the third and fourth numbers to
        // be zero.
        const DWORD expected = MAKELONG(minor, major);
        Expect(fixed->dwFileVersionMS == expected && fixed->dwFileVersionLS == 0,
               "FILEVERSION is the project's version");
        Expect(fixed->dwProductVersionMS == expected && fixed->dwProductVersionLS == 0,
               "PRODUCTVERSION is the project's version");
        Expect(fixed->dwFileType == VFT_APP, "the file type is an application");
    }

    WORD* languages = nullptr;
    Expect(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                          reinterpret_cast<void**>(&languages), &length) &&
               length >= 2 * sizeof(WORD),
           "a translation entry");
    // languages stays null if the query failed. Without a translation entry the string table's key
    // cannot be built, so the string checks are left out.
    if (!languages || length < 2 * sizeof(WORD)) {
        return;
    }
    char translation[16];
    // Only the first language and code page pair is used. The key needs four padded hex digits for
    // each: 0x0409 and 0x04b0 become "040904b0", eight characters and a terminator.
    std::snprintf(translation, sizeof translation, "%04x%04x", languages[0], languages[1]);

    struct Field {
        const char* name;
        const char* expected;  // nullptr: any text but an empty one
    };
    const Field fields[] = {
        {"ProductName", "Zemt"},      {"ProductVersion", version},
        {"FileVersion", version},     {"OriginalFilename", "Zemt.exe"},
        {"InternalName", "Zemt"},     {"CompanyName", "The Zemt developers"},
        {"FileDescription", nullptr}, {"LegalCopyright", nullptr},
    };
    for (const Field& field : fields) {
        const std::string value = QueryString(block, translation, field.name);
        std::printf("%s: %s\n", field.name, value.c_str());
        const std::string what = std::string(field.name) + " reads back as expected";
        // A missing string reads as empty, so it also fails the rows that accept any text.
        Expect(field.expected ? value == field.expected : !value.empty(), what.c_str());
    }
    Expect(QueryString(block, translation, "LegalCopyright").find("The Zemt developers") !=
               std::string::npos,
           "LegalCopyright names the Zemt developers");
}

void CheckIcon(const char* path) {
    // Loading as a data file maps the program for resource access without running its code.
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
    Expect(module != NULL, "the program loads as a data file");
    if (!module) {
        return;
    }
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    Expect(group != NULL, "icon group 1");
    if (group) {
        // The group's header: reserved, type (1: icon), number of icons.
        const WORD* header = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
        // The size and null tests come before header[1] and header[2] are read: three WORDs take 6
        // bytes. A header that fails any test counts as 0 icons, which the check below reports.
        const int icons =
            header && SizeofResource(module, group) >= 6 && header[1] == 1 ? header[2] : 0;
        std::printf("icon group 1: %d icons\n", icons);
        Expect(icons > 0, "the icon group holds icons");
    }
    // Only after the last use of header, which points into the loaded module.
    FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: version_resource_check EXE VERSION\n");
        return 2;
    }
    CheckVersion(argv[1], argv[2]);
    CheckIcon(argv[1]);
    // The success text has no conversion, so printf ignores the extra argument.
    std::printf(failures ? "%d check(s) failed\n" : "version resource and icon read back\n",
                failures);
    return failures ? 1 : 0;
}
