// The application's resources: what the platform keeps in an executable's
// resource section (signature, file type, launch flags, version, claimed
// document types, icons), held here as a table the program registers at start.
//
// Model: the program registers its table (static storage, never freed) before
// it constructs its BApplication; the application looks its table up by
// signature. Registration and lookup may be called from any thread.
#pragma once

#include <SupportDefs.h>

#include <array>
#include <string>
#include <vector>

// Variety of a version, as the platform numbers them.
enum : uint32 {
	B_APPV_DEVELOPMENT = 0,
	B_APPV_ALPHA = 1,
	B_APPV_BETA = 2,
	B_APPV_GAMMA = 3,
	B_APPV_GOLDEN_MASTER = 4,
	B_APPV_FINAL = 5,
};

struct version_info {
	uint32 major = 0;
	uint32 middle = 0;
	uint32 minor = 0;
	uint32 variety = B_APPV_DEVELOPMENT;
	uint32 internal = 0;
	std::string short_info;
	std::string long_info;
};

constexpr int32 B_LARGE_ICON_SIZE = 32;
constexpr int32 B_MINI_ICON_SIZE = 16;

struct app_resources {
	std::string signature;
	std::string file_type = "application/x-vnd.Be-elfexecutable";
	uint32 app_flags = 0; // B_EXCLUSIVE_LAUNCH, B_BACKGROUND_APP, ... (AppDefs.h)
	version_info version;
	std::vector<std::string> file_types; // document types the application claims
	// Icons as RGBA8 pixels, rows top to bottom, four bytes per pixel.
	std::array<uint8, size_t(B_LARGE_ICON_SIZE) * B_LARGE_ICON_SIZE * 4> large_icon {};
	std::array<uint8, size_t(B_MINI_ICON_SIZE) * B_MINI_ICON_SIZE * 4> mini_icon {};
};

// Registers a table; a later table with the same signature replaces it. The
// table must outlive every lookup.
void register_app_resources(const app_resources* resources);

// The table for a signature (compared without regard to case, as MIME types
// are), or null if none was registered.
const app_resources* find_app_resources(const char* signature);
