// The bitmap lookup on Windows: the module's own BITMAP resources (resources/Plinkwell.rc),
// found in the DLL through the handle DllMain stored, or in the program itself when the
// lookup is linked into one (the tests). A compiled BITMAP resource holds the bitmap
// without its 14-byte file header, starting at its info header; the kit's decoder reads
// whole files, so the header is put back in front, once per id, from the info header's
// own sizes.

#include "guikit/BitmapResources.h"

#include "vst2/ModuleInstance.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace plinkwell {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t smallestInfoHeaderSize = 40; // BITMAPINFOHEADER
constexpr std::uint32_t bitFieldsCompression = 3;  // BI_BITFIELDS: three colour masks follow
constexpr long largestResourceId = 0xffff;

std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The resource's bytes as a bitmap file, or empty when the module has no such resource or
// it is too short to be a bitmap.
std::vector<unsigned char> bitmapFile(long id) {
    HMODULE module = static_cast<HMODULE>(pluginModuleInstance());
    if (module == nullptr)
        module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2)); // RT_BITMAP
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* dib =
        static_cast<const unsigned char*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    const std::size_t size = SizeofResource(module, found);
    if (dib == nullptr || size < smallestInfoHeaderSize)
        return {};
    const std::uint32_t infoSize = read32(dib);
    if (infoSize < smallestInfoHeaderSize || infoSize > size)
        return {};
    // The pixels follow the info header and its colour table (a palette up to 8 bits per
    // pixel, the colour masks of a 40-byte header with bit fields); none for 24 bits.
    const std::uint16_t bits = read16(dib + 14);
    const std::uint32_t compression = read32(dib + 16);
    const std::uint32_t coloursUsed = read32(dib + 32);
    std::size_t tableBytes = 4u * (coloursUsed != 0 ? coloursUsed : bits <= 8 ? 1u << bits : 0u);
    if (infoSize == smallestInfoHeaderSize && compression == bitFieldsCompression)
        tableBytes += 12;
    std::vector<unsigned char> file(fileHeaderSize + size);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    put32(file, 10, static_cast<std::uint32_t>(fileHeaderSize + infoSize + tableBytes));
    std::copy(dib, dib + size, file.begin() + fileHeaderSize);
    return file;
}

} // namespace

ResourceBytes findBitmapResource(long id) {
    if (id < 1 || id > largestResourceId)
        return {};
    // Files made once per id and kept for the life of the module, so the bytes handed out
    // stay valid; bitmaps are loaded only when an editor opens, never on the audio thread.
    static std::mutex cacheMutex;
    static std::map<long, std::vector<unsigned char>> cache;
    const std::lock_guard<std::mutex> lock(cacheMutex);
    auto entry = cache.find(id);
    if (entry == cache.end())
        entry = cache.emplace(id, bitmapFile(id)).first;
    if (entry->second.empty())
        return {};
    return {entry->second.data(), entry->second.size()};
}

} // namespace plinkwell
