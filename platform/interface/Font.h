// BFont: a font as a plain value (family and style names, size, face bits).
//
// Model: a BFont is trivially copyable and holds no pointers, so it can live
// inside text_run_array bytes that travel in messages and drops. It may be used
// from any thread; metrics are computed in the kit with QtGui's font engine
// (a QFont is made per use and never shared between threads).
// One size unit is one logical pixel: size 10 has a 10-pixel em. The engine
// renders whole pixel sizes, so a fractional size is measured and drawn at the
// nearest whole pixel (at least 1); Size() still returns the value that was set.
// be_plain_font, be_bold_font and be_fixed_font are made on first use from the
// installed desktop's plain font family (or the system UI font, or DejaVu Sans).
#pragma once

#include <SupportDefs.h>

#include <type_traits>

class QFont;

constexpr int32 B_FONT_FAMILY_LENGTH = 63;
constexpr int32 B_FONT_STYLE_LENGTH = 63;
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Face bits.
enum : uint16 {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
	B_CONDENSED_FACE = 0x0080,
	B_LIGHT_FACE = 0x0100,
	B_HEAVY_FACE = 0x0200,
	B_ALL_FACES = 0x03ff,
};

// Which properties an operation applies (SetFontAndColor and friends).
enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x0001,
	B_FONT_SIZE = 0x0002,
	B_FONT_SHEAR = 0x0004,
	B_FONT_ROTATION = 0x0008,
	B_FONT_SPACING = 0x0010,
	B_FONT_ENCODING = 0x0020,
	B_FONT_FACE = 0x0040,
	B_FONT_FLAGS = 0x0080,
	B_FONT_FALSE_BOLD_WIDTH = 0x0100,
	B_FONT_ALL = 0x01ff,
};

enum : uint8 {
	B_CHAR_SPACING = 0,
	B_STRING_SPACING = 1,
	B_BITMAP_SPACING = 2,
	B_FIXED_SPACING = 3,
};

enum : uint8 {
	B_UNICODE_UTF8 = 0,
};

// Font flags.
enum : uint32 {
	B_DISABLE_ANTIALIASING = 0x00000001,
	B_FORCE_ANTIALIASING = 0x00000002,
};

struct font_height {
	float ascent = 0;
	float descent = 0;
	float leading = 0;
};

// Sizes outside this range are clamped by SetSize (and by run-array
// validation); a size that is not a number becomes the default size.
constexpr float kMinFontSize = 1.0f;
constexpr float kMaxFontSize = 1000.0f;
constexpr float kDefaultFontSize = 10.0f;

class BFont {
public:
	// A copy of be_plain_font.
	BFont();
	BFont(const BFont& font) = default;
	BFont(const BFont* font);
	BFont& operator=(const BFont& font) = default;

	// A null family keeps the current one; a null style keeps the current
	// style. Names longer than their arrays are cut at a character boundary.
	// The face follows the style name ("Bold", "Italic", "Oblique", ...).
	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	void SetSize(float size);
	float Size() const { return fSize; }
	void SetShear(float shear);
	float Shear() const { return fShear; }
	void SetRotation(float rotation);
	float Rotation() const { return fRotation; }
	void SetFalseBoldWidth(float width);
	float FalseBoldWidth() const { return fFalseBoldWidth; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	void SetEncoding(uint8 encoding) { fEncoding = encoding; }
	uint8 Encoding() const { return fEncoding; }
	// Unknown bits are dropped; no bit at all means B_REGULAR_FACE. The style
	// name is updated to match.
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	uint32 Flags() const { return fFlags; }

	// Width in pixels of UTF-8 text; zero bytes measure as zero width.
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetHeight(font_height* height) const;

	// Copies the properties named by `mask` from `font`.
	void CopyProperties(const BFont& font, uint32 mask);

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// Kit-private: the font as QtGui renders it (pixel size, weight, style).
	QFont ToQFont() const;
	// Kit-private: the whole pixel size the engine uses for this font.
	int PixelSize() const;

private:
	friend class BFontDefaults;
	struct DefaultTag { };
	BFont(DefaultTag, const char* family, uint16 face);

	font_family fFamily;
	font_style fStyle;
	float fSize;
	float fShear;
	float fRotation;
	float fFalseBoldWidth;
	uint32 fFlags;
	uint16 fFace;
	uint8 fSpacing;
	uint8 fEncoding;
};

static_assert(std::is_trivially_copyable_v<BFont>, "BFont travels as bytes");
static_assert(sizeof(BFont) == 152, "BFont has no padding");

// The global fonts, made on first use. They convert to const BFont* and can
// be used as one (be_plain_font->Size(), BFont font(be_plain_font)).
class BFontDefaults {
public:
	enum class Which : uint8 { Plain, Bold, Fixed };
	constexpr explicit BFontDefaults(Which which) : fWhich(which) { }

	const BFont* Get() const;
	operator const BFont*() const { return Get(); }
	const BFont* operator->() const { return Get(); }
	const BFont& operator*() const { return *Get(); }

private:
	Which fWhich;
};

inline constexpr BFontDefaults be_plain_font(BFontDefaults::Which::Plain);
inline constexpr BFontDefaults be_bold_font(BFontDefaults::Which::Bold);
inline constexpr BFontDefaults be_fixed_font(BFontDefaults::Which::Fixed);

// Kit extension: a hint that text will be drawn soon. The desktop may load
// its fonts in the background meanwhile, so that the first text drawn does
// not wait for them; nothing else changes. Called before any desktop is
// made, the hint is kept for the desktop made next.
void warm_up_fonts();
// Kit-internal: whether warm_up_fonts has been called, so that a desktop
// being made may start on its fonts at once.
bool warm_up_fonts_asked();
