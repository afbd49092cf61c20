/*
 * Lays out a UTF-8 string with FreeType and rasterises it into a bitmap of premultiplied colour,
 * reused until the text, style or backing scale changes. The setters only mark the object dirty.
 * measuredSize, lines, rendering and draw all call layout(), which rebuilds only when dirty.
 * layout decodes the text, splits it into paragraphs, then wraps or truncates them to the maximum
 * width using glyph advances in 26.6 fixed point. It then adds glyph coverage into an 8-bit mask
 * and maps the mask through a colour table. Faces and glyphs come from one process-wide FontCache,
 * and layout holds its mutex for the whole rebuild.
 */
#include "platform/linux/gui/FreeTypeText.h"

#include "base/Platform.h"
#include "gui/Canvas.h"
#include "gui/Pixels.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

// UTF-8 to code points; every invalid, overlong or truncated sequence becomes U+FFFD.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        int extra;
        char32_t cp;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (p[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        // kMin rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it becomes
        // U+FFFD.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A truncated sequence resumes at the byte that broke it, so that byte is read again
            // as a lead. Example: E2 41 gives U+FFFD, then 'A'. A complete but out-of-range
            // sequence is skipped whole.
            i = ok ? j : std::max(i + 1, j);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

// Writes each code point in the shortest UTF-8 form for its range.
std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

struct Glyph {
    int left = 0, top = 0, width = 0, height = 0;
    int advance = 0; // 26.6 pixels
    // Row-major, width × height bytes; empty when FreeType gave no 8-bit gray bitmap.
    std::vector<std::uint8_t> coverage;
};

// One face at one pixel size, with its rendered glyphs.
struct SizedFace {
    FT_Face face = nullptr;
    int ascender = 0, descender = 0, lineHeight = 0; // pixels (descender negative)
    int underlinePosition = 0, underlineThickness = 1;
    std::unordered_map<char32_t, Glyph> glyphs;
    ~SizedFace() {
        if (face) FT_Done_Face(face);
    }

    // Glyphs are cached per code point only. The italic flag matches because FontCache keeps a
    // separate SizedFace per italic flag. A code point missing from the face uses the glyph of
    // U+FFFD. A failed load is cached too, as an empty glyph with zero advance.
    const Glyph& glyph(char32_t c, bool italic) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
        if (index == 0) index = FT_Get_Char_Index(face, FT_ULong(kReplacement));
        if (italic) {
            // 16.16 fixed point: x gains 0.21875 × y, slanting the top of each glyph to the right.
            FT_Matrix shear{0x10000, 0x3800, 0, 0x10000}; // about 12°
            // The transform is part of the face's state, so it is set before every load.
            FT_Set_Transform(face, &shear, nullptr);
        } else {
            FT_Set_Transform(face, nullptr, nullptr);
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.advance = int(slot->advance.x);
            // Only 8-bit gray bitmaps are copied; other modes keep the advance but draw nothing.
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.width = int(b.width);
                g.height = int(b.rows);
                g.coverage.resize(std::size_t(g.width) * std::size_t(g.height));
                // Copies row by row because the bitmap's pitch can differ from its width.
                for (int y = 0; y < g.height; ++y)
                    std::copy_n(b.buffer + std::ptrdiff_t(y) * b.pitch, g.width,
                                g.coverage.data() + std::size_t(y) * std::size_t(g.width));
            }
        }
        // unordered_map keeps references to its elements valid across rehashing, so a returned
        // Glyph survives later insertions.
        return glyphs.emplace(c, std::move(g)).first->second;
    }
};

// The process's FreeType library, the embedded face data and the faces by (bold, italic, pixel size).
class FontCache {
public:
    static FontCache& instance() {
        static FontCache cache;
        return cache;
    }
    std::mutex mutex;

    SizedFace* face(bool bold, bool italic, int pixels) {
        if (!library_) return nullptr;
        // The key packs the size and both flags: 16 px bold italic gives (16 << 2) | 3 = 67.
        const int key = (pixels << 2) | (bold ? 1 : 0) | (italic ? 2 : 0);
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second.get();
        // Bold falls back to the regular data when no bold font is embedded; italic is always the
        // synthetic shear.
        const std::vector<std::uint8_t>& data = bold && !boldData_.empty() ? boldData_ : regularData_;
        auto sized = std::make_unique<SizedFace>();
        if (data.empty() ||
            FT_New_Memory_Face(library_, data.data(), FT_Long(data.size()), 0, &sized->face) != 0) {
            sized->face = nullptr;
            // A failure is cached as null, so later requests for the same key do not retry.
            faces_.emplace(key, nullptr);
            return nullptr;
        }
        FT_Set_Pixel_Sizes(sized->face, 0, FT_UInt(std::max(1, pixels)));
        const FT_Size_Metrics& m = sized->face->size->metrics;
        // The metrics are 26.6 values. The ascender is rounded up, and the negative descender is
        // shifted, which rounds it down. Example: an ascender of 950 gives 15 px.
        sized->ascender = int((m.ascender + 63) >> 6);
        sized->descender = int(m.descender >> 6);
        sized->lineHeight = std::max(1, sized->ascender - sized->descender);
        const FT_Fixed ys = m.y_scale;
        // FT_MulFix scales font units to 26.6 pixels. The font's underline position is negative
        // below the baseline, and negating it makes it a downward offset in pixel rows.
        sized->underlinePosition = -int(FT_MulFix(sized->face->underline_position, ys) >> 6);
        sized->underlineThickness =
            std::max(1, int((FT_MulFix(sized->face->underline_thickness, ys) + 32) >> 6));
        SizedFace* result = sized.get();
        faces_.emplace(key, std::move(sized));
        return result;
    }

private:
    FontCache() {
        Platform::findResource("UIFONT", regularData_);
        Platform::findResource("UIFONT_BOLD", boldData_);
        // If FreeType cannot start, library_ stays null; face() then returns null and every text
        // lays out empty.
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~FontCache() {
        // Faces are destroyed first because FT_Done_Face needs the library to still exist.
        faces_.clear();
        if (library_) FT_Done_FreeType(library_);
    }
    FT_Library library_ = nullptr;
    std::vector<std::uint8_t> regularData_, boldData_;
    std::map<int, std::unique_ptr<SizedFace>> faces_;
};

// Returns the summed advances in 26.6 units, with no kerning.
int advanceOf(SizedFace& f, bool italic, const std::u32string& s) {
    int w = 0;
    for (char32_t c : s)
        w += f.glyph(c, italic).advance;
    return w;
}

} // namespace

// A non-positive scale is replaced by 1.
FreeTypeText::FreeTypeText(float scale) : scale_(scale > 0 ? scale : 1.0f) {}

void FreeTypeText::setText(const std::string& utf8) {
    if (utf8 == text_) return;
    text_ = utf8;
    dirty_ = true;
}

void FreeTypeText::setStyle(const TextStyle& style) {
    if (style == style_) return;
    style_ = style;
    dirty_ = true;
}

void FreeTypeText::setBackingScale(float scale) {
    // !(scale > 0) also rejects NaN.
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    dirty_ = true;
}

int FreeTypeText::pixelHeight(float points, float scale) {
    // Points are truncated and the dpi rounds 96 × scale with a 0.7 bias. Example: 10 pt at scale
    // 1 gives 96 dpi and round(13.33) = 13 px. At scale 1.5 the dpi is floor(144.7) = 144, giving
    // 20 px.
    const double dpi = std::floor(96.0 * double(scale) + 0.7);
    return int(std::lround(std::trunc(double(points)) * dpi / 72.0));
}

float FreeTypeText::verticalOffset(float points, float scale) {
    // Shifts the text up 2 device pixels on scales above 1.2, or 1 device pixel for sizes from 8
    // pt, converted to logical units.
    if (scale > 1.2f) return -2.0f / scale;
    return points >= 8.0f ? -1.0f / scale : 0.0f;
}

double FreeTypeText::coverageGamma(Color colour) {
    // k runs from 0 for black to 15 for white (765 / 48), so the exponent falls from 1 to 0.45 and
    // lighter text gets its partial coverage boosted.
    const int k = (int(colour.r) + int(colour.g) + int(colour.b)) / 48;
    return std::pow(0.45, double(k) / 15.0);
}

Point FreeTypeText::measuredSize() {
    layout();
    return measured_;
}

const std::vector<std::string>& FreeTypeText::lines() {
    layout();
    return lines_;
}

const Bitmap& FreeTypeText::rendering() {
    layout();
    return rendering_;
}

void FreeTypeText::draw(Canvas& canvas, Point position, int opacity) {
    // Rendered for the canvas it is drawn on.
    setBackingScale(canvas.scale());
    layout();
    // An empty text or a size that gives no face leaves a 0 × 0 bitmap, so nothing is drawn.
    if (rendering_.width() == 0 || rendering_.height() == 0) return;
    const float offset = verticalOffset(style_.size, scale_);
    canvas.drawDeviceImage(rendering_, Point{position.x, position.y + offset}, opacity);
}

void FreeTypeText::layout() {
    if (!dirty_) return;
    dirty_ = false;
    lines_.clear();
    measured_ = {0, 0};
    // Clearing first means every early return below leaves empty lines and a zero size.
    rendering_ = Bitmap();

    FontCache& cache = FontCache::instance();
    // The lock covers the whole layout because glyph() inserts into the shared face's cache.
    std::lock_guard<std::mutex> lock(cache.mutex);
    const int pixels = pixelHeight(style_.size, scale_);
    SizedFace* face = pixels > 0 ? cache.face(style_.bold, style_.italic, pixels) : nullptr;
    if (!face) return;
    const bool italic = style_.italic;

    // Paragraphs at line breaks; tabs and other control characters as spaces.
    std::vector<std::u32string> paragraphs(1);
    const std::u32string all = decodeUtf8(text_);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char32_t c = all[i];
        // "\r\n" makes one break; a lone '\r' or '\n' also breaks. Example: "a\r\nb" gives two
        // paragraphs.
        if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r')
            paragraphs.emplace_back();
        else
            paragraphs.back().push_back(c < 0x20 || c == 0x7F ? char32_t(' ') : c);
    }

    // The width limit is in 26.6 device units: 100 logical units at scale 2 gives 200 px, which is
    // 12800.
    const int maxWidth = style_.maxWidth > 0 ? int(std::floor(style_.maxWidth * scale_)) << 6 : 0;
    std::vector<std::u32string> lines;
    for (std::u32string& para : paragraphs) {
        // overflowMode 2 wraps and 1 truncates with an ellipsis; any other mode, or no limit,
        // keeps each paragraph on one line.
        if (maxWidth > 0 && style_.overflowMode == 2) {
            // Greedy word wrap: break after the last space that fits; a word wider than the line breaks
            // between characters.
            std::u32string rest = para;
            while (!rest.empty()) {
                std::size_t fit = 0, lastSpace = std::u32string::npos;
                int w = 0;
                while (fit < rest.size()) {
                    const int a = face->glyph(rest[fit], italic).advance;
                    // The fit > 0 test puts at least one character on each line, so the loop
                    // advances even when one glyph is wider than the limit.
                    if (w + a > maxWidth && fit > 0) break;
                    if (rest[fit] == ' ') lastSpace = fit;
                    w += a;
                    ++fit;
                }
                if (fit == rest.size()) {
                    lines.push_back(rest);
                    break;
                }
                // A space at index 0 would give an empty line, so the cut then falls back to fit.
                // Example: "ab cd" with 10 px glyphs and a 40 px limit stops at 'd', cuts at the
                // space and gives "ab", then "cd".
                std::size_t cut = lastSpace != std::u32string::npos && lastSpace > 0 ? lastSpace : fit;
                // If the character that did not fit is a space, the break goes there and the whole
                // last word stays on the line.
                if (rest[fit] == ' ') cut = fit;
                std::u32string line = rest.substr(0, cut);
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                lines.push_back(line);
                std::size_t next = cut;
                while (next < rest.size() && rest[next] == ' ')
                    ++next;
                rest.erase(0, next);
            }
            // An empty paragraph still yields one empty line, so a blank line keeps its height.
            if (para.empty()) lines.emplace_back();
        } else if (maxWidth > 0 && style_.overflowMode == 1 && advanceOf(*face, italic, para) > maxWidth) {
            const int ellipsis = face->glyph(kEllipsis, italic).advance;
            // Characters are removed from the end until the text plus the ellipsis fits. If
            // nothing fits, the line is the ellipsis alone.
            while (!para.empty() && advanceOf(*face, italic, para) + ellipsis > maxWidth)
                para.pop_back();
            while (!para.empty() && para.back() == ' ')
                para.pop_back();
            para.push_back(kEllipsis);
            lines.push_back(para);
        } else {
            lines.push_back(para);
        }
    }

    int widest = 0;
    std::vector<int> widths;
    for (const std::u32string& l : lines) {
        widths.push_back(advanceOf(*face, italic, l));
        widest = std::max(widest, widths.back());
        lines_.push_back(encodeUtf8(l));
    }
    // The width is rounded up to whole pixels and clamped to the limit, so an over-wide line is
    // clipped at the box edge.
    int boxWidth = (widest + 63) >> 6;
    if (maxWidth > 0) boxWidth = std::min(boxWidth, maxWidth >> 6);
    const int boxHeight = face->lineHeight * int(lines.size());
    // measured_ is in logical units, device pixels divided by the scale.
    measured_ = {float(boxWidth) / scale_, float(boxHeight) / scale_};
    if (boxWidth <= 0 || boxHeight <= 0) return;

    // Coverage, then the text colour with opacity c^γ.
    std::vector<std::uint8_t> coverage(std::size_t(boxWidth) * std::size_t(boxHeight), 0);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        int pen = 0;
        // Alignment is computed in 26.6 units within the box; a line wider than the box is clamped
        // to start at 0.
        if (style_.alignment == Alignment::Center)
            pen = ((boxWidth << 6) - widths[li]) / 2;
        else if (style_.alignment == Alignment::Right)
            pen = (boxWidth << 6) - widths[li];
        pen = std::max(0, pen);
        const int lineStart = (pen + 32) >> 6;
        const int baseline = int(li) * face->lineHeight + face->ascender;
        for (char32_t c : lines[li]) {
            const Glyph& g = face->glyph(c, italic);
            // The pen is rounded to the nearest pixel, then offset by the glyph's bearing; gy
            // places the bitmap top relative to this line's baseline.
            const int gx = ((pen + 32) >> 6) + g.left, gy = baseline - g.top;
            for (int y = 0; y < g.height; ++y) {
                const int ty = gy + y;
                if (ty < 0 || ty >= boxHeight) continue;
                for (int x = 0; x < g.width; ++x) {
                    const int tx = gx + x;
                    if (tx < 0 || tx >= boxWidth) continue;
                    std::uint8_t& d = coverage[std::size_t(ty) * std::size_t(boxWidth) + std::size_t(tx)];
                    // The addition saturates at 255, so overlapping glyphs, such as slanted
                    // italics, do not wrap around.
                    d = std::uint8_t(std::min(
                        255, d + g.coverage[std::size_t(y) * std::size_t(g.width) + std::size_t(x)]));
                }
            }
            pen += g.advance;
        }
        if (style_.underline) {
            // The underline sits at least 1 px below the baseline. It spans from the rounded line
            // start to the rounded-up pen end, within the box.
            const int y0 = baseline + std::max(1, face->underlinePosition);
            const int lineEnd = std::min(boxWidth, (pen + 63) >> 6);
            for (int y = y0; y < y0 + face->underlineThickness && y < boxHeight; ++y)
                for (int x = lineStart; x < lineEnd; ++x)
                    coverage[std::size_t(y) * std::size_t(boxWidth) + std::size_t(x)] = 255;
        }
    }
    std::array<std::uint32_t, 256> lut{};
    const double gamma = coverageGamma(style_.colour);
    for (int i = 0; i < 256; ++i) {
        // Opacity is (i / 255)^γ times the colour's alpha. Example: γ 0.45 and i 128 give about
        // 0.73 of the alpha.
        const double o = std::pow(double(i) / 255.0, gamma) * double(style_.colour.a);
        const Color c = style_.colour.withAlpha(std::uint8_t(std::clamp(o + 0.5, 0.0, 255.0)));
        lut[std::size_t(i)] = pixels::premultiply(c);
    }
    rendering_ = Bitmap(boxWidth, boxHeight, 1);
    for (int y = 0; y < boxHeight; ++y) {
        std::uint32_t* row = rendering_.row(y);
        for (int x = 0; x < boxWidth; ++x)
            row[x] = lut[coverage[std::size_t(y) * std::size_t(boxWidth) + std::size_t(x)]];
    }
}

} // namespace gui
