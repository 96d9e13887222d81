// The editor's bitmaps as Windows resources: the lookup finds the BITMAP resources that
// windres compiled from resources/Plinkwell.rc into this program (as into the DLL) and
// gives back exactly the committed .bmp files, file header included, and nothing for ids
// that have no bitmap. Plinkwell.dll holds the same three resources, as windres stores
// them: from the info header on.

#include "guikit/BitmapResources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plinkwell {
namespace {

struct CommittedBitmap {
    long id;
    const char* file;
};

constexpr CommittedBitmap committedBitmaps[] = {
    {1, "background.bmp"},
    {2, "knob-face.bmp"},
    {3, "knob-handle.bmp"},
};

constexpr std::size_t fileHeaderSize = 14;

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string committedPath(const char* file) {
    return std::string(PLINKWELL_RESOURCES_FOLDER) + "\\" + file;
}

TEST(BitmapResources, AreTheCommittedFilesByteForByte) {
    for (const CommittedBitmap& bitmap : committedBitmaps) {
        const std::vector<unsigned char> expected = readFile(committedPath(bitmap.file));
        ASSERT_GT(expected.size(), fileHeaderSize) << bitmap.file << " not read";
        const ResourceBytes bytes = findBitmapResource(bitmap.id);
        ASSERT_NE(bytes.data, nullptr) << "resource " << bitmap.id;
        EXPECT_EQ(std::vector<unsigned char>(bytes.data, bytes.data + bytes.size), expected)
            << "resource " << bitmap.id << " (" << bitmap.file << ")";
        // A second lookup hands out the same bytes.
        EXPECT_EQ(findBitmapResource(bitmap.id).data, bytes.data);
    }
}

TEST(BitmapResources, IdsWithoutABitmapGiveNothing) {
    for (long id : {0L, 4L, -1L, 65535L, 65536L, 2147483647L}) {
        const ResourceBytes bytes = findBitmapResource(id);
        EXPECT_EQ(bytes.data, nullptr) << id;
        EXPECT_EQ(bytes.size, 0u) << id;
    }
}

TEST(BitmapResources, TheDllCarriesTheThreeBitmapsWithoutFileHeaders) {
    const char* path = std::getenv("PLINKWELL_LIBRARY");
    ASSERT_NE(path, nullptr);
    const std::wstring widePath(path, path + std::strlen(path));
    HMODULE dll = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll, nullptr) << path;
    for (const CommittedBitmap& bitmap : committedBitmaps) {
        const std::vector<unsigned char> file = readFile(committedPath(bitmap.file));
        HRSRC found = FindResourceW(dll, MAKEINTRESOURCEW(bitmap.id), MAKEINTRESOURCEW(2));
        ASSERT_NE(found, nullptr) << "resource " << bitmap.id;
        const auto* dib = static_cast<const unsigned char*>(LockResource(LoadResource(dll, found)));
        const std::vector<unsigned char> held(dib, dib + SizeofResource(dll, found));
        EXPECT_EQ(held, std::vector<unsigned char>(file.begin() + fileHeaderSize, file.end()))
            << "resource " << bitmap.id;
    }
    FreeLibrary(dll);
}

} // namespace
} // namespace plinkwell
