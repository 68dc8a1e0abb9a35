#pragma once
// Fonts of the skin: a font from its name, style and point size, and the font files a disc
// brings with it, registered for this process only.
#include <string>
#include <vector>

#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

// Size in points at the screen's resolution; the caller applies the font's colour.
UniqueFont CreateSkinFont(const FontSpec& font);

// AddFontResourceExW with FR_PRIVATE for each file; the ones that registered are kept and
// removed again by Remove (or the destructor).
class PrivateFonts {
public:
    PrivateFonts() = default;
    ~PrivateFonts() { Remove(); }
    PrivateFonts(const PrivateFonts&) = delete;
    PrivateFonts& operator=(const PrivateFonts&) = delete;

    // Registers the files not registered yet; returns how many are registered now.
    size_t Add(const std::vector<std::string>& files);
    void Remove();
    const std::vector<std::string>& Files() const { return m_files; }

private:
    std::vector<std::string> m_files;
};

} // namespace kor
